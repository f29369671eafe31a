/*
 * Joins a local device's ports to MIDI in both directions. Bytes given to TranslateMIDIBytes go
 * through m_Parser, which calls back into this class as its target; SendOn then puts each message
 * on the owner's system or channel output. Whatever arrives at the inputs goes first to a forward
 * handler, if one is set, and then to m_Sinks unless forwarding is exclusive. Setup creates the
 * ports for the chosen directions and starts the timers that drive sysex timeouts and active
 * sensing; the destructor stops those timers before it clears the ports.
 */
#include "chordplex/devices/MIDITranslator.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/IOutput_ClockGeneratorNotificationHandler.h"
#include "chordplex/core/IOutput_NotificationHandler.h"
#include "chordplex/core/ITimer.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdio>

namespace CPCHAI
{

namespace
{

constexpr std::uint32_t kClockCapabilities = CPNS::Enums::IOC_Clock | CPNS::Enums::IOC_ClockCapable;
constexpr std::uint32_t kSystemCapabilities = 0x4000000C;
constexpr std::uint32_t kChannelCapabilities = 0x8000000D;
constexpr std::uint32_t kSystemInputCapabilities = 0x4008800C;
constexpr std::uint64_t kClockSection = 0x2000000000000001ull;
constexpr std::uint64_t kStreamsSection = 0x1000000000000002ull;
constexpr std::uint16_t kWholeSection = 0xFFFF;
constexpr std::uint16_t kGlobalTimerMask = 1;
constexpr std::uint16_t kAnyTick = 0xFFFF;
// The clock-position code that the receiving input takes as a set position.
constexpr std::uint32_t kPositionCode = 4;

// The device must already have a core: the pointer is dereferenced unchecked, here and in the
// constructor.
CCHAICore& CoreOf (CBaseLocalDevice& device)
{
    return *device.GetCore();
}

} // namespace

// The parser merely stores the reference to this object, so passing *this before construction has
// finished calls nothing on it.
CMIDITranslator::CMIDITranslator (CBaseLocalDevice& owner) noexcept
    : m_Owner (owner), m_Parser (owner.GetCore(), *this),
      m_Sinks (&owner, &owner.GetCore()->GetCerbere().GetCallbackRecord())
{
}

CMIDITranslator::~CMIDITranslator()
{
    CCHAICore& core = CoreOf (m_Owner);
    // Also runs when Setup was never called or failed halfway: the flag and the null timer keep it
    // from undoing what was not done.
    if (m_GlobalTimerRegistered)
        core.UnregisterGlobalTimer (this);
    if (m_SysexTimer != nullptr)
    {
        m_SysexTimer->StopTimer();
        core.ReleaseTimer (m_SysexTimer);
    }
    m_SysexTimer = nullptr;
    m_Sinks.Clear();
    m_ForwardInputHandler = nullptr;
    m_ForwardClockHandler = nullptr;
    m_Exclusive = false;
    // The ports hold this translator as their handler: they go with it.
    m_Owner.ClearCollections();
}

// The mode is a set of bits, and both directions may be on at once. On false, the ports and
// registrations made so far stay in place until the destructor removes the ports and timers. One
// call per translator, as there is room for a single sysex timer.
bool CMIDITranslator::Setup (std::uint32_t mode)
{
    m_Mode = mode;
    bool complete = true;
    if ((mode & kMIDIToNetwork) != 0)
        complete = CreateOutputs();
    // CreateInputs stands on the left of && so that the inputs are still made when an output
    // failed.
    if ((mode & kNetworkToMIDI) != 0)
        complete = CreateInputs() && complete;
    m_Owner.RegisterSignalNotificationHandler (this);
    CCHAICore& core = CoreOf (m_Owner);
    core.RegisterGlobalTimer (kGlobalTimerMask, this);
    m_GlobalTimerRegistered = true;
    m_SysexTimer = core.CreateTimer (this);
    return complete && m_SysexTimer != nullptr;
}

bool CMIDITranslator::CreateOutputs()
{
    m_Owner.SetSectionName (CPNS::SectionID (kClockSection, kWholeSection), CPNS::UTF8String ("Clock"));
    m_Owner.SetSectionName (CPNS::SectionID (kStreamsSection, kWholeSection), CPNS::UTF8String ("Separate streams"));
    m_ClockOutput = m_Owner.CreateOutput ("Clock", kClockCapabilities);
    if (m_ClockOutput != nullptr)
        m_ClockOutput->SetSectionID (CPNS::SectionID (kClockSection, 0));
    COutput* system = m_Owner.CreateOutput ("Sys", kSystemCapabilities);
    if (system != nullptr)
        system->SetSectionID (CPNS::SectionID (kStreamsSection, 0));
    bool complete = m_ClockOutput != nullptr && system != nullptr;
    // The first failure ends the loop. Section index 0 belongs to Sys, so the channels take 1 to
    // 16.
    for (std::uint16_t channel = 1; channel <= 16 && complete; ++channel)
    {
        // The longest name, Ch16, needs five bytes with its terminator.
        char name[8];
        std::snprintf (name, sizeof name, "Ch%u", (unsigned)channel);
        COutput* output = m_Owner.CreateOutput (name, kChannelCapabilities);
        complete = output != nullptr;
        if (output != nullptr)
            output->SetSectionID (CPNS::SectionID (kStreamsSection, channel));
    }
    // Needs just the clock output, so it happens even if a channel output failed. The parser
    // starts with its clock off and would drop every 0xF8 without this.
    if (m_ClockOutput != nullptr)
    {
        m_Parser.SetClockEnabled (true);
        m_ClockOutput->RegisterClockGeneratorNotificationHandler (this);
    }
    // A handler given to SetNotificationForwarding before Setup had no output to go to and is
    // registered now.
    RegisterClockOutputHandler();
    return complete;
}

bool CMIDITranslator::CreateInputs()
{
    m_Owner.SetSectionName (CPNS::SectionID (kStreamsSection, kWholeSection), CPNS::UTF8String ("Separate streams"));
    CPNS::IInput* system =
        m_Owner.AddInput ("Sys|Clock", kSystemInputCapabilities, CPNS::SectionID (kStreamsSection, 1));
    if (system == nullptr)
        return false;
    // Sys|Clock is the sole input given the clock listener, so the OnInput_Clock callbacks come
    // from it, while notifications come from all 17 inputs.
    system->RegisterClockListenerHandler (this);
    system->RegisterNotificationHandler (this);
    for (std::uint16_t channel = 1; channel <= 16; ++channel)
    {
        char name[8];
        std::snprintf (name, sizeof name, "Ch%u", (unsigned)channel);
        // Inputs sit one index higher than the outputs: Sys has 1, so Ch1 has 2 and Ch16 has 17.
        CPNS::IInput* input = m_Owner.AddInput (name, kChannelCapabilities,
                                                CPNS::SectionID (kStreamsSection, (std::uint16_t) (channel + 1)));
        if (input == nullptr)
            return false;
        input->RegisterNotificationHandler (this);
    }
    return true;
}

void CMIDITranslator::SetNotificationForwarding (CPNS::IInput_NotificationHandler* inputHandler,
                                                 CPNS::IInput_ClockListenerControlNotificationHandler* clockHandler,
                                                 CPNS::IOutput_NotificationHandler* clockOutputHandler, bool exclusive)
{
    m_ForwardInputHandler = inputHandler;
    m_ForwardClockHandler = clockHandler;
    // Source changes went to the forward handler alone: active sensing must follow the inputs as they are now.
    const bool exclusiveEnded = m_Exclusive && ! exclusive;
    // Changed only after exclusiveEnded has compared the old value with the new one.
    m_Exclusive = exclusive;
    if (exclusiveEnded)
        RefreshInputConnected();
    // Passing the same handler again keeps the flag set, so it is not registered a second time.
    if (clockOutputHandler != m_ClockOutputHandler)
    {
        m_ClockOutputHandler = clockOutputHandler;
        m_ClockOutputHandlerRegistered = false;
    }
    RegisterClockOutputHandler();
}

void CMIDITranslator::RegisterClockOutputHandler()
{
    // Called from both CreateOutputs and SetNotificationForwarding; whichever comes second finds
    // output and handler present and registers once.
    if (m_ClockOutput == nullptr || m_ClockOutputHandler == nullptr || m_ClockOutputHandlerRegistered)
        return;
    m_ClockOutput->RegisterNotificationHandler (m_ClockOutputHandler);
    m_ClockOutputHandlerRegistered = true;
}

void CMIDITranslator::OnInput_Message (CPNS::IInput* input, CPNS::IBaseMessage* message, bool recording)
{
    // Exclusive counts only together with a handler: with none set, messages still reach the
    // sinks. The input and clock handlers are checked separately, so an exclusive input handler
    // alone does not keep clock events from the sinks.
    if (m_ForwardInputHandler != nullptr)
    {
        m_ForwardInputHandler->OnInput_Message (input, message, recording);
        if (m_Exclusive)
            return;
    }
    if (input != nullptr && message != nullptr)
        m_Sinks.OnMessage (input->GetInputID(), *message, recording, NowMs());
}

void CMIDITranslator::OnInput_SourceChange (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint32_t cause)
{
    if (m_ForwardInputHandler != nullptr)
    {
        m_ForwardInputHandler->OnInput_SourceChange (input, source, cause);
        if (m_Exclusive)
            return;
    }
    if (cause == sourceRemoved && input != nullptr)
        m_Sinks.OnSourceLeft (input->GetInputID());
    // Runs for every cause, since a new source must turn active sensing on just as a lost one may
    // turn it off.
    RefreshInputConnected();
}

void CMIDITranslator::RefreshInputConnected()
{
    // Recomputed from the inputs rather than counted, so a missed or repeated source change cannot
    // leave it off balance. Ids without an input are skipped, and the search ends at the first
    // input with a source.
    bool connected = false;
    for (std::uint16_t id = kSystemInput; id <= kLastChannelInput && ! connected; ++id)
        if (CInput* each = m_Owner.GetInputs().Find (id))
            connected = each->HasSource();
    m_InputConnected = connected;
}

void CMIDITranslator::OnInput_ClockSync (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint16_t word,
                                         std::uint32_t range, std::uint32_t position)
{
    if (m_ForwardClockHandler != nullptr)
    {
        m_ForwardClockHandler->OnInput_ClockSync (input, source, word, range, position);
        if (m_Exclusive)
            return;
    }
    // Each sync makes one tick; its word, range and position are not passed on to the sinks.
    m_Sinks.OnClockTick();
}

void CMIDITranslator::OnInput_ClockCommand (CPNS::IInput* input, const CPNS::Endpoint& source, std::uint32_t command)
{
    if (m_ForwardClockHandler != nullptr)
    {
        m_ForwardClockHandler->OnInput_ClockCommand (input, source, command);
        if (m_Exclusive)
            return;
    }
    m_Sinks.OnClockCommand (command);
}

void CMIDITranslator::OnInput_ClockSetPosition (CPNS::IInput* input, const CPNS::Endpoint& source,
                                                std::uint32_t position, bool go)
{
    if (m_ForwardClockHandler != nullptr)
    {
        m_ForwardClockHandler->OnInput_ClockSetPosition (input, source, position, go);
        if (m_Exclusive)
            return;
    }
    m_Sinks.OnClockPosition (position);
}

void CMIDITranslator::OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice*, std::uint16_t code, std::uint16_t,
                                                std::uint16_t, std::uint16_t, std::uint16_t, const CPNS::UTF8String&,
                                                const CPNS::Endpoint&, const CPNS::DeviceID&)
{
    // kSensingLostSignal is also what SignalDestinationDevices sends on a panic or a sensing loss,
    // so a device running this code silences its sinks when another one reports either.
    if (code == kSensingLostSignal || code == kSilenceSignal)
        m_Sinks.Silence();
}

