/*
 * Carries a control value between its object form and the 32 payload bytes, while the base class's
 * factories do the allocation, registration and framing.
 */
#include "chordplex/core/AppModifierMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

namespace CPCHAI
{

CAppModifierMessage::CAppModifierMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, true)
{
}

CAppModifierMessage* CAppModifierMessage::Create (CCHAICore* core)
{
    return Created<CAppModifierMessage> (core);
}

CAppModifierMessage* CAppModifierMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                             const std::uint8_t* end, bool toOutput, bool recordSize)
{
    return Received<CAppModifierMessage> (core, begin, end, toOutput, recordSize);
}

bool CAppModifierMessage::WritePayload (CPG::CWireWriter& writer) const
{
    // Words first, then the value: ReadPayload takes them in the same order, and a copy made
    // through CopyPayloadFrom depends on the two agreeing.
    return m_Words.Serialize (writer) && m_Value.Serialize (writer);
}

bool CAppModifierMessage::ReadPayload (CPG::CWireReader& reader)
{
    // The size check comes first, so a payload of 31 bytes is refused before any field changes.
    return reader.Require (kPayloadSize) && m_Words.Deserialize (reader) && m_Value.Deserialize (reader);
}

} // namespace CPCHAI
