/*
 * Declares the device that offers its display to clients. It hears searches as signals and
 * everything else through the pipe inherited from its base, and passes both on to its registered
 * handlers. Accepting a client is left to those handlers: they call ConnectClient with three
 * definition words, which are kept here until the pipe reports the client as connected.
 */
#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IBaseLocalDevice_SignalNotificationHandler.h"
#include "chordplex/devices/ISharedDisplayLocalDevice.h"
#include "chordplex/devices/SharedDisplayDevice.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;

// A device that owns a display and offers it: a client's search signal
// reaches its handlers, which answer by connecting the client; the client's
// clear, text and cursor controls arrive through the pipe.
class CSharedDisplayLocalDevice : public CSharedDisplayDevice,
                                  public CPNS::ISharedDisplayLocalDevice,
                                  public CPNS::IBaseLocalDevice_SignalNotificationHandler
{
public:
    // Passed to the base constructor as this device's type; the client device uses 261.
    static constexpr std::uint16_t kObjectType = 260;
    static constexpr std::uint32_t kSharedDisplayCapability = CPNS::Enums::DC_SharedDisplay;
    // The client's SearchDisplays broadcasts this same constant, so both ends follow a change
    // here; devices built with another value would no longer find each other.
    static constexpr std::uint16_t kSearchSignal = 0x2020;

    // Any thread; null when the device cannot be made.
    static CSharedDisplayLocalDevice* Create (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber,
                                              std::uint16_t module, std::uint32_t duplicateMode,
                                              std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                              const char* name);

    // Construction neither opens the pipe nor registers for signals; Create does both, so a device
    // made without it would hear no search.
    explicit CSharedDisplayLocalDevice (CDeviceManager& manager) : CSharedDisplayDevice (kObjectType, manager) {}
    ~CSharedDisplayLocalDevice() override;

    // ISharedDisplayLocalDevice.
    operator CPNS::IBaseLocalDevice*() override { return this; }
    CPNS::ISharedDisplayLocalDevice* ToSharedDisplayLocalDevice() override { return this; }
    // The using declarations below keep the base class's overloads callable, which this one would
    // otherwise hide.
    void RegisterNotificationHandler (CPNS::ISharedDisplayLocalDevice_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::ISharedDisplayLocalDevice_NotificationHandler* handler) override;
    using CBaseLocalDevice::RegisterNotificationHandler;
    using CBaseLocalDevice::UnregisterNotificationHandler;
    // The three words reach the client in this order; the client keeps the first as width and the
    // second as height, and hands the third to its handlers.
    void ConnectClient (const CPNS::DeviceID& client, std::uint16_t v0, std::uint16_t v1, std::uint16_t v2) override;
    void Disconnect() override;
    void WriteClientText (std::uint16_t value, const char* text) override;

    // CHAI thread, API lock held.
    void OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice* device, std::uint16_t code, std::uint16_t v1,
                                   std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                                   const CPNS::Endpoint& endpoint, const CPNS::DeviceID& sender) override;
    // Runs for a gained and for a lost peer, and reads m_Definition in the first case.
    void OnPipe_PeerChange (CPNS::IPipe* pipe, const CPNS::Endpoint& peer, bool connected) override;
    void OnPipe_Message (CPNS::IPipe* pipe, CPNS::IBaseMessage* message) override;

private:
    // Defined in the .cpp file, so it can be used only there.
    template <typename Call> void Tell (Call&& call);

    // Changed under the core's mutex and emptied by the destructor.
    CHandlerCollection<CPNS::ISharedDisplayLocalDevice_NotificationHandler*> m_Handlers;
    // All zero until the first ConnectClient, and kept after a disconnection until the next call
    // overwrites it.
    std::uint16_t m_Definition[3] = {};
};

} // namespace CPCHAI
