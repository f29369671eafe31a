/*
 * Builds a little-endian message in a buffer the caller supplies. Each appending write asks Room
 * for space before storing, then advances the position, and one refusal makes all later writes
 * fail. Earlier output stays in place after a failure, so check Ok() before using the bytes.
 */
#include "chordplex/runtime/WireWriter.h"

#include <cstring>

namespace CPG
{

namespace
{
void StoreLittleEndian (std::uint8_t* p, std::uint64_t v, std::size_t width) noexcept
{
    for (std::size_t i = 0; i < width; ++i)
        p[i] = (std::uint8_t) (v >> (8 * i));
}
} // namespace

// Compares with the space left because adding count to the position could wrap; the position never
// passes the capacity.
bool CWireWriter::Room (std::size_t count) noexcept
{
    if (m_Failed || count > m_Capacity - m_Pos)
    {
        m_Failed = true;
        return false;
    }
    return true;
}

bool CWireWriter::WriteU8 (std::uint8_t value) noexcept
{
    if (! Room (1))
        return false;
    m_Data[m_Pos++] = value;
    return true;
}

bool CWireWriter::WriteU16 (std::uint16_t value) noexcept
{
    if (! Room (2))
        return false;
    StoreLittleEndian (m_Data + m_Pos, value, 2);
    m_Pos += 2;
    return true;
}

bool CWireWriter::WriteU32 (std::uint32_t value) noexcept
{
    if (! Room (4))
        return false;
    StoreLittleEndian (m_Data + m_Pos, value, 4);
    m_Pos += 4;
    return true;
}

bool CWireWriter::WriteU64 (std::uint64_t value) noexcept
{
    if (! Room (8))
        return false;
    StoreLittleEndian (m_Data + m_Pos, value, 8);
    m_Pos += 8;
    return true;
}

bool CWireWriter::WriteFloat (float value) noexcept
{
    std::uint32_t u = 0;
    std::memcpy (&u, &value, sizeof u);
    return WriteU32 (u);
}

bool CWireWriter::WriteDouble (double value) noexcept
{
    std::uint64_t u = 0;
    std::memcpy (&u, &value, sizeof u);
    return WriteU64 (u);
}

bool CWireWriter::WriteBytes (const void* source, std::size_t count) noexcept
{
    if (! Room (count))
        return false;
    if (count > 0)
        std::memcpy (m_Data + m_Pos, source, count);
    m_Pos += count;
    return true;
}

bool CWireWriter::WriteZeros (std::size_t count) noexcept
{
    if (! Room (count))
        return false;
    if (count > 0)
        std::memset (m_Data + m_Pos, 0, count);
    m_Pos += count;
    return true;
}

// Aligns base plus position: base 2 and position 4 make 6, so a multiple of 4 writes two zeros.
bool CWireWriter::Align (std::size_t multiple) noexcept
{
    if (multiple < 2)
        return Ok();
    const std::size_t over = (m_Base + m_Pos) % multiple;
    return over == 0 ? Ok() : WriteZeros (multiple - over);
}

// Both bytes must lie inside what is already written: with the write position at 10, patching at 8
// works but 9 fails and marks the writer failed. The order of the tests keeps the subtraction from
// wrapping, and the write position does not move.
bool CWireWriter::PatchU16 (std::size_t position, std::uint16_t value) noexcept
{
    if (m_Failed || position > m_Pos || m_Pos - position < 2)
    {
        m_Failed = true;
        return false;
    }
    StoreLittleEndian (m_Data + position, value, 2);
    return true;
}

} // namespace CPG
