/*
 * Builds and carries many small control messages through one table: a control type has a layout, a
 * list of ops saying which member goes out next and in what form. The factories put their
 * arguments into shared members (the words m_W, the section list, the texts and IDs) and register
 * the message. GetPayloadSize, WritePayload and ReadPayload then walk the same list, so they agree
 * as long as OpSize, WriteOp and ReadOp agree on each op. A new type needs a row in the table and
 * a factory that fills what its ops name.
 */
#include "chordplex/core/AppInternalControlMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <new>

namespace CPCHAI
{

// What follows the type and reserved bytes, one field after another.
enum class CAppInternalControlMessage::Op : std::uint8_t
{
    // A whole word of m_W. These five have no cases of their own in OpSize, WriteOp and ReadOp but
    // fall to the default, as would a new op that was not added there.
    w0,
    w1,
    w2,
    w3,
    w4,
    byteW0, // the low byte of a word
    byteW1,
    byteW2,
    byteW4,
    // Words 0 and 1 taken as one 32-bit value, the low half in word 0, so a layout with d0 cannot
    // also carry w0 or w1.
    d0,
    // Filler without a member: written as zero and skipped on reading, whatever it holds.
    zero16,
    zero32,
    // The first entry of the section list, without a count; the null section goes out if the list
    // is empty.
    section,
    sections, // u16 count, then the entries
    endpoint,
    parameter,
    value,
    controller,
    // A u16 length and then that many bytes, so the next field may fall on an odd offset unless a
    // pad comes between.
    text,
    text2,
    pad // to an even offset from the payload start
};

// One row of the table. The ops array limits a layout to nine entries, which
// smartConnectParameterReply uses up.
struct CAppInternalControlMessage::Layout
{
    // Larger than any opCount in the table, so the loop over required ops in ReadPayload runs to
    // the end of the list.
    static constexpr std::uint8_t kNoTail = 0xFF;

    std::uint8_t type;
    // Has to match the ops given in the row: one listed beyond this count would be neither written
    // nor read.
    std::uint8_t opCount;
    Op ops[9];
    // Ops from this index on may be missing from a received payload.
    std::uint8_t tail = kNoTail;
};

namespace
{
using Layout = CAppInternalControlMessage::Layout;
using Op = CAppInternalControlMessage::Op;
using Type = CAppInternalControlMessage::ControlType;

// The type byte and a reserved byte. GetPayloadSize starts from it, so that pad is worked out from
// the payload start and not from the first field.
constexpr std::uint8_t kHeaderSize = 2;
constexpr std::uint8_t kFirstSharedDisplay = 0xF0;
constexpr std::uint8_t kLastSharedDisplay = 0xF4;

// clang-format off
const Layout kLayouts[] = {
    {Type::connect, 1, {Op::byteW0}, 0},
    {Type::clockDefinition, 2, {Op::w0, Op::byteW1}},
    {Type::disconnect, 0, {}},
    {Type::flowControlReport, 2, {Op::w2, Op::d0}},
    {Type::clockListenerInfo, 1, {Op::byteW0}},
    {Type::dataConsumed, 0, {}},
    {Type::connectReply, 3, {Op::zero16, Op::d0, Op::zero32}},
    {Type::smartConnectStart, 1, {Op::sections}},
    {Type::smartConnectEnd, 1, {Op::w0}},
    {Type::smartConnectSectionValue, 2, {Op::section, Op::w1}, 1},
    {Type::smartConnectEndpointRequest, 3, {Op::section, Op::w1, Op::w2}},
    {Type::smartConnectEndpointReply, 2, {Op::section, Op::endpoint}},
    {Type::smartConnectParameterRequest, 6, {Op::section, Op::controller, Op::w0, Op::w1, Op::w2, Op::w3}, 5},
    {Type::smartConnectParameterReply, 9,
     {Op::section, Op::endpoint, Op::parameter, Op::w1, Op::w2, Op::w3, Op::text, Op::pad, Op::w4}, 7},
    {Type::smartConnectSectionNotice, 1, {Op::section}},
    {Type::queryCurrentParameterValues, 0, {}},
    {Type::clockCommand, 1, {Op::byteW0}},
    {Type::clockSetPosition, 3, {Op::byteW2, Op::byteW4, Op::d0}},
    {Type::clockSync, 3, {Op::w0, Op::w1, Op::w2}},
    {Type::refreshParameterDefinition, 0, {}},
    {Type::refreshCurrentModifierParameterValue, 6,
     {Op::parameter, Op::w0, Op::value, Op::text, Op::pad, Op::text2}},
    {Type::refreshCurrentSelectorParameterValue, 6, {Op::parameter, Op::w1, Op::w0, Op::text, Op::pad, Op::w3}, 4},
    {Type::refreshCurrentTextParameterValue, 3, {Op::parameter, Op::w0, Op::text}},
    {Type::updateIndexListContent, 1, {Op::w0}},
    {Type::updateSelectorItemListContent, 2, {Op::w0, Op::w1}},
    {Type::sharedDisplayDefinition, 3, {Op::w0, Op::w1, Op::w2}},
    {Type::sharedDisplayClear, 0, {}},
    {Type::sharedDisplayText, 3, {Op::w0, Op::w1, Op::text}},
    {Type::sharedDisplayCursor, 3, {Op::w0, Op::w1, Op::byteW2}},
    {Type::sharedDisplayClientText, 2, {Op::w0, Op::text}},
};
// clang-format on

const Layout kUnknown = {0, 0, {}};

// An unlisted type gets the empty layout: it is written as the two header bytes alone, and
// ReadPayload accepts it without looking at what follows.
const Layout& LayoutOf (std::uint8_t type) noexcept
{
    for (const Layout& layout : kLayouts)
        if (layout.type == type)
            return layout;
    return kUnknown;
}

// Meant for word and byte ops: w4 and byteW4 share the default with everything else, so any other
// op would be taken for word 4.
int WordOf (Op op) noexcept
{
    switch (op)
    {
        case Op::w0:
        case Op::byteW0:
            return 0;
        case Op::w1:
        case Op::byteW1:
            return 1;
        case Op::w2:
        case Op::byteW2:
            return 2;
        case Op::w3:
            return 3;
        default:
            return 4;
    }
}
} // namespace

// Whether the message is flow counted depends on its type, which is not known yet; SetControlType
// settles it later.
CAppInternalControlMessage::CAppInternalControlMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, false)
{
}