void CMIDITranslator::OnOutput_ClockCommand (CPNS::IOutput*, std::uint32_t command)
{
    // Any command but kClockStopped switches the ticks on again. This affects how the parser
    // treats 0xF8, not its start, continue and stop bytes.
    m_Parser.SetClockEnabled (command != kClockStopped);
}

std::uint32_t CMIDITranslator::TranslateMIDIBytes (std::uint16_t size, const std::uint8_t* data, bool immediate,
                                                   std::uint16_t* consumed)
{
    return m_Parser.Translate (size, data, immediate, consumed);
}

// Each direction is quieted in its own way: remote devices are told by signal, local sinks
// directly. With both mode bits set, both happen.
void CMIDITranslator::Panic()
{
    if ((m_Mode & kMIDIToNetwork) != 0)
        SignalDestinationDevices (kSensingLostSignal);
    if ((m_Mode & kNetworkToMIDI) != 0)
        m_Sinks.Silence();
}

std::uint32_t CMIDITranslator::SendChannelMessage (std::uint8_t channel, CPNS::IBaseMessage* message, bool flushFirst,
                                                   bool immediate)
{
    // A channel beyond 16 names no output: nothing is sent, and the caller hears so.
    if (channel > 15)
        return COutput::kNoDestination;
    // The parser counts channels from 0, so channel 0 goes to the output named Ch1 and channel 15
    // to Ch16.
    return SendOn ((std::uint16_t) (kFirstChannelOutput + channel), message, flushFirst, immediate);
}

