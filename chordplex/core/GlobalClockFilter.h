#pragma once

#include <cstdint>

namespace CPG
{
class CCPMessage_LM_GlobalSynchronizedClock;
}

namespace CPCHAI
{

class ICHAIClock;

// The network's synchronized time: local microseconds plus the moving
// average (32 samples) of the offset the network manager announces, never
// going back except right after a reset. All of it runs under the CHAI's API lock.
class CGlobalClockFilter
{
public:
    static constexpr std::uint8_t kSampleCount = 32;

    explicit CGlobalClockFilter (const ICHAIClock& clock) noexcept : m_Clock (clock) {}

    void AddSample (const CPG::CCPMessage_LM_GlobalSynchronizedClock& message);
    // The same with the message's fields.
    void AddSample (std::uint64_t synchronizedTime, std::uint32_t clockWord, bool restart, bool reset);
    std::uint64_t GetSynchronizedTime();

    // True until the first sample, then the restart flag of the last one.
    bool IsReset() const noexcept { return m_Restart; }
    std::int64_t GetOffset() const noexcept { return m_Offset; }
    std::uint32_t GetClockWord() const noexcept { return m_ClockWord; }

private:
    const ICHAIClock& m_Clock;
    std::uint32_t m_ClockWord = 0;
    bool m_Restart = true;
    std::uint64_t m_Floor = 0;
    std::uint64_t m_LastSampleLocal = 0;
    std::uint8_t m_Index = 0;
    bool m_Full = false;
    std::int64_t m_Offset = 0;
    std::int64_t m_Sum = 0;
    std::int64_t m_Samples[kSampleCount] = {};
};

} // namespace CPCHAI
