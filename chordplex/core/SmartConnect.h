#pragma once

#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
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

// One device's smart-connect exchange, at most one at a time. The initiator
// (a device with a wire handler) offers sections to a responder (a device with
// a smart-connect handler); then section values, endpoint requests and
// parameter requests go back and forth until either side ends it. Every sent
// command starts a time-out of four device ticks (500 ms each) and every
// received one renews it, so a silent peer ends the exchange in 1.5 to 2 s.
// Everything runs under the owner's CHAI lock: the operations on the
// application's thread through the device, commands and ticks on the CHAI
// thread.
class SmartConnect
{
public:
    static constexpr std::uint16_t kExchange = 1;
    static constexpr std::uint32_t kInitiator = CPNS::Enums::DC_SmartConnectWireHandler;
    static constexpr std::uint32_t kResponder = CPNS::Enums::DC_SmartConnectHandler;
    static constexpr std::uint32_t kTimeOutTicks = 4;
    static constexpr std::uint16_t kContainerHeader = 0x3784;
    // The most sections one start offers.
    static constexpr std::uint16_t kMaxSections = 128;

    enum State : std::uint32_t
    {
        kIdle = 0,
        kStarted = 1, // initiator, waiting for the responder
        kOpen = 2,
        kEndpointPending = 3,
        kParameterPending = 4
    };
    enum Result : std::uint32_t
    {
        kSent = 0,
        kNotSent = 1,
        kWrongState = 18,
        kNoCapability = 32
    };
    enum EndReason : std::uint16_t
    {
        kTimedOut = 28,
        kStartRefused = 34,
        kUnexpectedCommand = 35
    };

    explicit SmartConnect (CBaseLocalDevice& owner) noexcept : m_Owner (owner) {}
    ~SmartConnect() = default;
    SmartConnect (const SmartConnect&) = delete;
    SmartConnect& operator= (const SmartConnect&) = delete;

    // Control types 0x60 to 0x67.
    static bool IsCommand (std::uint8_t controlType) noexcept { return controlType >= 0x60 && controlType <= 0x67; }

    // Initiator. Offers the first 128 sections to the peer; state 1 once sent.
    std::uint32_t Start (const CPNS::DeviceID& peer, std::uint16_t count, const CPNS::SectionID* sections);
    std::uint32_t RequestEndpoint (const CPNS::SectionID& section, std::uint32_t value);
    std::uint32_t RequestParameter (const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                    std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, std::uint16_t v4);
    std::uint32_t SendSectionNotice (const CPNS::SectionID& section);
    // Responder.
    std::uint32_t SendSectionValue (const CPNS::SectionID& section, std::uint16_t value);
    std::uint32_t ReplyEndpoint (const CPNS::SectionID& section, const CPNS::Endpoint& endpoint);
    std::uint32_t ReplyParameter (const CPNS::SectionID& section, const CPNS::Endpoint& endpoint,
                                  const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                  std::uint16_t w3, const CPNS::UTF8String& text, std::uint16_t value);
    // Either side: ends the exchange here whatever the send gives, and tells the handlers.
    std::uint32_t End (std::uint16_t reason);

    // A command 0x60 to 0x67 from another device (CHAI thread).
    void OnCommand (const CAppInternalControlMessage& message);
    // Every run of the device's periodic work.
    void OnTick();

    // While set the time-out stands still.
    void SetKeepAlive (bool keepAlive) noexcept { m_KeepAlive = keepAlive; }
    std::uint32_t GetState() const noexcept { return m_State; }
    std::uint32_t GetTimeOut() const noexcept { return m_TimeOut; }
    const CPNS::Endpoint& GetPeer() const noexcept { return m_Peer; }

private:
    // 32 without the capability, 18 outside the state, else 0.
    std::uint32_t Check (std::uint32_t capability, std::uint32_t state) const;
    std::uint32_t Send (CAppInternalControlMessage* message, const CPNS::DeviceID& target) const;
    // Starts the time-out and sends to the peer; once sent the exchange moves to `next`.
    std::uint32_t Command (std::uint32_t next, CAppInternalControlMessage* message);
    void TellCommand (const CAppInternalControlMessage& message);
    void TellEnd (std::uint16_t reason);
    bool HasCapability (std::uint32_t capability) const;

    CBaseLocalDevice& m_Owner;
    std::uint32_t m_TimeOut = 0;
    std::uint32_t m_State = kIdle;
    CPNS::Endpoint m_Peer;
    bool m_KeepAlive = false;
};

} // namespace CPCHAI