std::uint32_t CMIDITranslator::SendSystemMessage (CPNS::IBaseMessage* message, bool flushFirst, bool immediate)
{
    return SendOn (kSystemOutput, message, flushFirst, immediate);
}

std::uint32_t CMIDITranslator::SendOn (std::uint16_t outputID, CPNS::IBaseMessage* message, bool flushFirst,
                                       bool immediate)
{
    COutput* output = m_Owner.GetOutputs().Get (outputID);
    if (output == nullptr)
        return COutput::kNoDestination;
    // A failed flush leaves the message unsent, and its code is returned in place of the send's.
    // If that code is the parser's kNotNow, the parser holds the message and tries again later.
    if (flushFirst)
        if (const std::uint32_t flushed = output->Flush())
            return flushed;
    return output->SendMessage (message, immediate);
}

void CMIDITranslator::SendClockTick()
{
    if (m_ClockOutput != nullptr)
        m_ClockOutput->GetClock().SendClockSync (kAnyTick);
}

void CMIDITranslator::SendClockCommand (std::uint32_t command)
{
    // Transport reaches the listeners as a position code of its own: a plain
    // clock command at an input is a listener's request, relayed back to its
    // source, so start and stop would never come out of the far side.
    if (m_ClockOutput != nullptr)
        m_ClockOutput->GetClock().SendClockPosition (command, 0, 0);
}

