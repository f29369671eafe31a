#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPNS
{

// Which section of a device's surface: a 64-bit id (top 4 bits a kind, low
// 60 bits a mask of sections; 0 none, all ones any) and an index (0xFFFF
// any). Plain value: no locks.
class SectionID
{
public:
    static constexpr std::uint64_t kAnyID = ~(std::uint64_t)0;
    static constexpr std::uint16_t kAnyIndex = 0xFFFF;
    static constexpr std::size_t kWireSize = 10;

    SectionID() noexcept = default;
    SectionID (std::uint64_t id, std::uint16_t index) noexcept : m_ID (id), m_Index (index) {}

    // Shared null section for functions that return a reference.
    static const SectionID& Null() noexcept;

    // From the five wire words: id bits 0-15, 16-31, 32-47, 48-63, index.
    void SetFromWireOrder (std::uint16_t w0, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                           std::uint16_t index) noexcept;
    void Get (std::uint64_t& id, std::uint16_t& index) const noexcept
    {
        id = m_ID;
        index = m_Index;
    }
    std::uint64_t GetID() const noexcept { return m_ID; }
    std::uint16_t GetIndex() const noexcept { return m_Index; }
    bool IsNull() const noexcept { return m_ID == 0; }

    bool operator== (const SectionID& other) const noexcept { return m_ID == other.m_ID && m_Index == other.m_Index; }
    bool operator!= (const SectionID& other) const noexcept { return ! (*this == other); }
    bool operator<(const SectionID& other) const noexcept
    {
        return m_ID != other.m_ID ? m_ID < other.m_ID : m_Index < other.m_Index;
    }
    bool operator> (const SectionID& other) const noexcept { return other < *this; }

    // Whether this section, as a filter, takes in `other`. Not symmetric: a
    // null id matches only a null id, an any id matches everything.
    bool Matches (const SectionID& other) const noexcept;

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    // "[0xhhhhhhhhllllllll,0xiiii]"
    UTF8String ToText() const;

private:
    std::uint64_t m_ID = 0;
    std::uint16_t m_Index = 0;
};

} // namespace CPNS
