#pragma once

#include <cstddef>
#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPNS
{

// A typed control value: a 16-bit raw value, a type code and eight data
// bytes. Type codes 0x0000-0x0FFF carry 16-bit data, 0x1000-0x1FFF 32-bit,
// 0x2000-0x2FFF 64-bit; bit 0x800 is a flag carried along. Data bytes past
// the width are zero, so values compare byte for byte. Plain value.
class Value
{
public:
    static constexpr std::uint16_t kFlag = 0x800;
    static constexpr std::size_t kWireSize = 12;
    static constexpr unsigned kResultWrongKind = 17;

    Value() noexcept = default;
    // Data is read from `data` by the type's width (nothing for other codes).
    Value (unsigned short raw, unsigned short type, const void* data, bool flagged) noexcept;
    Value (unsigned short raw, bool flagged) noexcept;

    void Set (unsigned short raw, unsigned short type, const void* data, bool flagged) noexcept;
    void SetRawValue (unsigned short raw, bool flagged) noexcept;

    // 0, or 17 with the value unchanged when the type lies outside the
    // setter's width class.
    unsigned Set16 (std::uint16_t type, std::uint16_t data) noexcept;
    unsigned Set32 (std::uint16_t type, std::uint32_t data) noexcept;
    unsigned Set64 (std::uint16_t type, std::uint64_t data) noexcept;
    unsigned SetFloat (std::uint16_t type, float data) noexcept;
    unsigned SetDouble (std::uint16_t type, double data) noexcept;

    std::uint16_t GetRawValue() const noexcept { return m_RawValue; }
    std::uint16_t GetType() const noexcept { return m_Type; }
    // The 16-bit data, or the raw value for type 0.
    std::uint16_t Get16() const noexcept;
    std::int16_t GetSigned16() const noexcept { return (std::int16_t)Get16(); }
    std::uint32_t Get32() const noexcept;
    std::uint64_t Get64() const noexcept;
    float GetFloat() const noexcept;
    double GetDouble() const noexcept;
    const std::uint8_t* GetData() const noexcept { return m_Data; }
    bool IsFlagged() const noexcept { return (m_Type & kFlag) != 0; }

    bool operator== (const Value& other) const noexcept;
    bool operator!= (const Value& other) const noexcept { return ! (*this == other); }

    // Raw value, type, eight data bytes.
    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

private:
    void StoreData (std::uint64_t data, std::size_t width) noexcept;
    std::uint64_t LoadData (std::size_t width) const noexcept;

    std::uint16_t m_RawValue = 0;
    std::uint16_t m_Type = 0;
    std::uint8_t m_Data[8] = {};
};

} // namespace CPNS