void CMIDITranslator::SendClockPosition (std::uint32_t position)
{
    if (m_ClockOutput != nullptr)
        m_ClockOutput->GetClock().SendClockPosition (kPositionCode, 0, position);
}

void CMIDITranslator::StartSysexTimer()
{
    // Null before Setup or when the timer could not be made. Sysex still works then, but a partial
    // block waits for its end, an abort or 128 bytes instead of a timeout.
    if (m_SysexTimer != nullptr)
        m_SysexTimer->StartTimer (kSysexTimerMs, false);
}

void CMIDITranslator::StopSysexTimer()
{
    if (m_SysexTimer != nullptr)
        m_SysexTimer->StopTimer();
}

std::uint32_t CMIDITranslator::NowMs()
{
    return CoreOf (m_Owner).NowMs();
}

void CMIDITranslator::OnTimer (CPNS::ICHAI*, CPNS::ITimer*, std::uint64_t)
{
    // The arguments can be ignored because the sysex timer is the only one created with this
    // handler.
    m_Parser.OnSysexTimer();
}

void CMIDITranslator::OnGlobalTimer (CPNS::ICHAI*, std::uint64_t, std::uint16_t)
{
    // Checked once per tick, so a loss is noticed up to one tick after the 800 ms have passed.
    if (m_Parser.CheckSensingLost())
        SignalDestinationDevices (kSensingLostSignal);
    // Called even when no sensing is to be sent, because the same tick also ends an overdue
    // suppression in the sinks.
    m_Sinks.OnSensingTick (m_InputConnected && m_ActiveSensingEnabled, NowMs());
}

void CMIDITranslator::SignalDestinationDevices (std::uint16_t code)
{
    m_Owner.GetDestinationTable().ForEachUsed (
        [&] (const CDestinationDeviceEntry& entry)
        {
            // Entries in any other state get no signal, and nothing is kept to send them later.
            if (entry.state == CDestinationDeviceEntry::kReachable || entry.state == CDestinationDeviceEntry::kWaiting)
                m_Owner.SendSignal (entry.id, code, 0, 0, 0, 0, CPNS::UTF8String(), CPNS::Endpoint());
        });
}

} // namespace CPCHAI
