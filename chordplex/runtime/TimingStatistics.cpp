/*
 * Turns pairs of start and stop clock readings into a running count, total, minimum, maximum and
 * last value, so no list of samples is kept. Stop feeds Add, which also takes durations measured
 * elsewhere.
 */
#include "chordplex/runtime/TimingStatistics.h"

#include "platform/posix/MonotonicClock.h"

namespace CPG
{

void CTimingStatistics::Reset() noexcept
{
    m_Start.store (0, std::memory_order_relaxed);
    m_Total = 0;
    m_Count = 0;
    m_Min = kNoSample;
    m_Max = 0;
    m_Last = 0;
}

void CTimingStatistics::Start() noexcept
{
    // 0 means "not running", so a clock reading of 0 is nudged to 1.
    std::uint64_t now = vimo::posix::monotonicMicroseconds();
    if (now == 0)
        now = 1;
    std::uint64_t idle = 0;
    // Only a stored 0 is replaced, so a second Start keeps the first one's time.
    m_Start.compare_exchange_strong (idle, now, std::memory_order_relaxed);
}

void CTimingStatistics::Stop() noexcept
{
    // Reading and clearing in one step means a second Stop adds nothing.
    const std::uint64_t started = m_Start.exchange (0, std::memory_order_relaxed);
    if (started == 0)
        return;
    const std::uint64_t now = vimo::posix::monotonicMicroseconds();
    Add (now > started ? now - started : 0);
}

void CTimingStatistics::Add (std::uint64_t sample) noexcept
{
    m_Last = sample;
    ++m_Count;
    m_Total += sample;
    if (sample < m_Min)
        m_Min = sample;
    if (sample > m_Max)
        m_Max = sample;
}

std::uint64_t CTimingStatistics::GetMeanWithoutExtremes() const noexcept
{
    if (m_Count < 3)
        return 0;
    // Samples 10, 20 and 90 give (120 - 10 - 90) / 1 = 20.
    return (m_Total - m_Min - m_Max) / (m_Count - 2);
}

} // namespace CPG
