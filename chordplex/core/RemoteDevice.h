#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>
#include <functional>

namespace CPNS
{
class IRemoteDevice_CHAIInformationNotificationHandler;
class IRemoteDevice_NotificationHandler;
class IRemoteDevice_NotificationHandler2;
class IRemoteDevice_WatcherNotificationHandler;
} // namespace CPNS

namespace CPG
{
class CBaseTask;
}

namespace CPCHAI
{

class CCHAICore;

// The CHAI's proxy of one device on the network: its identity, whether it is
// still reachable and the requests that ask it things. Stack operations:
// CHAI thread or API lock held.
class CRemoteDevice : public CCHAIObject, public CPNS::IRemoteDevice
{
public:
    static constexpr std::uint16_t kObjectType = 0x8001;
    static constexpr std::uint8_t kDestructionLevel = 10;
    enum Flag : std::uint8_t
    {
        kKnown = 0x1,
        kInvalid = 0x2,
        kMarked = 0x4
    };
    static constexpr std::uint32_t kIdentityOfDevice = 0;
    // What a command answers.
    enum Result : std::uint8_t
    {
        kSent = 0,
        kNotSent = 1,
        kNullEndpoint = 21,
        kNotValid = 27,
        kNetworkLearnRunning = 31
    };
    // Destination commands: the action in the low byte, recording with 0x80; the arguments
    // carried in the high byte.
    enum DestinationCommand : std::uint16_t
    {
        kRemoveAllOfDevice = 0x005,
        kRemoveAllWithSubDevices = 0x006,
        kRemoveAllOfOutput = 0x104,
        kAdd = 0x301,
        kRemove = 0x303,
        kReplace = 0x702,
        kRecording = 0x080,
        kCarriesFirstEndpoint = 0x200,
        kCarriesSecondEndpoint = 0x400
    };

    // Registered in the CHAI's registry and its collection; null when that fails.
    static CRemoteDevice* Create (CCHAICore& core);
    ~CRemoteDevice() override;

