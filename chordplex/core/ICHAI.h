#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IBaseLocalDevice;
class IRemoteDevice;
class IRemoteDevice_NotificationHandler;
class IRemoteDevice_NotificationHandler2;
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
    virtual void RedeclareDevices() = 0;
    // A plain device of this CHAI's brand; capabilities: bits 0 to 7 kept. Mode 0 refuses a taken
    // DeviceID (null, event code 2); any other mode raises the duplicate number (event code 3).
    virtual ILocalDevice* AddLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                          std::uint32_t duplicateMode, std::uint32_t capabilities,
                                          std::uint32_t extendedCapabilities, const char* name) = 0;
    // The device kinds, made like AddLocalDevice; null when refused or when
    // this CHAI was built without them.
    virtual IMIDI2CPLocalDevice* AddMIDI2CPLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                        std::uint32_t duplicateMode, std::uint32_t capabilities,
                                                        std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual ICP2MIDILocalDevice* AddCP2MIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                        std::uint32_t duplicateMode, std::uint32_t capabilities,
                                                        std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IHybridMIDILocalDevice* AddHybridMIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                              std::uint32_t duplicateMode, std::uint32_t capabilities,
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
                                 std::uint32_t capabilities, std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual ISharedDisplayClientLocalDevice*
    AddSharedDisplayClientLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                       std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                       const char* name) = 0;
    virtual IBaseLocalDevice* FindLocalDevice (const DeviceID& identity) = 0;
    // Removes the device and its sub-devices; always true.
    virtual bool RemoveLocalDevice (IBaseLocalDevice* device) = 0;
    // The proxy of a device, acquired for the caller. A device the CHAI knows is returned and the
    // handler told on the next pass; a new one asks for its identity first. Null when that cannot start.
    virtual IRemoteDevice* CreateRemoteDevice (const DeviceID& identity,
                                               IRemoteDevice_NotificationHandler* handler) = 0;
    // Always a new proxy; output not 0: the endpoint is an output, else an input.
    virtual IRemoteDevice* CreateRemoteDeviceFromEndpoint (const Endpoint& endpoint, std::int32_t output,
                                                           IRemoteDevice_NotificationHandler2* handler) = 0;
    // 0, or 1 when the link could not be opened (the CHAI then retries by itself).
    virtual std::uint32_t Connect() = 0;
    // Stays disconnected until the next Connect; pauses while holding the lock.
    virtual void Disconnect() = 0;
    // No lock.
    virtual bool IsConnected() = 0;
    virtual void SetCHAIGroups (std::uint32_t groups) = 0;
    // No lock.
    virtual std::uint32_t GetCHAIGroups() = 0;
    virtual void RegisterGlobalTimer (std::uint16_t mask, ICHAI_GlobalTimer_NotificationHandler* handler) = 0;
    virtual void UnregisterGlobalTimer (ICHAI_GlobalTimer_NotificationHandler* handler) = 0;
    virtual ITimer* CreateTimer (ICHAI_Timer_NotificationHandler* handler) = 0;
    virtual bool ReleaseTimer (ITimer* timer) = 0;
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

protected:
    // Applications call Shutdown.
    virtual ~ICHAI() = default;
};

// The desktop CHAI talking to the network manager on this machine, with every
// device kind; null when it cannot be made. Application thread. Defined with
// the device kinds (chordplex/devices/DeviceKinds.cpp).
ICHAI* CreateCHAI();

} // namespace CPNS
