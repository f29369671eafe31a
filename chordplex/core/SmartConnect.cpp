/*
 * Runs an exchange of commands between this device and a peer as a small state machine. Outgoing
 * calls check capability and state, build a message and go through Command, which moves the state
 * only after a successful send. Incoming commands reach OnCommand, which looks them up in kRules,
 * stores the new state and peer and then calls the application's handlers through TellCommand. An
 * exchange closes through End, a received end command or OnTick, and each of these sets kIdle
 * before the handlers hear of it.
 */
#include "chordplex/core/SmartConnect.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectHandler.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectWireHandler.h"
#include "chordplex/runtime/CPContainerMessage.h"

namespace CPCHAI
{
namespace
{
using Type = CAppInternalControlMessage::ControlType;

// What a received command needs and does: the capability it is meant for, the
// states that take it (bit n for state n), the state it leads to and the end
// reason that refuses it (0: refused silently).
struct CommandRule
{
    std::uint8_t type;
    std::uint32_t capability;
    std::uint8_t states;
    std::uint32_t next;
    std::uint16_t refusal;
};

// State n becomes bit n, so a set of states fits in one byte: kOpen (2) gives 0x04. States above 7
// would be cut off by the cast.
constexpr std::uint8_t In (std::uint32_t state) noexcept
{
    return (std::uint8_t) (1u << state);
}

// Bits 1 to 4, or 0x1E: every state but kIdle, so an end command that arrives after the exchange
// has closed is dropped.
constexpr std::uint8_t kActive = In (1) | In (2) | In (3) | In (4);

// One row per command type. A section value is taken in kStarted as well as kOpen, since the first
// one opens the exchange on the initiator's side. Replies are taken only in their matching pending
// state. The end row has refusal 0, so an end command is never answered with another one and two
// devices cannot bounce them back and forth.
const CommandRule kRules[] = {
    {Type::smartConnectStart, SmartConnect::kResponder, In (SmartConnect::kIdle), SmartConnect::kOpen,
     SmartConnect::kStartRefused},
    {Type::smartConnectEnd, 0, kActive, SmartConnect::kIdle, 0},
    {Type::smartConnectSectionValue, SmartConnect::kInitiator, In (SmartConnect::kStarted) | In (SmartConnect::kOpen),
     SmartConnect::kOpen, SmartConnect::kUnexpectedCommand},
    {Type::smartConnectEndpointRequest, SmartConnect::kResponder, In (SmartConnect::kOpen),
     SmartConnect::kEndpointPending, SmartConnect::kUnexpectedCommand},
    {Type::smartConnectEndpointReply, SmartConnect::kInitiator, In (SmartConnect::kEndpointPending),
     SmartConnect::kOpen, SmartConnect::kUnexpectedCommand},
    {Type::smartConnectParameterRequest, SmartConnect::kResponder, In (SmartConnect::kOpen),
     SmartConnect::kParameterPending, SmartConnect::kUnexpectedCommand},
    {Type::smartConnectParameterReply, SmartConnect::kInitiator, In (SmartConnect::kParameterPending),
     SmartConnect::kOpen, SmartConnect::kUnexpectedCommand},
    {Type::smartConnectSectionNotice, SmartConnect::kResponder, In (SmartConnect::kOpen), SmartConnect::kOpen,
     SmartConnect::kUnexpectedCommand},
};

const CommandRule* RuleOf (std::uint8_t type) noexcept
{
    for (const CommandRule& rule : kRules)
        if (rule.type == type)
            return &rule;
    return nullptr;
}

// A handler call, timed like every call into the application; nothing without a handler.
template <typename Handler, typename Call> void Tell (CCHAICore& core, Handler* handler, Call&& call)
{
    if (handler == nullptr)
        return;
    CPG::CTimingStatistics& record = core.GetCerbere().GetCallbackRecord();
    record.Start();
    call (*handler);
    record.Stop();
}
} // namespace

// One matching bit is enough, so End can pass both capabilities as one mask and let either side
// through.
bool SmartConnect::HasCapability (std::uint32_t capability) const
{
    return (m_Owner.GetOwnDeviceCapabilities() & capability) != 0;
}

// Capability is tested before state, so a device that lacks it gets 32 in any state. Callers rely
// on kSent being 0 to treat every other result as a refusal.
std::uint32_t SmartConnect::Check (std::uint32_t capability, std::uint32_t state) const
{
    if (! HasCapability (capability))
        return kNoCapability;
    return m_State == state ? kSent : kWrongState;
}

// Takes over the caller's reference to the message and releases it whether or not the container
// could be built, so callers must not use the message afterwards. A null message gives kNotSent.
std::uint32_t SmartConnect::Send (CAppInternalControlMessage* message, const CPNS::DeviceID& target) const
{
    if (message == nullptr)
        return kNotSent;
    CCHAICore& core = *m_Owner.GetCore();
    // Straight to the port: these few commands are not charged to flow control.
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (kContainerHeader);
    container.SetCHAIGroups (core.GetCHAIGroups());
    container.SetSource (CPNS::Endpoint (m_Owner.GetIdentity(), 0));
    std::uint16_t size = 0;
    const bool built =
        container.AddSingleTarget (CPNS::Endpoint (target, 0)) == 0 && message->SerializeTo (container, size);
    message->Release();
    return built && core.GetPort().Send (container) ? kSent : kNotSent;
}

std::uint32_t SmartConnect::Command (std::uint32_t next, CAppInternalControlMessage* message)
{
    m_TimeOut = kTimeOutTicks;
    const std::uint32_t result = Send (message, m_Peer.deviceID);
    // A command that did not leave changes nothing, so that it can be sent again.
    if (result == kSent)
        m_State = next;
    return result;
}

// Only the capability is checked here, not the state. m_Peer must be set before Command, which
// sends to it; later requests reuse that peer.
std::uint32_t SmartConnect::Start (const CPNS::DeviceID& peer, std::uint16_t count, const CPNS::SectionID* sections)
{
    if (! HasCapability (kInitiator))
        return kNoCapability;
    m_Peer = CPNS::Endpoint (peer, 0);
    return Command (kStarted, CAppInternalControlMessage::CreateSmartConnectStart (m_Owner.GetCore(), count, sections));
}

// Moving to kEndpointPending blocks the other calls that need kOpen, so a second request before
// the reply returns 18. The reply, taken by OnCommand, brings the state back to kOpen.
std::uint32_t SmartConnect::RequestEndpoint (const CPNS::SectionID& section, std::uint32_t value)
{
    if (const std::uint32_t refused = Check (kInitiator, kOpen))
        return refused;
    return Command (kEndpointPending,
                    CAppInternalControlMessage::CreateSmartConnectEndpointRequest (m_Owner.GetCore(), section, value));
}

std::uint32_t SmartConnect::RequestParameter (const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                              std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, std::uint16_t v4)
{
    if (const std::uint32_t refused = Check (kInitiator, kOpen))
        return refused;
    return Command (kParameterPending, CAppInternalControlMessage::CreateSmartConnectParameterRequest (
                                           m_Owner.GetCore(), section, controller, v1, v2, v3, v4));
}

// Expects no answer, so the state stays kOpen and another notice can follow at once.
std::uint32_t SmartConnect::SendSectionNotice (const CPNS::SectionID& section)
{
    if (const std::uint32_t refused = Check (kInitiator, kOpen))
        return refused;
    return Command (kOpen, CAppInternalControlMessage::CreateSmartConnectSectionNotice (m_Owner.GetCore(), section));
}

std::uint32_t SmartConnect::SendSectionValue (const CPNS::SectionID& section, std::uint16_t value)
{
    if (const std::uint32_t refused = Check (kResponder, kOpen))
        return refused;
    return Command (kOpen,
                    CAppInternalControlMessage::CreateSmartConnectSectionValue (m_Owner.GetCore(), section, value));
}

// Works once per request: OnCommand set kEndpointPending, and a successful send returns to kOpen,
// where a second reply gets 18. After a failed send the state is still pending and the reply can
// be repeated.
std::uint32_t SmartConnect::ReplyEndpoint (const CPNS::SectionID& section, const CPNS::Endpoint& endpoint)
{
    if (const std::uint32_t refused = Check (kResponder, kEndpointPending))
        return refused;
    return Command (kOpen,
                    CAppInternalControlMessage::CreateSmartConnectEndpointReply (m_Owner.GetCore(), section, endpoint));
}

std::uint32_t SmartConnect::ReplyParameter (const CPNS::SectionID& section, const CPNS::Endpoint& endpoint,
                                            const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                            std::uint16_t w3, const CPNS::UTF8String& text, std::uint16_t value)
{
    if (const std::uint32_t refused = Check (kResponder, kParameterPending))
        return refused;
    return Command (kOpen, CAppInternalControlMessage::CreateSmartConnectParameterReply (
                               m_Owner.GetCore(), section, endpoint, parameter, w1, w2, w3, text, value));
}

std::uint32_t SmartConnect::End (std::uint16_t reason)
{
    if (! HasCapability (kInitiator | kResponder))
        return kNoCapability;
    if (m_State == kIdle)
        return kWrongState;
    // The exchange is closed before the peer and the handlers are told. A handler that calls End
    // again from its callback finds kIdle and gets 18 instead of starting a second round.
    m_TimeOut = 0;
    m_State = kIdle;
    const std::uint32_t result =
        Send (CAppInternalControlMessage::CreateSmartConnectEnd (m_Owner.GetCore(), reason), m_Peer.deviceID);
    TellEnd (reason);
    return result;
}

// An unknown type or a missing capability is ignored without an answer, while a wrong state or an
// absent section is answered with the rule's refusal. For example, a start that arrives in kOpen
// tests In (0) = 0x01 against In (2) = 0x04, finds no common bit and is refused with 34, and the
// running exchange keeps its state.
void SmartConnect::OnCommand (const CAppInternalControlMessage& message)
{
    const CommandRule* rule = RuleOf (message.GetControlType());
    if (rule == nullptr)
        return;
    // Runs before the checks below, so a command that is then refused renews the time-out too.
    if (m_State != kIdle)
        m_TimeOut = kTimeOutTicks;
    if (rule->capability != 0 && ! HasCapability (rule->capability))
        return;
    const CPNS::DeviceID sender = message.GetSource().deviceID;
    // TellCommand passes section 0 on to the handlers, so a command without sections is refused
    // here; an end command needs only the reason in word 0.
    const bool sectionsPresent = message.GetSectionCount() > 0 || rule->type == Type::smartConnectEnd;
    if ((rule->states & In (m_State)) == 0 || ! sectionsPresent)
    {
        // A refusal goes to whoever sent the command and leaves the exchange with its own peer.
        if (rule->refusal != 0)
            Send (CAppInternalControlMessage::CreateSmartConnectEnd (m_Owner.GetCore(), rule->refusal), sender);
        return;
    }
    // A command taken from a third device makes it the peer.
    m_Peer = CPNS::Endpoint (sender, 0);
    // Stored before the handler is called, so that it can answer from inside the callback: after
    // an endpoint request the state is already kEndpointPending and ReplyEndpoint passes its
    // Check.
    m_State = rule->next;
    // A start is taken in kIdle, where the renewal above was skipped, so the time-out has to begin
    // here. An end has just renewed it and must stop it, or OnTick would later report a second
    // end.
    if (rule->type == Type::smartConnectStart)
        m_TimeOut = kTimeOutTicks;
    else if (rule->type == Type::smartConnectEnd)
        m_TimeOut = 0;
    TellCommand (message);
}

// Picks the handler that matches the capability column of kRules. Without that handler the state
// has still changed, but no call is made.
void SmartConnect::TellCommand (const CAppInternalControlMessage& message)
{
    CCHAICore& core = *m_Owner.GetCore();
    CPNS::IBaseLocalDevice* view = &m_Owner;
    CPNS::IBaseLocalDevice_SmartConnectHandler* responder = m_Owner.GetSmartConnectHandler();
    CPNS::IBaseLocalDevice_SmartConnectWireHandler* initiator = m_Owner.GetSmartConnectWireHandler();
    const CPNS::SectionID& section = message.GetSection (0);
    switch (message.GetControlType())
    {
        case Type::smartConnectStart:
        {
            CPNS::SectionID offered[kMaxSections];
            const std::uint8_t count = message.GetSectionCount();
            for (std::uint8_t i = 0; i < count && i < kMaxSections; ++i)
                offered[i] = message.GetSection (i);
            Tell (core, responder, [&] (auto& h) { h.OnSmartConnect_Start (view, kExchange, count, offered); });
            break;
        }
        case Type::smartConnectEnd:
            TellEnd (message.GetWord (0));
            break;
        case Type::smartConnectSectionValue:
            Tell (core, initiator,
                  [&] (auto& h) { h.OnSmartConnectWire_SectionValue (view, kExchange, section, message.GetWord (1)); });
            break;
        case Type::smartConnectEndpointRequest:
            Tell (core, responder,
                  [&] (auto& h)
                  {
                      // The 32-bit value travels as two words, low half first: word 1 = 0x5678 and
                      // word 2 = 0x1234 give 0x12345678.
                      const std::uint32_t value = message.GetWord (1) | (std::uint32_t)message.GetWord (2) << 16;
                      h.OnSmartConnect_EndpointRequest (view, kExchange, section, value);
                  });
            break;
        case Type::smartConnectEndpointReply:
            Tell (core, initiator,
                  [&] (auto& h)
                  { h.OnSmartConnectWire_EndpointReply (view, kExchange, section, message.GetEndpoint()); });
            break;
        case Type::smartConnectParameterRequest:
            Tell (core, responder,
                  [&] (auto& h)
                  {
                      h.OnSmartConnect_ParameterRequest (view, kExchange, section, message.GetController(),
                                                         message.GetWord (0), message.GetWord (1), message.GetWord (2),
                                                         message.GetWord (3));
                  });
            break;
        case Type::smartConnectParameterReply:
            Tell (core, initiator,
                  [&] (auto& h)
                  {
                      // The reply's numbers start at word 1, whereas those of the request above
                      // start at word 0.
                      h.OnSmartConnectWire_ParameterReply (view, kExchange, section, message.GetEndpoint(),
                                                           message.GetParameterID(), message.GetWord (1),
                                                           message.GetWord (2), message.GetWord (3), message.GetText(),
                                                           message.GetWord (4));
                  });
            break;
        case Type::smartConnectSectionNotice:
            Tell (core, responder, [&] (auto& h) { h.OnSmartConnect_SectionNotice (view, kExchange, section); });
            break;
        default:
            break;
    }
}

// Both handlers are told, the wire handler first, so a device that has both hears of one end
// twice. The second handler is fetched only after the first call has returned.
void SmartConnect::TellEnd (std::uint16_t reason)
{
    CCHAICore& core = *m_Owner.GetCore();
    CPNS::IBaseLocalDevice* view = &m_Owner;
    CPNS::IBaseLocalDevice_SmartConnectWireHandler* initiator = m_Owner.GetSmartConnectWireHandler();
    Tell (core, initiator, [&] (auto& h) { h.OnSmartConnectWire_End (view, kExchange, reason); });
    Tell (core, m_Owner.GetSmartConnectHandler(), [&] (auto& h) { h.OnSmartConnect_End (view, kExchange, reason); });
    // Read before the calls: the handler may drop itself on hearing of the end.
    if (initiator != nullptr)
        m_Owner.NotifySmartConnectWatchers();
}

// A count of 0 means that no time-out is running. Keep-alive freezes the count, which resumes from
// the same value once it is cleared. From 4 the calls give 3, 2, 1 and 0, so the fourth one ends
// the exchange.
void SmartConnect::OnTick()
{
    if (m_TimeOut == 0 || m_KeepAlive)
        return;
    if (--m_TimeOut != 0)
        return;
    // No message: the peer has gone quiet and is told nothing.
    m_State = kIdle;
    TellEnd (kTimedOut);
}

} // namespace CPCHAI
