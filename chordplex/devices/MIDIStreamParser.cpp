/*
 * Walks incoming MIDI bytes one at a time and hands finished messages, clock events and sysex
 * blocks to an IMIDIStreamTarget. Translate gives bytes from 0x80 up to OnStatus and the rest to
 * OnData, which gathers data under the running status until Complete can build a message. Sysex
 * bytes collect in m_Sysex and leave through SendSysexBlock when the block is full, ended, aborted
 * or timed out. A message refused with kNotNow moves into the single m_Held slot, which Translate
 * empties before it reads another byte.
 */
#include "chordplex/devices/MIDIStreamParser.h"

#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/devices/IMIDIStreamTarget.h"
#include "chordplex/devices/MIDIMessageNumbers.h"

namespace CPCHAI
{

namespace
{

using namespace MIDIMessageNumbers;

constexpr std::uint8_t kSysexStart = 0xF0;
constexpr std::uint8_t kSysexEnd = 0xF7;
constexpr std::uint32_t kPauseMs = 1;
constexpr std::uint32_t kBlockAgeMs = 10;

bool IsTwoDataStatus (std::uint8_t status) noexcept
{
    // Drops the channel, so 0x93 is looked up as 0x90; 0xF2 has no channel and is compared whole.
    const std::uint8_t kind = status & 0xF0;
    return kind == 0x80 || kind == 0x90 || kind == 0xA0 || kind == 0xB0 || kind == 0xE0 || status == 0xF2;
}

bool IsOneDataStatus (std::uint8_t status) noexcept
{
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 || status == 0xF1 || status == 0xF3;
}

// Controllers that choose rather than move: bank select (both halves) and the channel-mode numbers.
bool IsSelectorController (std::uint8_t number) noexcept
{
    return number == 0 || number == 32 || number >= 120;
}

CAppEventMessage* MakeNote (CCHAICore* core, std::uint16_t gate, std::uint8_t note, std::uint8_t velocity)
{
    auto* event = CAppEventMessage::Create (core);
    if (event == nullptr)
        return nullptr;
    event->SetGate (gate);
    // The voice follows from the note number alone, so a note-off carries the same voice as the
    // note-on it ends.
    event->SetVoiceID ((std::uint16_t) (kVoiceOfNote0 + note));
    event->SetMIDIImpulse (velocity);
    event->SetMIDINote (note);
    return event;
}

CAppModifierMessage* MakeModifier (CCHAICore* core, std::uint16_t number, std::uint16_t raw)
{
    auto* modifier = CAppModifierMessage::Create (core);
    if (modifier == nullptr)
        return nullptr;
    modifier->SetNumber (number);
    modifier->SetRawValue (raw);
    return modifier;
}

CAppSelectorMessage* MakeSelector (CCHAICore* core, std::uint16_t number, std::uint16_t value)
{
    auto* selector = CAppSelectorMessage::Create (core);
    if (selector == nullptr)
        return nullptr;
    selector->SetNumber (number);
    selector->SetValue (value);
    return selector;
}

} // namespace

CMIDIStreamParser::CMIDIStreamParser (CCHAICore* core, IMIDIStreamTarget& target) noexcept
    : m_Core (core), m_Target (target)
{
}

CMIDIStreamParser::~CMIDIStreamParser()
{
    // An unfinished block is dropped unsent, and the target is not called from here.
    if (m_Sysex != nullptr)
        m_Sysex->Release();
    ReleaseHeld();
}

// The walk can end before size with kOK, because a full sysex block stops it, so the caller goes
// on from data + consumed. When the walk itself returns kNotNow, the refused message is already
// held and its last byte counted; passing those bytes again would double it.
std::uint32_t CMIDIStreamParser::Translate (std::uint16_t size, const std::uint8_t* data, bool immediate,
                                            std::uint16_t* consumed)
{
    if (consumed != nullptr)
        *consumed = 0;
    // The older message goes first to keep the stream in order. While it is still refused,
    // consumed stays 0 and the new bytes remain the caller's. Null data with a size other than
    // kRetrySize skips the resend and drops the held message.
    if (m_Held != nullptr)
    {
        if ((data != nullptr || size == kRetrySize) && ResendHeld() == kNotNow)
            return kNotNow;
        ReleaseHeld();
    }
    if (size == 0)
        return kOK;
    // A retry without bytes also ends here once the slot is free: it answers kNoData, while
    // kNotNow means the message is still blocked.
    if (data == nullptr)
        return kNoData;

    std::uint32_t result = kOK;
    std::uint16_t walked = 0;
    while (walked < size)
    {
        const std::uint8_t byte = data[walked++];
        bool stop = false;
        result = byte >= 0x80 ? OnStatus (byte, immediate) : OnData (byte, immediate, stop);
        if (result != kOK || stop)
            break;
    }
    if (consumed != nullptr)
        *consumed = walked;
    // Once sensing was seen, any traffic counts as a sign of life.
    if (m_SensingSeenMs != 0)
        m_SensingSeenMs = Stamp();
    return result;
}

std::uint32_t CMIDIStreamParser::OnStatus (std::uint8_t status, bool immediate)
{
    switch (status)
    {
        case kSysexStart:
            m_RunningStatus = kSysexStart;
            m_DataCount = 1;
            if (m_Sysex != nullptr)
                SendSysexBlock (true);
            if (! EnsureSysex())
                return kNoMemory;
            m_Sysex->AppendByte (kSysexStart);
            m_SysexLastByteMs = m_SysexBlockStartMs = Stamp();
            m_Target.StartSysexTimer();
            return kOK;
        case kSysexEnd:
        {
            m_RunningStatus = kSysexEnd;
            m_DataCount = 1;
            // The earlier bytes may already have left as a full block; then a new block is made to
            // carry the 0xF7 alone.
            if (! EnsureSysex())
                return kOK;
            m_Sysex->AppendByte (kSysexEnd);
            m_Sysex->SetLastBlock (true);
            return SendSysexBlock (false);
        }
        case 0xF6:
            return SendSelector (kTuneRequest, 0, immediate);
        case 0xF8:
            // Only the tick depends on the clock switch; start, continue and stop below pass
            // regardless.
            if (m_ClockEnabled)
                m_Target.SendClockTick();
            return kOK;
        case 0xFA:
            m_Target.SendClockCommand (1);
            return kOK;
        case 0xFB:
            m_Target.SendClockCommand (3);
            return kOK;
        case 0xFC:
            m_Target.SendClockCommand (2);
            return kOK;
        case 0xFE:
            m_SensingSeenMs = Stamp();
            return kOK;
        case 0xF9:
        case 0xFD:
        case 0xFF:
            // Real-time bytes may fall anywhere, a sysex included: they leave the running status alone.
            return kOK;
        default:
            break;
    }
    // Any other status ends a sysex that is still open, so the receiver is not left waiting for its end.
    if (m_Sysex != nullptr)
        SendSysexBlock (true);
    m_RunningStatus = status;
    // 1 means that the next data byte is the first of its message.
    m_DataCount = 1;
    return kOK;
}

std::uint32_t CMIDIStreamParser::OnData (std::uint8_t byte, bool immediate, bool& stop)
{
    if (m_RunningStatus == kSysexStart)
        return OnSysexData (byte, stop);
    if (IsTwoDataStatus (m_RunningStatus))
    {
        // Running status: after 90 3C 64 the count is 3, so a following 3E resets it to 1 and
        // becomes the first data byte of another note-on, with no new status byte.
        if (m_DataCount > 2)
            m_DataCount = 1;
        std::uint32_t result = kOK;
        if (m_DataCount == 1)
            m_FirstData = byte;
        else
            result = Complete (byte, immediate);
        ++m_DataCount;
        return result;
    }
    if (IsOneDataStatus (m_RunningStatus))
    {
        m_DataCount = 2;
        return Complete (byte, immediate);
    }
    // Before any status, or after one that takes no data.
    return kOK;
}

std::uint32_t CMIDIStreamParser::OnSysexData (std::uint8_t byte, bool& stop)
{
    // Without memory the byte is dropped and the walk goes on. After a full block has left, the
    // running status is still 0xF0, so the next data byte opens a new block here.
    if (! EnsureSysex())
        return kOK;
    m_Sysex->AppendByte (byte);
    if (m_Sysex->GetDataSize() >= kBlockSize)
    {
        // Stops the walk even if the send succeeds, so one Translate call sends at most one full
        // block.
        stop = true;
        return SendSysexBlock (false);
    }
    m_SysexLastByteMs = Stamp();
    return kOK;
}

std::uint32_t CMIDIStreamParser::Complete (std::uint8_t value, bool immediate)
{
    const std::uint8_t status = m_RunningStatus;
    // Left over from an earlier message when the status takes one data byte; those cases read
    // value alone.
    const std::uint8_t key = m_FirstData;
    if (status < 0xF0 && m_Sysex != nullptr)
        SendSysexBlock (true);
    const auto channel = (std::uint8_t) (status & 0x0F);
    CBaseAppMessage* message = nullptr;
    switch (status & 0xF0)
    {
        case 0x80:
            message = MakeNote (m_Core, kGateOff, key, value);
            break;
        case 0x90:
        {
            // Velocity 0 becomes a gate-off; the profile bit keeps it distinguishable from a real
            // 0x8n note-off.
            auto* note = MakeNote (m_Core, value > 0 ? kGateOn : kGateOff, key, value);
            if (note != nullptr && value == 0)
                note->AddProfileBits (kZeroVelocityMark);
            message = note;
            break;
        }
        case 0xA0:
            // Scales 7 bits to the upper part of 16: 127 gives 65024. The voice ID ties the
            // pressure to one key, whereas the 0xD0 case sets none.
            if (auto* modifier = MakeModifier (m_Core, kAftertouch, (std::uint16_t) (value * 512)))
            {
                modifier->SetVoiceID ((std::uint16_t) (kVoiceOfNote0 + key));
                message = modifier;
            }
            break;
        case 0xB0:
            if (IsSelectorController (key))
                message = MakeSelector (m_Core, key, value);
            else
                message = MakeModifier (m_Core, key, (std::uint16_t) (value * 512));
            break;
        case 0xC0:
            message = MakeSelector (m_Core, kProgram, value);
            break;
        case 0xD0:
            message = MakeModifier (m_Core, kAftertouch, (std::uint16_t) (value * 512));
            break;
        case 0xE0:
            // The low seven bits arrive first, in key. The sum is the 14-bit value times 4: centre
            // (0, 64) gives 32768 and the maximum (127, 127) gives 65532.
            message = MakeModifier (m_Core, kPitchBend, (std::uint16_t) (value * 512 + key * 4));
            break;
        default:
            switch (status)
            {
                case 0xF1:
                    return SendSelector (kSongSelect, value, immediate);
                case 0xF2:
                    // Same scaling, which yields quarters of a song-position unit: data bytes 16,
                    // 0 mean unit 16 and are sent as 64.
                    m_Target.SendClockPosition ((std::uint32_t)value * 512 + (std::uint32_t)key * 4);
                    return kOK;
                case 0xF3:
                    return SendSelector (kSongSelectAlt, value, immediate);
                default:
                    return kOK;
            }
    }
    if (message == nullptr)
        return kNoMemory;
    return SendChannel (channel, message, immediate);
}

// Takes over the caller's reference: it ends up in the held slot or is released, so the message
// must not be touched afterwards.
std::uint32_t CMIDIStreamParser::SendChannel (std::uint8_t channel, CPNS::IBaseMessage* message, bool immediate)
{
    const std::uint32_t result = m_Target.SendChannelMessage (channel, message, false, immediate);
    if (result == kNotNow)
        Hold (message, channel);
    else
        message->Release();
    return result;
}

std::uint32_t CMIDIStreamParser::SendSystem (CPNS::IBaseMessage* message, bool immediate)
{
    const std::uint32_t result = m_Target.SendSystemMessage (message, false, immediate);
    // Held like a channel message: a blocked output must not lose a song select.
    if (result == kNotNow)
        Hold (message, kSystemTarget);
    else
        message->Release();
    return result;
}

std::uint32_t CMIDIStreamParser::SendSelector (std::uint16_t number, std::uint16_t value, bool immediate)
{
    auto* selector = MakeSelector (m_Core, number, value);
    if (selector == nullptr)
        return kNoMemory;
    return SendSystem (selector, immediate);
}

std::uint32_t CMIDIStreamParser::SendSysexBlock (bool abort)
{
    if (m_Sysex == nullptr)
        return kOK;
    // Detached before sending, so whatever the outcome, the next sysex byte starts a fresh block.
    CAppMIDISysex* block = m_Sysex;
    m_Sysex = nullptr;
    if (abort)
    {
        // The bytes collected so far are replaced, not sent: the receiver gets just the end mark.
        const std::uint8_t end = kSysexEnd;
        block->SetBlock (1, 1, &end);
    }
    std::uint32_t result = kOK;
    // An aborted block is never held, so a refused one is released and the call still returns kOK.
    // The held slot stays free for the message whose status byte caused the abort.
    if (m_Target.SendSystemMessage (block, true, true) == kNotNow && ! abort)
    {
        Hold (block, kSystemTarget);
        result = kNotNow;
    }
    else
    {
        block->Release();
    }
    m_SysexLastByteMs = 0;
    m_SysexBlockStartMs = 0;
    m_Target.StopSysexTimer();
    return result;
}

void CMIDIStreamParser::OnSysexTimer()
{
    // The one held slot is taken: the block waits for the retry rather than overwrite it.
    if (m_Sysex == nullptr || m_Held != nullptr || (m_SysexLastByteMs == 0 && m_SysexBlockStartMs == 0))
        return;
    // Unsigned differences stay right when the millisecond counter wraps. With the last byte at
    // 100, a tick at 101 waits and one at 102 sends.
    const std::uint32_t now = m_Target.NowMs();
    if (now - m_SysexLastByteMs > kPauseMs || now - m_SysexBlockStartMs > kBlockAgeMs)
        SendSysexBlock (false);
}

bool CMIDIStreamParser::CheckSensingLost()
{
    if (m_SensingSeenMs == 0 || m_Target.NowMs() - m_SensingSeenMs < kSensingTimeoutMs)
        return false;
    // Clearing the stamp makes the loss show once: seen at 1000, it is reported at 1800 and not on
    // the following checks.
    m_SensingSeenMs = 0;
    return true;
}

std::uint32_t CMIDIStreamParser::ResendHeld()
{
    // Channels are 0 to 15 and kSystemTarget is 16, so one number tells both kinds apart. The
    // retry is immediate whatever the first attempt asked for, and releasing the message is left
    // to Translate.
    if (m_HeldTarget < kSystemTarget)
        return m_Target.SendChannelMessage (m_HeldTarget, m_Held, false, true);
    return m_Target.SendSystemMessage (m_Held, true, true);
}

bool CMIDIStreamParser::EnsureSysex()
{
    if (m_Sysex == nullptr)
        m_Sysex = CAppMIDISysex::Create (m_Core);
    return m_Sysex != nullptr;
}

void CMIDIStreamParser::Hold (CPNS::IBaseMessage* message, std::uint8_t target) noexcept
{
    // Translate empties the slot before walking and stops at the first refusal, and OnSysexTimer
    // backs off while it is taken, so on those paths nothing is displaced here.
    ReleaseHeld();
    m_Held = message;
    m_HeldTarget = target;
}

void CMIDIStreamParser::ReleaseHeld() noexcept
{
    if (m_Held != nullptr)
        m_Held->Release();
    m_Held = nullptr;
}

std::uint32_t CMIDIStreamParser::Stamp() noexcept
{
    // 0 means "none" for every time kept here.
    const std::uint32_t now = m_Target.NowMs();
    // A clock reading of exactly 0 is stored as 1, a millisecond off, rather than being taken for
    // an unset time.
    return now != 0 ? now : 1;
}

} // namespace CPCHAI
