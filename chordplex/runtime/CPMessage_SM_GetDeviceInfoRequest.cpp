/*
 * Writes and reads the device information request in one fixed order: base header, kind, four
 * arguments, then the section, parameter and controller IDs.
 */
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"

namespace CPG
{

bool CCPMessage_SM_GetDeviceInfoRequest::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU16 (m_Kind);
    for (const std::uint16_t argument : m_Arguments)
        writer.WriteU16 (argument);
    m_Section.Serialize (writer);
    m_Parameter.Serialize (writer);
    return m_Controller.Serialize (writer);
}

bool CCPMessage_SM_GetDeviceInfoRequest::Deserialize (CWireReader& reader)
{
    // The whole fixed size is checked first, so the reads of kind and arguments below go untested.
    if (reader.Remaining() < GetSize())
    {
        reader.Fail();
        return false;
    }
    DeserializeNoCheck (reader);
    reader.ReadU16 (m_Kind);
    for (std::uint16_t& argument : m_Arguments)
        reader.ReadU16 (argument);
    return m_Section.Deserialize (reader) && m_Parameter.Deserialize (reader) && m_Controller.Deserialize (reader);
}

} // namespace CPG
