/*
 * Builds, sizes, writes and reads a reply whose optional fields are chosen by the bits of one
 * word, m_Word. A setter passes its fixed word to Describe and then fills the fields that belong
 * to it. ComputeSize, Serialize and Deserialize test the same bits and must walk the fields in the
 * same order with the same padding, so a change to one needs the same change in the other two.
 * Text arrays are started by a Begin method and extended by the matching Append method, which
 * refuses a text that would pass its size limit. The size is cached, and m_SizeStale asks for a
 * new one.
 */
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"

#include "chordplex/runtime/Serializer.h"

#include <new>

namespace CPG
{

namespace
{
using S = CPNS::CSerializer;
using R = CCPMessage_SM_GetDeviceInfoReply;

// Rounds up to a multiple, leaving exact multiples alone: Up (29, 4) is 32 / 4 * 4 = 32, and Up
// (32, 4) is 35 / 4 * 4 = 32. The multiple must not be 0.
constexpr std::uint32_t Up (std::uint32_t position, std::uint32_t multiple) noexcept
{
    return (position + multiple - 1) / multiple * multiple;
}

// An exhausted heap refuses the reply instead of throwing out of the reader.
template <typename Entries> bool MakeRoom (Entries& entries, std::size_t count) noexcept
{
    try
    {
        // This has to be resize and not reserve: the callers loop over the new elements and read
        // into each one.
        entries.resize (count);
    }
    catch (const std::bad_alloc&)
    {
        return false; // a failed resize leaves the entries as they were: none
    }
    return true;
}

// Entry i of these tables goes with m_Numbers[i] or m_Values[i]. The loops also send the fields in
// table order, so reordering a table changes the wire layout.
constexpr std::uint32_t numberBits[6] = {R::number1, R::number2, R::number3, R::number4, R::number5, R::number6};
constexpr std::uint32_t valueBits[3] = {R::value1, R::value2, R::value3};

} // namespace

// n counts from 1, so GetText (1) is m_Texts[0]. A number outside 1 to 4 gives the shared empty
// text.
const CPNS::UTF8String& CCPMessage_SM_GetDeviceInfoReply::GetText (int n) const noexcept
{
    return n >= 1 && n <= 4 ? m_Texts[n - 1] : CPNS::UTF8String::GetEmpty();
}

// Recomputes only when a change has marked the size stale; the Append methods call this for each
// text and so avoid some of the walks over the array. Although const, it writes the cache, so
// threads sharing a message need a lock of their own.
std::uint32_t CCPMessage_SM_GetDeviceInfoReply::GetSize() const
{
    if (m_SizeStale)
    {
        m_Size = ComputeSize();
        m_SizeStale = false;
    }
    return m_Size;
}

// Follows the layout with p as the position counted from the message's first byte. With a 5-byte
// text1, a controller id and a device id, p goes 24 + 2 + 5 = 31, up to 32, then 32 + 6 + 10 = 48,
// which is already a multiple of 4.
std::uint32_t CCPMessage_SM_GetDeviceInfoReply::ComputeSize() const noexcept
{
    const auto has = [this] (std::uint32_t bit) { return (m_Word & bit) != 0; };
    // The 18 bytes of the shared header, 2 zero bytes and the 4 bytes of m_Word.
    std::uint32_t p = 24;
    if (has (text1))
        p += S::GetUTF8StringSize (m_Texts[0]);
    p = Up (p, 4);
    if (has (data64))
        p += 8;
    if (has (parameterID))
        p += 8;
    if (has (controllerID))
        p += 6;
    if (has (deviceID))
        p += 10;
    p = Up (p, 4);
    if (has (inputPair))
        p += 8;
    if (has (outputPair))
        p += 8;
    if (has (deviceTriple))
        p += 12;
    if (has (sectionID))
        p += 10;
    for (const std::uint32_t bit : numberBits)
        if (has (bit))
            p += 2;
    // No rounding is needed before this text: p was a multiple of 4 and only even lengths have
    // been added since. The texts after it do need it, because a text can have an odd length.
    if (has (text2))
        p += S::GetUTF8StringSize (m_Texts[1]);
    if (has (text3))
        p = Up (p, 2) + S::GetUTF8StringSize (m_Texts[2]);
    if (has (text4))
        p = Up (p, 2) + S::GetUTF8StringSize (m_Texts[3]);
    p = Up (p, 4);
    if (has (word32))
        p += 4;
    for (const std::uint32_t bit : valueBits)
        if (has (bit))
            p += 12;
    // The parts since the last rounding are 4 or 12 bytes long and this array takes 2 + 2n, so the
    // text array's count starts on an even position without padding.
    if (has (numberArray))
        p += 2 + 2 * (std::uint32_t)m_NumberArray.size();
    if (has (textArray))
    {
        p += 2;
        for (const CPNS::UTF8String& text : m_TextArray)
            p = Up (p, 2) + S::GetUTF8StringSize (text);
    }
    return p;
}

bool CCPMessage_SM_GetDeviceInfoReply::Serialize (CWireWriter& writer) const
{
    // The counts go out as u16, so a longer array is refused before the first byte is written
    // instead of being cut to its low 16 bits. The base call refuses a total size above 0xFFFF.
    if (m_NumberArray.size() > 0xFFFF || m_TextArray.size() > 0xFFFF ||
        ! CCPMessage_Generic_Reply_Request::Serialize (writer))
        return false;
    const auto has = [this] (std::uint32_t bit) { return (m_Word & bit) != 0; };
    writer.WriteZeros (2);
    writer.WriteU32 (m_Word);
    if (has (text1))
        S::SerializeUTF8String (writer, m_Texts[0]);
    writer.Align (4);
    if (has (data64))
        writer.WriteU64 (m_Data64);
    if (has (parameterID))
        m_Parameter.Serialize (writer);
    if (has (controllerID))
        m_Controller.Serialize (writer);
    if (has (deviceID))
        m_ItemDevice.Serialize (writer);
    writer.Align (4);
    // The comma joins both writes into one statement, which keeps them both under the if.
    if (has (inputPair))
        writer.WriteU32 (m_Input[0]), writer.WriteU32 (m_Input[1]);
    if (has (outputPair))
        writer.WriteU32 (m_Output[0]), writer.WriteU32 (m_Output[1]);
    if (has (deviceTriple))
        for (const std::uint32_t word : m_Device)
            writer.WriteU32 (word);
    if (has (sectionID))
        m_Section.Serialize (writer);
    for (int i = 0; i < 6; ++i)
        if (has (numberBits[i]))
            writer.WriteU16 (m_Numbers[i]);
    if (has (text2))
        S::SerializeUTF8String (writer, m_Texts[1]);
    if (has (text3))
        writer.Align (2), S::SerializeUTF8String (writer, m_Texts[2]);
    if (has (text4))
        writer.Align (2), S::SerializeUTF8String (writer, m_Texts[3]);
    writer.Align (4);
    if (has (word32))
        writer.WriteU32 (m_Word32);
    for (int i = 0; i < 3; ++i)
        if (has (valueBits[i]))
            m_Values[i].Serialize (writer);
    if (has (numberArray))
    {
        writer.WriteU16 ((std::uint16_t)m_NumberArray.size());
        for (const std::uint16_t number : m_NumberArray)
            writer.WriteU16 (number);
    }
    if (has (textArray))
    {
        writer.WriteU16 ((std::uint16_t)m_TextArray.size());
        for (const CPNS::UTF8String& text : m_TextArray)
            writer.Align (2), S::SerializeUTF8String (writer, text);
    }
    // The results of the single field writes above are not looked at; the writer's state at the
    // end decides.
    return writer.Ok();
}

// Reads the word first and lets its bits decide which fields follow, in the order Serialize writes
// them. Fields whose bit is clear keep their old contents, and a false return can leave some
// fields new and others old.
bool CCPMessage_SM_GetDeviceInfoReply::Deserialize (CWireReader& reader)
{
    if (! reader.Require (24) || ! DeserializeNoCheck (reader) || ! reader.Skip (2) || ! reader.ReadU32 (m_Word))
        return false;
    // The new word and the texts still to come change the size, so the cached one is dropped here,
    // before any of the later returns.
    m_SizeStale = true;
    const auto has = [this] (std::uint32_t bit) { return (m_Word & bit) != 0; };

    if (has (text1) && ! S::DeserializeUTF8String (reader, m_Texts[0]))
        return false;
    if (! reader.Align (4))
        return false;
    if (has (data64) && ! reader.ReadU64 (m_Data64))
        return false;
    // The lengths required before each nested read are the ones ComputeSize adds for it: 8, 6 and
    // 10 here, 10 for the section and 12 for a value.
    if (has (parameterID) && ! (reader.Require (8) && m_Parameter.Deserialize (reader)))
        return false;
    if (has (controllerID) && ! (reader.Require (6) && m_Controller.Deserialize (reader)))
        return false;
    if (has (deviceID) && ! (reader.Require (10) && m_ItemDevice.Deserialize (reader)))
        return false;
    if (! reader.Align (4))
        return false;
    if (has (inputPair) && ! (reader.ReadU32 (m_Input[0]) && reader.ReadU32 (m_Input[1])))
        return false;
    if (has (outputPair) && ! (reader.ReadU32 (m_Output[0]) && reader.ReadU32 (m_Output[1])))
        return false;
    if (has (deviceTriple) &&
        ! (reader.ReadU32 (m_Device[0]) && reader.ReadU32 (m_Device[1]) && reader.ReadU32 (m_Device[2])))
        return false;
    if (has (sectionID) && ! (reader.Require (10) && m_Section.Deserialize (reader)))
        return false;
    for (int i = 0; i < 6; ++i)
        if (has (numberBits[i]) && ! reader.ReadU16 (m_Numbers[i]))
            return false;
    if (has (text2) && ! S::DeserializeUTF8String (reader, m_Texts[1]))
        return false;
    if (has (text3) && ! (reader.Align (2) && S::DeserializeUTF8String (reader, m_Texts[2])))
        return false;
    if (has (text4) && ! (reader.Align (2) && S::DeserializeUTF8String (reader, m_Texts[3])))
        return false;
    if (! reader.Align (4))
        return false;
    if (has (word32) && ! reader.ReadU32 (m_Word32))
        return false;
    for (int i = 0; i < 3; ++i)
        if (has (valueBits[i]) && ! (reader.Require (12) && m_Values[i].Deserialize (reader)))
            return false;

    // Emptied even when the word names no array, so a message that is read into again keeps no old
    // entries. MakeRoom also counts on starting from empty arrays.
    m_NumberArray.clear();
    m_TextArray.clear();
    if (has (numberArray))
    {
        std::uint16_t count = 0;
        // The whole array must be there before memory is taken: a count of 300 needs 600 bytes
        // left. This is why the reads in the loop are not tested one by one.
        if (! reader.ReadU16 (count) || ! reader.Require (2u * count) || ! MakeRoom (m_NumberArray, count))
            return false;
        for (std::uint16_t& number : m_NumberArray)
            reader.ReadU16 (number);
    }
    if (has (textArray))
    {
        std::uint16_t count = 0;
        // Each text takes at least its two-byte length: checked before anything is made.
        if (! reader.ReadU16 (count) || ! reader.Require (2u * count) || ! MakeRoom (m_TextArray, count))
            return false;
        // The test above covered only the two length bytes of each text. Padding and the text
        // bytes can still run out, so each step is checked here.
        for (CPNS::UTF8String& text : m_TextArray)
            if (! reader.Align (2) || ! S::DeserializeUTF8String (reader, text))
                return false;
    }
    return reader.Ok();
}

// Stores all six, though Serialize sends a number only if its bit is set in m_Word. The size
// depends on those bits and not on the values, so the cached size is left alone.
void CCPMessage_SM_GetDeviceInfoReply::SetNumbers (std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                                                   std::uint16_t n4, std::uint16_t n5, std::uint16_t n6) noexcept
{
    const std::uint16_t numbers[6] = {n1, n2, n3, n4, n5, n6};
    for (int i = 0; i < 6; ++i)
        m_Numbers[i] = numbers[i];
}

void CCPMessage_SM_GetDeviceInfoReply::SetName (std::uint16_t form, const CPNS::UTF8String& name)
{
    Describe (0x00020101);
    m_Numbers[0] = form;
    m_Texts[0] = name;
}

// Each pair holds the device's own value first and the other value second, and m_Device adds the
// extended word as a third. The parent goes into m_ItemDevice, which is separate from the device
// id in the shared header.
void CCPMessage_SM_GetDeviceInfoReply::SetDeviceInformation (const CPNS::DeviceID& parent, std::uint32_t ownInput,
                                                             std::uint32_t ownOutput, std::uint32_t ownDevice,
                                                             std::uint32_t input, std::uint32_t output,
                                                             std::uint32_t device, std::uint32_t extended,
                                                             std::uint32_t groups, const CPNS::UTF8String& name,
                                                             const CPNS::UTF8String& machineName)
{
    Describe (0x0001F302);
    m_Texts[0] = name;
    m_ItemDevice = parent;
    m_Input[0] = ownInput;
    m_Input[1] = input;
    m_Output[0] = ownOutput;
    m_Output[1] = output;
    m_Device[0] = ownDevice;
    m_Device[1] = device;
    m_Device[2] = extended;
    m_Texts[1] = machineName;
    m_Word32 = groups;
}

// The capabilities use the first word of the input pair. The pair is sent as a whole, so the
// second word is zeroed to keep out a value from an earlier fill.
void CCPMessage_SM_GetDeviceInfoReply::SetPortInformation (std::uint16_t port, const CPNS::UTF8String& name,
                                                           std::uint32_t capabilities, const CPNS::SectionID& section)
{
    Describe (0x10022104);
    m_Texts[0] = name;
    m_Input[0] = capabilities;
    m_Input[1] = 0;
    m_Section = section;
    m_Numbers[0] = port;
}

// Unlike SetPortInformation, this puts the capabilities into the output pair, and the section's
// name goes into the second text.
void CCPMessage_SM_GetDeviceInfoReply::SetPortInformationWithSectionName (std::uint16_t port,
                                                                          const CPNS::UTF8String& name,
                                                                          std::uint32_t capabilities,
                                                                          const CPNS::SectionID& section,
                                                                          const CPNS::UTF8String& sectionName)
{
    Describe (0x10024303);
    m_Texts[0] = name;
    m_Output[0] = capabilities;
    m_Output[1] = 0;
    m_Section = section;
    m_Numbers[0] = port;
    m_Texts[1] = sectionName;
}

// Takes only the device id from the endpoint; the destination's number is passed separately. Port
// 2, index 0, number 5 and disabled are stored as 2, 0, 5, 1, 0, 0.
void CCPMessage_SM_GetDeviceInfoReply::SetDestination (std::uint16_t port, std::uint16_t index,
                                                       const CPNS::Endpoint& destination,
                                                       std::uint16_t destinationNumber, bool disabled)
{
    Describe (0x001E1005);
    m_ItemDevice = destination.deviceID;
    SetNumbers (port, index, destinationNumber, disabled ? 1 : 0, 0, 0);
}

void CCPMessage_SM_GetDeviceInfoReply::SetPropertyText (std::uint16_t id, const CPNS::UTF8String& text)
{
    Describe (0x00020116);
    m_Numbers[0] = id;
    m_Texts[0] = text;
}

// The id uses the same slot as in SetPropertyText, but the content goes into m_Data64 and not into
// a text.
void CCPMessage_SM_GetDeviceInfoReply::SetPropertyData (std::uint16_t id, std::uint64_t data)
{
    Describe (0x00820017);
    m_Numbers[0] = id;
    m_Data64 = data;
}

// The numbers are split around the texts in the argument list, yet n1 to n6 land in m_Numbers[0]
// to m_Numbers[5].
void CCPMessage_SM_GetDeviceInfoReply::SetModifierParameterDefinition (
    const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& t1, std::uint16_t n1,
    std::uint16_t n2, const CPNS::UTF8String& t2, const CPNS::UTF8String& t3, const CPNS::UTF8String& t4,
    std::uint16_t n3, std::uint16_t n4, std::uint16_t n5, std::uint16_t n6)
{
    Describe (0x187E0F18);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    m_Texts[1] = t2;
    m_Texts[2] = t3;
    m_Texts[3] = t4;
    SetNumbers (n1, n2, n3, n4, n5, n6);
}

// Mind the argument order: n6 comes third, before n3, but is still stored in the last slot.
// Swapped arguments would compile, as they are all u16.
void CCPMessage_SM_GetDeviceInfoReply::SetSelectorParameterDefinition (
    const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& t1, std::uint16_t n1,
    std::uint16_t n2, std::uint16_t n6, std::uint16_t n3, std::uint16_t n4, std::uint16_t n5)
{
    Describe (0x187E0119);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    SetNumbers (n1, n2, n3, n4, n5, n6);
}

// Has four numbers; the last two slots are zeroed so that nothing from an earlier fill stays in
// them.
void CCPMessage_SM_GetDeviceInfoReply::SetTextParameterDefinition (const CPNS::SectionID& section,
                                                                   const CPNS::ParameterID& parameter,
                                                                   const CPNS::UTF8String& t1, std::uint16_t n1,
                                                                   std::uint16_t n2, std::uint16_t n3, std::uint16_t n4)
{
    Describe (0x181E011A);
    m_Section = section;
    m_Parameter = parameter;
    m_Texts[0] = t1;
    SetNumbers (n1, n2, n3, n4, 0, 0);
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterValueText (const CPNS::ParameterID& parameter, const CPNS::Value& v1,
                                                              const CPNS::UTF8String& t2)
{
    Describe (0x900061B);
    m_Parameter = parameter;
    m_Values[0] = v1;
    m_Texts[1] = t2;
    // Emptied so that a third text from an earlier fill does not stay in the message.
    m_Texts[2].Clear();
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterNumberText (const CPNS::ParameterID& parameter, std::uint16_t n1,
                                                               const CPNS::UTF8String& t2)
{
    Describe (0x802021C);
    m_Parameter = parameter;
    m_Numbers[0] = n1;
    m_Texts[1] = t2;
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterText (const CPNS::ParameterID& parameter, const CPNS::UTF8String& t2)
{
    Describe (0x800021D);
    m_Parameter = parameter;
    m_Texts[1] = t2;
}

void CCPMessage_SM_GetDeviceInfoReply::SetParameterValues (const CPNS::ParameterID& parameter, const CPNS::Value& v1,
                                                           const CPNS::Value& v2, const CPNS::Value& v3)
{
    Describe (0xF00001E);
    m_Parameter = parameter;
    m_Values[0] = v1;
    m_Values[1] = v2;
    m_Values[2] = v3;
}

// n3 is the first argument but goes to the third slot: SetListItem (7, 1, 2, t1) stores 1, 2, 7,
// 0, 0, 0.
void CCPMessage_SM_GetDeviceInfoReply::SetListItem (std::uint16_t n3, std::uint16_t n1, std::uint16_t n2,
                                                    const CPNS::UTF8String& t1)
{
    Describe (0x000E011F);
    SetNumbers (n1, n2, n3, 0, 0, 0);
    m_Texts[0] = t1;
}

// Works like SetSelectorParameterDefinition, with m_Controller in place of m_Parameter and the
// numbers in plain order.
void CCPMessage_SM_GetDeviceInfoReply::SetControllerDefinition (const CPNS::SectionID& section,
                                                                const CPNS::ControllerID& controller,
                                                                const CPNS::UTF8String& t1, std::uint16_t n1,
                                                                std::uint16_t n2, std::uint16_t n3, std::uint16_t n4,
                                                                std::uint16_t n5, std::uint16_t n6)
{
    Describe (0x307E0120);
    m_Section = section;
    m_Controller = controller;
    m_Texts[0] = t1;
    SetNumbers (n1, n2, n3, n4, n5, n6);
}

void CCPMessage_SM_GetDeviceInfoReply::SetTextItem (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1)
{
    Describe (0x00060121);
    SetNumbers (n1, n2, 0, 0, 0, 0);
    m_Texts[0] = t1;
}

// Empties both arrays and reserves the first step of room, so the first push_back after it does
// not have to grow the array. The begun flag is dropped first; if memory runs out, it stays false
// and the Append methods refuse.
bool CCPMessage_SM_GetDeviceInfoReply::ClearArrays() noexcept
{
    m_NumberArray.clear();
    m_TextArray.clear();
    m_ArrayBegun = false;
    m_SizeStale = true;
    try
    {
        m_NumberArray.reserve (arrayStep);
        m_TextArray.reserve (arrayStep);
    }
    catch (const std::bad_alloc&)
    {
        // One reserve may have worked before the other failed; assigning empty vectors leaves both
        // arrays in the same state.
        m_NumberArray = {};
        m_TextArray = {};
        return false;
    }
    return true;
}

bool CCPMessage_SM_GetDeviceInfoReply::Grow (bool indexed)
{
    // Room in steps of ten entries, keeping those already there.
    try
    {
        // Reserves only when an array is full, so 10 entries in room for 10 become room for 20.
        // Both reserves come before the caller's pushes: if the second one fails, there is spare
        // room but no text without its index.
        if (m_TextArray.size() == m_TextArray.capacity())
            m_TextArray.reserve (m_TextArray.capacity() + arrayStep);
        if (indexed && m_NumberArray.size() == m_NumberArray.capacity())
            m_NumberArray.reserve (m_NumberArray.capacity() + arrayStep);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

// Sets up the numbers and the first index and text; further pairs come through
// AppendIndexedTextArrayItem. On false the arrays are empty and nothing can be appended.
bool CCPMessage_SM_GetDeviceInfoReply::BeginIndexedTextArray (std::uint16_t n1, std::uint16_t n2, std::uint16_t index,
                                                              const CPNS::UTF8String& text)
{
    Describe (0xC0060022);
    SetNumbers (n1, n2, 0, 0, 0, 0);
    if (! ClearArrays())
        return false;
    // Entry i of one array belongs to entry i of the other, so both are always pushed together.
    // ClearArrays has already marked the size stale.
    m_NumberArray.push_back (index);
    m_TextArray.push_back (text);
    m_ArrayBegun = true;
    return true;
}

bool CCPMessage_SM_GetDeviceInfoReply::AppendIndexedTextArrayItem (std::uint16_t index, const CPNS::UTF8String& text)
{
    // Only onto an indexed array: a plain one would lose its texts' pairing with the indices.
    if (! m_ArrayBegun || GetItemType() != 0x22 || Up (GetSize(), 2) + 2 + text.GetLength() > indexedArrayLimit ||
        ! Grow (true))
        return false;
    m_NumberArray.push_back (index);
    m_TextArray.push_back (text);
    m_SizeStale = true;
    return true;
}

// The plain form has no indices, so m_NumberArray stays empty after ClearArrays. Further texts
// come through AppendTextArrayItem.
bool CCPMessage_SM_GetDeviceInfoReply::BeginTextArray (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& text)
{
    Describe (0x80060023);
    SetNumbers (n1, n2, 0, 0, 0, 0);
    if (! ClearArrays())
        return false;
    m_TextArray.push_back (text);
    m_ArrayBegun = true;
    return true;
}

bool CCPMessage_SM_GetDeviceInfoReply::AppendTextArrayItem (const CPNS::UTF8String& text)
{
    // The text starts on an even position behind a two-byte length: at size 37, a 4-byte text
    // gives 38 + 2 + 4 = 44 to compare with the limit. Grow comes last, so a refused text takes no
    // memory. An indexed array is refused, since the new text would have no index.
    if (! m_ArrayBegun || GetItemType() != 0x23 || Up (GetSize(), 2) + 2 + text.GetLength() > textArrayLimit ||
        ! Grow (false))
        return false;
    m_TextArray.push_back (text);
    // Without this, the next append would test the limit against the size before this text.
    m_SizeStale = true;
    return true;
}

// Copies the text out, from either kind of array. An index past the end returns false and leaves
// the caller's text as it was.
bool CCPMessage_SM_GetDeviceInfoReply::GetTextArrayItem (std::size_t index, CPNS::UTF8String& text) const
{
    if (index >= m_TextArray.size())
        return false;
    text = m_TextArray[index];
    return true;
}

} // namespace CPG
