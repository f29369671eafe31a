#pragma once

#include <atomic>
#include <cstdint>

namespace CPG
{

// A duration probe in microseconds of the monotonic clock. Start may come
// from another thread (an event's Signal); Stop, Add and the readers belong to
// the record's owner.
class CTimingStatistics
{
public:
    static constexpr std::uint64_t kNoSample = 0xfffffffffffffffull;

    CTimingStatistics() noexcept { Reset(); }

    // Owner's thread.
    void Reset() noexcept;
    // Owner's thread: minimum and maximum start again; the accumulators stay.
    void ResetExtremes() noexcept
    {
        m_Min = kNoSample;
        m_Max = 0;
    }
    // Any thread; ignored while a measurement runs.
    void Start() noexcept;
    // Owner's thread; adds the running measurement as a sample.
    void Stop() noexcept;
    // Owner's thread.
    void Add (std::uint64_t sample) noexcept;

    bool IsRunning() const noexcept { return m_Start.load (std::memory_order_relaxed) != 0; }
    std::uint64_t GetMin() const noexcept { return m_Count == 0 ? 0 : m_Min; }
    // kNoSample until a sample came, or since ResetExtremes.
    std::uint64_t GetRawMin() const noexcept { return m_Min; }
    std::uint64_t GetMax() const noexcept { return m_Max; }
    std::uint64_t GetTotal() const noexcept { return m_Total; }
    std::uint64_t GetLast() const noexcept { return m_Last; }
    std::uint32_t GetCount() const noexcept { return m_Count; }
    std::uint64_t GetMeanWithoutExtremes() const noexcept;

private:
    std::atomic<std::uint64_t> m_Start{0};
    std::uint64_t m_Total = 0;
    std::uint32_t m_Count = 0;
    std::uint64_t m_Min = kNoSample;
    std::uint64_t m_Max = 0;
    std::uint64_t m_Last = 0;
};

} // namespace CPG
