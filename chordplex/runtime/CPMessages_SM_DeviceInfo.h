/*
 * Defines a fixed-size query for one item and a variable-size answer to it. A sender fills the
 * answer with one Set builder, or with a Begin call followed by Append calls; a receiver fills it
 * with Deserialize and then checks Has or the item type before it uses a getter. Most getters do
 * not test presence and may return values left by an earlier use. The answer caches its byte
 * count, and builders, Append and Deserialize mark that cache as stale.
 */
#pragma once

// Asking a device for one piece of its description, and the self-describing
// reply: a description word names the item type and which fields follow.

#include "chordplex/runtime/CPMessage_Generic_Reply_Request.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>
#include <vector>

namespace CPG
{
class CMessageRegistry;

void RegisterSMDeviceInfoMessages (CMessageRegistry& registry);

// All classes: any thread, no lock; a container owns them once added.

class CCPMessage_SM_GetDeviceInfoRequest : public CCPMessage_Generic_Reply_Request
{
public:
    // Differs from the reply's code in 0x00040000 against 0x00020000. The low 16 bits, 0x2301, are
    // the 0x23 and 0x01 given to the registry.
    static constexpr std::uint32_t messageCode = 0x10042301;

    CCPMessage_SM_GetDeviceInfoRequest() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_GetDeviceInfoRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint16_t infoKind, std::uint16_t argument1,
                                        std::uint16_t argument2, std::uint16_t argument3, std::uint16_t argument4, const CPNS::SectionID& section,
                                        const CPNS::ParameterID& parameter, const CPNS::ControllerID& controller) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device), m_InfoKind (infoKind),
          m_Arguments { argument1, argument2, argument3, argument4 }, m_Section (section), m_Parameter (parameter), m_Controller (controller)
    {
    }

    // 18 bytes of base, 2 of info kind and 8 of arguments leave 24 for the three IDs. Deserialize
    // demands this size up front, so a changed field has to change the number.
    std::uint32_t GetSize() const override { return 52; }
    bool Serialize (CWireWriter& writer) const override;
    bool Deserialize (CWireReader& reader) override;

    std::uint16_t GetInfoKind() const noexcept { return m_InfoKind; }
    // index 1 to 4; 0 for any other.
    std::uint16_t GetArgument (int index) const noexcept { return index >= 1 && index <= 4 ? m_Arguments[index - 1] : 0; }
    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    const CPNS::ParameterID& GetParameterID() const noexcept { return m_Parameter; }
    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }

private:
    std::uint16_t m_InfoKind = 0;
    std::uint16_t m_Arguments[4] = {};
    CPNS::SectionID m_Section;
    CPNS::ParameterID m_Parameter;
    CPNS::ControllerID m_Controller;
};

// Has room for every possible field at once; m_Word decides which of them count and are sent.
// Builders set the word and the fields together so that the two agree.
class CCPMessage_SM_GetDeviceInfoReply : public CCPMessage_Generic_Reply_Request
{
public:
    static constexpr std::uint32_t messageCode = 0x10022301;

    // Presence bits of the description word, in wire order of the fields.
    enum Field : std::uint32_t
    {
        // The low byte is left to the item type, so the 24 fields fill the bits from 0x100 to
        // 0x80000000 and none is free. Bit values do not follow wire order: data64 is sent second
        // but is 0x800000.
        text1 = 0x100,
        data64 = 0x800000,
        parameterId = 0x8000000,
        controllerId = 0x20000000,
        deviceId = 0x1000,
        inputPair = 0x2000,
        outputPair = 0x4000,
        deviceTriple = 0x8000,
        sectionId = 0x10000000,
        number1 = 0x20000,
        number2 = 0x40000,
        number3 = 0x80000,
        number4 = 0x100000,
        number5 = 0x200000,
        number6 = 0x400000,
        text2 = 0x200,
        text3 = 0x400,
        text4 = 0x800,
        word32 = 0x10000,
        value1 = 0x1000000,
        value2 = 0x2000000,
        value3 = 0x4000000,
        numberArray = 0x40000000,
        textArray = 0x80000000
    };

    // 18 bytes of base, 2 of padding and 4 of description word. No reply is shorter, so
    // Deserialize asks for this much first.
    static constexpr std::uint32_t fixedSize = 24;
    // Counts the bytes of the whole reply from the message start, not the entries.
    static constexpr std::uint32_t textArrayLimit = 1024;
    // 2 less than the plain limit, for the index that an append adds outside the measured sum. A
    // full indexed reply thus also ends at 1024 bytes.
    static constexpr std::uint32_t indexedArrayLimit = 1022;

