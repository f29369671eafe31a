#pragma once

#include <cstddef>
#include <cstdint>

namespace CPG
{

// The one way received bytes are read: every read is checked against the end,
// values are little-endian, and a failed read is sticky, so a parser may read
// a whole layout and test Ok() once. Nothing is ever read past the end.
class CWireReader
{
public:
    // basePosition: where data[0] stands in the container buffer; alignment
    // points are counted from there.
    CWireReader (const std::uint8_t* data, std::size_t size, std::size_t basePosition = 0) noexcept
        : m_Data (data), m_Size (size), m_Base (basePosition)
    {
    }

    bool ReadU8 (std::uint8_t& value) noexcept;
    bool ReadU16 (std::uint16_t& value) noexcept;
    bool ReadU32 (std::uint32_t& value) noexcept;
    bool ReadU64 (std::uint64_t& value) noexcept;
    bool ReadI8 (std::int8_t& value) noexcept;
    bool ReadI16 (std::int16_t& value) noexcept;
    bool ReadI32 (std::int32_t& value) noexcept;
    bool ReadI64 (std::int64_t& value) noexcept;
    bool ReadFloat (float& value) noexcept;
    bool ReadDouble (double& value) noexcept;
    bool ReadBool (bool& value) noexcept;
    bool ReadBytes (void* destination, std::size_t count) noexcept;

    // Points at the next count bytes without copying them and advances.
    bool ReferBytes (const std::uint8_t*& bytes, std::size_t count) noexcept;
    bool Skip (std::size_t count) noexcept;

    // Refuses, marking this reader failed, unless count bytes remain; lets a
    // parser check a fixed part (or a count times its item size) before it
    // reads or allocates anything.
    bool Require (std::size_t count) noexcept;

    // Rounds the position up to a multiple of `multiple` (2 or 4) in the
    // container's grid; the skipped bytes are ignored.
    bool Align (std::size_t multiple) noexcept;

    // A reader over the next count bytes (same grid), advancing this one past
    // them; fails, and marks this reader failed, when fewer remain.
    bool Split (std::size_t count, CWireReader& part) noexcept;

    bool Ok() const noexcept { return ! m_Failed; }
    void Fail() noexcept { m_Failed = true; }
    std::size_t Position() const noexcept { return m_Pos; }
    std::size_t AbsolutePosition() const noexcept { return m_Base + m_Pos; }
    std::size_t Remaining() const noexcept { return m_Failed ? 0 : m_Size - m_Pos; }
    bool AtEnd() const noexcept { return m_Pos == m_Size; }
    const std::uint8_t* Data() const noexcept { return m_Data; }

private:
    bool Take (std::size_t count) noexcept;

    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Base;
    std::size_t m_Pos = 0;
    bool m_Failed = false;
};

} // namespace CPG