// ---- factories

bool CAppInternalControlMessage::DefaultToOutput (std::uint8_t type) noexcept
{
    // Used by the Build that takes no filler. The other factories state a direction themselves or
    // take it from the caller, so a change for one of their types has to be made in both places.
    switch (type)
    {
        case Type::clockListenerInfo:
        case Type::dataConsumed:
        case Type::connectReply:
        case Type::refreshParameterDefinition:
        case Type::refreshCurrentModifierParameterValue:
        case Type::refreshCurrentSelectorParameterValue:
        case Type::refreshCurrentTextParameterValue:
        case Type::updateIndexListContent:
        case Type::updateSelectorItemListContent:
            return true;
        default:
            return false;
    }
}

// The common path of the factories. The type is set first and fill then stores the fields; if fill
// returns false, as when a section list cannot be allocated, the message is dropped. Registration
// comes last, so a half-filled message is never registered and a plain delete is enough to undo
// the work.
template <typename Fill>
CAppInternalControlMessage* CAppInternalControlMessage::Build (CCHAICore* core, std::uint8_t type, bool toOutput,
                                                               Fill&& fill)
{
    auto* message = new (std::nothrow) CAppInternalControlMessage (core, toOutput);
    if (message == nullptr)
        return nullptr;
    message->SetControlType (type);
    if (! fill (*message))
    {
        delete message;
        return nullptr;
    }
    return Registered (message);
}

// Stores the list in m_W from word 0 upwards without checking its length. The longest list passed
// here has three words, and the ops reach no further than word 4.
CAppInternalControlMessage* CAppInternalControlMessage::BuildWords (CCHAICore* core, std::uint8_t type, bool toOutput,
                                                                    std::initializer_list<std::uint16_t> words)
{
    return Build (core, type, toOutput,
                  [&] (CAppInternalControlMessage& m)
                  {
                      int i = 0;
                      for (std::uint16_t word : words)
                          m.m_W[i++] = word;
                      return true;
                  });
}

