/*
 * Averages the gap between the announced network time and the local clock, and adds that average
 * to the local clock on each reading. AddSample keeps a ring of offsets with a running sum;
 * GetSynchronizedTime changes state too, as it raises the floor for later readings.
 */
#include "chordplex/core/GlobalClockFilter.h"

#include "chordplex/core/ICHAIClock.h"
#include "chordplex/runtime/CPMessages_LM.h"

namespace CPCHAI
{

void CGlobalClockFilter::AddSample (const CPG::CCPMessage_LM_GlobalSynchronizedClock& message)
{
    AddSample (message.GetTime(), message.GetClockWord(), message.GetRestart(), message.GetReset());
}

void CGlobalClockFilter::AddSample (std::uint64_t synchronizedTime, std::uint32_t clockWord, bool restart, bool reset)
{
    const std::uint64_t local = m_Clock.GetMicroseconds();
    const std::int64_t sample = (std::int64_t) (synchronizedTime - local);

    // m_Restart still holds the previous message's flag, so the sample after a restart message
    // begins a new average.
    if (reset || m_Restart)
    {
        m_Index = 0;
        m_Full = false;
        m_Floor = 0;
        m_Sum = 0;
        m_Offset = 0;
    }
    else if (m_Full)
    {
        m_Sum -= m_Samples[m_Index];
    }

    m_Samples[m_Index] = sample;
    m_Sum += sample;
    ++m_Index;
    if (m_Index == kSampleCount)
    {
        m_Index = 0;
        m_Full = true;
        m_Offset = m_Sum >> 5;
    }
    else
    {
        // Samples 100 and 200 give 300 / 2 = 150.
        m_Offset = m_Full ? m_Sum >> 5 : m_Sum / m_Index;
    }

    m_LastSampleLocal = local;
    m_ClockWord = clockWord;
    m_Restart = restart;
}

std::uint64_t CGlobalClockFilter::GetSynchronizedTime()
{
    std::uint64_t t = m_Clock.GetMicroseconds() + (std::uint64_t)m_Offset;
    if (t < m_Floor)
        t = m_Floor;
    m_Floor = t;
    return t;
}

} // namespace CPCHAI
