/*
 * Writes and reads a message as its base fields, a 16-bit length and that many payload bytes, with
 * m_Payload pointing either into m_Owned or at bytes the message doesn't own.
 */
#include "chordplex/runtime/CPMessage_APP_Generic.h"

#include <new>

namespace CPG
{

bool CCPMessage_APP_Generic::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_PayloadLength);
    return m_PayloadLength == 0 || writer.WriteBytes (m_Payload, m_PayloadLength);
}

bool CCPMessage_APP_Generic::Deserialize (CWireReader& reader)
{
    if (reader.Remaining() < frameSize)
    {
        reader.Fail();
        return false;
    }
    std::uint16_t length = 0;
    const std::uint8_t* payload = nullptr;
    CCPMessage_Generic::Deserialize (reader);
    if (! reader.ReadU16 (length) || ! reader.ReferBytes (payload, length))
        return false;
    // Reached only after both reads succeed, so a short payload leaves the previous one in place.
    m_Owned.reset();
    m_Payload = payload;
    m_PayloadLength = length;
    return true;
}

bool CCPMessage_APP_Generic::SetPayloadLength (std::uint16_t length)
{
    // Length 0 still allocates one byte, keeping m_Payload non-null; the trailing () zero-fills
    // the buffer.
    std::unique_ptr<std::uint8_t[]> owned (new (std::nothrow) std::uint8_t[length == 0 ? 1 : length]());
    if (owned == nullptr)
        return false;
    m_Owned = std::move (owned);
    m_Payload = m_Owned.get();
    m_PayloadLength = length;
    return true;
}

} // namespace CPG
