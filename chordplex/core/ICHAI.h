#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IBaseLocalDevice;
class IDataTransferMessage;
class IDeviceEnumerationContext;
class IEventMessage;
class IIndexList;
class IIndexList_Provider;
class IMIDISysexMessage;
class IModifierMessage;
class ISelectorItemList;
class ISelectorItemList_Provider;
class ISelectorMessage;
class ITextMessage;
struct SelectorItem;
class IRemoteDevice;
class IRemoteDevice_NotificationHandler;
class IRemoteDevice_NotificationHandler2;
class ICHAI_DeviceEnumerationNotificationHandler;
class ICHAI_GlobalTimer_NotificationHandler;
class ICHAI_NotificationHandler;
class ICHAI_SignalNotificationHandler;
class ICHAI_Timer_NotificationHandler;
class ICHAI_WatcherNotificationHandler;
class ICP2MIDILocalDevice;
class IHybridMIDILocalDevice;
class ILocalDevice;
class IMIDI2CPLocalDevice;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class ITimer;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;
class Value;

// One ChordPlex stack inside the application. Every operation takes the API
// lock ("CHAICore", recursive) unless it says "no lock"; any application
// thread may call, also from inside the CHAI's own notifications.
class ICHAI
{
public:
    static constexpr std::uint16_t kVersion = 0x1206;

