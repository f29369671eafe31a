/*
 * Turns what reaches a device's inputs into MIDI bytes and hands them to the registered sinks. The
 * state that ties the methods together is m_SuppressedSinceMs: a sysex block that is not the last
 * sets it, and until it is cleared, other messages, song positions, Silence and active sensing are
 * dropped, not queued. Clock ticks and commands still go out, as MIDI lets real-time bytes fall
 * inside a sysex.
 */
#include "chordplex/devices/MIDISinks.h"

#include "chordplex/core/IBaseMessage.h"
#include "chordplex/core/IMIDISysexMessage.h"
#include "chordplex/devices/MessageToMIDI.h"

namespace CPCHAI
{

CMIDISinks::CMIDISinks (CPNS::IBaseLocalDevice* device, CPG::CTimingStatistics* record) noexcept
    : m_Device (device), m_Record (record)
{
}

void CMIDISinks::OnMessage (std::uint16_t inputID, CPNS::IBaseMessage& message, bool recordingCopy, std::uint32_t nowMs)
{
    if (recordingCopy || m_Sinks.IsEmpty() || inputID > kLastChannelInput)
        return;
    const CPNS::Endpoint source = message.GetSource();
    if (inputID == kSystemInput)
    {
        if (auto* block = message.ToMIDISysexMessage())
        {
            const bool last = block->IsLastBlock();
            m_Sinks.ForEach (m_Record,
                             [&] (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink) {
                                 sink->OnCP2MIDI_Sysex (m_Device, last, block->GetDataSize(), block->GetData(), source);
                             });
            // 0 stands for no open sysex, so a block arriving when the clock reads 0 is stamped 1.
            m_SuppressedSinceMs = last ? 0 : (nowMs != 0 ? nowMs : 1);
            return;
        }
    }
    if (IsSuppressed())
        return;
    CMessageToMIDI::Buffer bytes;
    // Inputs count channels from 1: input 10 is encoded as channel 9.
    const std::uint8_t size = inputID == kSystemInput
                                  ? CMessageToMIDI::EncodeSystem (message, bytes)
                                  : CMessageToMIDI::EncodeChannel ((std::uint8_t) (inputID - 1), message, bytes);
    if (size != 0)
        Send (bytes, size, source);
}

void CMIDISinks::OnSourceLeft (std::uint16_t inputID)
{
    // A source that left mid-sysex sends no last block, so the hold ends here.
    m_SuppressedSinceMs = 0;
    if (inputID >= 1 && inputID <= kLastChannelInput)
        SendSilence ((std::uint8_t) (inputID - 1));
}

void CMIDISinks::OnClockTick()
{
    const std::uint8_t tick = 0xF8;
    Send (&tick, 1, {});
}

void CMIDISinks::OnClockCommand (std::uint32_t command)
{
    // Indexed by command, so slot 0 is only a filler and is never sent.
    static constexpr std::uint8_t kBytes[] = {0, 0xFA, 0xFC, 0xFB};
    if (command >= 1 && command <= 3)
        Send (&kBytes[command], 1, {});
}

void CMIDISinks::OnClockPosition (std::uint32_t position)
{
    if (position > 0xFFFF || IsSuppressed())
        return;
    // The low two bits are dropped and the rest split into 7-bit halves, low first: 1000 becomes
    // 250, sent as 122 and 1. The limit of 0xFFFF gives 16383, the most 14 bits hold.
    const std::uint8_t bytes[] = {0xF2, (std::uint8_t) ((position >> 2) & 0x7F),
                                  (std::uint8_t) ((position >> 9) & 0x7F)};
    Send (bytes, sizeof bytes, {});
}

void CMIDISinks::Silence()
{
    if (IsSuppressed())
        return;
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        SendSilence (channel);
}

void CMIDISinks::OnSensingTick (bool sendSensing, std::uint32_t nowMs)
{
    if (sendSensing && ! IsSuppressed())
    {
        const std::uint8_t sensing = 0xFE;
        Send (&sensing, 1, {});
    }
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (IsSuppressed() && nowMs - m_SuppressedSinceMs > kSuppressionLimitMs)
        m_SuppressedSinceMs = 0;
}

void CMIDISinks::Send (const std::uint8_t* bytes, std::uint32_t size, const CPNS::Endpoint& source)
{
    m_Sinks.ForEach (m_Record, [&] (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink)
                     { sink->OnCP2MIDI_Data (m_Device, size, bytes, source); });
}

void CMIDISinks::SendSilence (std::uint8_t channel)
{
    CMessageToMIDI::Buffer bytes;
    Send (bytes, CMessageToMIDI::EncodeSilence (channel, bytes), {});
}

} // namespace CPCHAI
