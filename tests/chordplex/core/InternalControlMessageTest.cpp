/*
 * Checks the byte layout of internal control messages in both directions. A table pairs factory
 * calls with the exact payload, the kind byte and the shortest payload a receiver takes; one test
 * builds each row, frames it, feeds the bytes back through Receive and frames the result again.
 * The remaining tests start from handwritten bytes or oversized input to cover optional tails,
 * list limits, unknown types and the accessors. The byte constants at the top are shared by the
 * table and the later tests, so changing one shifts expected sizes and offsets throughout.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppInternalControlMessage.h"

#include <functional>

using namespace AppMessageTest;
using CPCHAI::CAppInternalControlMessage;
using IC = CPCHAI::CAppInternalControlMessage;

namespace
{
// Adds nothing to WithCore, which supplies the core that the tests pass to the factories and to
// Receive; TEST_F needs a class of this name to group them under.
class InternalControlMessage : public WithCore
{
};

// Section 0x0000000100000002 index 3, as it travels.
const CPNS::SectionID kSection (0x0000000100000002ull, 3);
// Eight id bytes, low byte first, then the two-byte index: ten bytes in all. The list sizes and
// the offsets of whatever follows a section rest on that length.
const Bytes kSectionBytes = {0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00};
// Travels as twelve bytes: the words 1, 2 and 3, then four zero bytes, then the word 4.
const CPNS::Endpoint kEndpoint (1, 2, 3, 0, 4);
const Bytes kEndpointBytes = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
const Bytes kParameterBytes = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};

// Sets the words in the order they travel, so that 1, 2, 3, 4 here lines up with kParameterBytes
// without depending on the argument order of any constructor.
CPNS::ParameterID Parameter()
{
    CPNS::ParameterID id;
    id.SetFromWireOrder (1, 2, 3, 4);
    return id;
}

// One row of the table: how to build a message and what must come out when it is framed.
struct Case
{
    const char* name;
    // Takes the core as an argument because the table is made without one; the message is created
    // only when the test calls this. The generic lambdas in the rows get CCHAICore* for their
    // auto* parameter from this signature.
    std::function<IC*(CPCHAI::CCHAICore*)> make;
    // Has to be stated beside the payload because the payload does not determine it: the two clock
    // command rows carry identical bytes, yet one expects 0x48 and the other 0xC8.
    std::uint8_t kindByte;
    Bytes payload;
    // Smaller than the payload where the tail is optional. A section value is 2 + 10 + 2 = 14
    // bytes, but 12 are enough because its word may be left out.
    std::size_t minimum; // the shortest payload a receiver takes
};

// Payloads begin with the type byte and a zero byte, and multi-byte numbers follow low byte first.
// Texts carry a two-byte length, and a field after a text starts at an even offset. In the
// selector refresh the text "x" ends at 2 + 8 + 4 + 2 + 1 = 17, which is its minimum; one padding
// byte then puts the position at offset 18, for 20 bytes in full.
std::vector<Case> Cases()
{
    // The lambdas capture this by value because they run after this function has returned; a
    // reference would dangle by then.
    const CPNS::ParameterID parameter = Parameter();
    return {
        {"connect", [] (auto* c) { return IC::CreateConnect (c, 1); }, 0x08, {0x00, 0x00, 0x01}, 2},
        {"clock definition",
         [] (auto* c) { return IC::CreateClockDefinition (c, 0x0102, 24); },
         0x08,
         {0x02, 0x00, 0x02, 0x01, 0x18},
         5},
        {"disconnect", [] (auto* c) { return IC::CreateDisconnect (c); }, 0x08, {0x06, 0x00}, 2},
        {"flow report",
         [] (auto* c) { return IC::CreateFlowControlReport (c, 0x0304, 0x0A0B0C0D); },
         0x08,
         {0x44, 0x00, 0x04, 0x03, 0x0D, 0x0C, 0x0B, 0x0A},
         8},
        {"listener info", [] (auto* c) { return IC::CreateClockListenerInfo (c, 96); }, 0x88, {0x45, 0x00, 0x60}, 3},
        {"data consumed", [] (auto* c) { return IC::CreateDataConsumed (c); }, 0x88, {0x46, 0x00}, 2},
        {"connect reply",
         [] (auto* c) { return IC::CreateConnectReply (c, 0x11223344); },
         0x88,
         {0x47, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x00},
         12},
        {"smart start",
         [] (auto* c)
         {
             const CPNS::SectionID entries[] = {kSection, kSection};
             return IC::CreateSmartConnectStart (c, 2, entries);
         },
         0x08, Concat ({{0x60, 0x00, 0x02, 0x00}, kSectionBytes, kSectionBytes}), 24},
        {"smart end", [] (auto* c) { return IC::CreateSmartConnectEnd (c, 5); }, 0x08, {0x61, 0x00, 0x05, 0x00}, 4},
        {"section value", [] (auto* c) { return IC::CreateSmartConnectSectionValue (c, kSection, 0x0707); }, 0x08,
         Concat ({{0x62, 0x00}, kSectionBytes, {0x07, 0x07}}), 12},
        {"endpoint request", [] (auto* c) { return IC::CreateSmartConnectEndpointRequest (c, kSection, 0x00020001); },
         0x08, Concat ({{0x63, 0x00}, kSectionBytes, {0x01, 0x00, 0x02, 0x00}}), 16},
        {"endpoint reply", [] (auto* c) { return IC::CreateSmartConnectEndpointReply (c, kSection, kEndpoint); }, 0x08,
         Concat ({{0x64, 0x00}, kSectionBytes, kEndpointBytes}), 24},
        // The controller's words travel output first: (kind 1, output 2, index 3) as 2, 1, 3.
        {"parameter request",
         [] (auto* c)
         { return IC::CreateSmartConnectParameterRequest (c, kSection, CPNS::ControllerID (1, 2, 3), 4, 5, 6, 7); },
         0x08,
         Concat ({{0x65, 0x00},
                  kSectionBytes,
                  {0x02, 0x00, 0x01, 0x00, 0x03, 0x00},
                  {0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00}}),
         24},
        // A three-byte text: 45 bytes rounded up to 46, the last word at offset 44.
        {"parameter reply",
         [parameter] (auto* c)
         { return IC::CreateSmartConnectParameterReply (c, kSection, kEndpoint, parameter, 5, 6, 7, "abc", 8); },
         0x08,
         Concat ({{0x66, 0x00},
                  kSectionBytes,
                  kEndpointBytes,
                  kParameterBytes,
                  {0x05, 0x00, 0x06, 0x00, 0x07, 0x00},
                  {0x03, 0x00, 'a', 'b', 'c', 0x00},
                  {0x08, 0x00}}),
         43},
        {"section notice", [] (auto* c) { return IC::CreateSmartConnectSectionNotice (c, kSection); }, 0x08,
         Concat ({{0x67, 0x00}, kSectionBytes}), 12},
        {"query values", [] (auto* c) { return IC::CreateQueryCurrentParameterValues (c); }, 0x48, {0x81, 0x00}, 2},
        {"clock command", [] (auto* c) { return IC::CreateClockCommand (c, 3, false); }, 0x48, {0x83, 0x00, 0x03}, 3},
        {"clock command back",
         [] (auto* c) { return IC::CreateClockCommand (c, 3, true); },
         0xC8,
         {0x83, 0x00, 0x03},
         3},
        {"clock position",
         [] (auto* c) { return IC::CreateClockSetPosition (c, 4, 1, 0x01020304, false); },
         0x48,
         {0x84, 0x00, 0x04, 0x01, 0x04, 0x03, 0x02, 0x01},
         8},
        {"clock sync",
         [] (auto* c) { return IC::CreateClockSync (c, 1, 2, 3); },
         0x48,
         {0x85, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
         8},
        {"refresh definition",
         [] (auto* c) { return IC::CreateRefreshParameterDefinition (c); },
         0xC8,
         {0xC0, 0x00},
         2},
        // 24 + 2 + 3 rounded up to 30, then the empty second text.
        {"refresh modifier",
         [parameter] (auto* c) {
             return IC::CreateRefreshCurrentModifierParameterValue (c, parameter, CPNS::Value (0x10, false), "abc",
                                                                    0x8000);
         },
         0xC8,
         Concat ({{0xC1, 0x00},
                  kParameterBytes,
                  {0x00, 0x80},
                  {0x10, 0x00},
                  Bytes (10, 0),
                  {0x03, 0x00, 'a', 'b', 'c', 0x00},
                  {0x00, 0x00}}),
         32},
        {"refresh selector",
         [parameter] (auto* c)
         { return IC::CreateRefreshCurrentSelectorParameterValue (c, parameter, 9, "x", 1, 0x8000); },
         0xC8,
         Concat ({{0xC2, 0x00}, kParameterBytes, {0x01, 0x00, 0x09, 0x00}, {0x01, 0x00, 'x', 0x00}, {0x00, 0x80}}), 17},
        {"refresh text",
         [parameter] (auto* c) { return IC::CreateRefreshCurrentTextParameterValue (c, parameter, "hi", 2); }, 0xC8,
         Concat ({{0xC3, 0x00}, kParameterBytes, {0x02, 0x00, 0x02, 0x00, 'h', 'i'}}), 16},
        {"index list",
         [] (auto* c) { return IC::CreateUpdateIndexListContent (c, 3); },
         0xC8,
         {0xC8, 0x00, 0x03, 0x00},
         4},
        {"selector list",
         [] (auto* c) { return IC::CreateUpdateSelectorItemListContent (c, 3, 10); },
         0xC8,
         {0xC9, 0x00, 0x03, 0x00, 0x0A, 0x00},
         6},
        {"display definition",
         [] (auto* c) { return IC::CreateSharedDisplayDefinition (c, 1, 2, 3); },
         0x49,
         {0xF0, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00},
         8},
        {"display clear", [] (auto* c) { return IC::CreateSharedDisplayClear (c); }, 0x49, {0xF1, 0x00}, 2},
        {"display text",
         [] (auto* c) { return IC::CreateSharedDisplayText (c, 1, 2, "ok"); },
         0x49,
         {0xF2, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 'o', 'k'},
         10},
        {"display cursor",
         [] (auto* c) { return IC::CreateSharedDisplayCursor (c, 1, 2, 5); },
         0x49,
         {0xF3, 0x00, 0x01, 0x00, 0x02, 0x00, 0x05},
         7},
        {"client text",
         [] (auto* c) { return IC::CreateSharedDisplayClientText (c, 1, "ok"); },
         0x49,
         {0xF4, 0x00, 0x01, 0x00, 0x02, 0x00, 'o', 'k'},
         8},
    };
}
} // namespace

TEST_F (InternalControlMessage, eachTypeTravelsAsItsTableRowSays)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE (c.name);
        Ref<IC> built (c.make (core));
        // Stops the whole test, not just this row, since the lines below dereference the message.
        ASSERT_TRUE (built);
        const Framed framed = Frame (*built.get());
        EXPECT_EQ (framed.kindByte, c.kindByte);
        EXPECT_EQ (framed.payload, c.payload);
        // The size the message reports must agree with the bytes it writes, padding and optional
        // tail included.
        EXPECT_EQ (framed.reportedSize, c.payload.size());

        // The top bit of the kind byte is handed over separately, since the payload cannot supply
        // it. Without it the rows with 0x88 or 0xC8 could not get their kind byte back in the
        // second framing.
        Ref<IC> received = Receive<IC> (core, c.payload, (c.kindByte & 0x80) != 0, true);
        ASSERT_TRUE (received);
        EXPECT_EQ (received->GetReceivedSize(), c.payload.size());
        // Follows the top bit of the type, not that of the kind byte. Listener info has kind 0x88
        // but type 0x45 and is not counted; the clock command with kind 0x48 has type 0x83 and is.
        EXPECT_EQ (received->IsFlowCounted(), (c.payload[0] & 0x80) != 0);
        const Framed again = Frame (*received.get());
        // Framing what was received catches a field that is written properly but read into the
        // wrong place, which the first comparison cannot see.
        EXPECT_EQ (again.payload, c.payload) << "round trip";
        EXPECT_EQ (again.kindByte, c.kindByte);

        ExpectCutsRefusedBelow<IC> (core, c.payload, c.minimum);
    }
}

TEST_F (InternalControlMessage, optionalTailsLeftOutReadAsTheirDefaults)
{
    struct Tail
    {
        const char* name;
        Bytes payload;
        // The index GetWord takes, not an offset into the payload: the only word of a section
        // value is read at index 1.
        int word;
        std::uint16_t expected;
    };
    // Each payload ends exactly where the optional field would begin or, after an odd text, where
    // its padding would. The parameter request, for instance, stops at 2 + 10 + 6 + 6 = 24 bytes,
    // the minimum its table row gives.
    const Tail tails[] = {
        {"connect without its flag", {0x00, 0x00}, 0, 1},
        {"section value without its word", Concat ({{0x62, 0x00}, kSectionBytes}), 1, 0xFFFF},
        {"parameter request without its last value",
         Concat ({{0x65, 0x00}, kSectionBytes, Bytes (6, 0), {0x04, 0x00, 0x05, 0x00, 0x06, 0x00}}), 3, 0xFFFF},
        {"parameter reply without its last word",
         Concat ({{0x66, 0x00}, kSectionBytes, kEndpointBytes, kParameterBytes, Bytes (6, 0), {0x01, 0x00, 'a'}}), 4,
         0xFFFF},
        {"selector refresh without its position", Concat ({{0xC2, 0x00}, kParameterBytes, Bytes (4, 0), {0x00, 0x00}}),
         2, 0},
    };
    for (const Tail& t : tails)
    {
        Ref<IC> m = Receive<IC> (core, t.payload);
        ASSERT_TRUE (m) << t.name;
        EXPECT_EQ (m->GetWord (t.word), t.expected) << t.name;
    }
    // The empty text ends at offset 16, already even, so the position follows with no padding.
    // Word 2 tells whether a position came and word 3 holds it, which keeps a position of zero
    // distinct from none.
    const Bytes withPosition = Concat ({{0xC2, 0x00}, kParameterBytes, Bytes (4, 0), {0x00, 0x00}, {0x34, 0x12}});
    Ref<IC> present = Receive<IC> (core, withPosition);
    ASSERT_TRUE (present);
    EXPECT_EQ (present->GetWord (2), 1) << "marked present";
    EXPECT_EQ (present->GetWord (3), 0x1234);
}

TEST_F (InternalControlMessage, aSectionListNeedsTenBytesAnEntryAndAtMost128)
{
    const Bytes three = Concat ({{0x60, 0x00, 0x03, 0x00}, kSectionBytes, kSectionBytes, kSectionBytes});
    // 4 + 3 * 10 bytes, so the cut to 33 below lacks just the last byte of the third entry.
    ASSERT_EQ (three.size(), 34u);
    EXPECT_TRUE (Receive<IC> (core, three));
    EXPECT_FALSE (Receive<IC> (core, Prefix (three, 33)));

    // All 129 entries are really supplied, so the refusal comes from the count and not from a
    // short payload.
    Bytes many = {0x60, 0x00, 129, 0x00};
    for (int i = 0; i < 129; ++i)
        many.insert (many.end(), kSectionBytes.begin(), kSectionBytes.end());
    EXPECT_FALSE (Receive<IC> (core, many)) << "more entries than the list holds";
    // Only the count changes. The bytes of the 129th entry stay behind the list, and the message
    // is still accepted.
    many[2] = 128;
    Ref<IC> full = Receive<IC> (core, many);
    ASSERT_TRUE (full);
    EXPECT_EQ (full->GetSectionCount(), 128);
    EXPECT_EQ (full->GetSection (127), kSection);
    // One past the last entry gives a null section instead of reading beyond the list.
    EXPECT_TRUE (full->GetSection (128).IsNull());
}

TEST_F (InternalControlMessage, aStartWithMoreThan128EntriesKeepsTheFirst128)
{
    std::vector<CPNS::SectionID> entries (200, kSection);
    // Marks the last entry that should survive, so keeping the wrong 128 of the 200 would show.
    // Building shortens an overlong list, whereas receiving refuses one.
    entries[127] = CPNS::SectionID (5, 5);
    Ref<IC> m (IC::CreateSmartConnectStart (core, 200, entries.data()));
    ASSERT_TRUE (m);
    EXPECT_EQ (m->GetSectionCount(), 128);
    EXPECT_EQ (m->GetSection (127), CPNS::SectionID (5, 5));
    EXPECT_EQ (Frame (*m.get()).payload.size(), 4u + 10 * 128);
}

TEST_F (InternalControlMessage, unknownTypesAreTakenWithoutABody)
{
    // Two values below 0x80 and two above, because the expected kind byte depends on that bit.
    for (std::uint8_t type : {0x01, 0x3F, 0x99, 0xFF})
    {
        const Bytes payload = {type, 0x00, 0xDE, 0xAD};
        Ref<IC> m = Receive<IC> (core, payload, false, true);
        ASSERT_TRUE (m) << int (type);
        EXPECT_EQ (m->GetControlType(), type);
        // Only the two type bytes count as read; the trailing 0xDE, 0xAD are dropped and do not
        // reappear when the message is framed again.
        EXPECT_EQ (m->GetReceivedSize(), 2) << int (type);
        const Framed framed = Frame (*m.get());
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ (framed.payload, (Bytes{type, 0x00}));
        EXPECT_EQ (framed.kindByte, (type & 0x80) != 0 ? 0x48 : 0x08);
    }
    // A single byte is too short even for an unknown type, as the type takes two.
    EXPECT_FALSE (Receive<IC> (core, {0x99}));
}

TEST_F (InternalControlMessage, fieldsAreReadBackThroughTheirAccessors)
{
    Ref<IC> position = Receive<IC> (core, {0x84, 0x00, 0x05, 0x01, 0x78, 0x56, 0x34, 0x12});
    ASSERT_TRUE (position);
    // Masked because only the low byte is under test here; the upper bits of the word are left
    // open.
    EXPECT_EQ (position->GetD1() & 0xFF, 5u);
    EXPECT_TRUE (position->IsRelayed());
    EXPECT_EQ (position->GetD0(), 0x12345678u);
    // Only bit 0 of the relay byte is the relay flag; the byte itself travels on as it came.
    const Bytes twoBits = {0x84, 0x00, 0x05, 0x02, 0x00, 0x00, 0x00, 0x00};
    Ref<IC> notRelayed = Receive<IC> (core, twoBits);
    ASSERT_TRUE (notRelayed);
    EXPECT_FALSE (notRelayed->IsRelayed());
    EXPECT_EQ (Frame (*notRelayed.get()).payload, twoBits);

    Ref<IC> reply = Receive<IC> (core, Concat ({{0x64, 0x00}, kSectionBytes, kEndpointBytes}));
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->GetSection (0), kSection);
    EXPECT_EQ (reply->GetEndpoint(), kEndpoint);

    // The first text ends at 24 + 2 + 1 = 27, so the zero after 'a' is padding and the second
    // length sits at offset 28. Reading "bc" back shows that the padding was skipped.
    Ref<IC> modifier = Receive<IC> (core, Concat ({{0xC1, 0x00},
                                                   kParameterBytes,
                                                   {0x00, 0x80},
                                                   {0x10, 0x00},
                                                   Bytes (10, 0),
                                                   {0x01, 0x00, 'a', 0x00},
                                                   {0x02, 0x00, 'b', 'c'}}));
    ASSERT_TRUE (modifier);
    EXPECT_EQ (modifier->GetParameterID(), Parameter());
    EXPECT_EQ (modifier->GetWord (0), 0x8000);
    EXPECT_EQ (modifier->GetValue().GetRawValue(), 0x10);
    EXPECT_EQ (modifier->GetText(), "a");
    EXPECT_EQ (modifier->GetText2(), "bc");
}
