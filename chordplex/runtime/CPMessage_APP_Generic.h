#pragma once

#include "chordplex/runtime/CPMessage_Generic.h"

#include <memory>

namespace CPG
{

// The frame of every application message: a counted payload. A message built
// for sending owns its payload; a received one points into the container's
// received bytes and is valid only while the container keeps them.
class CCPMessage_APP_Generic : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t defaultCode = 0x10003700;
    static constexpr std::uint32_t frameSize = 8;

    CCPMessage_APP_Generic() noexcept : CCPMessage_Generic (defaultCode) {}
    explicit CCPMessage_APP_Generic (std::uint32_t code) noexcept : CCPMessage_Generic (code) {}

    std::uint32_t GetSize() const override { return frameSize + m_PayloadLength; }
    bool Serialize (CWireWriter& writer) const override;
    // Needs the 8 frame bytes and then the whole payload.
    bool Deserialize (CWireReader& reader) override;

    // Caller's thread; no lock. Makes an owned, zeroed payload of n bytes;
    // false when memory is exhausted.
    bool SetPayloadLength (std::uint16_t length);
    std::uint16_t GetPayloadLength() const noexcept { return m_PayloadLength; }
    const std::uint8_t* GetPayload() const noexcept { return m_Payload; }
    // Null for a received message: its payload is not ours to change.
    std::uint8_t* GetWritablePayload() noexcept { return m_Owned.get(); }

private:
    std::unique_ptr<std::uint8_t[]> m_Owned;
    const std::uint8_t* m_Payload = nullptr;
    std::uint16_t m_PayloadLength = 0;
};

} // namespace CPG
