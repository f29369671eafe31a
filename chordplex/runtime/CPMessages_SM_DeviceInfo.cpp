/*
 * Turns a device query and its answer into bytes and back, and fills the answer for each item
 * type. One description word steers the reply: a builder sets it through Describe, then
 * ComputeSize, Serialize and Deserialize walk the same fields in the same order and test the same
 * bits. A change to order or padding in one of these walks has to be made in all three. Text
 * arrays are built in steps, a Begin followed by Appends, and each Append measures the reply with
 * GetSize.
 */
#include "chordplex/runtime/CPMessages_SM_DeviceInfo.h"

#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;
using Reply = CCPMessage_SM_GetDeviceInfoReply;

// Also marks the reader as failed when bytes are short, so that the refusal shows in the reader's
// state as well as in the result.
bool Need (CWireReader& reader, std::size_t count) noexcept
{
    if (reader.Remaining() >= count)
        return true;
    reader.Fail();
    return false;
}

// Integer division drops the remainder, so multiple - 1 is added first: Up (34, 4) is 37 / 4 * 4 =
// 36, and 36 stays 36. multiple must not be zero.
std::uint32_t Up (std::uint32_t position, std::uint32_t multiple) noexcept
{
    return (position + multiple - 1) / multiple * multiple;
}

// Entry i belongs to m_Numbers[i], as entry i of valueBits does to m_Values[i]; the loops below
// rely on that match.
constexpr std::uint32_t numberBits[6] = { Reply::number1, Reply::number2, Reply::number3, Reply::number4, Reply::number5, Reply::number6 };
constexpr std::uint32_t valueBits[3] = { Reply::value1, Reply::value2, Reply::value3 };
constexpr std::size_t arrayStep = 10;

// Grows by whole steps of 10 entries, as the reply's arrays do.
template <typename T>
void Reserve (std::vector<T>& items, std::size_t wanted)
{
    // Eleven wanted entries ask for (11 + 9) / 10 * 10 = 20, ten ask for 10. reserve may throw
    // std::bad_alloc, which the callers catch.
    if (wanted > items.capacity())
        items.reserve ((wanted + arrayStep - 1) / arrayStep * arrayStep);
}
} // namespace

bool CCPMessage_SM_GetDeviceInfoRequest::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    writer.WriteU16 (m_InfoKind);
    for (const std::uint16_t argument : m_Arguments)
        writer.WriteU16 (argument);
    m_Section.Serialize (writer);
    m_Parameter.Serialize (writer);
    return m_Controller.Serialize (writer);
}

bool CCPMessage_SM_GetDeviceInfoRequest::Deserialize (CWireReader& reader)
{
    // The whole size is checked before the base reads its part, because GetSize counts from the
    // message start and the position moves with that read.
    if (! Need (reader, GetSize()) || ! DeserializeNoCheck (reader))
        return false;
    reader.ReadU16 (m_InfoKind);
    for (std::uint16_t& argument : m_Arguments)
        reader.ReadU16 (argument);
    return m_Section.Deserialize (reader) && m_Parameter.Deserialize (reader) && m_Controller.Deserialize (reader);
}

const CPNS::UTF8String& CCPMessage_SM_GetDeviceInfoReply::GetText (int index) const noexcept
{
    // Callers count from 1 and the array from 0, so index 4 gives m_Texts[3].
    return index >= 1 && index <= 4 ? m_Texts[index - 1] : CPNS::UTF8String::GetEmpty();
}

bool CCPMessage_SM_GetDeviceInfoReply::GetTextArrayItem (std::size_t index, CPNS::UTF8String& text) const
{
    if (index >= m_TextArray.size())
        return false;
    text = m_TextArray[index];
    return true;
}

std::uint32_t CCPMessage_SM_GetDeviceInfoReply::GetSize() const
{
    // Code that alters the word, a text or an array has to set m_SizeStale, or GetSize goes on
    // returning the old count.
    if (m_SizeStale)
    {
        m_Size = ComputeSize();
        m_SizeStale = false;
    }
    return m_Size;
}

