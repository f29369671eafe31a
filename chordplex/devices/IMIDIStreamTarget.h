#pragma once

#include <cstdint>

namespace CPNS
{
class IBaseMessage;
}

namespace CPCHAI
{

// Where the MIDI stream parser sends what it makes: the device's channel and
// system outputs, its clock output, the sysex timer and the clock. The
// translator implements it over its ports; called with the device's CHAI lock held.
class IMIDIStreamTarget
{
public:
    virtual ~IMIDIStreamTarget() = default;

    // Results as the output's send path gives them (30: blocked by flow control).
    virtual std::uint32_t SendChannelMessage (std::uint8_t channel, CPNS::IBaseMessage* message, bool flushFirst,
                                              bool immediate) = 0;
    virtual std::uint32_t SendSystemMessage (CPNS::IBaseMessage* message, bool flushFirst, bool immediate) = 0;
    virtual void SendClockTick() = 0;
    // 1 start, 2 stop, 3 continue.
    virtual void SendClockCommand (std::uint32_t command) = 0;
    // In quarters of a song-position unit.
    virtual void SendClockPosition (std::uint32_t position) = 0;
    // Every 2 ms until stopped, the parser's OnSysexTimer.
    virtual void StartSysexTimer() = 0;
    virtual void StopSysexTimer() = 0;
    // Monotonic milliseconds, truncated to 32 bits.
    virtual std::uint32_t NowMs() = 0;
};

} // namespace CPCHAI
