#pragma once

#include <cstddef>
#include <cstdint>

namespace CPG
{

// The one way outgoing bytes are written: little-endian, checked against the
// buffer's capacity, failure sticky (nothing is written past the end).
class CWireWriter
{
public:
    CWireWriter (std::uint8_t* buffer, std::size_t capacity, std::size_t basePosition = 0) noexcept
        : m_Data (buffer), m_Capacity (capacity), m_Base (basePosition)
    {
    }

    bool WriteU8 (std::uint8_t value) noexcept;
    bool WriteU16 (std::uint16_t value) noexcept;
    bool WriteU32 (std::uint32_t value) noexcept;
    bool WriteU64 (std::uint64_t value) noexcept;
    bool WriteI8 (std::int8_t value) noexcept { return WriteU8 ((std::uint8_t)value); }
    bool WriteI16 (std::int16_t value) noexcept { return WriteU16 ((std::uint16_t)value); }
    bool WriteI32 (std::int32_t value) noexcept { return WriteU32 ((std::uint32_t)value); }
    bool WriteI64 (std::int64_t value) noexcept { return WriteU64 ((std::uint64_t)value); }
    bool WriteFloat (float value) noexcept;
    bool WriteDouble (double value) noexcept;
    bool WriteBool (bool value) noexcept { return WriteU8 (value ? 1 : 0); }
    bool WriteBytes (const void* source, std::size_t count) noexcept;
    bool WriteZeros (std::size_t count) noexcept;

    // Rounds the position up to a multiple of `multiple` in the container's
    // grid, writing the skipped bytes as 0.
    bool Align (std::size_t multiple) noexcept;

    // Overwrites a u16 already written at an earlier position (a size field).
    bool PatchU16 (std::size_t position, std::uint16_t value) noexcept;

    bool Ok() const noexcept { return ! m_Failed; }
    std::size_t Position() const noexcept { return m_Pos; }
    std::size_t AbsolutePosition() const noexcept { return m_Base + m_Pos; }
    std::size_t Remaining() const noexcept { return m_Failed ? 0 : m_Capacity - m_Pos; }
    std::uint8_t* Data() const noexcept { return m_Data; }

private:
    bool Room (std::size_t count) noexcept;

    std::uint8_t* m_Data;
    std::size_t m_Capacity;
    std::size_t m_Base;
    std::size_t m_Pos = 0;
    bool m_Failed = false;
};

} // namespace CPG
