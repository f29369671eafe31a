#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/DestinationCollection.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IOutput.h"
#include "chordplex/core/OutputClock.h"
#include "chordplex/core/SendPath.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPCHAI
{

class CAppInternalControlMessage;
class CBaseLocalDevice;
class CController;

// The sending port of a local device: up to 32 destinations and 4 recording
// destinations with the connect conversation, and the send path that puts
// each application message into one pending container addressed to them.
// Public operations take the CHAI's API lock unless marked "no lock".
class COutput : public CCHAIObject, public virtual CPNS::IOutput, private CSendPath::Owner
{
public:
    static constexpr std::uint16_t kObjectType = 3;
    static constexpr std::uint16_t kMaxDestinations = 32;
    static constexpr std::uint16_t kMaxRecordingDestinations = 4;
    static constexpr std::uint16_t kNoID = 0xFFFF;

    enum Capability : std::uint32_t
    {
        kHidden = CPNS::Enums::IOC_Hidden,
        kInternal = CPNS::Enums::IOC_Internal,
        kConnectFlagZero = CPNS::Enums::IOC_ConnectFlagZero,
        kSingleDestination = CPNS::Enums::IOC_SingleDestination,
        kDataConsumedToDevice = CPNS::Enums::IOC_DataConsumedToDevice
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

    // No lock.
    CPNS::IBaseLocalDevice* GetLocalDevice() override;
    void RegisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::IOutput_NotificationHandler* handler) override;
    void RegisterClockGeneratorNotificationHandler (CPNS::IOutput_ClockGeneratorNotificationHandler* handler) override;
    void
    UnregisterClockGeneratorNotificationHandler (CPNS::IOutput_ClockGeneratorNotificationHandler* handler) override;
    void RegisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler) override;
    void UnregisterControllerNotificationHandler (CPNS::IOutput_ControllerNotificationHandler* handler) override;

    // The controller's index counts the output's controllers of the same kind;
    // its output capabilities gain 0x4, 0x8 or 0x20 for kind bits 0x1000,
    // 0x2000 and 0x4000. Null when it cannot be made.
    CPNS::IController* CreateController (const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                                         std::uint16_t defaultNumber, std::uint16_t userValue) override;
    void DeleteControllers() override;
    void ResetAllControllers() override;
    CController* FindController (const CPNS::ControllerID& id) const;
    CController* GetFirstController() const noexcept { return m_Controllers; }

    // No lock.
    std::uint16_t GetOutputID() const noexcept override { return m_ID; }
    void SetOutputID (std::uint16_t id) noexcept { m_ID = id; }
    std::uint32_t GetCapabilities() const noexcept override { return m_Capabilities; }
    // Unless plugged (0x1) or internal, the device becomes one with outputs; the
    // declaration words follow at the device's next capability update.
    void SetCapabilities (std::uint32_t capabilities) override;
    CPNS::Endpoint GetEndpoint() const override;
    std::uint32_t GetDestinationMode() const override;
    void SetNetworkLearnExempt (bool exempt) noexcept override;
    CBaseLocalDevice& GetDevice() const noexcept { return m_Device; }
    CPNS::SectionID GetSectionID() const noexcept override { return m_Section; }
    void SetSectionID (const CPNS::SectionID& section) noexcept override { m_Section = section; }
    // Shares a port bit (0xFFF), bit 30 or 31, or the clock bits with c.
    bool IsCompatible (std::uint32_t c) const noexcept override;
    CPNS::UTF8String GetName() const override;
    void SetName (const char* name) override;

    bool HasReachableDestination() override;
    std::uint32_t AddDestination (const CPNS::Endpoint& e) override;
    std::uint32_t RemoveDestination (const CPNS::Endpoint& e) override;
    void RemoveAllDestinations() override;
    std::uint16_t GetDestinationNumber() override;
    CPNS::Endpoint GetDestination (std::uint16_t index) override;
    bool HasReachableRecordingDestination() override;
    std::uint32_t AddRecordingDestination (const CPNS::Endpoint& e) override;
    std::uint32_t RemoveRecordingDestination (const CPNS::Endpoint& e) override;
    void RemoveAllRecordingDestinations() override;
    std::uint16_t GetRecordingDestinationNumber() override;
    CPNS::Endpoint GetRecordingDestination (std::uint16_t index) override;

    void ResetTimeStamp() override;
    void SetTimeStampFlag() override;
    void SetTimeStampSongPosition (std::uint32_t position) override;
    void SetTimeStampSystemTime (std::uint64_t time) override;
    void SetTimeStampNow() override;

    // The message stays the caller's; the container takes a serialised copy.
    std::uint32_t SendMessage (const CPNS::IBaseMessage* message, bool flush) override;
    std::uint32_t Flush() override;
    bool UpdateFlowControlState() override;

    // The clock, signal and value-query operations (see COutputClock).
    std::uint32_t SendSignal (std::uint32_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                              std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint) override;
    std::uint32_t SetClockDefinition (std::uint16_t clockID, std::uint8_t resolution) override;
    std::uint32_t SendClockSync (std::uint16_t position) override;
    // 7 unless the input is one of this CHAI's and clock capable (0x80000); null clears the listener.
    std::uint32_t SetClockListener (CPNS::IInput* input) override;
    std::uint32_t SendClockCommand (std::uint32_t command) override;
    std::uint32_t SendClockCode1 (std::uint8_t flag) override;
    std::uint32_t SendClockCode2 (std::uint8_t flag) override;
    std::uint32_t SendClockCode3 (std::uint8_t flag) override;
    std::uint32_t SendClockCode7 (std::uint8_t flag) override;
    std::uint32_t SendClockCode8Or9 (std::uint8_t flag, bool b) override;
    std::uint32_t SendClockPosition4 (std::uint8_t flag, std::uint32_t position) override;
    std::uint32_t SendClockPosition5 (std::uint8_t flag, std::uint32_t position) override;
    std::uint32_t SendClockCode6 (std::uint8_t flag) override;
    std::uint32_t QueryCurrentParameterValues() override;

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
    // Once after the controller assignments changed: the watch notice to the CHAI's watchers and the device's.
    void NotifyControllersChanged();
    // Drops every registered handler; nothing is told from then on.
    void FreeHandlers() noexcept;
    void NotifyControllerLearnChange (CController* controller, bool learning);
    void NotifyControllerAssignmentChange (CController* controller, const char* name);
    std::uint32_t PrepareContainer (bool includeWaiting);
    std::uint32_t ListChanges() const noexcept;
    // A destination device changed reachability: tell the handlers of every
    // matching destination; true when one matched.
    bool NotifyReachability (const CPNS::Endpoint& e, bool reachable);
    // The next message rebuilds the container from the destination states.
    // A change to the lists does so by itself (their change counts); a change
    // of the recording flag or of a destination's reachability calls this.
    void InvalidateContainer() noexcept { m_Send.Invalidate(); }

    CDestinationCollection& GetDestinations() noexcept { return m_Destinations; }
    // The clock, signal and value-query operations.
    COutputClock& GetClock() noexcept { return m_Clock; }
    const CPG::CCPContainerMessage& GetContainer() const noexcept { return m_Send.GetContainer(); }
    std::uint8_t GetBulkWait() const noexcept { return m_Send.GetBulkWait(); }
    bool IsFlowFree() const noexcept { return (m_Flags & kFlowFree) != 0; }
    bool IsRecording() const noexcept { return (m_Flags & kRecordingOn) != 0; }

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
    CHandlerCollection<CPNS::IOutput_ClockGeneratorNotificationHandler*> m_ClockHandlers;
    CHandlerCollection<CPNS::IOutput_ControllerNotificationHandler*> m_ControllerHandlers;
    CBaseLocalDevice& m_Device;
    COutputClock m_Clock{*this};
    CController* m_Controllers = nullptr; // owned chain
    std::uint16_t m_ID;
    CPNS::UTF8String m_Name;
    CSendPath m_Send;
    // Both lists' change counts when the pending container was addressed.
    std::uint32_t m_AddressedChanges = 0;
    CPNS::SectionID m_Section;
    std::uint8_t m_Flags = kFlowFree;
};

} // namespace CPCHAI
