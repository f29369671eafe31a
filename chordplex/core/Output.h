#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/DestinationCollection.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/OutputClock.h"
#include "chordplex/core/SendPath.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{
class IBaseMessage;
class IController;
class IOutput_ControllerNotificationHandler;
class IOutput_NotificationHandler;

// The application's view of an output.
class IOutput
{
public:
    virtual ~IOutput() = default;
};
} // namespace CPNS

namespace CPCHAI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;
class CController;

// The sending port of a local device: up to 32 destinations and 4 recording
// destinations with the connect conversation, and the send path that puts
// each application message into one pending container addressed to them.
// Public operations take the CHAI's API lock unless marked "no lock".
class COutput : public CCHAIObject, public CPNS::IOutput, private CSendPath::Owner
{
public:
    static constexpr std::uint16_t kObjectType = 3;
    static constexpr std::uint16_t kMaxDestinations = 32;
    static constexpr std::uint16_t kMaxRecordingDestinations = 4;
    static constexpr std::uint16_t kNoID = 0xFFFF;

    enum Capability : std::uint32_t
    {
        kHidden = 0x10000,
        kInternal = 0x1000000,
        kConnectFlagZero = 0x2000000,
        kSingleDestination = 0x4000000,
        kDataConsumedToDevice = 0x40000000
    };
    enum Result : std::uint32_t
    {
        kOK = 0,
        kNotSent = 1,
        kNotThere = 2,
        kNoData = 6,
        kWaitingOnly = 13,
        kNoDestination = 21,
        kTooMany = 23,
        kTooManyRecording = 24,
        kOutOfMemory = 22,
        kNotNow = 30,
        kLearning = 31,
        kBulkToSeveral = 36,
        kNullEndpoint = 38
    };
    enum DestinationMode : std::uint32_t
    {
        kModeNone = 0,
        kModeSeveral = 1,
        kModeOneFlowCapable = 2,
        kModeOneOther = 3
    };
    static constexpr std::uint8_t kBulkWaitSeconds = 2;

    COutput (CBaseLocalDevice& device, CDestinationDeviceTable& table, std::uint16_t id, std::uint32_t capabilities,
             const char* name);
    ~COutput() override;

    // Registers in the handle registry; false when that fails.
    bool Init();

    void RegisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler);
    void UnregisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler);
    void RegisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler);
    void UnregisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler);

    // The controller's index counts the output's controllers of the same kind;
    // its output capabilities gain 0x4, 0x8 or 0x20 for kind bits 0x1000,
    // 0x2000 and 0x4000. Null when it cannot be made.
    CPNS::IController* CreateController (const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                                         std::uint16_t defaultNumber, std::uint16_t userValue);
    void DeleteControllers();
    void ResetAllControllers();
    CController* FindController (const CPNS::ControllerID& id) const;
    CController* GetFirstController() const noexcept { return m_Controllers; }

    // No lock.
    std::uint16_t GetOutputID() const noexcept { return m_ID; }
    void SetOutputID (std::uint16_t id) noexcept { m_ID = id; }
    std::uint32_t GetCapabilities() const noexcept { return m_Capabilities; }
    // Unless plugged (0x1) or internal, the device becomes one with outputs; the
    // declaration words follow at the device's next capability update.
    void SetCapabilities (std::uint32_t capabilities);
    CPNS::Endpoint GetEndpoint() const;
    std::uint32_t GetDestinationMode() const;
    void SetNetworkLearnExempt (bool exempt) noexcept;
    CBaseLocalDevice& GetDevice() const noexcept { return m_Device; }
    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    void SetSectionID (const CPNS::SectionID& section) noexcept { m_Section = section; }
    // Shares a port bit (0xFFF), bit 30 or 31, or the clock bits with c.
    bool IsCompatible (std::uint32_t c) const noexcept;
    CPNS::UTF8String GetName() const;
    void SetName (const char* name);

    bool HasReachableDestination();
    std::uint32_t AddDestination (const CPNS::Endpoint& e);
    std::uint32_t RemoveDestination (const CPNS::Endpoint& e);
    void RemoveAllDestinations();
    std::uint16_t GetDestinationNumber();
    CPNS::Endpoint GetDestination (std::uint16_t index);
    bool HasReachableRecordingDestination();
    std::uint32_t AddRecordingDestination (const CPNS::Endpoint& e);
    std::uint32_t RemoveRecordingDestination (const CPNS::Endpoint& e);
    void RemoveAllRecordingDestinations();
    std::uint16_t GetRecordingDestinationNumber();
    CPNS::Endpoint GetRecordingDestination (std::uint16_t index);

    void ResetTimeStamp();
    void SetTimeStampFlag();
    void SetTimeStampSongPosition (std::uint32_t position);
    void SetTimeStampSystemTime (std::uint64_t time);
    void SetTimeStampNow();

    // The message stays the caller's; the container takes a serialised copy.
    std::uint32_t SendMessage (const CPNS::IBaseMessage* message, bool flush);
    std::uint32_t Send (const CPNS::IBaseMessage* message) { return SendMessage (message, true); }
    std::uint32_t Flush();
    bool UpdateFlowControlState();

    // CHAI thread or API lock held: the rest of the stack.
    void SendConnect (const CPNS::Endpoint& e);
    void SendDisconnect (const CPNS::Endpoint& e);
    std::uint32_t ReplaceDestination (const CPNS::Endpoint& previous, const CPNS::Endpoint& next);
    std::uint32_t ReplaceRecordingDestination (const CPNS::Endpoint& previous, const CPNS::Endpoint& next);
    void Reconnect (const CPNS::Endpoint& e);
    // Destinations of d's root device follow it to duplicate number n; then every destination is connected again.
    void RenumberDestinations (const CPNS::DeviceID& d, std::uint32_t n);
    void RemoveDestinationsOfDevice (const CPNS::Endpoint& e);
    void RemoveExpiredDestinations();
    void SetRecording (bool on);
    void DispatchControlMessage (const CAppInternalControlMessage& message);
    void MarkAssignmentsChanged() noexcept { m_Flags |= kAssignmentsChanged; }
    // True once after assignments changed: the watch notice is due.
    bool TakeAssignmentsChanged() noexcept
    {
        const bool changed = (m_Flags & kAssignmentsChanged) != 0;
        m_Flags &= (std::uint8_t)~kAssignmentsChanged;
        return changed;
    }
    void NotifyControllerLearnChange (CController* controller, bool learning);
    void NotifyControllerAssignmentChange (CController* controller, const char* name);
    std::uint32_t PrepareContainer (bool includeWaiting);
    // A destination device changed reachability: tell the handlers of every
    // matching destination; true when one matched.
    bool NotifyReachability (const CPNS::Endpoint& e, bool reachable);
    // The next message rebuilds the container from the destination states.
    void InvalidateContainer() noexcept { m_Send.Invalidate(); }

    CDestinationCollection& GetDestinations() noexcept { return m_Destinations; }
    // The clock, signal and value-query operations.
    COutputClock& GetClock() noexcept { return m_Clock; }
    const CPG::CCPContainerMessage& GetContainer() const noexcept { return m_Send.GetContainer(); }
    std::uint8_t GetBulkWait() const noexcept { return m_Send.GetBulkWait(); }
    bool IsFlowFree() const noexcept { return (m_Flags & kFlowFree) != 0; }