    CCPMessage_SM_GetDeviceInfoReply() noexcept : CCPMessage_Generic_Reply_Request (messageCode, 0, {}) {}
    CCPMessage_SM_GetDeviceInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& device) noexcept
        : CCPMessage_Generic_Reply_Request (messageCode, transactionId, device)
    {
    }

    // A const call may still write: it refreshes m_Size and clears m_SizeStale.
    std::uint32_t GetSize() const override;
    bool Serialize (CWireWriter& writer) const override;
    // A refused reply keeps what it read so far.
    bool Deserialize (CWireReader& reader) override;

    // Builders: each replaces the whole description word.
    void SetName (std::uint16_t nameForm, const CPNS::UTF8String& name);
    // Eight 32-bit arguments stand in a row, so the compiler does not notice a swap. The three own
    // values come first, then the other five.
    void SetDeviceInformation (const CPNS::DeviceID& parent, std::uint32_t ownInput, std::uint32_t ownOutput, std::uint32_t ownDevice, std::uint32_t input,
                               std::uint32_t output, std::uint32_t device, std::uint32_t extended, std::uint32_t chaiGroups, const CPNS::UTF8String& name,
                               const CPNS::UTF8String& machineName);
    void SetPortInformation (std::uint16_t portNumber, const CPNS::UTF8String& portName, std::uint32_t capabilities, const CPNS::SectionID& section);
    void SetPortInformationWithSectionName (std::uint16_t portNumber, const CPNS::UTF8String& portName, std::uint32_t capabilities,
                                            const CPNS::SectionID& section, const CPNS::UTF8String& sectionName);
    void SetDestination (std::uint16_t portNumber, std::uint16_t destinationIndex, const CPNS::Endpoint& destination, std::uint16_t destinationNumber,
                         bool disabled);
    void SetPropertyText (std::uint16_t id, const CPNS::UTF8String& text);
    void SetPropertyData (std::uint16_t id, std::uint64_t data);
    void SetModifierParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& t1, std::uint16_t n1,
                                         std::uint16_t n2, const CPNS::UTF8String& t2, const CPNS::UTF8String& t3, const CPNS::UTF8String& t4, std::uint16_t n3,
                                         std::uint16_t n4, std::uint16_t n5, std::uint16_t n6);
    // n6 is passed before n3 but is stored and sent as the sixth number.
    void SetSelectorParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& t1, std::uint16_t n1,
                                         std::uint16_t n2, std::uint16_t n6, std::uint16_t n3, std::uint16_t n4, std::uint16_t n5);
    void SetTextParameterDefinition (const CPNS::SectionID& section, const CPNS::ParameterID& parameter, const CPNS::UTF8String& t1, std::uint16_t n1,
                                     std::uint16_t n2, std::uint16_t n3, std::uint16_t n4);
    // The reply also carries a third text, which this builder empties.
    void SetParameterValueText (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::UTF8String& t2);
    void SetParameterNumberText (const CPNS::ParameterID& parameter, std::uint16_t n1, const CPNS::UTF8String& t2);
    void SetParameterText (const CPNS::ParameterID& parameter, const CPNS::UTF8String& t2);
    void SetParameterValues (const CPNS::ParameterID& parameter, const CPNS::Value& v1, const CPNS::Value& v2, const CPNS::Value& v3);
    void SetListItem (std::uint16_t n3, std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1);
    void SetControllerDefinition (const CPNS::SectionID& section, const CPNS::ControllerID& controller, const CPNS::UTF8String& t1, std::uint16_t n1,
                                  std::uint16_t n2, std::uint16_t n3, std::uint16_t n4, std::uint16_t n5, std::uint16_t n6);
    void SetTextItem (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& t1);
    // False when memory runs out (both arrays are then empty).
    bool BeginIndexedTextArray (std::uint16_t n1, std::uint16_t n2, std::uint16_t firstIndex, const CPNS::UTF8String& firstText);
    // False, nothing changed, without a Begin or when the reply would grow past its limit.
    bool AppendIndexedTextArrayItem (std::uint16_t index, const CPNS::UTF8String& text);
    // Follows the rules of the indexed form, but sends no number array and has the limit of 1024
    // bytes.
    bool BeginTextArray (std::uint16_t n1, std::uint16_t n2, const CPNS::UTF8String& firstText);
    bool AppendTextArrayItem (const CPNS::UTF8String& text);

    std::uint32_t GetDescriptionWord() const noexcept { return m_Word; }
    // The cast keeps the low byte: 0x00820017 gives 0x17.
    std::uint8_t GetItemType() const noexcept { return (std::uint8_t) m_Word; }
    // field may join several bits; the answer is then true when at least one of them is set, not
    // only when all are.
    bool Has (std::uint32_t field) const noexcept { return (m_Word & field) != 0; }
    // index 1 to 4 / 1 to 6; empty or 0 for any other.
    const CPNS::UTF8String& GetText (int index) const noexcept;
    std::uint16_t GetNumber (int index) const noexcept { return index >= 1 && index <= 6 ? m_Numbers[index - 1] : 0; }
    // Returns the member whether or not its bit is set, so a 0 may also mean absent; Has (data64)
    // tells the two apart.
    std::uint64_t GetData64() const noexcept { return m_Data64; }
    const CPNS::ParameterID& GetParameterID() const noexcept { return m_Parameter; }
    const CPNS::ControllerID& GetControllerID() const noexcept { return m_Controller; }
    // The ID carried as part of the item, such as the parent in SetDeviceInformation. The device
    // given to the constructor goes to the base class instead.
    const CPNS::DeviceID& GetItemDeviceID() const noexcept { return m_Device; }
    const CPNS::SectionID& GetSectionID() const noexcept { return m_Section; }
    // Points at two words inside the reply, so it must not be used after the reply is gone.
    // GetDeviceTriple does the same with three.
    const std::uint32_t* GetInputPair() const noexcept { return m_InputPair; }
    const std::uint32_t* GetOutputPair() const noexcept { return m_OutputPair; }
    const std::uint32_t* GetDeviceTriple() const noexcept { return m_DeviceTriple; }
    std::uint32_t GetWord32() const noexcept { return m_Word32; }
    const CPNS::Value& GetVal1() const noexcept { return m_Values[0]; }
    const CPNS::Value& GetVal2() const noexcept { return m_Values[1]; }
    const CPNS::Value& GetVal3() const noexcept { return m_Values[2]; }
    std::size_t GetNumberCount() const noexcept { return m_NumberArray.size(); }
    // Counts from 0, unlike GetNumber. A stored 0 and an index out of range look alike, so compare
    // with GetNumberCount first.
    std::uint16_t GetNumberArrayItem (std::size_t index) const noexcept { return index < m_NumberArray.size() ? m_NumberArray[index] : 0; }
    std::size_t GetTextCount() const noexcept { return m_TextArray.size(); }
    // False when index is not below the text count.
    bool GetTextArrayItem (std::size_t index, CPNS::UTF8String& text) const;

