/*
 * Plays the remote side of a smart-connect exchange: it builds command payloads by hand and
 * filters a message log for the answers. The Send methods lay out a two-byte header and fields in
 * a byte vector, then pass it to SendPayload, which wraps it in a container for the script to
 * deliver. Received works the other way, reading a fresh copy of the peer's log on each call and
 * keeping the matching commands, whose fields SCommand decodes on demand. Nothing is cached
 * between calls.
 */
#include "tools/cpmanager/SmartConnectPeer.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/RemotePeer.h"

#include <cstring>

namespace CPMGR
{
namespace
{
constexpr std::uint16_t kHeaderWord = 0x3784;
constexpr std::uint32_t kApplicationClass = 0x3700;
constexpr std::uint8_t kControlKind = 8;
constexpr std::uint8_t kFirstType = 0x60;
constexpr std::uint8_t kLastType = 0x67;
// Four id words and one index word: 4 * 2 + 2 = 10 bytes. It must match what PutSection writes,
// since Section() steps by it.
constexpr std::size_t kSectionSize = 10;

// Little-endian, as every word on the wire.
void Put16 (CSmartConnectPeer::Bytes& b, std::uint16_t v)
{
    // Low byte first, so 0x3784 goes out as 0x84, 0x37.
    b.push_back ((std::uint8_t)v);
    b.push_back ((std::uint8_t) (v >> 8));
}

void PutSection (CSmartConnectPeer::Bytes& b, const CPNS::SectionID& s)
{
    const std::uint64_t id = s.GetID();
    // Lowest 16 bits first, at shifts 0, 16, 32 and 48; Section() rebuilds the id in the same
    // order.
    for (int shift = 0; shift < 64; shift += 16)
        Put16 (b, (std::uint16_t) (id >> shift));
    Put16 (b, s.GetIndex());
}

// Six words, 12 bytes; the 32-bit dupNumber is split with its low half first.
void PutEndpoint (CSmartConnectPeer::Bytes& b, const CPNS::Endpoint& e)
{
    Put16 (b, e.deviceID.brandID);
    Put16 (b, e.deviceID.modelID);
    Put16 (b, (std::uint16_t)e.deviceID.dupNumber);
    Put16 (b, (std::uint16_t) (e.deviceID.dupNumber >> 16));
    Put16 (b, e.deviceID.moduleID);
    Put16 (b, e.inoutID);
}

CSmartConnectPeer::Bytes Header (std::uint8_t type)
{
    // The zero byte makes the fields start at offset 2.
    return {type, 0};
}
} // namespace

std::uint16_t CSmartConnectPeer::SCommand::Word (std::size_t offset) const
{
    // Both bytes must lie inside: offset 5 of a 6-byte payload gives 0. A caller can't tell that
    // from a stored zero.
    if (offset + 2 > payload.size())
        return 0;
    return (std::uint16_t) (payload[offset] | payload[offset + 1] << 8);
}

// Entry 1 of a start begins at 4 + 10 * 1 = 14. For other types `index` is ignored and the section
// follows the header.
CPNS::SectionID CSmartConnectPeer::SCommand::Section (std::size_t index) const
{
    // A start has its count before the entries.
    const std::size_t at = type == kFirstType ? 4 + kSectionSize * index : 2;
    std::uint64_t id = 0;
    // Widened to 64 bits before the shift, because a promoted int can't be shifted by 48.
    for (int i = 0; i < 4; ++i)
        id |= (std::uint64_t)Word (at + 2 * (std::size_t)i) << (16 * i);
    return CPNS::SectionID (id, Word (at + 8));
}

// Keeps references to `script` and `peer`, so both must outlive this object.
CSmartConnectPeer::CSmartConnectPeer (CLocalManagerScript& script, const CRemotePeer& peer, const CPNS::DeviceID& self)
    : m_Script (script), m_Peer (peer), m_Self (self)
{
}

CSmartConnectPeer::Bytes CSmartConnectPeer::Start (const std::vector<CPNS::SectionID>& sections)
{
    Bytes b = Header (0x60);
    Put16 (b, (std::uint16_t)sections.size());
    for (const CPNS::SectionID& s : sections)
        PutSection (b, s);
    return b;
}

CSmartConnectPeer::Bytes CSmartConnectPeer::Single (std::uint8_t type, const CPNS::SectionID& section)
{
    Bytes b = Header (type);
    PutSection (b, section);
    return b;
}

bool CSmartConnectPeer::SendPayload (const CPNS::DeviceID& to, const Bytes& payload, std::uint8_t kindByte)
{
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (kHeaderWord);
    container.SetSource (CPNS::Endpoint (m_Self, 0));
    if (container.AddSingleTarget (CPNS::Endpoint (to, 0)) != 0)
        return false;
    CPG::CCPMessage_APP_Generic* message =
        container.AddAPP_Generic (kApplicationClass, kindByte, (std::uint16_t)payload.size());
    if (message == nullptr)
        return false;
    // data() of an empty vector may be null, which memcpy doesn't accept even for zero bytes.
    if (! payload.empty())
        std::memcpy (message->GetWritablePayload(), payload.data(), payload.size());
    return m_Script.SendContainer (container);
}

bool CSmartConnectPeer::SendStart (const CPNS::DeviceID& to, const std::vector<CPNS::SectionID>& sections)
{
    return SendPayload (to, Start (sections));
}

bool CSmartConnectPeer::SendEnd (const CPNS::DeviceID& to, std::uint16_t reason)
{
    Bytes b = Header (0x61);
    Put16 (b, reason);
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendSectionValue (const CPNS::DeviceID& to, const CPNS::SectionID& section, std::uint16_t value)
{
    Bytes b = Single (0x62, section);
    Put16 (b, value);
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendEndpointRequest (const CPNS::DeviceID& to, const CPNS::SectionID& section,
                                             std::uint32_t value)
{
    Bytes b = Single (0x63, section);
    // Low word first: 0x00012345 goes out as 0x2345, then 0x0001.
    Put16 (b, (std::uint16_t)value);
    Put16 (b, (std::uint16_t) (value >> 16));
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendEndpointReply (const CPNS::DeviceID& to, const CPNS::SectionID& section,
                                           const CPNS::Endpoint& endpoint)
{
    Bytes b = Single (0x64, section);
    PutEndpoint (b, endpoint);
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendParameterRequest (const CPNS::DeviceID& to, const CPNS::SectionID& section,
                                              const CPNS::ControllerID& controller, std::uint16_t v1, std::uint16_t v2,
                                              std::uint16_t v3, std::uint16_t v4)
{
    Bytes b = Single (0x65, section);
    for (std::uint16_t w : {controller.outputNumber, controller.kind, controller.index, v1, v2, v3, v4})
        Put16 (b, w);
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendParameterReply (const CPNS::DeviceID& to, const CPNS::SectionID& section,
                                            const CPNS::Endpoint& endpoint, const CPNS::ParameterID& parameter,
                                            std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                                            const std::string& text, std::uint16_t value)
{
    // Offsets: section 2, endpoint 12, parameter 24, w1 to w3 from 32, text length 38, text 40.
    Bytes b = Single (0x66, section);
    PutEndpoint (b, endpoint);
    for (int i = 0; i < 4; ++i)
        Put16 (b, parameter.GetWord (i));
    for (std::uint16_t w : {w1, w2, w3, (std::uint16_t)text.size()})
        Put16 (b, w);
    b.insert (b.end(), text.begin(), text.end());
    // The fields before the text have an even total, so just an odd text needs a pad byte. The
    // length word leaves the pad out: "abc" has length 3, takes 4 bytes, and puts `value` at 44.
    if (b.size() % 2 != 0)
        b.push_back (0);
    Put16 (b, value);
    return SendPayload (to, b);
}

bool CSmartConnectPeer::SendSectionNotice (const CPNS::DeviceID& to, const CPNS::SectionID& section)
{
    return SendPayload (to, Single (0x67, section));
}

std::vector<CSmartConnectPeer::SCommand> CSmartConnectPeer::Received() const
{
    std::vector<SCommand> commands;
    for (const CRemotePeer::SAppMessage& m : m_Peer.GetAppMessages())
    {
        // The mask ignores the top two bits of the kind, so 0x48 also passes as 8. The empty test
        // must come before payload[0] is read.
        if ((m.kindByte & 0x3F) != kControlKind || m.payload.empty() || m.payload[0] < kFirstType ||
            m.payload[0] > kLastType)
            continue;
        // The log may hold messages for the peer's other devices. A flag, not a push inside the
        // loop, keeps a message that lists this device twice from giving two commands.
        bool toSelf = false;
        for (const CPNS::Endpoint& d : m.destinations)
            toSelf = toSelf || d.deviceID == m_Self;
        if (toSelf)
            commands.push_back ({m.source.deviceID, m.payload[0], m.payload});
    }
    return commands;
}

std::vector<std::uint8_t> CSmartConnectPeer::ReceivedTypes() const
{
    std::vector<std::uint8_t> types;
    for (const SCommand& c : Received())
        types.push_back (c.type);
    return types;
}

} // namespace CPMGR