// Positions count from the message start, which stands on a 4-byte boundary.
std::uint32_t CCPMessage_SM_GetDeviceInfoReply::ComputeSize() const noexcept
{
    // For SetPropertyData (0x00820017) the walk goes 24, then 32 after data64, 34 after number1
    // and 36 after the last Up (p, 4).
    std::uint32_t p = fixedSize;
    if (Has (text1))
        p += S::GetUTF8StringSize (m_Texts[0]);
    p = Up (p, 4);
    if (Has (data64))
        p += 8;
    if (Has (parameterId))
        p += (std::uint32_t) CPNS::ParameterID::kWireSize;
    if (Has (controllerId))
        p += (std::uint32_t) CPNS::ControllerID::kWireSize;
    if (Has (deviceId))
        p += (std::uint32_t) CPNS::DeviceID::kWireSize;
    p = Up (p, 4);
    if (Has (inputPair))
        p += 8;
    if (Has (outputPair))
        p += 8;
    if (Has (deviceTriple))
        p += 12;
    if (Has (sectionId))
        p += (std::uint32_t) CPNS::SectionID::kWireSize;
    for (const std::uint32_t bit : numberBits)
        if (Has (bit))
            p += 2;
    // text2 follows fields without text and gets no padding. text3 and text4 may follow a text of
    // odd length, so they are moved to an even position.
    if (Has (text2))
        p += S::GetUTF8StringSize (m_Texts[1]);
    if (Has (text3))
        p = Up (p, 2) + S::GetUTF8StringSize (m_Texts[2]);
    if (Has (text4))
        p = Up (p, 2) + S::GetUTF8StringSize (m_Texts[3]);
    // Applied whatever the bits say, so a reply with none of the later fields still ends on a
    // multiple of 4.
    p = Up (p, 4);
    if (Has (word32))
        p += 4;
    for (const std::uint32_t bit : valueBits)
        if (Has (bit))
            p += (std::uint32_t) CPNS::Value::kWireSize;
    if (Has (numberArray))
        p += 2 + 2 * (std::uint32_t) m_NumberArray.size();
    if (Has (textArray))
    {
        p += 2;
        // Padding goes before each text and not after it, so the reply may end on an odd position.
        // Append allows for that by rounding the size first.
        for (const CPNS::UTF8String& text : m_TextArray)
            p = Up (p, 2) + S::GetUTF8StringSize (text);
    }
    return p;
}