// Serves the types whose layout has no ops, so there is nothing to fill in.
CAppInternalControlMessage* CAppInternalControlMessage::Build (CCHAICore* core, std::uint8_t type)
{
    return Build (core, type, DefaultToOutput (type), [] (CAppInternalControlMessage&) { return true; });
}

// The top bit of the type decides on flow counting, so the shared display types from 0xF0 to 0xF4
// are counted. Built and received messages both get their type here.
void CAppInternalControlMessage::SetControlType (std::uint8_t type) noexcept
{
    m_ControlType = type;
    SetFlowCounted ((type & 0x80) != 0);
}

// 0x00012345 puts 0x2345 in word 0 and 1 in word 1; words 2 to 4 stay free for other fields.
void CAppInternalControlMessage::SetD0 (std::uint32_t value) noexcept
{
    m_W[0] = (std::uint16_t)value;
    m_W[1] = (std::uint16_t) (value >> 16);
}

// Drops the old list before asking for the new one, so a failure leaves an empty list with a
// matching count. The caller has to limit the count, which is kept in one byte: SetSections cuts
// it and ReadSections refuses it.
bool CAppInternalControlMessage::AllocateSections (std::uint32_t count)
{
    m_Sections.reset();
    m_SectionCount = 0;
    if (count == 0)
        return true;
    m_Sections.reset (new (std::nothrow) CPNS::SectionID[count]);
    if (m_Sections == nullptr)
        return false;
    m_SectionCount = (std::uint8_t)count;
    return true;
}

