/*
 * One message class serves many stack control exchanges by sharing a fixed pool of fields: five
 * 16-bit words, an owned section array, ids, a value and two texts. The control type decides which
 * of them mean anything, so a reader has to look at GetControlType before the other accessors.
 * Typed factories fill the fields through the private Build helpers, while received bytes come in
 * through CreateFromPayload. Sizing, writing and reading are split into per-field Op steps, so all
 * three have to agree on the order and width of the fields.
 */
#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace CPCHAI
{

// The stack's own traffic between an output and the inputs it feeds. The
// first payload byte is the control type, whose bit 7 also makes the message
// flow-counted; each type lays a few of the fields below out after a reserved
// byte. Built only by the typed factories. Caller holds the API lock.
class CAppInternalControlMessage : public CBaseAppMessage
{
public:
    static constexpr std::uint16_t kObjectType = 0x82FF;
    static constexpr std::uint8_t kKind = 8;
    // A second kind for the same class: CAppMessageFactory sends kinds 8 and 9 alike to
    // CreateFromPayload. The kind is not passed on, so on receipt the control type byte alone has
    // to tell the messages apart.
    static constexpr std::uint8_t kSharedDisplayKind = 9;
    // Stays within the 8-bit m_SectionCount, which could hold no more than 255. A start message
    // given 200 entries keeps 128.
    static constexpr std::uint8_t kMaxSections = 128;
    // A word an optional tail left out reads as this.
    static constexpr std::uint16_t kAbsentWord = 0xFFFF;

    // These values travel as the first payload byte, so renumbering one changes the wire format.
    // Bit 7 is part of the number: 0x83 & 0x80 is 0x80, so clockCommand is flow-counted, while
    // 0x47 & 0x80 is 0, so connectReply is not.
    enum ControlType : std::uint8_t
    {
        connect = 0x00,
        clockDefinition = 0x02,
        disconnect = 0x06,
        flowControlReport = 0x44,
        clockListenerInfo = 0x45,
        dataConsumed = 0x46,
        connectReply = 0x47,
        smartConnectStart = 0x60,
        smartConnectEnd = 0x61,
        smartConnectSectionValue = 0x62,
        smartConnectEndpointRequest = 0x63,
        smartConnectEndpointReply = 0x64,
        smartConnectParameterRequest = 0x65,
        smartConnectParameterReply = 0x66,
        smartConnectSectionNotice = 0x67,
        queryCurrentParameterValues = 0x81,
        clockCommand = 0x83,
        clockSetPosition = 0x84,
        clockSync = 0x85,
        refreshParameterDefinition = 0xC0,
        refreshCurrentModifierParameterValue = 0xC1,
        refreshCurrentSelectorParameterValue = 0xC2,
        refreshCurrentTextParameterValue = 0xC3,
        updateIndexListContent = 0xC8,
        updateSelectorItemListContent = 0xC9,
        sharedDisplayDefinition = 0xF0,
        sharedDisplayClear = 0xF1,
        sharedDisplayText = 0xF2,
        sharedDisplayCursor = 0xF3,
        sharedDisplayClientText = 0xF4
    };

    static CAppInternalControlMessage* CreateConnect (CCHAICore* core, std::uint8_t flag);
    static CAppInternalControlMessage* CreateClockDefinition (CCHAICore* core, std::uint16_t definition,
                                                              std::uint8_t resolution);
    static CAppInternalControlMessage* CreateDisconnect (CCHAICore* core);
    static CAppInternalControlMessage* CreateFlowControlReport (CCHAICore* core, std::uint16_t word,
                                                                std::uint32_t value);
    static CAppInternalControlMessage* CreateClockListenerInfo (CCHAICore* core, std::uint8_t resolution);
    static CAppInternalControlMessage* CreateDataConsumed (CCHAICore* core);
    static CAppInternalControlMessage* CreateConnectReply (CCHAICore* core, std::uint32_t capabilities);
    // Keeps the first 128 entries.
    static CAppInternalControlMessage* CreateSmartConnectStart (CCHAICore* core, std::uint32_t count,
                                                                const CPNS::SectionID* entries);
    static CAppInternalControlMessage* CreateSmartConnectEnd (CCHAICore* core, std::uint16_t reason);
    static CAppInternalControlMessage* CreateSmartConnectSectionValue (CCHAICore* core, const CPNS::SectionID& entry,
                                                                       std::uint16_t value);
    static CAppInternalControlMessage* CreateSmartConnectEndpointRequest (CCHAICore* core, const CPNS::SectionID& entry,
                                                                          std::uint32_t value);
    static CAppInternalControlMessage* CreateSmartConnectEndpointReply (CCHAICore* core, const CPNS::SectionID& entry,
                                                                        const CPNS::Endpoint& endpoint);
    static CAppInternalControlMessage* CreateSmartConnectParameterRequest (CCHAICore* core,
                                                                           const CPNS::SectionID& entry,
                                                                           const CPNS::ControllerID& controller,
                                                                           std::uint16_t v0, std::uint16_t v1,
                                                                           std::uint16_t v2, std::uint16_t v3);
    // The parameter's id and its three description words (w1 to w3).
    static CAppInternalControlMessage*
    CreateSmartConnectParameterReply (CCHAICore* core, const CPNS::SectionID& entry, const CPNS::Endpoint& endpoint,
                                      const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                      std::uint16_t w3, const CPNS::UTF8String& text, std::uint16_t w4);
    static CAppInternalControlMessage* CreateSmartConnectSectionNotice (CCHAICore* core, const CPNS::SectionID& entry);
    static CAppInternalControlMessage* CreateQueryCurrentParameterValues (CCHAICore* core);
    // The caller picks the direction here and in CreateClockSetPosition; the other typed factories
    // take no toOutput.
    static CAppInternalControlMessage* CreateClockCommand (CCHAICore* core, std::uint32_t command, bool toOutput);
    // Two 32-bit values and a byte need 2 + 2 + 1 words, which uses up m_W. The relay byte ends in
    // w4, where IsRelayed tests bit 0: a relay of 0x03 reads as relayed, 0x02 does not.
    static CAppInternalControlMessage* CreateClockSetPosition (CCHAICore* core, std::uint32_t command,
                                                               std::uint8_t relay, std::uint32_t position,
                                                               bool toOutput);
    static CAppInternalControlMessage* CreateClockSync (CCHAICore* core, std::uint16_t w0, std::uint16_t divisor,
                                                        std::uint16_t w2);
    static CAppInternalControlMessage* CreateRefreshParameterDefinition (CCHAICore* core);
    static CAppInternalControlMessage* CreateRefreshCurrentModifierParameterValue (CCHAICore* core,
                                                                                   const CPNS::ParameterID& parameter,
                                                                                   const CPNS::Value& value,
                                                                                   const CPNS::UTF8String& text,
                                                                                   std::uint16_t attributes);
    static CAppInternalControlMessage*
    CreateRefreshCurrentSelectorParameterValue (CCHAICore* core, const CPNS::ParameterID& parameter,
                                                std::uint16_t value, const CPNS::UTF8String& text,
                                                std::uint16_t attributes, std::uint16_t scaledPosition);
    static CAppInternalControlMessage* CreateRefreshCurrentTextParameterValue (CCHAICore* core,
                                                                               const CPNS::ParameterID& parameter,
                                                                               const CPNS::UTF8String& text,
                                                                               std::uint16_t attributes);
    static CAppInternalControlMessage* CreateUpdateIndexListContent (CCHAICore* core, std::uint16_t listID);
    static CAppInternalControlMessage* CreateUpdateSelectorItemListContent (CCHAICore* core, std::uint16_t listID,
                                                                            std::uint16_t size);
    static CAppInternalControlMessage* CreateSharedDisplayDefinition (CCHAICore* core, std::uint16_t w0,
                                                                      std::uint16_t w1, std::uint16_t w2);
    static CAppInternalControlMessage* CreateSharedDisplayClear (CCHAICore* core);
    static CAppInternalControlMessage* CreateSharedDisplayText (CCHAICore* core, std::uint16_t w0, std::uint16_t w1,
                                                                const CPNS::UTF8String& text);
    static CAppInternalControlMessage* CreateSharedDisplayCursor (CCHAICore* core, std::uint16_t w0, std::uint16_t w1,
                                                                  std::uint8_t cursor);
    static CAppInternalControlMessage* CreateSharedDisplayClientText (CCHAICore* core, std::uint16_t w0,
                                                                      const CPNS::UTF8String& text);

    // Unknown control types are taken with no body.
    static CAppInternalControlMessage* CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                          const std::uint8_t* end, bool toOutput, bool recordSize);

    CAppInternalControlMessage (CCHAICore* core, bool toOutput);

    // The body layouts, one table in the source.
    struct Layout;
    // The fixed underlying type makes this a complete type without its enumerators, so the private
    // helpers below can take an Op by value while the list of operations stays out of the header.
    enum class Op : std::uint8_t;

    std::uint8_t GetControlType() const noexcept { return m_ControlType; }
    // w0 to w4; d0 spans w0-w1, d1 w2-w3, b4 is the low byte of w4.
    std::uint16_t GetWord (int index) const noexcept { return index >= 0 && index < 5 ? m_W[index] : 0; }
    // Low word first: w0 = 0x5678 and w1 = 0x1234 give 0x12345678. The cast has to come before the
    // shift, because a uint16_t promotes to signed int and a w1 of 0x8000 or more would be shifted
    // into the sign bit.
    std::uint32_t GetD0() const noexcept { return m_W[0] | ((std::uint32_t)m_W[1] << 16); }
    // Same word order as GetD0, one pair along: w2 = 0x0001 and w3 = 0x0002 give 0x00020001.
    std::uint32_t GetD1() const noexcept { return m_W[2] | ((std::uint32_t)m_W[3] << 16); }
    // Drops the high byte, so w4 = 0x1234 reads as 0x34. Other types use w4 as a full word and
    // have to read it with GetWord (4).
    std::uint8_t GetB4() const noexcept { return (std::uint8_t)m_W[4]; }
    // A clock position's relay flag is bit 0 of its relay byte; the other bits mean nothing.
    bool IsRelayed() const noexcept { return (m_W[4] & 1) != 0; }
    // Valid indexes for GetSection run from 0 to this count less one; a count of 0 leaves none.
    std::uint8_t GetSectionCount() const noexcept { return m_SectionCount; }
    // The null section past the count.
    const CPNS::SectionID& GetSection (std::uint8_t index) const noexcept;
    const CPNS::ParameterID& GetParameterID() const noexcept { return m_Parameter; }
    const CPNS::Endpoint& GetEndpoint() const noexcept { return m_Endpoint; }
    const CPNS::Value& GetValue() const noexcept { return m_Value; }
    const CPNS::ControllerID& GetController() const noexcept { return m_Controller; }
    const CPNS::UTF8String& GetText() const noexcept { return m_Text; }
    const CPNS::UTF8String& GetText2() const noexcept { return m_Text2; }

protected:
    std::uint8_t GetKind() const override;
    std::uint16_t GetPayloadSize() const override;
    bool WritePayload (CPG::CWireWriter& writer) const override;
    bool ReadPayload (CPG::CWireReader& reader) override;

private:
    // Fill is the step that sets the type's own fields on the new message. The template has no
    // body here, so it can be instantiated only where its definition is visible; being private, it
    // is not needed by outside callers.
    template <typename Fill>
    static CAppInternalControlMessage* Build (CCHAICore* core, std::uint8_t type, bool toOutput, Fill&& fill);
    // For types with no fields to fill and no direction given by the caller.
    static CAppInternalControlMessage* Build (CCHAICore* core, std::uint8_t type);
    // w0, w1, ... in this order.
    static CAppInternalControlMessage* BuildWords (CCHAICore* core, std::uint8_t type, bool toOutput,
                                                   std::initializer_list<std::uint16_t> words);
    // Gives the direction for a type whose factory takes no toOutput, so a new control type needs
    // its case considered here as well as in the layouts.
    static bool DefaultToOutput (std::uint8_t type) noexcept;
    // Go through this rather than assigning m_ControlType, since bit 7 of the type also governs
    // flow counting and the two have to stay in step.
    void SetControlType (std::uint8_t type) noexcept;
    // A type with one section uses the same array as a list does, so its entry is read back with
    // GetSection (0).
    void SetSingleSection (const CPNS::SectionID& entry);
    // The count arrives as 32 bits but is kept in 8, so it has to be held to kMaxSections before
    // it is stored: 300 narrowed to a byte would become 44.
    bool AllocateSections (std::uint32_t count);
    bool SetSections (std::uint32_t count, const CPNS::SectionID* entries);
    // Inverse of GetD0: 0x00012345 is split into w0 = 0x2345 and w1 = 0x0001. Both words are
    // overwritten, so a layout using d0 cannot also keep its own w0 or w1.
    void SetD0 (std::uint32_t value) noexcept;
    // Takes the position as well as the op, so a field's size can depend on where in the body it
    // starts. Sizes therefore have to be added up in layout order.
    std::size_t OpSize (Op op, std::size_t position) const noexcept;
    bool WriteOp (Op op, CPG::CWireWriter& writer) const;
    // Has to consume exactly what WriteOp produces for the same op; a difference in width would
    // shift the fields after it.
    bool ReadOp (Op op, CPG::CWireReader& reader);
    bool ReadSections (CPG::CWireReader& reader);

    // The initial 0 equals connect, so a message whose type was never set cannot be told from a
    // real connect message.
    std::uint8_t m_ControlType = 0;
    // Shared by the control types, with d0, d1 and b4 as views onto it rather than separate
    // storage. Writing through one view changes what the others return.
    std::uint16_t m_W[5] = {};
    CPNS::ParameterID m_Parameter;
    CPNS::Endpoint m_Endpoint;
    CPNS::Value m_Value;
    CPNS::ControllerID m_Controller;
    // Must not exceed the length of m_Sections, as the array carries no length of its own. Change
    // the two together.
    std::uint8_t m_SectionCount = 0;
    // Owned by the message and freed with it, so a reference from GetSection to one of these
    // entries must not outlive the message or a new allocation.
    std::unique_ptr<CPNS::SectionID[]> m_Sections;
    CPNS::UTF8String m_Text;
    CPNS::UTF8String m_Text2;
};

} // namespace CPCHAI
