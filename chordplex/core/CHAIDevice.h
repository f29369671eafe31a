#pragma once

#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IInput_NotificationHandler.h"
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
class COutput;

// The core's side of the CHAI's own device: the sender of everything the
// CHAI itself sends. CHAI thread or a caller holding the API lock.
class CCHAIDevice : private CPNS::IInput_NotificationHandler
{
public:
    // Parameter numbers of the mirror's modifiers: echoed without flush, measured only, the round-trip report.
    static constexpr std::uint16_t kEchoWithoutFlush = 0xFFFA;
    static constexpr std::uint16_t kMeasureOnlyB = 0xFFFB;
    static constexpr std::uint16_t kMeasureOnlyC = 0xFFFC;
    static constexpr std::uint16_t kRoundTripNumber = 0xEFFD;
    static constexpr std::uint16_t kRoundTripType = 0x2002;
    static constexpr std::uint16_t kWatchNotice = 0x9204;

    // The identity every CHAI's own device carries, hidden from applications.
    static constexpr std::uint16_t kBrand = 1;
    static constexpr std::uint16_t kModel = 1;

    static bool IsCHAIDeviceIdentity (const CPNS::DeviceID& identity) noexcept
    {
        return identity.IsBrandModel (kBrand, kModel);
    }

    // With a device, its "Mirror" input and output are added.
    void Attach (CBaseLocalDevice* device);
    CBaseLocalDevice* GetDevice() const noexcept { return m_Device; }
    // The null identity while no device is attached.
    CPNS::DeviceID GetDeviceID__() const noexcept;

    // 1 when no device is attached.
    std::uint32_t SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                              std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                              const CPNS::Endpoint& source);
    std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                   std::uint16_t v4, const CPNS::UTF8String& text, const CPNS::Endpoint& source);

    // Every scheduler pass: the mirror output sends what it holds.
    void Tick();
    // Every second: the average round trip of the measured modifiers, to the mirror's peer.
    void ReportRoundTrip();
    COutput* GetMirrorOutput() const noexcept { return m_MirrorOutput; }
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
    // The mirror input's messages go back to their sender.
    void OnInput_Message (CPNS::IInput* input, CPNS::IBaseMessage* message, bool recording) override;
    void OnInput_SourceChange (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t) override {}

    CBaseLocalDevice* m_Device = nullptr;
    COutput* m_MirrorOutput = nullptr;
    std::int64_t m_LatencySum = 0;
    std::uint32_t m_LatencyCount = 0;
    CHandlerCollection<CPNS::ICHAI_SignalNotificationHandler*> m_SignalHandlers;
};

} // namespace CPCHAI
