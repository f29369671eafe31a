/*
 * Keeps a small typed number in memory in the same little-endian byte order it has on the wire.
 * The setters take a type code and pass the number through StoreData, which fills all eight data
 * bytes; the getters rebuild it with LoadData. Floating-point numbers go through the 32- and
 * 64-bit paths as their bit patterns. Serialize and Deserialize move the same twelve bytes through
 * the wire writer and reader.
 */
#include "chordplex/runtime/Value.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstring>

namespace CPNS
{

namespace
{
// Bytes of data a type code carries; 0 for codes outside the three classes.
std::size_t widthOf (std::uint16_t type) noexcept
{
    // The top four bits pick the class, so the 0x800 flag never changes the width: 0x1805 >> 12 is
    // 1, giving 4 bytes, just as 0x1005 does.
    switch (type >> 12)
    {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 8;
        default:
            return 0;
    }
}
} // namespace

Value::Value (unsigned short raw, unsigned short type, const void* data, bool flagged) noexcept
{
    Set (raw, type, data, flagged);
}

Value::Value (unsigned short raw, bool flagged) noexcept
{
    SetRawValue (raw, flagged);
}

void Value::Set (unsigned short raw, unsigned short type, const void* data, bool flagged) noexcept
{
    m_RawValue = raw;
    m_Type = (std::uint16_t) (flagged ? (type | kFlag) : type);
    // Clearing first means a null pointer or a type without a width leaves zero data, not the
    // previous number.
    std::memset (m_Data, 0, sizeof m_Data);
    if (data == nullptr)
        return;

    // The caller's number in host order; stored the way it travels.
    switch (widthOf (m_Type))
    {
        case 2:
        {
            std::uint16_t n;
            std::memcpy (&n, data, sizeof n);
            StoreData (n, 2);
            break;
        }
        case 4:
        {
            std::uint32_t n;
            std::memcpy (&n, data, sizeof n);
            StoreData (n, 4);
            break;
        }
        case 8:
        {
            std::uint64_t n;
            std::memcpy (&n, data, sizeof n);
            StoreData (n, 8);
            break;
        }
        default:
            break;
    }
}

void Value::SetRawValue (unsigned short raw, bool flagged) noexcept
{
    m_RawValue = raw;
    m_Type = flagged ? kFlag : 0;
    std::memset (m_Data, 0, sizeof m_Data);
}

// 0x1234 with width 2 becomes 34 12 followed by six zeros. Writing the zeros every time removes
// leftovers of a wider earlier number, which operator== would otherwise see.
void Value::StoreData (std::uint64_t data, std::size_t width) noexcept
{
    // Little-endian, as the bytes travel.
    for (std::size_t i = 0; i < sizeof m_Data; ++i)
        m_Data[i] = i < width ? (std::uint8_t) (data >> (8 * i)) : 0;
}

std::uint64_t Value::LoadData (std::size_t width) const noexcept
{
    std::uint64_t data = 0;
    for (std::size_t i = 0; i < width; ++i)
        data |= (std::uint64_t)m_Data[i] << (8 * i);
    return data;
}

// The type is checked before anything is written, and the raw value is kept in either case.
unsigned Value::Set16 (std::uint16_t type, std::uint16_t data) noexcept
{
    if (widthOf (type) != 2)
        return kResultWrongKind;
    m_Type = type;
    StoreData (data, 2);
    return 0;
}

unsigned Value::Set32 (std::uint16_t type, std::uint32_t data) noexcept
{
    if (widthOf (type) != 4)
        return kResultWrongKind;
    m_Type = type;
    StoreData (data, 4);
    return 0;
}

unsigned Value::Set64 (std::uint16_t type, std::uint64_t data) noexcept
{
    if (widthOf (type) != 8)
        return kResultWrongKind;
    m_Type = type;
    StoreData (data, 8);
    return 0;
}

unsigned Value::SetFloat (std::uint16_t type, float data) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &data, sizeof bits);
    return Set32 (type, bits);
}

unsigned Value::SetDouble (std::uint16_t type, double data) noexcept
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &data, sizeof bits);
    return Set64 (type, bits);
}

std::uint16_t Value::Get16() const noexcept
{
    return m_Type != 0 ? (std::uint16_t)LoadData (2) : m_RawValue;
}

// The stored type is not checked: a number stored by Set16 comes back zero-extended, and a 64-bit
// one gives its low half.
std::uint32_t Value::Get32() const noexcept
{
    return (std::uint32_t)LoadData (4);
}

std::uint64_t Value::Get64() const noexcept
{
    return LoadData (8);
}

float Value::GetFloat() const noexcept
{
    const auto bits = Get32();
    float data = 0;
    std::memcpy (&data, &bits, sizeof data);
    return data;
}

double Value::GetDouble() const noexcept
{
    const auto bits = Get64();
    double data = 0;
    std::memcpy (&data, &bits, sizeof data);
    return data;
}

// Floating-point data compares by bits, so 0.0 and -0.0 differ while identical NaN patterns are
// equal.
bool Value::operator== (const Value& other) const noexcept
{
    return m_RawValue == other.m_RawValue && m_Type == other.m_Type &&
           std::memcmp (m_Data, other.m_Data, sizeof m_Data) == 0;
}

bool Value::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return writer.WriteU16 (m_RawValue) && writer.WriteU16 (m_Type) && writer.WriteBytes (m_Data, sizeof m_Data);
}

// Everything is read into locals first, so a failed read leaves this value as it was, although the
// reader may have moved.
bool Value::Deserialize (CPG::CWireReader& reader) noexcept
{
    std::uint16_t raw = 0, type = 0;
    std::uint8_t data[8];
    if (! reader.ReadU16 (raw) || ! reader.ReadU16 (type) || ! reader.ReadBytes (data, sizeof data))
        return false;
    m_RawValue = raw;
    m_Type = type;
    std::memcpy (m_Data, data, sizeof m_Data);
    return true;
}

static_assert (sizeof (Value) == 12, "a Value is twelve bytes");

} // namespace CPNS
