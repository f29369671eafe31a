/*
 * Asks for one description item, chosen by a kind, four 16-bit arguments and three IDs. Every
 * field is always sent, so the size is constant and the receiver needs no presence bits.
 */
#pragma once

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"

namespace CPG
{

// Asks a device for one piece of its description. Any thread, no lock.
class CCPMessage_SM_GetDeviceInfoRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // Family 0x23, kind 0x01, with the request bit 0x00040000.
    static constexpr std::uint32_t messageCode = 0x10042301;

    CCPMessage_SM_GetDeviceInfoRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_GetDeviceInfoRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t kind,
                                        std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t a4,
                                        const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                        const CPNS::ControllerID& controller) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device),
          m_Kind (kind), m_Arguments{a1, a2, a3, a4}, m_Section (section), m_Parameter (parameter),
          m_Controller (controller)
    {
    }

    // The base takes 18 bytes, the kind 2 and the arguments 8, which leaves 24 for the three IDs.
    // A new field must be added here as well as in Serialize and Deserialize, since Deserialize
    // checks the input against this number.
    std::uint32_t GetSize() const override { return 52; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetInfoKind() const noexcept { return m_Kind; }
    // Arguments 1 to 4.
    std::uint16_t GetArgument (int n) const noexcept { return n >= 1 && n <= 4 ? m_Arguments[n - 1] : 0; }
    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    const CPNS::ParameterID& GetParameterID() const noexcept { return m_Parameter; }
    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }

private:
    std::uint16_t m_Kind = 0;
    // Zero-based storage for the one-based GetArgument: argument 1 is entry 0, and any n outside 1
    // to 4 reads as 0.
    std::uint16_t m_Arguments[4] = {};
    CPNS::SectionID m_Section;
    CPNS::ParameterID m_Parameter;
    CPNS::ControllerID m_Controller;
};

} // namespace CPG