private:
    // Builders go through this instead of setting m_Word, because the size has to be marked stale
    // along with it.
    void Describe (std::uint32_t word) noexcept;
    void ClearArrays() noexcept;
    // indexed selects item type 0x22 with both arrays, otherwise 0x23 with texts only; firstIndex
    // matters just in the first case.
    bool Begin (bool indexed, std::uint16_t n1, std::uint16_t n2, std::uint16_t firstIndex, const CPNS::UTF8String& firstText);
    bool Append (bool indexed, std::uint16_t index, const CPNS::UTF8String& text);
    std::uint32_t ComputeSize() const noexcept;

    std::uint32_t m_Word = 0;
    CPNS::UTF8String m_Texts[4];
    std::uint64_t m_Data64 = 0;
    CPNS::ParameterID m_Parameter;
    CPNS::ControllerID m_Controller;
    CPNS::DeviceID m_Device;
    std::uint32_t m_InputPair[2] = {};
    std::uint32_t m_OutputPair[2] = {};
    std::uint32_t m_DeviceTriple[3] = {};
    CPNS::SectionID m_Section;
    // Entry i is sent under the bit number1 << i: m_Numbers[3] goes with number4, 0x100000.
    std::uint16_t m_Numbers[6] = {};
    std::uint32_t m_Word32 = 0;
    CPNS::Value m_Values[3];
    // Both arrays grow by 10 entries; the indexed array keeps them in step.
    std::vector<std::uint16_t> m_NumberArray;
    // The Set builders leave this alone, so it may hold old entries while the textArray bit is
    // clear.
    std::vector<CPNS::UTF8String> m_TextArray;
    // Valid only while m_SizeStale is false. That flag starts as true, so the first GetSize
    // computes the size.
    mutable std::uint32_t m_Size = fixedSize;
    mutable bool m_SizeStale = true;
};

} // namespace CPG
