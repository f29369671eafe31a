#pragma once

#include <cstdint>

namespace CPNS
{
class IBaseMessage;
}

namespace CPCHAI
{

class CAppMIDISysex;
class CCHAICore;
class IMIDIStreamTarget;

// Turns a MIDI byte stream into application messages: running status,
// note-on with velocity 0 as a marked note-off, 14-bit pitch bend, system
// common and real-time bytes, sysex cut into blocks of at most 128 bytes.
// A message that an output refuses with 30 is held in one slot and resent by
// the next call. Parser state persists between calls, so a message may span
// them. Caller holds the device's CHAI lock for every operation.
class CMIDIStreamParser
{
public:
    enum Result : std::uint32_t
    {
        kOK = 0,
        kNoData = 6,
        kNoMemory = 22,
        kNotNow = 30
    };
    // With no bytes, this size retries a held message.
    static constexpr std::uint16_t kRetrySize = 0xFFFF;
    static constexpr std::uint8_t kBlockSize = 128;
    static constexpr std::uint8_t kSystemTarget = 16;
    static constexpr std::uint32_t kSensingTimeoutMs = 800;

    CMIDIStreamParser (CCHAICore* core, IMIDIStreamTarget& target) noexcept;
    ~CMIDIStreamParser();
    CMIDIStreamParser (const CMIDIStreamParser&) = delete;
    CMIDIStreamParser& operator= (const CMIDIStreamParser&) = delete;

    // consumed (when given) counts the bytes walked, the one that stopped the walk included.
    std::uint32_t Translate (std::uint16_t size, const std::uint8_t* data, bool immediate, std::uint16_t* consumed);
    // Sends the block under assembly; abort sends a last block holding only F7.
    std::uint32_t SendSysexBlock (bool abort);
    // Every 2 ms while a block is timed: a pause of more than 1 ms, or a
    // block older than 10 ms, sends what has come so far.
    void OnSysexTimer();
    // True once when active sensing had been seen and then stayed away for
    // 800 ms; the watch then starts again with the next 0xFE.
    bool CheckSensingLost();

    void SetClockEnabled (bool enabled) noexcept { m_ClockEnabled = enabled; }
    bool IsClockEnabled() const noexcept { return m_ClockEnabled; }
    bool HasHeldMessage() const noexcept { return m_Held != nullptr; }
    bool IsAssemblingSysex() const noexcept { return m_Sysex != nullptr; }

private:
    std::uint32_t ResendHeld();
    std::uint32_t OnStatus (std::uint8_t status, bool immediate);
    std::uint32_t OnData (std::uint8_t byte, bool immediate, bool& stop);
    std::uint32_t OnSysexData (std::uint8_t byte, bool& stop);
    std::uint32_t Complete (std::uint8_t byte, bool immediate);
    std::uint32_t SendChannel (std::uint8_t channel, CPNS::IBaseMessage* message, bool immediate);
    std::uint32_t SendSystem (CPNS::IBaseMessage* message, bool immediate);
    std::uint32_t SendSelector (std::uint16_t number, std::uint16_t value, bool immediate);
    bool EnsureSysex();
    void Hold (CPNS::IBaseMessage* message, std::uint8_t target) noexcept;
    void ReleaseHeld() noexcept;
    std::uint32_t Stamp() noexcept;

    CCHAICore* m_Core;
    IMIDIStreamTarget& m_Target;
    CAppMIDISysex* m_Sysex = nullptr;
    CPNS::IBaseMessage* m_Held = nullptr;
    std::uint8_t m_HeldTarget = 0;
    std::uint8_t m_RunningStatus = 0;
    std::uint8_t m_DataCount = 0;
    std::uint8_t m_FirstData = 0;
    bool m_ClockEnabled = false;
    std::uint32_t m_SensingSeenMs = 0;
    std::uint32_t m_SysexLastByteMs = 0;
    std::uint32_t m_SysexBlockStartMs = 0;
};

} // namespace CPCHAI
