/*
 * Puts a transaction id and a device id after the generic header. Reading is split in two so that
 * a longer derived message can test its own minimum once and then call DeserializeNoCheck.
 */
#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"

#include "chordplex/runtime/Serializer.h"

namespace CPG
{

bool CCPMessage_Generic_Reply_Request::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_TransactionId);
    return CPNS::CSerializer::SerializeDeviceID (writer, m_DeviceId);
}

bool CCPMessage_Generic_Reply_Request::Deserialize (CWireReader& reader)
{
    // headerSize is this class's 18, which hides the base's 6.
    if (reader.Remaining() < headerSize)
    {
        reader.Fail();
        return false;
    }
    return DeserializeNoCheck (reader);
}

bool CCPMessage_Generic_Reply_Request::DeserializeNoCheck (CWireReader& reader)
{
    return CCPMessage_Generic::Deserialize (reader) && reader.ReadU16 (m_TransactionId) &&
           CPNS::CSerializer::DeserializeDeviceID (reader, m_DeviceId);
}

} // namespace CPG