// A null pointer or a count of zero gives an empty list and counts as success. The entries must
// not lie in this message's own list, which is freed before they are copied.
bool CAppInternalControlMessage::SetSections (std::uint32_t count, const CPNS::SectionID* entries)
{
    // A list of 200 goes out as its first 128; the return value does not show the cut.
    if (count > kMaxSections)
        count = kMaxSections;
    if (entries == nullptr)
        count = 0;
    if (! AllocateSections (count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        m_Sections[i] = entries[i];
    return true;
}

// An index past the end gives the null section, so callers need not test the count first. A
// reference into the list holds until the list is replaced.
const CPNS::SectionID& CAppInternalControlMessage::GetSection (std::uint8_t index) const noexcept
{
    return index < m_SectionCount ? m_Sections[index] : CPNS::SectionID::Null();
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateConnect (CCHAICore* core, std::uint8_t flag)
{
    // Only bit 0 counts: a flag of 3 travels as 1.
    return BuildWords (core, Type::connect, false, {(std::uint16_t) (flag & 1)});
}

CAppInternalControlMessage*
CAppInternalControlMessage::CreateClockDefinition (CCHAICore* core, std::uint16_t definition, std::uint8_t resolution)
{
    return BuildWords (core, Type::clockDefinition, false, {definition, resolution});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateDisconnect (CCHAICore* core)
{
    return Build (core, Type::disconnect);
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateFlowControlReport (CCHAICore* core, std::uint16_t word,
                                                                                 std::uint32_t value)
{
    return Build (core, Type::flowControlReport, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      // The value takes words 0 and 1, which leaves word 2 for the other argument;
                      // the layout sends word 2 first.
                      m.SetD0 (value);
                      m.m_W[2] = word;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateClockListenerInfo (CCHAICore* core,
                                                                                 std::uint8_t resolution)
{
    return BuildWords (core, Type::clockListenerInfo, true, {resolution});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateDataConsumed (CCHAICore* core)
{
    return Build (core, Type::dataConsumed);
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateConnectReply (CCHAICore* core, std::uint32_t capabilities)
{
    // Ten bytes follow the header: two zero bytes, the capabilities and four zero bytes.
    return Build (core, Type::connectReply, true,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.SetD0 (capabilities);
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectStart (CCHAICore* core, std::uint32_t count,
                                                                                 const CPNS::SectionID* entries)
{
    // The result of SetSections goes back to Build, so a failed allocation ends in null and not in
    // a message without its list.
    return Build (core, Type::smartConnectStart, false,
                  [&] (CAppInternalControlMessage& m) { return m.SetSections (count, entries); });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectEnd (CCHAICore* core, std::uint16_t reason)
{
    return BuildWords (core, Type::smartConnectEnd, false, {reason});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectSectionValue (CCHAICore* core,
                                                                                        const CPNS::SectionID& entry,
                                                                                        std::uint16_t value)
{
    return Build (core, Type::smartConnectSectionValue, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      // This word is the tail of its layout, so a reader that finds it missing
                      // stores kAbsentWord in its place.
                      m.m_W[1] = value;
                      return m.SetSections (1, &entry);
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectEndpointRequest (CCHAICore* core,
                                                                                           const CPNS::SectionID& entry,
                                                                                           std::uint32_t value)
{
    return Build (core, Type::smartConnectEndpointRequest, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      // The value goes into words 1 and 2, not into the d0 pair: 0x00050007 puts 7
                      // in word 1 and 5 in word 2.
                      m.m_W[1] = (std::uint16_t)value;
                      m.m_W[2] = (std::uint16_t) (value >> 16);
                      return m.SetSections (1, &entry);
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectEndpointReply (CCHAICore* core,
                                                                                         const CPNS::SectionID& entry,
                                                                                         const CPNS::Endpoint& endpoint)
{
    return Build (core, Type::smartConnectEndpointReply, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Endpoint = endpoint;
                      return m.SetSections (1, &entry);
                  });
}

CAppInternalControlMessage*
CAppInternalControlMessage::CreateSmartConnectParameterRequest (CCHAICore* core, const CPNS::SectionID& entry,
                                                                const CPNS::ControllerID& controller, std::uint16_t v0,
                                                                std::uint16_t v1, std::uint16_t v2, std::uint16_t v3)
{
    return Build (core, Type::smartConnectParameterRequest, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Controller = controller;
                      m.m_W[0] = v0;
                      m.m_W[1] = v1;
                      m.m_W[2] = v2;
                      m.m_W[3] = v3;
                      return m.SetSections (1, &entry);
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectParameterReply (
    CCHAICore* core, const CPNS::SectionID& entry, const CPNS::Endpoint& endpoint, const CPNS::ParameterID& parameter,
    std::uint16_t w1, std::uint16_t w2, std::uint16_t w3, const CPNS::UTF8String& text, std::uint16_t w4)
{
    return Build (core, Type::smartConnectParameterReply, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Endpoint = endpoint;
                      m.m_Parameter = parameter;
                      m.m_W[1] = w1;
                      m.m_W[2] = w2;
                      m.m_W[3] = w3;
                      // Sent after the text on an even offset, and optional on reading together
                      // with its padding byte.
                      m.m_W[4] = w4;
                      m.m_Text = text;
                      return m.SetSections (1, &entry);
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSmartConnectSectionNotice (CCHAICore* core,
                                                                                         const CPNS::SectionID& entry)
{
    return Build (core, Type::smartConnectSectionNotice, false,
                  [&] (CAppInternalControlMessage& m) { return m.SetSections (1, &entry); });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateQueryCurrentParameterValues (CCHAICore* core)
{
    return Build (core, Type::queryCurrentParameterValues);
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateClockCommand (CCHAICore* core, std::uint32_t command,
                                                                            bool toOutput)
{
    // The full command stays in words 0 and 1, but byteW0 sends the low byte alone: 0x0102 arrives
    // as 2.
    return Build (core, Type::clockCommand, toOutput,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.SetD0 (command);
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateClockSetPosition (CCHAICore* core, std::uint32_t command,
                                                                                std::uint8_t relay,
                                                                                std::uint32_t position, bool toOutput)
{
    return Build (core, Type::clockSetPosition, toOutput,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.SetD0 (position);
                      // The position holds words 0 and 1, so the command moves to words 2 and 3.
                      // Its low byte is all that is sent; word 3 has no op in this layout.
                      m.m_W[2] = (std::uint16_t)command;
                      m.m_W[3] = (std::uint16_t) (command >> 16);
                      m.m_W[4] = relay & 1;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateClockSync (CCHAICore* core, std::uint16_t w0,
                                                                         std::uint16_t divisor, std::uint16_t w2)
{
    return BuildWords (core, Type::clockSync, false, {w0, divisor, w2});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateRefreshParameterDefinition (CCHAICore* core)
{
    return Build (core, Type::refreshParameterDefinition);
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateRefreshCurrentModifierParameterValue (
    CCHAICore* core, const CPNS::ParameterID& parameter, const CPNS::Value& value, const CPNS::UTF8String& text,
    std::uint16_t attributes)
{
    // The layout ends with a second text that is not set here; its length word is sent all the
    // same.
    return Build (core, Type::refreshCurrentModifierParameterValue, true,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Parameter = parameter;
                      m.m_Value = value;
                      m.m_Text = text;
                      m.m_W[0] = attributes;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateRefreshCurrentSelectorParameterValue (
    CCHAICore* core, const CPNS::ParameterID& parameter, std::uint16_t value, const CPNS::UTF8String& text,
    std::uint16_t attributes, std::uint16_t scaledPosition)
{
    return Build (core, Type::refreshCurrentSelectorParameterValue, true,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Parameter = parameter;
                      m.m_Text = text;
                      m.m_W[0] = value;
                      m.m_W[1] = attributes;
                      // Says that word 3 holds a position. It has no op in this layout and does
                      // not travel; ReadPayload sets it by whether the tail was there.
                      m.m_W[2] = 1;
                      m.m_W[3] = scaledPosition;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateRefreshCurrentTextParameterValue (
    CCHAICore* core, const CPNS::ParameterID& parameter, const CPNS::UTF8String& text, std::uint16_t attributes)
{
    return Build (core, Type::refreshCurrentTextParameterValue, true,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_Parameter = parameter;
                      m.m_Text = text;
                      m.m_W[0] = attributes;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateUpdateIndexListContent (CCHAICore* core,
                                                                                      std::uint16_t listID)
{
    return BuildWords (core, Type::updateIndexListContent, true, {listID});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateUpdateSelectorItemListContent (CCHAICore* core,
                                                                                             std::uint16_t listID,
                                                                                             std::uint16_t size)
{
    return BuildWords (core, Type::updateSelectorItemListContent, true, {listID, size});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSharedDisplayDefinition (CCHAICore* core,
                                                                                       std::uint16_t w0,
                                                                                       std::uint16_t w1,
                                                                                       std::uint16_t w2)
{
    return BuildWords (core, Type::sharedDisplayDefinition, false, {w0, w1, w2});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSharedDisplayClear (CCHAICore* core)
{
    return Build (core, Type::sharedDisplayClear);
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSharedDisplayText (CCHAICore* core, std::uint16_t w0,
                                                                                 std::uint16_t w1,
                                                                                 const CPNS::UTF8String& text)
{
    // With a text of three bytes the payload comes to 2 + 2 + 2 + 2 + 3 = 11 bytes: header, two
    // words, length and text.
    return Build (core, Type::sharedDisplayText, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_W[0] = w0;
                      m.m_W[1] = w1;
                      m.m_Text = text;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSharedDisplayCursor (CCHAICore* core, std::uint16_t w0,
                                                                                   std::uint16_t w1,
                                                                                   std::uint8_t cursor)
{
    // The cursor fills word 2 and travels as one byte, through byteW2.
    return BuildWords (core, Type::sharedDisplayCursor, false, {w0, w1, cursor});
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateSharedDisplayClientText (CCHAICore* core,
                                                                                       std::uint16_t w0,
                                                                                       const CPNS::UTF8String& text)
{
    return Build (core, Type::sharedDisplayClientText, false,
                  [&] (CAppInternalControlMessage& m)
                  {
                      m.m_W[0] = w0;
                      m.m_Text = text;
                      return true;
                  });
}

CAppInternalControlMessage* CAppInternalControlMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                                           const std::uint8_t* end, bool toOutput,
                                                                           bool recordSize)
{
    // No type is passed in: it is the first byte of the payload, and ReadPayload sets it.
    return Received<CAppInternalControlMessage> (core, begin, end, toOutput, recordSize);
}

// ---- payload

std::uint8_t CAppInternalControlMessage::GetKind() const
{
    // One class serves two kinds, and the type picks between them, so the type has to be set
    // before the kind is asked for.
    return m_ControlType >= kFirstSharedDisplay && m_ControlType <= kLastSharedDisplay ? kSharedDisplayKind : kKind;
}

// Gives the bytes an op takes with the members as they stand. position matters to pad alone, which
// takes one byte at an odd offset and none at an even one. WriteOp has to write exactly this many,
// or the announced payload size is wrong.
std::size_t CAppInternalControlMessage::OpSize (Op op, std::size_t position) const noexcept
{
    switch (op)
    {
        case Op::byteW0:
        case Op::byteW1:
        case Op::byteW2:
        case Op::byteW4:
            return 1;
        case Op::d0:
        case Op::zero32:
            return 4;
        case Op::section:
            return CPNS::SectionID::kWireSize;
        case Op::sections:
            return 2 + (std::size_t)CPNS::SectionID::kWireSize * m_SectionCount;
        case Op::endpoint:
            return CPNS::Endpoint::kWireSize;
        case Op::parameter:
            return CPNS::ParameterID::kWireSize;
        case Op::value:
            return CPNS::Value::kWireSize;
        case Op::controller:
            return CPNS::ControllerID::kWireSize;
        case Op::text:
            return 2 + (std::size_t)m_Text.GetLength();
        case Op::text2:
            return 2 + (std::size_t)m_Text2.GetLength();
        case Op::pad:
            return position & 1;
        default:
            return 2;
    }
}

std::uint16_t CAppInternalControlMessage::GetPayloadSize() const
{
    const Layout& layout = LayoutOf (m_ControlType);
    // The running size doubles as the offset given to OpSize: if the fields so far end at 11, pad
    // adds one and the next word starts at 12.
    std::size_t size = kHeaderSize;
    for (std::uint8_t i = 0; i < layout.opCount; ++i)
        size += OpSize (layout.ops[i], size);
    // Too long for any container: refused there.
    return size > 0xFFFF ? (std::uint16_t)0xFFFF : (std::uint16_t)size;
}

bool CAppInternalControlMessage::WriteOp (Op op, CPG::CWireWriter& writer) const
{
    switch (op)
    {
        case Op::byteW0:
        case Op::byteW1:
        case Op::byteW2:
        case Op::byteW4:
            return writer.WriteU8 ((std::uint8_t)m_W[WordOf (op)]);
        case Op::d0:
            return writer.WriteU32 (GetD0());
        case Op::zero16:
            return writer.WriteU16 (0);
        case Op::zero32:
            return writer.WriteU32 (0);
        case Op::section:
            return GetSection (0).Serialize (writer);
        case Op::sections:
            writer.WriteU16 (m_SectionCount);
            for (std::uint8_t i = 0; i < m_SectionCount; ++i)
                m_Sections[i].Serialize (writer);
            return writer.Ok();
        case Op::endpoint:
            return m_Endpoint.Serialize (writer);
        case Op::parameter:
            return m_Parameter.Serialize (writer);
        case Op::value:
            return m_Value.Serialize (writer);
        case Op::controller:
            return m_Controller.Serialize (writer);
        case Op::text:
            return writer.WriteU16 (m_Text.GetLength()) && writer.WriteBytes (m_Text.GetText(), m_Text.GetLength());
        case Op::text2:
            return writer.WriteU16 (m_Text2.GetLength()) && writer.WriteBytes (m_Text2.GetText(), m_Text2.GetLength());
        // Aligns by the writer's own offset, which has to be odd or even just as the offset in
        // GetPayloadSize was, or the two sizes differ.
        case Op::pad:
            return writer.Align (2);
        default:
            return writer.WriteU16 (m_W[WordOf (op)]);
    }
}

bool CAppInternalControlMessage::WritePayload (CPG::CWireWriter& writer) const
{
    const Layout& layout = LayoutOf (m_ControlType);
    writer.WriteU8 (m_ControlType);
    writer.WriteU8 (0);
    // Single results are dropped here; a failed write has to show in the final Ok.
    for (std::uint8_t i = 0; i < layout.opCount; ++i)
        WriteOp (layout.ops[i], writer);
    return writer.Ok();
}

// The whole list must be there before memory is asked for, so a short payload with a large count
// costs no allocation. A failure up to that point leaves the old list in place.
bool CAppInternalControlMessage::ReadSections (CPG::CWireReader& reader)
{
    std::uint16_t count = 0;
    // The entry array holds 128 at the most: a larger count is refused, not cut.
    if (! reader.ReadU16 (count) || count > kMaxSections ||
        ! reader.Require ((std::size_t)count * CPNS::SectionID::kWireSize) || ! AllocateSections (count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i)
        m_Sections[i].Deserialize (reader);
    return reader.Ok();
}

// Stores straight into the members, so fields read earlier are already changed when a later op
// returns false.
bool CAppInternalControlMessage::ReadOp (Op op, CPG::CWireReader& reader)
{
    std::uint8_t byte = 0;
    std::uint16_t length = 0;
    const std::uint8_t* bytes = nullptr;
    switch (op)
    {
        case Op::byteW0:
        case Op::byteW1:
        case Op::byteW2:
        case Op::byteW4:
            if (! reader.ReadU8 (byte))
                return false;
            // Replaces the whole word, so its upper byte becomes zero.
            m_W[WordOf (op)] = byte;
            return true;
        case Op::d0:
        {
            std::uint32_t value = 0;
            if (! reader.ReadU32 (value))
                return false;
            SetD0 (value);
            return true;
        }
        case Op::zero16:
            return reader.Skip (2);
        case Op::zero32:
            return reader.Skip (4);
        case Op::section:
        {
            // Kept as a list of one, so GetSection (0) finds it just as in a message made by a
            // factory.
            CPNS::SectionID section;
            return section.Deserialize (reader) && SetSections (1, &section);
        }
        case Op::sections:
            return ReadSections (reader);
        case Op::endpoint:
            return m_Endpoint.Deserialize (reader);
        case Op::parameter:
            return m_Parameter.Deserialize (reader);
        case Op::value:
            return m_Value.Deserialize (reader);
        case Op::controller:
            return m_Controller.Deserialize (reader);
        case Op::text:
        case Op::text2:
            // If the length or the bytes are missing, the old text stays.
            if (! reader.ReadU16 (length) || ! reader.ReferBytes (bytes, length))
                return false;
            (op == Op::text ? m_Text : m_Text2).Assign (reinterpret_cast<const char*> (bytes), length);
            return true;
        case Op::pad:
            return reader.Align (2);
        default:
            return reader.ReadU16 (m_W[WordOf (op)]);
    }
}

// Reads the header, then the ops a sender must supply, then the tail that may be missing. The tail
// is taken whole or not at all, and a default stands in for it if it is absent.
bool CAppInternalControlMessage::ReadPayload (CPG::CWireReader& reader)
{
    std::uint8_t type = 0, reserved = 0;
    if (! reader.ReadU8 (type) || ! reader.ReadU8 (reserved))
        return false;
    // Set before the fields, so that flow counting fits the type even if a later read fails.
    SetControlType (type);
    const Layout& layout = LayoutOf (type);
    std::uint8_t i = 0;
    for (; i < layout.opCount && i < layout.tail; ++i)
        if (! ReadOp (layout.ops[i], reader))
            return false;
    // Nothing optional in this layout; bytes that remain are left unread.
    if (i == layout.opCount)
        return true;

    // Adds up the tail without reading it: at an odd position pad and a word need 1 + 2 = 3 bytes,
    // at an even one 2. This holds because the tails in the table have only pads, bytes and words;
    // a text or section list would be measured by the member's present content and not by the
    // payload.
    std::size_t tailSize = 0;
    for (std::uint8_t t = i; t < layout.opCount; ++t)
        tailSize += OpSize (layout.ops[t], reader.Position() + tailSize);
    // With 2 bytes left where 3 are needed, the tail counts as absent and those bytes stay unread.
    const bool present = reader.Remaining() >= tailSize;
    // For this type word 2 tells whether word 3 was received, so no value of word 3 has to serve
    // as a mark.
    if (type == Type::refreshCurrentSelectorParameterValue)
        m_W[2] = present ? 1 : 0;
    if (! present)
    {
        // The default goes into the word of the last op, so a layout with a tail has to end in a
        // word or byte op. A connect without its byte counts as flag 1; the others get
        // kAbsentWord.
        if (type != Type::refreshCurrentSelectorParameterValue)
            m_W[WordOf (layout.ops[layout.opCount - 1])] = type == Type::connect ? 1 : kAbsentWord;
        return true;
    }
    for (; i < layout.opCount; ++i)
        if (! ReadOp (layout.ops[i], reader))
            return false;
    return true;
}

} // namespace CPCHAI