    // Application thread, not holding the API lock: ends the CHAI; nothing
    // obtained from it may be used afterwards.
    virtual void Shutdown() = 0;
    virtual void GetVersions (std::uint16_t& chai, std::uint16_t& vnm) = 0;
    virtual UTF8String GetVersionText() = 0;
    // No lock.
    virtual std::uint32_t GetMachineID() = 0;
    virtual UTF8String GetVNMText() = 0;
    // No lock.
    virtual std::uint32_t GetRandomNumber() = 0;
    virtual void SetApplicationName (const char* name) = 0;
    virtual void SetFitness (std::int32_t value) = 0;
    virtual void CHAILock() = 0;
    virtual void CHAIUnlock() = 0;
    virtual void SetThreadPriority (std::uint32_t priority) = 0;
    // The capacity announced to the sources of every local device (0: no incoming flow control);
    // each known source is told at once.
    virtual void SetFlowControlIncomingCapacity (std::uint32_t capacity) = 0;
    // No lock.
    virtual void SetAsyncTimeouts (bool enabled) = 0;
    // Whether the task manager still lists the request; the pointer is only compared.
    virtual bool IsAsyncPending (IAsync* async) = 0;
    // False when the request is no longer listed or already over.
    virtual bool CancelAsync (IAsync* async) = 0;
    virtual void RegisterNotificationHandler (ICHAI_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (ICHAI_NotificationHandler* handler) = 0;
    virtual void RegisterWatcherNotificationHandler (std::uint16_t mask, ICHAI_WatcherNotificationHandler* handler) = 0;
    virtual void UnregisterWatcherNotificationHandler (ICHAI_WatcherNotificationHandler* handler) = 0;
    virtual std::uint64_t GetSynchronizedTime() = 0;
    virtual bool IsGlobalClockReset() = 0;
    virtual std::uint64_t GetLocalTime() = 0;
    // 25 while a snapshot mode is active.
    virtual std::uint32_t StartSnapshotMode1() = 0;
    virtual std::uint32_t StartSnapshotMode2() = 0;
    virtual void StopSnapshotMode() = 0;
    // No lock.
    virtual std::uint32_t GetCurrentSnapshotMode() = 0;
    // A value list with the next free list id, kept by the CHAI until released through it. The texts or
    // items stay the caller's and must outlive the list. Null without texts, items or provider, or for
    // more than 65535 entries.
    virtual IIndexList* CreateIndexList (std::uint32_t count, const char* const* texts) = 0;
    virtual IIndexList* CreateIndexList (std::uint32_t count, IIndexList_Provider* provider) = 0;
    // False when the CHAI does not hold the list (also when it was released before); the pointer is
    // only compared.
    virtual bool ReleaseIndexList (IIndexList* list) = 0;
    virtual ISelectorItemList* CreateSelectorItemList (std::uint32_t count, const SelectorItem* items) = 0;
    virtual ISelectorItemList* CreateSelectorItemList (std::uint32_t count, ISelectorItemList_Provider* provider) = 0;
    virtual bool ReleaseSelectorItemList (ISelectorItemList* list) = 0;
    virtual void RedeclareDevices() = 0;
    // A plain device of this CHAI's brand; capabilities: bits 0 to 7 kept. Mode 0 refuses a taken
    // DeviceID (null, event code 2); any other mode raises the duplicate number (event code 3).
    virtual ILocalDevice* AddLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                          std::uint32_t duplicateMode,
                                          CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                                          std::uint32_t extendedCapabilities, const char* name) = 0;
    // The device kinds, made like AddLocalDevice; null when refused or when
    // this CHAI was built without them.
    virtual IMIDI2CPLocalDevice*
    AddMIDI2CPLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                           CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                           std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual ICP2MIDILocalDevice*
    AddCP2MIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                           CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                           std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IHybridMIDILocalDevice*
    AddHybridMIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                              CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                              std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IVMIDILinkOutLocalDevice* AddVMIDILinkOutLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                                  std::uint32_t duplicateMode, const char* name) = 0;
    virtual IVMIDILinkInLocalDevice* AddVMIDILinkInLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                                std::uint32_t duplicateMode, const char* name) = 0;
    virtual IVMIDILinkHybridLocalDevice* AddVMIDILinkHybridLocalDevice (std::uint16_t model,
                                                                        std::uint32_t duplicateNumber,
                                                                        std::uint32_t duplicateMode,
                                                                        const char* name) = 0;
    virtual ISharedDisplayLocalDevice*
    AddSharedDisplayLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                 CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                                 std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual ISharedDisplayClientLocalDevice*
    AddSharedDisplayClientLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                       CombinedEnums<Enums::DeviceCapabilities, unsigned int> capabilities,
                                       std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IBaseLocalDevice* FindLocalDevice (const DeviceID& identity) = 0;
    // Removes the device and its sub-devices; always true.
    virtual bool RemoveLocalDevice (IBaseLocalDevice* device) = 0;
    // 0, or 1 when the link could not be opened (the CHAI then retries by itself).
    virtual std::uint32_t Connect() = 0;
    // Stays disconnected until the next Connect; pauses while holding the lock.
    virtual void Disconnect() = 0;
    // No lock.
    virtual bool IsConnected() = 0;
    virtual void SetCHAIGroups (std::uint32_t groups) = 0;
    // No lock.
    virtual std::uint32_t GetCHAIGroups() = 0;
    // Device enumeration, one device per request. Connected: the network manager is asked and the handler
    // told once on the CHAI thread, through the returned IAsync. Not connected: the CHAI's own devices are
    // searched and the handler told before the call returns null. A null handler (or context) gives null.
    // Required -1 means any capability; the criteria come as device, input and output, each required then
    // excluded. flags bit 0: every device rather than the parent's sub-devices.
    virtual IAsync* FindFirstDevice (const Endpoint& parent, std::int32_t requiredDeviceCapabilities,
                                     std::int32_t excludedDeviceCapabilities,
                                     ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer) = 0;
    virtual IAsync* FindDevice (std::uint32_t flags, const Endpoint& parent, std::int32_t requiredDevice,
                                std::int32_t excludedDevice, std::int32_t requiredInput, std::int32_t excludedInput,
                                std::int32_t requiredOutput, std::int32_t excludedOutput,
                                ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer) = 0;
    // The six further criteria travel as u16, u16, u32, u32, u16, u16.
    virtual IAsync* FindDeviceExtended (std::uint32_t flags, const Endpoint& parent, std::int32_t requiredDevice,
                                        std::int32_t excludedDevice, std::int32_t requiredInput,
                                        std::int32_t excludedInput, std::int32_t requiredOutput,
                                        std::int32_t excludedOutput, std::int32_t extended1, std::int32_t extended2,
                                        std::int32_t extended3, std::int32_t extended4, std::int32_t extended5,
                                        std::int32_t extended6, ICHAI_DeviceEnumerationNotificationHandler* handler,
                                        void* userPointer) = 0;
    // From the context a found device came with.
    virtual IAsync* FindNextDevice (IDeviceEnumerationContext* previous,
                                    ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer) = 0;
    virtual IAsync* FindPreviousDevice (IDeviceEnumerationContext* previous,
                                        ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer) = 0;
    virtual void RegisterGlobalTimer (std::uint16_t mask, ICHAI_GlobalTimer_NotificationHandler* handler) = 0;
    virtual void UnregisterGlobalTimer (ICHAI_GlobalTimer_NotificationHandler* handler) = 0;
    virtual ITimer* CreateTimer (ICHAI_Timer_NotificationHandler* handler) = 0;
    virtual bool ReleaseTimer (ITimer* timer) = 0;
    // Recording control from the CHAI's own device: kStart and kStop switch every output of the
    // receiving devices (commands 1 and 2), or with an output number only that output (5 and 6).
    // 0 when handed to the link, 1 otherwise (also when the CHAI has no device, or for an output
    // number outside 0 to 65535, which would name another output once cut to 16 bits).
    enum class Recording : std::uint16_t
    {
        kStart,
        kStop
    };
    virtual std::uint32_t BroadcastRecordingControl (Recording command) = 0;
    virtual std::uint32_t SendRecordingControl (const DeviceID& device, Recording command) = 0;
    virtual std::uint32_t SendRecordingControl (const DeviceID& device, Recording command, std::int32_t output) = 0;
    // 0 when handed to the link, 1 otherwise.
    virtual std::uint32_t SendHealthWarning (const Endpoint& source, std::uint16_t code, std::uint16_t level,
                                             const char* title, const char* text) = 0;
    // Told of signals to the CHAI's own device that no pending query takes.
    virtual void RegisterSignalNotificationHandler (ICHAI_SignalNotificationHandler* handler) = 0;
    virtual void UnregisterSignalNotificationHandler (ICHAI_SignalNotificationHandler* handler) = 0;
    // From the CHAI's own device; 1 when it has none.
    virtual std::uint32_t SendSignal (const DeviceID& destination, std::uint16_t code, std::uint16_t v1,
                                      std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const UTF8String& text,
                                      const Endpoint& source) = 0;
    virtual std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                           std::uint16_t v4, const UTF8String& text, const Endpoint& source) = 0;
    // The proxy of one of this CHAI's own devices, acquired for the caller: the one the CHAI already
    // knows, else a new one known at once. Null for a device of another CHAI or none.
    virtual IRemoteDevice* CreateRemoteDeviceFromLocalDevice (IBaseLocalDevice* device) = 0;
    // The proxy of a device, acquired for the caller. A device the CHAI knows is returned and the
    // handler told on the next pass; a new one asks for its identity first. Null when that cannot start.
    virtual IRemoteDevice* CreateRemoteDevice (const DeviceID& identity,
                                               IRemoteDevice_NotificationHandler* handler) = 0;
    // Always a new proxy; output not 0: the endpoint is an output, else an input.
    virtual IRemoteDevice* CreateRemoteDeviceFromEndpoint (const Endpoint& endpoint, std::int32_t output,
                                                           IRemoteDevice_NotificationHandler2* handler) = 0;
    // Application messages, each acquired for the caller, who releases it; null when one cannot be
    // made. The copying forms take every payload field of the model (null without one); the others
    // set the number, the index only when it is not 0, the value and the relative mode.
    virtual IEventMessage* CreateEventMessage() = 0;
    virtual IEventMessage* CreateEventMessage (const IEventMessage* model) = 0;
    virtual IModifierMessage* CreateModifierMessage() = 0;
    virtual IModifierMessage* CreateModifierMessage (const IModifierMessage* model) = 0;
    virtual IModifierMessage* CreateModifierMessage (std::uint16_t number, std::uint16_t index, std::uint16_t rawValue,
                                                     std::uint16_t relativeMode) = 0;
    virtual IModifierMessage* CreateModifierMessage (std::uint16_t number, std::uint16_t index, const Value& value,
                                                     std::uint16_t relativeMode) = 0;
    virtual ISelectorMessage* CreateSelectorMessage() = 0;
    virtual ISelectorMessage* CreateSelectorMessage (std::uint16_t number, std::uint16_t index, std::uint16_t value,
                                                     std::uint16_t relativeMode) = 0;
    virtual ITextMessage* CreateTextMessage() = 0;
    virtual ITextMessage* CreateTextMessage (std::uint16_t number, std::uint16_t index, const char* text) = 0;
    virtual IMIDISysexMessage* CreateMIDISysexMessage() = 0;
    virtual IDataTransferMessage* CreateDataTransferMessage() = 0;
    virtual IDataTransferMessage* CreateDataTransferMessage (std::uint16_t number) = 0;

protected:
    // Applications call Shutdown.
    virtual ~ICHAI() = default;
};

// The desktop CHAI talking to the network manager on this machine, with every
// device kind; null when it cannot be made. Application thread. Defined with
// the device kinds (chordplex/devices/DeviceKinds.cpp).
ICHAI* CreateCHAI();

} // namespace CPNS
