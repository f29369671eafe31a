#pragma once

#include "chordplex/runtime/ISerializable.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPG
{

// Bits of a message code: 0x10 | direction | class | kind.
namespace MessageCode
{
constexpr std::uint32_t marker = 0x10000000;
constexpr std::uint32_t requestBit = 0x00040000;
constexpr std::uint32_t replyBit = 0x00020000;

constexpr std::uint32_t Make (std::uint32_t direction, std::uint8_t classByte, std::uint8_t kind) noexcept
{
    return marker | direction | ((std::uint32_t)classByte << 8) | kind;
}
constexpr std::uint8_t ClassOf (std::uint32_t code) noexcept
{
    return (std::uint8_t) (code >> 8);
}
constexpr std::uint8_t KindOf (std::uint32_t code) noexcept
{
    return (std::uint8_t)code;
}
} // namespace MessageCode

// Every protocol message: a u32 code and a u16 size, then the concrete layout.
// Messages live in their container's list and are never copied.
class CCPMessage_Generic : public CPNS::ISerializable, public CPListLinks<CCPMessage_Generic>
{
public:
    static constexpr std::uint32_t headerSize = 6;

    CCPMessage_Generic() noexcept = default;
    explicit CCPMessage_Generic (std::uint32_t code) noexcept : m_Code (code) {}
    CCPMessage_Generic (const CCPMessage_Generic&) = delete;
    CCPMessage_Generic& operator= (const CCPMessage_Generic&) = delete;

    std::uint32_t GetSize() const override { return headerSize; }
    // Writes the code and the concrete GetSize().
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    // Any thread; no lock (accessors).
    std::uint32_t GetCode() const noexcept { return m_Code; }
    void SetCode (std::uint32_t code) noexcept { m_Code = code; }
    std::uint8_t GetClass() const noexcept { return MessageCode::ClassOf (m_Code); }
    std::uint8_t GetKind() const noexcept { return MessageCode::KindOf (m_Code); }
    bool IsRequest() const noexcept { return (m_Code & MessageCode::requestBit) != 0; }
    bool IsReply() const noexcept { return (m_Code & MessageCode::replyBit) != 0; }
    // The size field as read from the wire (0 for a message built here).
    std::uint16_t GetWireSize() const noexcept { return m_WireSize; }

protected:
    std::uint32_t m_Code = 0;
    std::uint16_t m_WireSize = 0;
};

} // namespace CPG
