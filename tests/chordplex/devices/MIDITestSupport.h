#pragma once

#include "chordplex/core/IBaseMessage.h"
#include "chordplex/core/IMIDISysexMessage.h"
#include "chordplex/devices/ICP2MIDILocalDevice_NotificationHandler.h"
#include "chordplex/devices/IMIDIStreamTarget.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice_NotificationHandler.h"
#include "chordplex/devices/MessageToMIDI.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace MIDITest
{

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex (const std::uint8_t* bytes, std::size_t size)
{
    std::string text;
    char digits[4];
    for (std::size_t i = 0; i < size; ++i)
    {
        std::snprintf (digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

// F0, that many data bytes counting up from 0 (modulo 128), F7.
inline Bytes Sysex (std::size_t dataBytes)
{
    Bytes bytes{0xF0};
    for (std::size_t i = 0; i < dataBytes; ++i)
        bytes.push_back ((std::uint8_t) (i & 0x7F));
    bytes.push_back (0xF7);
    return bytes;
}

// What a parser sent, written as the MIDI it stands for: "c0:90 3C 40" for
// channel 1, "sys:F1 05", "sx:F0 01" for a sysex block ("sx+" when last),
// "tick", "cmd1", "pos:1234". Outputs refuse with 30 while blocked.
class RecordingTarget : public CPCHAI::IMIDIStreamTarget
{
public:
    std::uint32_t SendChannelMessage (std::uint8_t channel, CPNS::IBaseMessage* message, bool, bool) override
    {
        if (blocked.count (channel) != 0)
            return 30;
        CPCHAI::CMessageToMIDI::Buffer bytes;
        const std::uint8_t size = CPCHAI::CMessageToMIDI::EncodeChannel (channel, *message, bytes);
        log.push_back ("c" + std::to_string (channel) + ":" + Hex (bytes, size));
        return 0;
    }
    std::uint32_t SendSystemMessage (CPNS::IBaseMessage* message, bool, bool) override
    {
        if (blocked.count (16) != 0)
            return 30;
        if (auto* block = message->ToMIDISysexMessage())
        {
            blocks.emplace_back (block->GetData(), block->GetData() + block->GetDataSize());
            lastFlags.push_back (block->IsLastBlock());
            log.push_back ((block->IsLastBlock() ? "sx+:" : "sx:") + Hex (block->GetData(), block->GetDataSize()));
            return 0;
        }
        CPCHAI::CMessageToMIDI::Buffer bytes;
        const std::uint8_t size = CPCHAI::CMessageToMIDI::EncodeSystem (*message, bytes);
        log.push_back ("sys:" + Hex (bytes, size));
        return 0;
    }
    void SendClockTick() override { log.push_back ("tick"); }
    void SendClockCommand (std::uint32_t command) override { log.push_back ("cmd" + std::to_string (command)); }
    void SendClockPosition (std::uint32_t position) override { log.push_back ("pos:" + std::to_string (position)); }
    void StartSysexTimer() override { timerRunning = true; }
    void StopSysexTimer() override { timerRunning = false; }
    std::uint32_t NowMs() override { return now; }

    std::vector<std::string> log;
    std::vector<Bytes> blocks;
    std::vector<bool> lastFlags;
    std::set<std::uint8_t> blocked; // channels 0-15, 16 the system output
    bool timerRunning = false;
    std::uint32_t now = 5000;
};

} // namespace MIDITest

namespace MIDITest
{

// A MIDI sink writing what it gets as text: "92 3C 40" (with "@" and the
// source's inout id when the source is not null), "sx+:F0 01" for a sysex block.
class RecordingSink : public CPNS::ICP2MIDILocalDevice_NotificationHandler
{
public:
    void OnCP2MIDI_Data (CPNS::IBaseLocalDevice* device, std::uint32_t length, const std::uint8_t* bytes,
                         const CPNS::Endpoint& source) override
    {
        lastDevice = device;
        log.push_back (Hex (bytes, length) + Source (source));
    }
    void OnCP2MIDI_Sysex (CPNS::IBaseLocalDevice* device, bool lastBlock, std::uint32_t size, const std::uint8_t* data,
                          const CPNS::Endpoint& source) override
    {
        lastDevice = device;
        log.push_back ((lastBlock ? "sx+:" : "sx:") + Hex (data, size) + Source (source));
    }

    std::vector<std::string> log;
    CPNS::IBaseLocalDevice* lastDevice = nullptr;

private:
    static std::string Source (const CPNS::Endpoint& source)
    {
        return source == CPNS::Endpoint() ? "" : "@" + std::to_string (source.inoutID);
    }
};

} // namespace MIDITest

namespace MIDITest
{

// What a virtual link's input side tells the application, as text: "connected",
// "ch2:92 3C 40", "tick", "cmd1", "pos96". Read under the CHAI lock.
struct LinkInLog : CPNS::IVMIDILinkInLocalDevice_NotificationHandler
{
    void OnVMIDILinkIn_ConnectionChange (CPNS::IBaseLocalDevice*, bool connected) override
    {
        log.push_back (connected ? "connected" : "disconnected");
    }
    void OnVMIDILinkIn_Message (CPNS::IBaseLocalDevice*, std::uint8_t channel, CPNS::IBaseMessage* message) override
    {
        CPCHAI::CMessageToMIDI::Buffer bytes;
        const auto size = CPCHAI::CMessageToMIDI::EncodeChannel (channel, *message, bytes);
        log.push_back ("ch" + std::to_string (channel) + ":" + Hex (bytes, size));
    }
    void OnVMIDILinkIn_ClockTick (CPNS::IBaseLocalDevice*) override { log.push_back ("tick"); }
    void OnVMIDILinkIn_ClockCommand (CPNS::IBaseLocalDevice*, std::uint32_t command) override
    {
        log.push_back ("cmd" + std::to_string (command));
    }
    void OnVMIDILinkIn_ClockSetPosition (CPNS::IBaseLocalDevice*, std::uint32_t position) override
    {
        log.push_back ("pos" + std::to_string (position));
    }
    std::vector<std::string> log;
};

} // namespace MIDITest