    // IRemoteDevice.
    CPNS::ICHAI* GetCHAI() override;
    bool IsValid() override;
    void CancelPendingRequest() override;
    CPNS::DeviceID GetDeviceID() override;
    CPNS::DeviceID GetParentDeviceID() override;
    std::uint32_t GetDeviceCapabilities() override;
    std::uint32_t GetOutputCapabilities() override;
    std::uint32_t GetInputCapabilities() override;
    std::uint32_t GetOwnDeviceCapabilities() override;
    std::uint32_t GetOwnOutputCapabilities() override;
    std::uint32_t GetOwnInputCapabilities() override;
    std::uint32_t GetExtendedDeviceCapabilities() override;
    CPNS::UTF8String GetName() override;
    CPNS::UTF8String GetMachineName() override;
    std::uint32_t GetCHAIGroups() override;
    void RegisterWatcherNotificationHandler (std::uint16_t mask,
                                             CPNS::IRemoteDevice_WatcherNotificationHandler* watcher) override;
    void UnregisterWatcherNotificationHandler (CPNS::IRemoteDevice_WatcherNotificationHandler* watcher) override;
    CPNS::IAsync* RequestName (std::uint16_t nameIndex, CPNS::IRemoteDevice_NameNotificationHandler* handler,
                               void* userPointer) override;
    CPNS::IAsync* RequestProperty (std::uint32_t propertyKind, std::uint16_t index,
                                   CPNS::IRemoteDevice_PropertyNotificationHandler* handler,
                                   void* userPointer) override;
    CPNS::IAsync* RequestInputInfo (std::uint32_t mode, std::uint16_t number,
                                    CPNS::IRemoteDevice_InputInfoNotificationHandler* handler,
                                    void* userPointer) override;
    CPNS::IAsync* RequestOutputInfo (std::uint32_t mode, std::uint16_t number,
                                     CPNS::IRemoteDevice_OutputInfoNotificationHandler* handler,
                                     void* userPointer) override;
    CPNS::IAsync* RequestDestination (std::uint16_t output, std::uint16_t index,
                                      CPNS::IRemoteDevice_DestinationNotificationHandler* handler,
                                      void* userPointer) override;
    CPNS::IAsync* RequestDestinationDevice (std::uint16_t output, std::uint16_t index,
                                            CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                            void* userPointer) override;
    CPNS::IAsync* QuerySignal (std::uint16_t value, CPNS::IRemoteDevice_SignalQueryNotificationHandler* handler,
                               void* userPointer) override;
    CPNS::IAsync* QueryConnectedDevices (std::uint8_t withSubDevices,
                                         CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler* handler,
                                         void* userPointer) override;
    CPNS::IAsync* RequestRecordingDestination (std::uint16_t output, std::uint16_t index,
                                               CPNS::IRemoteDevice_DestinationNotificationHandler* handler,
                                               void* userPointer) override;
    CPNS::IAsync* RequestRecordingDestinationDevice (std::uint16_t output, std::uint16_t index,
                                                     CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                                     void* userPointer) override;
    CPNS::IAsync* RequestParameterInfo (std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t value,
                                        const CPNS::ParameterID& parameter,
                                        CPNS::IRemoteDevice_ParameterInfoNotificationHandler* handler,
                                        void* userPointer) override;
    CPNS::IAsync* RequestParameterList (const CPNS::ParameterID& parameter, std::uint16_t first, std::uint16_t second,
                                        CPNS::IRemoteDevice_ParameterListNotificationHandler* handler,
                                        void* userPointer) override;
    CPNS::IAsync* RequestSelectorItems (CPNS::IListID* list, std::uint16_t first, bool all,
                                        CPNS::IRemoteDevice_SelectorItemsNotificationHandler* handler,
                                        void* userPointer) override;
    CPNS::IAsync* RequestControllerInfo (std::uint32_t mode, const CPNS::SectionID& section, std::uint16_t value,
                                         const CPNS::ControllerID& controller,
                                         CPNS::IRemoteDevice_ControllerInfoNotificationHandler* handler,
                                         void* userPointer) override;
    CPNS::IAsync* RequestIndexListTexts (CPNS::IListID* list, std::uint16_t first, bool all,
                                         CPNS::IRemoteDevice_IndexListNotificationHandler* handler,
                                         void* userPointer) override;
    CPNS::IAsync* CollectSnapshotData (std::uint32_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                       std::uint16_t longest, CPNS::IRemoteDevice_SnapshotNotificationHandler* handler,
                                       void* userPointer) override;
    CPNS::IAsync* RestoreSnapshotData (std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                       std::uint16_t length, bool lastBlock, const std::uint8_t* bytes,
                                       CPNS::IRemoteDevice_RestoreNotificationHandler* handler,
                                       void* userPointer) override;
    // Commands sent at once.
    std::uint8_t SendGenericChange (const CPNS::UTF8String& name, std::uint8_t duplicateMode,
                                    std::uint32_t duplicateNumber, std::uint32_t groups) override;
    std::uint8_t RemoveAllDestinations (bool withSubDevices) override;
    std::uint8_t RemoveOutputDestinations (std::uint16_t output) override;
    std::uint8_t AddDestination (std::uint16_t output, const CPNS::Endpoint& destination) override;
    std::uint8_t ReplaceDestination (std::uint16_t output, const CPNS::Endpoint& previous,
                                     const CPNS::Endpoint& next) override;
    std::uint8_t RemoveDestination (std::uint16_t output, const CPNS::Endpoint& destination) override;
    std::uint8_t RemoveAllRecordingDestinations (bool withSubDevices) override;
    std::uint8_t RemoveOutputRecordingDestinations (std::uint16_t output) override;
    std::uint8_t AddRecordingDestination (std::uint16_t output, const CPNS::Endpoint& destination) override;
    std::uint8_t ReplaceRecordingDestination (std::uint16_t output, const CPNS::Endpoint& previous,
                                              const CPNS::Endpoint& next) override;
    std::uint8_t RemoveRecordingDestination (std::uint16_t output, const CPNS::Endpoint& destination) override;
    std::uint8_t AssignController (const CPNS::ControllerID& controller,
                                   const CPCHAI::CControllerAssignment& assignment,
                                   const CPNS::UTF8String& parameterName) override;
    std::uint8_t Learn (std::uint8_t command, const CPNS::ControllerID& controller) override;
    std::uint8_t SmartConnectWire (const CPNS::DeviceID& peer) override;

