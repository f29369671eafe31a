#pragma once

#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/DeviceID.h"

namespace CPG
{

// Requests and replies: a transaction id and the device looked for, asking or answered.
class CCPMessage_Generic_Reply_Request : public CCPMessage_Generic
{
public:
    static constexpr std::uint32_t headerSize = 18;

    CCPMessage_Generic_Reply_Request() noexcept = default;
    CCPMessage_Generic_Reply_Request (std::uint32_t code, std::uint16_t transactionId,
                                      const CPNS::DeviceID& deviceId) noexcept
        : CCPMessage_Generic (code), m_TransactionId (transactionId), m_DeviceId (deviceId)
    {
    }

    std::uint32_t GetSize() const override { return headerSize; }
    bool Serialize (CWireWriter& writer) const override;
    // Refuses fewer than 18 bytes.
    bool Deserialize (CWireReader& reader) override;
    // Reads the 18 header bytes without a length test of its own (the caller tested its minimum).
    bool DeserializeNoCheck (CWireReader& reader);

    std::uint16_t GetTransactionId() const noexcept { return m_TransactionId; }
    void SetTransactionId (std::uint16_t id) noexcept { m_TransactionId = id; }
    const CPNS::DeviceID& GetDeviceId() const noexcept { return m_DeviceId; }
    void SetDeviceId (const CPNS::DeviceID& id) noexcept { m_DeviceId = id; }

protected:
    std::uint16_t m_TransactionId = 0;
    CPNS::DeviceID m_DeviceId;
};

} // namespace CPG
