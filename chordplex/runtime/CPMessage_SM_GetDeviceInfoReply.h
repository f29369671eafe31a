/*
 * Carries one item of a device's description in a reply whose layout is governed by a single
 * 32-bit word. A builder stores the fields for its kind of item and replaces that word; the word
 * then tells the wire code and the readers which fields count. A field the word does not announce
 * still exists as a member, so ask Has before relying on a getter. Arrays need an order of calls:
 * one Begin, then the matching Append for each further item. The size is cached beside the word
 * and goes stale when the word is replaced.
 */
#pragma once

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/Value.h"

#include <vector>

namespace CPG
{

// One item of a device's description. A description word names the item
// type (low byte) and which optional fields follow (the other bits); the
// fields come in a fixed order. Any thread, no lock.
class CCPMessage_SM_GetDeviceInfoReply : public CCPMessage_Generic_Reply_Request
{
public:
    // Low byte 0x01 is the kind and 0x23 above it the family. The bit 0x00020000 marks a reply;
    // the matching request, 0x10042301, has 0x00040000 in its place.
    static constexpr std::uint32_t messageCode = 0x10022301;

    // Presence bits of the description word.
    enum Field : std::uint32_t
    {
        // Presence starts at bit 8 because bits 0 to 7 hold the item type. The word 0x00020105,
        // for instance, is item type 5 followed by text1 and number1.
        text1 = 0x100,
        text2 = 0x200,
        text3 = 0x400,
        text4 = 0x800,
        deviceID = 0x1000,
        inputPair = 0x2000,
        outputPair = 0x4000,
        deviceTriple = 0x8000,
        word32 = 0x10000,
        number1 = 0x20000,
        number2 = 0x40000,
        number3 = 0x80000,
        number4 = 0x100000,
        number5 = 0x200000,
        number6 = 0x400000,
        data64 = 0x800000,
        value1 = 0x1000000,
        value2 = 0x2000000,
        value3 = 0x4000000,
        parameterID = 0x8000000,
        sectionID = 0x10000000,
        controllerID = 0x20000000,
        numberArray = 0x40000000,
        // The top bit fits only because the enum is based on an unsigned 32-bit type.
        textArray = 0x80000000
    };

    static constexpr std::uint32_t arrayStep = 10;
    static constexpr std::uint32_t indexedArrayLimit = 1022;
    static constexpr std::uint32_t textArrayLimit = 1024;

    // A default-built reply has description word 0, which announces no optional field.
    CCPMessage_SM_GetDeviceInfoReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_GetDeviceInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }

    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    // Every announced field must be in the bytes; a refused reply keeps what it read.
    bool Deserialize (CWireReader& reader) override;

