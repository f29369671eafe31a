/*
 * Cuts a device's records into headed blocks and puts such blocks together again. Collect and
 * Restore share one buffer, so one transfer runs at a time, and an offset of 0 in either discards
 * what the other had begun. The caller carries the offset from block to block, and the buffer goes
 * with the last block or an error.
 */
#include "chordplex/core/InternalSnapshotData.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstring>
#include <new>

namespace CPCHAI
{

namespace
{
constexpr char kLetters[4] = {'D', 'I', 'S', 'D'};
}

void CInternalSnapshotData::Free() noexcept
{
    // Swapping with an empty temporary gives the memory back, which clear() need not do.
    std::vector<std::uint8_t>().swap (m_Buffer);
    m_Size = 0;
    m_Open = false;
}

// With 38 bytes of records and a longest block of 28, the first call returns 20 data bytes and
// nextOffset 20, the second the other 18 with last set.
CInternalSnapshotData::Collected CInternalSnapshotData::Collect (std::uint32_t offset, std::uint16_t longest,
                                                                 const RecordSource& records)
{
    Collected result;
    // A block must hold its header and at least one byte.
    if (longest <= kHeaderSize)
    {
        result.status = kNotServed;
        return result;
    }
    if (offset == 0)
    {
        Free();
        try
        {
            m_Buffer = records ? records() : std::vector<std::uint8_t>();
        }
        catch (const std::bad_alloc&)
        {
            // No room for the records: refused, rather than answered as if there were none.
            Free();
            result.status = kNotServed;
            return result;
        }
        m_Size = (std::uint32_t)m_Buffer.size();
        m_Open = true;
    }
    // Also met when there are no records, or when an asker goes on after the last block, since
    // Free has set the size to 0. It keeps the subtraction below from wrapping.
    if (offset >= m_Size)
    {
        result.empty = true;
        Free();
        return result;
    }

    std::uint32_t n = longest - kHeaderSize;
    if (n > m_Size - offset)
        n = m_Size - offset;
    try
    {
        result.block.resize (kHeaderSize + n);
    }
    catch (const std::bad_alloc&)
    {
        result.empty = true;
        Free();
        return result;
    }
    CPG::CWireWriter writer (result.block.data(), result.block.size());
    writer.WriteBytes (kLetters, sizeof kLetters);
    writer.WriteU32 (m_Size);
    writer.WriteBytes (m_Buffer.data() + offset, n);
    result.nextOffset = offset + n;
    result.last = result.nextOffset >= m_Size;
    if (result.last)
        Free();
    return result;
}

CInternalSnapshotData::Restored CInternalSnapshotData::Restore (std::uint32_t offset, const std::uint8_t* block,
                                                                std::uint16_t length, bool last,
                                                                const RecordSink& records)
{
    Restored result;
    // A refusal drops everything gathered so far, so the sender has to begin again at offset 0.
    auto fail = [&] (std::uint8_t status)
    {
        Free();
        result.status = status;
        result.endOffset = 0;
        return result;
    };
    if (block == nullptr || length < kHeaderSize)
        return fail (kShortBlock);
    CPG::CWireReader reader (block, length);
    char letters[4] = {};
    std::uint32_t total = 0;
    reader.ReadBytes (letters, sizeof letters);
    reader.ReadU32 (total);
    if (std::memcmp (letters, kLetters, sizeof kLetters) != 0)
        return fail (kNotServed);

    if (offset == 0)
    {
        Free();
        if (total > kLongestTotal)
            return fail (kRefused);
        try
        {
            // The buffer gets its full size at once, so later blocks are copied into place by
            // offset and need no further allocation.
            m_Buffer.assign (total, 0);
        }
        catch (const std::bad_alloc&)
        {
            return fail (kRefused);
        }
        m_Size = total;
        m_Open = true;
    }
    else if (! m_Open)
    {
        // A continuation with no restore begun has nowhere to go.
        return fail (kBeyondTotal);
    }

    const std::uint32_t count = length - kHeaderSize;
    // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus 32 bytes would give
    // 0x10 and pass the check.
    const std::uint64_t end = (std::uint64_t)offset + count;
    if (end > m_Size)
        return fail (kBeyondTotal);
    if (count != 0)
        std::memcpy (m_Buffer.data() + offset, block + kHeaderSize, count);
    result.endOffset = (std::uint32_t)end;
    if (last)
    {
        // The total must be whole 19-byte records: 38 passes, 40 does not. Without a sink the
        // result is kOk.
        if (m_Size % kRecordSize != 0)
            result.status = kBadRecordLength;
        else
            result.status = records ? records (m_Buffer) : (std::uint8_t)kOk;
        Free();
    }
    return result;
}

} // namespace CPCHAI