private:
    enum Flag : std::uint8_t
    {
        kRecordingOn = 0x02,
        kFlowFree = 0x04,
        kLearnExempt = 0x08,
        kAssignmentsChanged = 0x10
    };
    struct Lock;

    CCHAICore& Core() const noexcept { return *GetCore(); }
    // A refresh of a parameter's current value: to the controller assigned to it, else to the output's handlers.
    void DispatchRefresh (const CAppInternalControlMessage& message);
    // A destination's value list changed: its handlers get a reference from the CHAI's collection.
    void DispatchListUpdate (const CAppInternalControlMessage& message);
    CController* FindAssignedController (const CPNS::ParameterID& parameter) const noexcept;
    void Notify (const CPNS::Endpoint& e, std::uint32_t operation);
    void SendControl (const CPNS::Endpoint& target, CAppInternalControlMessage* message);
    CAppInternalControlMessage* CreateConnect();
    std::uint32_t AddTo (CDestinationCollection& list, const CPNS::Endpoint& e, std::uint32_t recordingBit);
    std::uint32_t RemoveFrom (CDestinationCollection& list, const CPNS::Endpoint& e, std::uint32_t recordingBit);
    void RemoveAllFrom (CDestinationCollection& list, std::uint32_t recordingBit, bool disconnectNull);
    std::uint32_t ReplaceIn (CDestinationCollection& list, const CPNS::Endpoint& previous, const CPNS::Endpoint& next,
                             std::uint32_t recordingBit);
    void RemoveExpiredFrom (CDestinationCollection& list, bool recording);
    bool ListsFlowFree (bool includeWaiting) const;
    // The send path's rules: the destinations, and the recording ones while recording.
    std::uint32_t AddressContainer (bool includeWaiting, const CPNS::Endpoint& excluded) override;
    bool DestinationsFlowFree (bool includeWaiting) override;

    std::uint32_t m_Capabilities;
    CDestinationCollection m_Destinations;
    CDestinationCollection m_RecordingDestinations;
    CHandlerCollection<CPNS::IOutput_NotificationHandler*> m_Handlers;
    CHandlerCollection<CPNS::IOutput_ControllerNotificationHandler*> m_ControllerHandlers;
    CBaseLocalDevice& m_Device;
    COutputClock m_Clock{*this};
    CController* m_Controllers = nullptr; // owned chain
    std::uint16_t m_ID;
    CPNS::UTF8String m_Name;
    CSendPath m_Send;
    CPNS::SectionID m_Section;
    std::uint8_t m_Flags = kFlowFree;
};

} // namespace CPCHAI
