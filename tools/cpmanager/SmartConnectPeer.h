#pragma once

#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CPMGR
{

class CLocalManagerScript;
class CRemotePeer;

// A remote device's side of a smart-connect exchange behind the test manager.
// It lays out the commands 0x60 to 0x67 byte by byte itself, apart from the
// stack's factories, sends them to a local device, and reads back the
// commands the CHAI sent to it from a remote peer's log. Any thread.
class CSmartConnectPeer
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // One command the CHAI sent to this device.
    struct SCommand
    {
        CPNS::DeviceID from;
        std::uint8_t type = 0;
        Bytes payload;

        // The u16 at that payload offset, 0 past the end.
        std::uint16_t Word (std::size_t offset) const;
        // The section a single-section command carries, or entry `index` of a start.
        CPNS::SectionID Section (std::size_t index = 0) const;
    };

    // `self` is one of the devices `peer` answers for.
    CSmartConnectPeer (CLocalManagerScript& script, const CRemotePeer& peer, const CPNS::DeviceID& self);

    bool SendStart (const CPNS::DeviceID& to, const std::vector<CPNS::SectionID>& sections);
    bool SendEnd (const CPNS::DeviceID& to, std::uint16_t reason);
    bool SendSectionValue (const CPNS::DeviceID& to, const CPNS::SectionID& section, std::uint16_t value);
    bool SendEndpointRequest (const CPNS::DeviceID& to, const CPNS::SectionID& section, std::uint32_t value);
    bool SendEndpointReply (const CPNS::DeviceID& to, const CPNS::SectionID& section, const CPNS::Endpoint& endpoint);
    bool SendParameterRequest (const CPNS::DeviceID& to, const CPNS::SectionID& section,
                               const CPNS::ControllerID& controller, std::uint16_t v1, std::uint16_t v2,
                               std::uint16_t v3, std::uint16_t v4);
    bool SendParameterReply (const CPNS::DeviceID& to, const CPNS::SectionID& section, const CPNS::Endpoint& endpoint,
                             const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                             const std::string& text, std::uint16_t value);
    bool SendSectionNotice (const CPNS::DeviceID& to, const CPNS::SectionID& section);
    // Any payload as an internal-control message (kind 8), for malformed commands.
    bool SendPayload (const CPNS::DeviceID& to, const Bytes& payload, std::uint8_t kindByte = 8);

    // The commands 0x60 to 0x67 the CHAI sent to this device so far, in order.
    std::vector<SCommand> Received() const;
    std::vector<std::uint8_t> ReceivedTypes() const;

    // The payload of each command, as sent; public for tests that cut one short.
    static Bytes Start (const std::vector<CPNS::SectionID>& sections);
    static Bytes Single (std::uint8_t type, const CPNS::SectionID& section);

private:
    CLocalManagerScript& m_Script;
    const CRemotePeer& m_Peer;
    const CPNS::DeviceID m_Self;
};

} // namespace CPMGR
