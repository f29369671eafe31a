/*
 * Carries a selected position between its object form and the 22 payload bytes, while the base
 * class's factories do the allocation, registration and framing.
 */
#include "chordplex/core/AppSelectorMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

namespace CPCHAI
{

CAppSelectorMessage::CAppSelectorMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, true)
{
}

CAppSelectorMessage* CAppSelectorMessage::Create (CCHAICore* core)
{
    return Created<CAppSelectorMessage> (core);
}

CAppSelectorMessage* CAppSelectorMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                             const std::uint8_t* end, bool toOutput, bool recordSize)
{
    return Received<CAppSelectorMessage> (core, begin, end, toOutput, recordSize);
}

bool CAppSelectorMessage::WritePayload (CPG::CWireWriter& writer) const
{
    // The option words take 20 bytes and the position the last 2. ReadPayload must keep the same
    // order, since copies pass through both.
    return m_Words.Serialize (writer) && writer.WriteU16 (m_Value);
}

bool CAppSelectorMessage::ReadPayload (CPG::CWireReader& reader)
{
    // Fewer than 22 bytes fail here before a field is touched; Received then deletes the half-made
    // object.
    return reader.Require (kPayloadSize) && m_Words.Deserialize (reader) && reader.ReadU16 (m_Value);
}

} // namespace CPCHAI
