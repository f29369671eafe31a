/*
 * Adds one status byte after the shared request and reply header, in both directions.
 */
#include "chordplex/runtime/CPMessage_Generic_Reply.h"

namespace CPG
{

bool CCPMessage_Generic_Reply::Serialize (CWireWriter& writer) const
{
    return CCPMessage_Generic_Reply_Request::Serialize (writer) && writer.WriteU8 (m_Status);
}

bool CCPMessage_Generic_Reply::Deserialize (CWireReader& reader)
{
    // Tests all 19 bytes at once, which DeserializeNoCheck relies on.
    if (reader.Remaining() < wireSize)
    {
        reader.Fail();
        return false;
    }
    return DeserializeNoCheck (reader) && reader.ReadU8 (m_Status);
}

} // namespace CPG