    // The stack's own operations.
    // Asks the CHAI behind this device for its information of one type (the value names the entry of
    // types 2 to 4). Null, telling nobody, for a null handler or a device that is not valid. Takes the API lock.
    CPNS::IAsync* RequestCHAIInformation (std::uint16_t type, std::uint16_t value,
                                          CPNS::IRemoteDevice_CHAIInformationNotificationHandler* handler,
                                          void* userPointer);
    CCHAICore& Core() const noexcept { return *GetCore(); }
    const CPNS::Endpoint& GetAddress() const noexcept { return m_Address; }
    void SetAddress (const CPNS::Endpoint& address) noexcept { m_Address = address; }
    bool IsKnown() const noexcept { return (m_Flags & kKnown) != 0; }
    std::uint8_t GetFlags() const noexcept { return m_Flags; }
    void SetFlags (std::uint8_t flags) noexcept { m_Flags = flags; }
    // The identity request of a new device, mode 0 (the device), 1 (an output) or 2 (an input);
    // exactly one of the handlers is set. False when the task cannot be started.
    bool StartIdentityRequest (std::uint16_t mode, CPNS::IRemoteDevice_NotificationHandler* ready,
                               CPNS::IRemoteDevice_NotificationHandler2* identity);
    // Tells the handler on the next pass that this known device is there.
    bool StartDelayedNotification (CPNS::IRemoteDevice_NotificationHandler* handler);
    // The identity request's outcome; words in declaration order.
    void OnIdentityReply (bool ok, const CPNS::DeviceID& parent, const CPG::CDeclarationWords& words,
                          const CPNS::UTF8String& name, const CPNS::UTF8String& machineName);
    // The request was dropped with every task: nobody is told.
    void ForgetIdentityRequest() noexcept;
    void SetIdentity (const CPNS::DeviceID& parent, const CPG::CDeclarationWords& words, const CPNS::UTF8String& name,
                      const CPNS::UTF8String& machineName);
    std::uint16_t GetWatchMask() const noexcept { return m_WatchMask; }
    bool HasWatchers() const noexcept { return ! m_Watchers.IsEmpty(); }
    // Every watcher in registration order, each call timed.
    void ForEachWatcher (const std::function<void (CPNS::IRemoteDevice_WatcherNotificationHandler*)>& call);
    // A device-information task owned by this device ended: its first-send-to-completion time.
    void AddFinishedRequest (std::uint64_t microseconds) noexcept;
    std::uint32_t GetFinishedRequestCount() const noexcept { return m_FinishedRequests; }
    std::uint64_t GetFinishedRequestTime() const noexcept { return m_FinishedRequestTime; }

private:
    explicit CRemoteDevice (CCHAICore& core);
    std::uint32_t Word (std::size_t index);
    // Destination command: the high byte says which arguments it carries.
    std::uint8_t SendDestinationCommand (std::uint16_t command, std::uint16_t output, const CPNS::Endpoint& first = {},
                                         const CPNS::Endpoint& second = {});
    // Under the lock: 27 when not valid; else the result of `build` (0 when it filled the
    // container), then whether the port took the container.
    template <typename Build> std::uint8_t SendCommand (Build&& build);
    // One destination request; exactly one handler given.
    CPNS::IAsync* AskDestination (bool recording, std::uint16_t output, std::uint16_t index,
                                  CPNS::IRemoteDevice_DestinationNotificationHandler* destination,
                                  CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* withDevice,
                                  void* userPointer);
    // The list number of a reference to one of this device's lists of that kind; 0 when it is not one.
    std::uint16_t OwnListNumber (CPNS::IListID* list, std::uint16_t kind) const;

    CPNS::IRemoteDevice_NotificationHandler* m_ReadyHandler = nullptr;
    CHandlerCollection<CPNS::IRemoteDevice_WatcherNotificationHandler*> m_Watchers;
    std::uint16_t m_WatchMask = 0;
    CPNS::IRemoteDevice_NotificationHandler2* m_IdentityHandler = nullptr;
    CPNS::Endpoint m_Address;
    CPNS::DeviceID m_Parent;
    CPG::CDeclarationWords m_Words{};
    CPNS::UTF8String m_Name;
    CPNS::UTF8String m_MachineName;
    std::uint32_t m_FinishedRequests = 0;
    std::uint64_t m_FinishedRequestTime = 0;
    std::uint8_t m_Flags = 0;
    CPG::CBaseTask* m_PendingIdentity = nullptr;
    bool m_InCollection = false;
};

} // namespace CPCHAI