bool CCPMessage_SM_GetDeviceInfoReply::Serialize (CWireWriter& writer) const
{
    if (! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    // Two zero bytes bring the description word from position 18 to 20, a multiple of 4; the fixed
    // part then ends at 24.
    writer.WriteZeros (2);
    writer.WriteU32 (m_Word);
    if (Has (text1))
        S::SerializeUTF8String (writer, m_Texts[0]);
    writer.Align (4);
    if (Has (data64))
        writer.WriteU64 (m_Data64);
    if (Has (parameterId))
        m_Parameter.Serialize (writer);
    if (Has (controllerId))
        m_Controller.Serialize (writer);
    if (Has (deviceId))
        S::SerializeDeviceID (writer, m_Device);
    writer.Align (4);
    if (Has (inputPair))
        for (const std::uint32_t word : m_InputPair)
            writer.WriteU32 (word);
    if (Has (outputPair))
        for (const std::uint32_t word : m_OutputPair)
            writer.WriteU32 (word);
    if (Has (deviceTriple))
        for (const std::uint32_t word : m_DeviceTriple)
            writer.WriteU32 (word);
    if (Has (sectionId))
        m_Section.Serialize (writer);
    for (int i = 0; i < 6; ++i)
        if (Has (numberBits[i]))
            writer.WriteU16 (m_Numbers[i]);
    if (Has (text2))
        S::SerializeUTF8String (writer, m_Texts[1]);
    if (Has (text3))
    {
        writer.Align (2);
        S::SerializeUTF8String (writer, m_Texts[2]);
    }
    if (Has (text4))
    {
        writer.Align (2);
        S::SerializeUTF8String (writer, m_Texts[3]);
    }
    writer.Align (4);
    if (Has (word32))
        writer.WriteU32 (m_Word32);
    for (int i = 0; i < 3; ++i)
        if (Has (valueBits[i]))
            m_Values[i].Serialize (writer);
    if (Has (numberArray))
    {
        // The cast loses nothing: Append stops at 1024 bytes with at least 2 for each entry, and a
        // count that was read came from 16 bits.
        writer.WriteU16 ((std::uint16_t) m_NumberArray.size());
        for (const std::uint16_t number : m_NumberArray)
            writer.WriteU16 (number);
    }
    if (Has (textArray))
    {
        writer.WriteU16 ((std::uint16_t) m_TextArray.size());
        for (const CPNS::UTF8String& text : m_TextArray)
        {
            writer.Align (2);
            S::SerializeUTF8String (writer, text);
        }
    }
    return writer.Ok();
}

bool CCPMessage_SM_GetDeviceInfoReply::Deserialize (CWireReader& reader)
{
    // Set before the first read, because a reply refused halfway has already changed fields that
    // the cached size was based on.
    m_SizeStale = true;
    // Only the fixed 24 bytes can be demanded here; how much more follows is known once the
    // description word is read.
    if (! Need (reader, fixedSize) || ! DeserializeNoCheck (reader))
        return false;
    reader.Skip (2);
    reader.ReadU32 (m_Word);
    // From here on Has answers by the received word. Fields whose bit is clear are not reset and
    // keep what an earlier use of this object left in them.
    if (Has (text1) && ! S::DeserializeUTF8String (reader, m_Texts[0]))
        return false;
    reader.Align (4);
    if (Has (data64))
        reader.ReadU64 (m_Data64);
    if (Has (parameterId))
        m_Parameter.Deserialize (reader);
    if (Has (controllerId))
        m_Controller.Deserialize (reader);
    if (Has (deviceId))
        S::DeserializeDeviceID (reader, m_Device);
    reader.Align (4);
    if (Has (inputPair))
        for (std::uint32_t& word : m_InputPair)
            reader.ReadU32 (word);
    if (Has (outputPair))
        for (std::uint32_t& word : m_OutputPair)
            reader.ReadU32 (word);
    if (Has (deviceTriple))
        for (std::uint32_t& word : m_DeviceTriple)
            reader.ReadU32 (word);
    if (Has (sectionId))
        m_Section.Deserialize (reader);
    for (int i = 0; i < 6; ++i)
        if (Has (numberBits[i]))
            reader.ReadU16 (m_Numbers[i]);
    // The fixed-width reads above drop their results, so a failure among them is caught here,
    // before the next texts are tried.
    if (! reader.Ok())
        return false;
    if (Has (text2) && ! S::DeserializeUTF8String (reader, m_Texts[1]))
        return false;
    if (Has (text3) && ! (reader.Align (2) && S::DeserializeUTF8String (reader, m_Texts[2])))
        return false;
    if (Has (text4) && ! (reader.Align (2) && S::DeserializeUTF8String (reader, m_Texts[3])))
        return false;
    reader.Align (4);
    if (Has (word32))
        reader.ReadU32 (m_Word32);
    for (int i = 0; i < 3; ++i)
        if (Has (valueBits[i]))
            m_Values[i].Deserialize (reader);
    if (! reader.Ok())
        return false;

    // push_back adds at the end, so entries from an earlier use have to go first. This also
    // empties an array whose bit is clear.
    ClearArrays();
    try
    {
        if (Has (numberArray))
        {
            // The largest count, 65535, asks for 131070 bytes, which the unsigned product below
            // holds without overflow.
            std::uint16_t count = 0;
            // The count is checked against the bytes left before anything is allocated.
            if (! reader.ReadU16 (count) || ! Need (reader, 2u * count))
                return false;
            Reserve (m_NumberArray, count);
            for (std::uint16_t i = 0; i < count; ++i)
            {
                std::uint16_t number = 0;
                reader.ReadU16 (number);
                m_NumberArray.push_back (number);
            }
        }
        if (Has (textArray))
        {
            std::uint16_t count = 0;
            // Every text takes at least its 2-byte length.
            if (! reader.ReadU16 (count) || ! Need (reader, 2u * count))
                return false;
            Reserve (m_TextArray, count);
            for (std::uint16_t i = 0; i < count; ++i)
            {
                CPNS::UTF8String text;
                // The check above covers only the length fields, so each text is tested again as
                // it is read. Align (2) skips the byte written after a text of odd length.
                if (! reader.Align (2) || ! S::DeserializeUTF8String (reader, text))
                    return false;
                m_TextArray.push_back (std::move (text));
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        // Half-filled arrays are dropped. The reader met no error of its own when memory ran out,
        // so it has to be marked as failed by hand.
        ClearArrays();
        reader.Fail();
        return false;
    }
    return reader.Ok();
}

void CCPMessage_SM_GetDeviceInfoReply::Describe (std::uint32_t word) noexcept
{
    // Each builder starts here. The word is replaced and not merged, so the bits of the former
    // item vanish, while its field values stay in place unsent.
    m_Word = word;
    m_SizeStale = true;
}

void CCPMessage_SM_GetDeviceInfoReply::ClearArrays() noexcept
{
    m_NumberArray.clear();
    m_TextArray.clear();
    m_SizeStale = true;
}

void CCPMessage_SM_GetDeviceInfoReply::SetName (std::uint16_t nameForm, const CPNS::UTF8String& name)
{
    // 0x00020101 is number1 (0x20000), text1 (0x100) and item type 0x01. In each builder the word
    // and the assignments below it must name the same fields.
    Describe (0x00020101);
    m_Numbers[0] = nameForm;
    m_Texts[0] = name;
}

void CCPMessage_SM_GetDeviceInfoReply::SetDeviceInformation (const CPNS::DeviceID& parent, std::uint32_t ownInput, std::uint32_t ownOutput,
                                                             std::uint32_t ownDevice, std::uint32_t input, std::uint32_t output, std::uint32_t device,
                                                             std::uint32_t extended, std::uint32_t chaiGroups, const CPNS::UTF8String& name,
                                                             const CPNS::UTF8String& machineName)
{
    // 0xF000 covers the device ID, both pairs and the triple, 0x10000 is word32, 0x300 the first
    // two texts and 0x02 the type.
    Describe (0x0001F302);
    m_Device = parent;
    m_InputPair[0] = ownInput;
    m_InputPair[1] = input;
    m_OutputPair[0] = ownOutput;
    m_OutputPair[1] = output;
    m_DeviceTriple[0] = ownDevice;
    m_DeviceTriple[1] = device;
    m_DeviceTriple[2] = extended;
    m_Word32 = chaiGroups;
    m_Texts[0] = name;
    m_Texts[1] = machineName;
}

void CCPMessage_SM_GetDeviceInfoReply::SetPortInformation (std::uint16_t portNumber, const CPNS::UTF8String& portName, std::uint32_t capabilities,
                                                           const CPNS::SectionID& section)
{
    Describe (0x10022104);
    m_Numbers[0] = portNumber;
    m_Texts[0] = portName;
    m_InputPair[0] = capabilities;
    // A pair is sent whole, so the unused half is zeroed; otherwise it would carry a value from an
    // earlier builder.
    m_InputPair[1] = 0;
    m_Section = section;
}

void CCPMessage_SM_GetDeviceInfoReply::SetPortInformationWithSectionName (std::uint16_t portNumber, const CPNS::UTF8String& portName,
                                                                          std::uint32_t capabilities, const CPNS::SectionID& section,
                                                                          const CPNS::UTF8String& sectionName)
{
    // Unlike SetPortInformation, this puts the capabilities into the output pair (0x4000) and adds
    // text2 (0x200) for the section name.
    Describe (0x10024303);
    m_Numbers[0] = portNumber;
    m_Texts[0] = portName;
    m_OutputPair[0] = capabilities;
    m_OutputPair[1] = 0;
    m_Section = section;
    m_Texts[1] = sectionName;
}

void CCPMessage_SM_GetDeviceInfoReply::SetDestination (std::uint16_t portNumber, std::uint16_t destinationIndex, const CPNS::Endpoint& destination,
                                                       std::uint16_t destinationNumber, bool disabled)
{
    // 0x1E0000 is number1 to number4 together. Of destination only the device ID is used; the
    // numbers come as separate arguments.
    Describe (0x001E1005);
    m_Device = destination.deviceID;
    m_Numbers[0] = portNumber;
    m_Numbers[1] = destinationIndex;
    m_Numbers[2] = destinationNumber;
    m_Numbers[3] = disabled ? 1 : 0;
}

void CCPMessage_SM_GetDeviceInfoReply::SetPropertyText (std::uint16_t id, const CPNS::UTF8String& text)
{
    Describe (0x00020116);
    m_Numbers[0] = id;
    m_Texts[0] = text;
}

void CCPMessage_SM_GetDeviceInfoReply::SetPropertyData (std::uint16_t id, std::uint64_t data)
{
    Describe (0x00820017);
    m_Numbers[0] = id;
    m_Data64 = data;
}

void CCPMessage_SM_GetDeviceInfoReply::SetModifierParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                                                       const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2,
                                                                       const CPNS::UTF8String& t2, const CPNS::UTF8String& t3, const CPNS::UTF8String& t4,
                                                                       std::uint16_t n3, std::uint16_t n4, std::uint16_t n5, std::uint16_t n6)
{
    // 0x18000000 is the section and the parameter, 0x7E0000 the six numbers and 0xF00 the four
    // texts. The parameter goes out before the section, whatever the order of assignment here.
    Describe (0x187E0F18);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    m_Texts[1] = t2;
    m_Texts[2] = t3;
    m_Texts[3] = t4;
    const std::uint16_t numbers[6] = { n1, n2, n3, n4, n5, n6 };
    for (int i = 0; i < 6; ++i)
        m_Numbers[i] = numbers[i];
}

void CCPMessage_SM_GetDeviceInfoReply::SetSelectorParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                                                       const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2, std::uint16_t n6,
                                                                       std::uint16_t n3, std::uint16_t n4, std::uint16_t n5)
{
    // Same fields as the modifier form except that 0x100 announces text1 alone, so texts 2 to 4
    // are neither set nor sent.
    Describe (0x187E0119);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    const std::uint16_t numbers[6] = { n1, n2, n3, n4, n5, n6 };
    for (int i = 0; i < 6; ++i)
        m_Numbers[i] = numbers[i];
}

void CCPMessage_SM_GetDeviceInfoReply::SetTextParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                                                   const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                                                                   std::uint16_t n4)
{
    // 0x1E0000 announces four numbers, so m_Numbers[4] and m_Numbers[5] keep their old values
    // unsent.
    Describe (0x181E011A);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    const std::uint16_t numbers[4] = { n1, n2, n3, n4 };
    for (int i = 0; i < 4; ++i)
        m_Numbers[i] = numbers[i];
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterValueText (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::UTF8String& t2)
{
    Describe (0x0900061B);
    m_Parameter = parameter;
    m_Values[0] = v1;
    m_Texts[1] = t2;
    // 0x600 announces text2 and text3. No argument supplies text3, so it is emptied; a text left
    // by SetModifierParameterDefinition would go out otherwise.
    m_Texts[2].Clear();
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterNumberText (const CPNS::ParameterID& parameter, std::uint16_t n1, const CPNS::UTF8String& t2)
{
    Describe (0x0802021C);
    m_Parameter = parameter;
    m_Numbers[0] = n1;
    m_Texts[1] = t2;
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterText (const CPNS::ParameterID& parameter, const CPNS::UTF8String& t2)
{
    Describe (0x0800021D);
    m_Parameter = parameter;
    m_Texts[1] = t2;
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterValues (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::Value& v2,
                                                           const CPNS::Value& v3)
{
    Describe (0x0F00001E);
    m_Parameter = parameter;
    m_Values[0] = v1;
    m_Values[1] = v2;
    m_Values[2] = v3;
}

void CCPMessage_SM_GetDeviceInfoReply::SetListItem (std::uint16_t n3, std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1)
{
    // 0xE0000 is number1 to number3, sent in that order although n3 is the first argument.
    Describe (0x000E011F);
    m_Numbers[0] = n1;
    m_Numbers[1] = n2;
    m_Numbers[2] = n3;
    m_Texts[0] = t1;
}

void CCPMessage_SM_GetDeviceInfoReply::SetControllerDefinition (const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                                                const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                                                                std::uint16_t n4, std::uint16_t n5, std::uint16_t n6)
{
    Describe (0x307E0120);
    m_Section = section;
    m_Controller = controller;
    m_Texts[0] = t1;
    const std::uint16_t numbers[6] = { n1, n2, n3, n4, n5, n6 };
    for (int i = 0; i < 6; ++i)
        m_Numbers[i] = numbers[i];
}

void CCPMessage_SM_GetDeviceInfoReply::SetTextItem (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1)
{
    Describe (0x00060121);
    m_Numbers[0] = n1;
    m_Numbers[1] = n2;
    m_Texts[0] = t1;
}

bool CCPMessage_SM_GetDeviceInfoReply::Begin (bool indexed, std::uint16_t n1, std::uint16_t n2, std::uint16_t firstIndex, const CPNS::UTF8String& firstText)
{
    // Both words carry textArray, number1 and number2; 0x40000000 adds the number array. The low
    // byte, 0x22 or 0x23, is what Append tests later.
    Describe (indexed ? 0xC0060022 : 0x80060023);
    m_Numbers[0] = n1;
    m_Numbers[1] = n2;
    ClearArrays();
    try
    {
        m_TextArray.reserve (arrayStep);
        if (indexed)
        {
            m_NumberArray.reserve (arrayStep);
            m_NumberArray.push_back (firstIndex);
        }
        m_TextArray.push_back (firstText);
    }
    catch (const std::bad_alloc&)
    {
        // With the text array empty, Append refuses to go on after this failure.
        ClearArrays();
        return false;
    }
    return true;
}

bool CCPMessage_SM_GetDeviceInfoReply::Append (bool indexed, std::uint16_t index, const CPNS::UTF8String& text)
{
    // The type byte must match the form being appended. After a Set builder the arrays may still
    // hold entries, but the type byte differs and the call is refused.
    const bool begun = indexed ? GetItemType() == 0x22 : GetItemType() == 0x23;
    if (! begun || m_TextArray.empty())
        return false;
    const std::uint32_t limit = indexed ? indexedArrayLimit : textArrayLimit;
    // At size 1001 a plain text of 22 bytes gives 1002 + 22 = 1024 and is accepted, one of 23 is
    // refused. An indexed entry adds 2 more bytes to the number array, which this sum leaves out
    // and the lower limit makes up for.
    if (Up (GetSize(), 2) + S::GetUTF8StringSize (text) > limit)
        return false;
    try
    {
        // Room in both arrays is secured before anything is added, so a failure to grow leaves the
        // entries as they were.
        Reserve (m_TextArray, m_TextArray.size() + 1);
        if (indexed)
            Reserve (m_NumberArray, m_NumberArray.size() + 1);
        m_TextArray.push_back (text);
        if (indexed)
            m_NumberArray.push_back (index);
    }
    catch (const std::bad_alloc&)
    {
        // Takes back a text that went in without its index, so that text i and number i stay a
        // pair.
        if (m_TextArray.size() > m_NumberArray.size() && indexed)
            m_TextArray.pop_back();
        return false;
    }
    // GetSize has just cached the size without this entry. Left unmarked, the next Append would
    // measure too little and could pass the limit.
    m_SizeStale = true;
    return true;
}

bool CCPMessage_SM_GetDeviceInfoReply::BeginIndexedTextArray (std::uint16_t n1, std::uint16_t n2, std::uint16_t firstIndex, const CPNS::UTF8String& firstText)
{
    return Begin (true, n1, n2, firstIndex, firstText);
}

bool CCPMessage_SM_GetDeviceInfoReply::AppendIndexedTextArrayItem (std::uint16_t index, const CPNS::UTF8String& text)
{
    return Append (true, index, text);
}

bool CCPMessage_SM_GetDeviceInfoReply::BeginTextArray (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& firstText)
{
    // Begin does not read firstIndex when indexed is false, so the 0 has no effect.
    return Begin (false, n1, n2, 0, firstText);
}

bool CCPMessage_SM_GetDeviceInfoReply::AppendTextArrayItem (const CPNS::UTF8String& text)
{
    return Append (false, 0, text);
}

void RegisterSMDeviceInfoMessages (CMessageRegistry& registry)
{
    using R = CMessageRegistry;
    // Both messages share 0x23 and 0x01; the request and reply bits are what keeps the two entries
    // apart.
    registry.Register (0x23, 0x01, R::Bits::request, &R::Make<CCPMessage_SM_GetDeviceInfoRequest>);
    registry.Register (0x23, 0x01, R::Bits::reply, &R::Make<CCPMessage_SM_GetDeviceInfoReply>);
}

} // namespace CPG
