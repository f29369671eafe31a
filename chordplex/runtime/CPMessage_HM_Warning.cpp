/*
 * Sizes, writes and reads a warning made of two numbers and two texts, the second text starting on
 * an even position. The three methods must agree on that padding.
 */
#include "chordplex/runtime/CPMessage_HM_Warning.h"

#include "chordplex/runtime/Serializer.h"

namespace CPG
{

std::uint32_t CCPMessage_HM_Warning::GetSize() const
{
    // A 5-byte title ends at 12 + 5 = 17, which is rounded up to 18 before the text is added.
    const std::uint32_t afterTitle = 12u + m_Title.GetLength();
    return ((afterTitle + 1) & ~1u) + CPNS::CSerializer::GetUTF8StringSize (m_Text);
}

bool CCPMessage_HM_Warning::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic::Serialize (writer))
        return false;
    writer.WriteU16 (m_WarningCode);
    writer.WriteU16 (m_Level);
    CPNS::CSerializer::SerializeUTF8String (writer, m_Title);
    writer.Align (2);
    return CPNS::CSerializer::SerializeUTF8String (writer, m_Text);
}

bool CCPMessage_HM_Warning::Deserialize (CWireReader& reader)
{
    if (reader.Remaining() < 10)
    {
        reader.Fail();
        return false;
    }
    CCPMessage_Generic::Deserialize (reader);
    reader.ReadU16 (m_WarningCode);
    reader.ReadU16 (m_Level);
    if (CPNS::CSerializer::DeserializeUTF8String (reader, m_Title) && reader.Align (2) &&
        CPNS::CSerializer::DeserializeUTF8String (reader, m_Text))
        return true;
    // A failure in either text must not leave half a warning behind.
    m_WarningCode = 0;
    m_Level = 0;
    m_Title.Clear();
    m_Text.Clear();
    reader.Fail();
    return false;
}

} // namespace CPG
