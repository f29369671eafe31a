/*
 * Defines a reply of fixed size, the 18-byte shared header plus one status byte, whose code is put
 * together from a class word and a kind.
 */
#pragma once

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"

namespace CPG
{

// A reply that carries only a status byte.
class CCPMessage_Generic_Reply : public CCPMessage_Generic_Reply_Request
{
public:
    // Both constructors start from this code. Class word 0x4500 with kind 0x03 gives 0x10024503;
    // bits of the class word outside 8-15 are masked off, so they cannot disturb the rest.
    static constexpr std::uint32_t defaultCode = 0x10020000;
    static constexpr std::uint32_t wireSize = 19;

    CCPMessage_Generic_Reply() noexcept : CCPMessage_Generic_Reply_Request (defaultCode, 0, {}) {}
    // classWord has the class already in bits 8-15.
    CCPMessage_Generic_Reply (std::uint32_t classWord, std::uint8_t kind, std::uint16_t transactionId,
                              const CPNS::DeviceID& deviceId, std::uint8_t status) noexcept
        : CCPMessage_Generic_Reply_Request (defaultCode | (classWord & 0xFF00) | kind, transactionId, deviceId),
          m_Status (status)
    {
    }

    std::uint32_t GetSize() const override { return wireSize; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint8_t GetStatus() const noexcept { return m_Status; }
    void SetStatus (std::uint8_t status) noexcept { m_Status = status; }

private:
    std::uint8_t m_Status = 0;
};

} // namespace CPG
