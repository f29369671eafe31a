/*
 * Steps through a received buffer, decoding little-endian numbers and byte runs. Each read first
 * asks Take whether enough bytes remain, then decodes and moves the position; signed,
 * floating-point and bool reads build on the unsigned ones. The first refusal sets a flag that
 * makes later reads fail too, and a refused read leaves both its output and the position alone.
 * The buffer stays the caller's and must outlive the reader.
 */
#include "chordplex/runtime/WireReader.h"

#include <cstring>

namespace CPG
{

namespace
{
// Assembled by shifts, so neither host byte order nor alignment matters: 34 12 gives 0x1234.
template <typename T> T LoadLittleEndian (const std::uint8_t* p) noexcept
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof (T); ++i)
        v |= (std::uint64_t)p[i] << (8 * i);
    return (T)v;
}
} // namespace

// Checks without advancing. The position never exceeds the size, so the subtraction cannot wrap,
// whereas adding count to the position could. With size 10 and position 8, a count of 4 fails
// since 4 > 2.
bool CWireReader::Take (std::size_t count) noexcept
{
    if (m_Failed || count > m_Size - m_Pos)
    {
        m_Failed = true;
        return false;
    }
    return true;
}

bool CWireReader::ReadU8 (std::uint8_t& value) noexcept
{
    if (! Take (1))
        return false;
    value = m_Data[m_Pos++];
    return true;
}

bool CWireReader::ReadU16 (std::uint16_t& value) noexcept
{
    if (! Take (2))
        return false;
    value = LoadLittleEndian<std::uint16_t> (m_Data + m_Pos);
    m_Pos += 2;
    return true;
}

bool CWireReader::ReadU32 (std::uint32_t& value) noexcept
{
    if (! Take (4))
        return false;
    value = LoadLittleEndian<std::uint32_t> (m_Data + m_Pos);
    m_Pos += 4;
    return true;
}

bool CWireReader::ReadU64 (std::uint64_t& value) noexcept
{
    if (! Take (8))
        return false;
    value = LoadLittleEndian<std::uint64_t> (m_Data + m_Pos);
    m_Pos += 8;
    return true;
}

bool CWireReader::ReadI8 (std::int8_t& value) noexcept
{
    std::uint8_t u = 0;
    if (! ReadU8 (u))
        return false;
    value = (std::int8_t)u;
    return true;
}

bool CWireReader::ReadI16 (std::int16_t& value) noexcept
{
    std::uint16_t u = 0;
    if (! ReadU16 (u))
        return false;
    value = (std::int16_t)u;
    return true;
}

bool CWireReader::ReadI32 (std::int32_t& value) noexcept
{
    std::uint32_t u = 0;
    if (! ReadU32 (u))
        return false;
    value = (std::int32_t)u;
    return true;
}

bool CWireReader::ReadI64 (std::int64_t& value) noexcept
{
    std::uint64_t u = 0;
    if (! ReadU64 (u))
        return false;
    value = (std::int64_t)u;
    return true;
}

bool CWireReader::ReadFloat (float& value) noexcept
{
    std::uint32_t u = 0;
    if (! ReadU32 (u))
        return false;
    std::memcpy (&value, &u, sizeof value);
    return true;
}

bool CWireReader::ReadDouble (double& value) noexcept
{
    std::uint64_t u = 0;
    if (! ReadU64 (u))
        return false;
    std::memcpy (&value, &u, sizeof value);
    return true;
}

bool CWireReader::ReadBool (bool& value) noexcept
{
    std::uint8_t u = 0;
    if (! ReadU8 (u))
        return false;
    value = u != 0;
    return true;
}

bool CWireReader::ReadBytes (void* destination, std::size_t count) noexcept
{
    if (! Take (count))
        return false;
    // memcpy must not get a null pointer even for zero bytes, and an empty run may come with one.
    if (count > 0)
        std::memcpy (destination, m_Data + m_Pos, count);
    m_Pos += count;
    return true;
}

bool CWireReader::ReferBytes (const std::uint8_t*& bytes, std::size_t count) noexcept
{
    if (! Take (count))
        return false;
    bytes = m_Data + m_Pos;
    m_Pos += count;
    return true;
}

bool CWireReader::Require (std::size_t count) noexcept
{
    return Take (count);
}

bool CWireReader::Skip (std::size_t count) noexcept
{
    if (! Take (count))
        return false;
    m_Pos += count;
    return true;
}

// Counts from the container's start: base 6 and position 3 make 9, so a multiple of 4 skips 3
// bytes to reach 12.
bool CWireReader::Align (std::size_t multiple) noexcept
{
    if (multiple < 2)
        return Ok();
    const std::size_t over = (m_Base + m_Pos) % multiple;
    return over == 0 ? Ok() : Skip (multiple - over);
}

bool CWireReader::Split (std::size_t count, CWireReader& part) noexcept
{
    if (! Take (count))
        return false;
    // The part gets its own failure flag; a bad read in it does not mark this reader.
    part = CWireReader (m_Data + m_Pos, count, m_Base + m_Pos);
    m_Pos += count;
    return true;
}

} // namespace CPG
