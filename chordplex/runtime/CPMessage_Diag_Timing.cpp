/*
 * Writes, reads and fills a fixed table of time-stamped values behind the generic message header.
 * m_Count ties the methods together: AddEntry, Deserialize and CopyFrom keep it at 64 or below,
 * and Serialize and GetEntry go no further than it. A full table goes out as 16 + 12 * 64 = 784
 * bytes.
 */
#include "chordplex/runtime/CPMessage_Diag_Timing.h"

#include <chrono>

namespace CPG
{

bool CCPMessage_Diag_Timing::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU8 (m_Category);
    writer.WriteZeros (1);
    writer.WriteU32 (m_Reference);
    writer.WriteU16 (m_Count);
    // Fills the fixed part up to 16 bytes: 6 header, 1 category, 1 zero, 4 reference, 2 count, 2
    // zero.
    writer.WriteZeros (2);
    for (std::uint16_t i = 0; i < m_Count; ++i)
    {
        writer.WriteU16 (m_Entries[i].value);
        writer.WriteZeros (2);
        writer.WriteU64 (m_Entries[i].timeStamp);
    }
    return writer.Ok();
}

bool CCPMessage_Diag_Timing::Deserialize (CWireReader& reader)
{
    if (reader.Remaining() < 16)
    {
        reader.Fail();
        return false;
    }
    std::uint16_t count = 0;
    CCPMessage_Generic::Deserialize (reader);
    reader.ReadU8 (m_Category);
    reader.Skip (1);
    reader.ReadU32 (m_Reference);
    reader.ReadU16 (count);
    reader.Skip (2);
    if (count > maxEntries)
        count = maxEntries;
    // Tested once for the whole table, after the clamp: 3 entries need 36 bytes. The reads in the
    // loop rely on it.
    if (reader.Remaining() < 12u * count)
    {
        m_Count = 0;
        reader.Fail();
        return false;
    }
    m_Count = count;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        reader.ReadU16 (m_Entries[i].value);
        reader.Skip (2);
        reader.ReadU64 (m_Entries[i].timeStamp);
    }
    return reader.Ok();
}

void CCPMessage_Diag_Timing::Clear() noexcept
{
    m_Category = 0;
    m_Reference = 0;
    // The entries keep their old contents; a zero count is enough to hide them from GetEntry and
    // Serialize.
    m_Count = 0;
}

void CCPMessage_Diag_Timing::AddEntry (std::uint16_t value) noexcept
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    AddEntry (value, (std::uint64_t)std::chrono::duration_cast<std::chrono::microseconds> (now).count());
}

void CCPMessage_Diag_Timing::AddEntry (std::uint16_t value, std::uint64_t timeStamp) noexcept
{
    if (m_Count >= maxEntries)
        return;
    m_Entries[m_Count].value = value;
    m_Entries[m_Count].timeStamp = timeStamp;
    ++m_Count;
}

bool CCPMessage_Diag_Timing::GetEntry (std::uint16_t index, std::uint16_t& value,
                                       std::uint64_t& timeStamp) const noexcept
{
    if (index >= m_Count)
        return false;
    value = m_Entries[index].value;
    timeStamp = m_Entries[index].timeStamp;
    return true;
}

void CCPMessage_Diag_Timing::CopyFrom (const CCPMessage_Diag_Timing& other) noexcept
{
    // The target keeps its own category.
    m_Reference = other.m_Reference;
    m_Count = other.m_Count;
    for (std::uint16_t i = 0; i < m_Count; ++i)
        m_Entries[i] = other.m_Entries[i];
}

} // namespace CPG