    // Builders: each replaces the whole description word.
    void SetName (std::uint16_t form, const CPNS::UTF8String& name);
    // The eight 32-bit numbers are as many as m_Input, m_Output, m_Device and m_Word32 hold
    // together (2 + 2 + 3 + 1). They sit side by side, so a swapped pair still compiles.
    void SetDeviceInformation (const CPNS::DeviceID& parent, std::uint32_t ownInput, std::uint32_t ownOutput,
                               std::uint32_t ownDevice, std::uint32_t input, std::uint32_t output, std::uint32_t device,
                               std::uint32_t extended, std::uint32_t groups, const CPNS::UTF8String& name,
                               const CPNS::UTF8String& machineName);
    void SetPortInformation (std::uint16_t port, const CPNS::UTF8String& name, std::uint32_t capabilities,
                             const CPNS::SectionID& section);
    void SetPortInformationWithSectionName (std::uint16_t port, const CPNS::UTF8String& name,
                                            std::uint32_t capabilities, const CPNS::SectionID& section,
                                            const CPNS::UTF8String& sectionName);
    // There is no Endpoint member: whatever is kept of the destination has to fit into the general
    // fields below.
    void SetDestination (std::uint16_t port, std::uint16_t index, const CPNS::Endpoint& destination,
                         std::uint16_t destinationNumber, bool disabled);
    void SetPropertyText (std::uint16_t id, const CPNS::UTF8String& text);
    // An item holds either this or the text of SetPropertyText: whichever builder runs last
    // decides the description word.
    void SetPropertyData (std::uint16_t id, std::uint64_t data);
    void SetModifierParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                         const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2,
                                         const CPNS::UTF8String& t2, const CPNS::UTF8String& t3,
                                         const CPNS::UTF8String& t4, std::uint16_t n3, std::uint16_t n4,
                                         std::uint16_t n5, std::uint16_t n6);
    // Mind the argument order: n6 comes before n3. All are 16-bit, so the compiler cannot catch a
    // mix-up.
    void SetSelectorParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                         const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2,
                                         std::uint16_t n6, std::uint16_t n3, std::uint16_t n4, std::uint16_t n5);
    void SetTextParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter,
                                     const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                                     std::uint16_t n4);
    void SetParameterValueText (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::UTF8String& t2);
    void SetParameterNumberText (const CPNS::ParameterID& parameter, std::uint16_t n1, const CPNS::UTF8String& t2);
    void SetParameterText (const CPNS::ParameterID& parameter, const CPNS::UTF8String& t2);
    void SetParameterValues (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::Value& v2,
                             const CPNS::Value& v3);
    // Here n3 comes first, ahead of n1 and n2.
    void SetListItem (std::uint16_t n3, std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1);
    void SetControllerDefinition (const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                  const CPNS::UTF8String& t1, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3,
                                  std::uint16_t n4, std::uint16_t n5, std::uint16_t n6);
    void SetTextItem (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1);
    // Begin discards both arrays; Append refuses past the size limit or without a Begin.
    bool BeginIndexedTextArray (std::uint16_t n1, std::uint16_t n2, std::uint16_t index, const CPNS::UTF8String& text);
    // Check the result: after false the text is not part of the array.
    bool AppendIndexedTextArrayItem (std::uint16_t index, const CPNS::UTF8String& text);
    bool BeginTextArray (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& text);
    bool AppendTextArrayItem (const CPNS::UTF8String& text);

    std::uint32_t GetDescription() const noexcept { return m_Word; }
    // The cast keeps bits 0 to 7, so 0x00020105 gives 5.
    std::uint8_t GetItemType() const noexcept { return (std::uint8_t)m_Word; }
    bool Has (Field field) const noexcept { return (m_Word & field) != 0; }
    // Texts 1 to 4 and numbers 1 to 6.
    const CPNS::UTF8String& GetText (int n) const noexcept;
    // Counts from 1. The result 0 can mean a bad n, an unset number or a real zero; only Has tells
    // a present field from an absent one.
    std::uint16_t GetNumber (int n) const noexcept { return n >= 1 && n <= 6 ? m_Numbers[n - 1] : 0; }
    std::uint64_t GetData64() const noexcept { return m_Data64; }
    const CPNS::ParameterID& GetParameterID() const noexcept { return m_Parameter; }
    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }
    const CPNS::DeviceID& GetItemDeviceID() const noexcept { return m_ItemDevice; }
    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    // The mask folds every index onto 0 or 1, so 2 reads the first entry and 3 the second.
    std::uint32_t GetInputPair (int i) const noexcept { return m_Input[i & 1]; }
    std::uint32_t GetOutputPair (int i) const noexcept { return m_Output[i & 1]; }
    // Unlike the pairs, an index outside 0 to 2 is not folded but gives 0.
    std::uint32_t GetDeviceTriple (int i) const noexcept { return i >= 0 && i < 3 ? m_Device[i] : 0; }
    std::uint32_t GetWord32() const noexcept { return m_Word32; }
    const CPNS::Value& GetVal1() const noexcept { return m_Values[0]; }
    const CPNS::Value& GetVal2() const noexcept { return m_Values[1]; }
    const CPNS::Value& GetVal3() const noexcept { return m_Values[2]; }
    // Refers to the reply's own vector, so a later Begin or Deserialize on this reply can change
    // what the caller sees.
    const std::vector<std::uint16_t>& GetNumberArray() const noexcept { return m_NumberArray; }
    std::size_t GetTextArrayCount() const noexcept { return m_TextArray.size(); }
    bool GetTextArrayItem (std::size_t index, CPNS::UTF8String& text) const;

private:
    // Replaces the word and marks the size as out of date, but leaves the field members alone.
    // Values from an earlier builder therefore stay behind, hidden only by their cleared presence
    // bits.
    void Describe (std::uint32_t word) noexcept
    {
        m_Word = word;
        m_SizeStale = true;
    }
    // Takes all six at once, so a builder with fewer numbers must still choose a value for the
    // rest.
    void SetNumbers (std::uint16_t n1, std::uint16_t n2, std::uint16_t n3, std::uint16_t n4, std::uint16_t n5,
                     std::uint16_t n6) noexcept;
    std::uint32_t ComputeSize() const noexcept;
    bool ClearArrays() noexcept;
    bool Grow (bool indexed);

    std::uint32_t m_Word = 0;
    CPNS::UTF8String m_Texts[4];
    std::uint64_t m_Data64 = 0;
    CPNS::ParameterID m_Parameter;
    CPNS::ControllerID m_Controller;
    CPNS::DeviceID m_ItemDevice;
    std::uint32_t m_Input[2] = {};
    std::uint32_t m_Output[2] = {};
    std::uint32_t m_Device[3] = {};
    CPNS::SectionID m_Section;
    // Stored from 0: number1 is m_Numbers[0] and number6 is m_Numbers[5].
    std::uint16_t m_Numbers[6] = {};
    std::uint32_t m_Word32 = 0;
    CPNS::Value m_Values[3];
    std::vector<std::uint16_t> m_NumberArray;
    std::vector<CPNS::UTF8String> m_TextArray;
    // False on a new reply, which has no array to append to yet.
    bool m_ArrayBegun = false;
    // Mutable so that the const GetSize can keep its result here.
    mutable std::uint32_t m_Size = 24;
    // True from the start and after each Describe. A change that alters the length without going
    // through Describe must set it too, or the size and the bytes disagree.
    mutable bool m_SizeStale = true;
};

} // namespace CPG
