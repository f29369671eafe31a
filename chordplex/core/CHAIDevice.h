#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{
class ICHAI_SignalNotificationHandler;
}

namespace CPCHAI
{

class CBaseLocalDevice;

// The core's side of the CHAI's own device: the sender of everything the
// CHAI itself sends. CHAI thread or a caller holding the API lock.
class CCHAIDevice
{
public:
    // The identity every CHAI's own device carries, hidden from applications.
    static constexpr std::uint16_t kBrand = 1;
    static constexpr std::uint16_t kModel = 1;

    static bool IsCHAIDeviceIdentity (const CPNS::DeviceID& identity) noexcept
    {
        return identity.IsBrandModel (kBrand, kModel);
    }

    void Attach (CBaseLocalDevice* device) noexcept { m_Device = device; }
    CBaseLocalDevice* GetDevice() const noexcept { return m_Device; }
    // The null identity while no device is attached.
    CPNS::DeviceID GetDeviceID__() const noexcept;

    // 1 when no device is attached.
    std::uint32_t SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                              std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                              const CPNS::Endpoint& source);
    std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                   std::uint16_t v4, const CPNS::UTF8String& text, const CPNS::Endpoint& source);

    void RegisterSignalHandler (CPNS::ICHAI_SignalNotificationHandler* handler) { m_SignalHandlers.Register (handler); }
    void UnregisterSignalHandler (CPNS::ICHAI_SignalNotificationHandler* handler)
    {
        m_SignalHandlers.Unregister (handler);
    }
    // A signal addressed to the CHAI device: a watch notice goes to the watchers, another signal to
    // the first live signal query waiting for it, or else to every signal handler. True when a
    // watcher or a query took it.
    bool OnSignal (std::uint16_t code, const std::uint16_t (&arguments)[4], const CPNS::UTF8String& text,
                   const CPNS::Endpoint& source, const CPNS::DeviceID& sender);

private:
    CBaseLocalDevice* m_Device = nullptr;
    CHandlerCollection<CPNS::ICHAI_SignalNotificationHandler*> m_SignalHandlers;
};

} // namespace CPCHAI
