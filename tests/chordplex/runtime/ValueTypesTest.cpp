/*
 * Exercises small identifier types, a typed value and two mask functions. The wire tests hide the
 * types behind a table of callbacks, so one loop can write, read back and cut short their bytes;
 * multi-byte fields travel low byte first. Other tests pin the text forms, the unsigned
 * field-by-field ordering, the packing into 64-bit words and the matching rules for sections,
 * groups and capabilities. The value tests check which type codes a setter accepts and what it
 * leaves untouched.
 */
#include "chordplex/runtime/CapabilityMasks.h"
#include "chordplex/runtime/ControllerAssignment.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/Value.h"
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace CPNS;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// One type's wire form: written at an odd offset, pinned against bytes
// written out by hand, read back, and refused when one byte short.
struct WireCase
{
    std::string name;
    Bytes expected;
    std::function<bool (CPG::CWireWriter&)> write;
    // Reads a fresh value and writes it again; false when the read failed.
    std::function<bool (CPG::CWireReader&, CPG::CWireWriter&)> reread;
    // Reads over a value that must stay as it was.
    std::function<bool (CPG::CWireReader&)> readKeepsValueWhenShort;
};

// Builds the callbacks for one type, which needs a default constructor, Serialize, Deserialize and
// operator==. The lambdas capture the value by copy, because they run after the argument is gone.
template <typename T> WireCase wireCase (std::string name, const T& value, Bytes expected)
{
    WireCase c;
    c.name = std::move (name);
    c.expected = std::move (expected);
    c.write = [value] (CPG::CWireWriter& w) { return value.Serialize (w); };
    c.reread = [] (CPG::CWireReader& r, CPG::CWireWriter& w)
    {
        // Starts from a default value, so what is written again has to come from the bytes read.
        T read;
        return read.Deserialize (r) && read.Serialize (w);
    };
    c.readKeepsValueWhenShort = [value] (CPG::CWireReader& r)
    {
        T read = value;
        return ! read.Deserialize (r) && read == value;
    };
    return c;
}

std::vector<WireCase> wireCases()
{
    std::uint16_t assignmentWords[6] = {2, 0x0102, 3, 0x8004, 0xFFFF, 0};
    CPCHAI::CControllerAssignment assignment;
    assignment.SetFromWireOrder (assignmentWords);
    assignment.kind = 0x10002; // 32-bit fields travel as their low half
    // Goes out as 04 80: the 5 above the low 16 bits is lost on the wire.
    assignment.availableValues = 0x58004;

    Value value;
    value.SetRawValue (5, false);
    // The data area has eight bytes and Set32 fills four. The other four still travel, as zeros,
    // which makes 12 bytes with the raw value and the type.
    value.Set32 (0x1001, 0x11223344);

    // The expected bytes follow the wire order, which need not be the constructor order:
    // ControllerID (0x1003, 7, 0) starts with 7. A 32-bit field goes low half first, so the
    // 0x30004 of the endpoint becomes 4, 0, 3, 0.
    return {
        wireCase ("DeviceID with a duplicate number above 16 bits", DeviceID (0x1234, 0x5678, 0x0A0B0C0D, 0x0102),
                  {0x34, 0x12, 0x78, 0x56, 0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x01}),
        wireCase ("Endpoint", Endpoint (1, 2, 0x30004, 5, 0xABCD), {1, 0, 2, 0, 4, 0, 3, 0, 5, 0, 0xCD, 0xAB}),
        wireCase ("SectionID", SectionID (0x4000000000000003ull, 0xFFFF), {3, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0xFF}),
        wireCase ("ParameterID", ParameterID (0x0004000300020001ull), {1, 0, 2, 0, 3, 0, 4, 0}),
        wireCase ("ControllerID puts the output number first", ControllerID (0x1003, 7, 0), {7, 0, 0x03, 0x10, 0, 0}),
        wireCase ("controller assignment", assignment, {2, 0, 2, 1, 3, 0, 4, 0x80, 0xFF, 0xFF, 0, 0}),
        wireCase ("Value", value, {5, 0, 0x01, 0x10, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}),
    };
}
} // namespace

TEST (ValueTypeWire, matchesHandWrittenBytesAtOddOffsetsAndRefusesShortInput)
{
    for (const auto& c : wireCases())
    {
        SCOPED_TRACE (c.name);
        std::uint8_t buffer[32] = {};
        CPG::CWireWriter w (buffer + 1, sizeof buffer - 1, 1);
        ASSERT_TRUE (c.write (w));
        EXPECT_EQ (Bytes (buffer + 1, buffer + 1 + w.Position()), c.expected);

        std::uint8_t again[32] = {};
        CPG::CWireReader r (buffer + 1, w.Position(), 1);
        // This writer starts at the beginning of its array, so equal bytes also show that the form
        // does not depend on the offset.
        CPG::CWireWriter w2 (again, sizeof again);
        ASSERT_TRUE (c.reread (r, w2));
        EXPECT_TRUE (r.AtEnd());
        EXPECT_EQ (Bytes (again, again + w2.Position()), c.expected) << "round trip";

        // One byte is missing, so the last field cannot be completed; the reader must report this
        // through Ok as well.
        CPG::CWireReader shortReader (buffer + 1, c.expected.size() - 1);
        EXPECT_TRUE (c.readKeepsValueWhenShort (shortReader));
        EXPECT_FALSE (shortReader.Ok());

        // The shortest form in the table takes six bytes, so four are too few for any of them.
        std::uint8_t tiny[4];
        CPG::CWireWriter full (tiny, sizeof tiny);
        EXPECT_FALSE (c.write (full)) << "a full buffer refuses the write";
    }
}

TEST (ValueTypeWire, endpointReadFromTheWireIsEnabled)
{
    Endpoint sent (1, 2, 3, 0, 4);
    sent.disabled = true;
    std::uint8_t buffer[Endpoint::kWireSize];
    CPG::CWireWriter w (buffer, sizeof buffer);
    ASSERT_TRUE (sent.Serialize (w));

    Endpoint read;
    // Set beforehand to show that reading resets the flag, which has no place on the wire.
    read.disabled = true;
    CPG::CWireReader r (buffer, sizeof buffer);
    ASSERT_TRUE (read.Deserialize (r));
    EXPECT_FALSE (read.disabled);
    // Equality ignores the flag, which is why it is checked separately above.
    EXPECT_EQ (read, sent);
}

TEST (ValueTypeText, writesIdentitiesInTheirFixedForms)
{
    Endpoint disabled (0xA, 0xB, 0xC, 0xD, 0xE);
    disabled.disabled = true;
    CPCHAI::CControllerAssignment assignment (1, 0x22, 3, 3, 0xFFFF, 0);

    // Numbers are padded to the width of their field: 0x2B becomes 0x002b, while the 32-bit third
    // field gets eight digits. For groups, bit n prints as n + 1, so 0x5 gives 1,3 and bit 30
    // gives 31. The top bit prints as (S), ahead of the numbers.
    const std::pair<UTF8String, const char*> cases[] = {
        {DeviceID (1, 0x2B, 0x12345, 0).ToText(), "[0x0001,0x002b,0x00012345,0x0000]"},
        {Endpoint (DeviceID (1, 2, 3, 4), 5).ToText(), "[0x0001,0x0002,0x00000003,0x0004|0x0005]"},
        {disabled.ToText(), "[0x000a,0x000b,0x0000000c,0x000d|0x000e](Disabled)"},
        {SectionID (0x40000000000000ABull, 2).ToText(), "[0x40000000000000ab,0x0002]"},
        {ParameterID (0x0004000300020001ull).ToText(), "[0x0001,0x0002,0x0003,0x0004]"},
        {ControllerID (0x1003, 7, 1).ToText(), "[0x0007,0x1003,0x0001]"},
        {assignment.ToText(), "[0x0001,0x0022,0x0003,0x0003,0xffff,0x0000]"},
        {CHAIGroupsToText (0), ""},
        {CHAIGroupsToText (0x5), "1,3"},
        {CHAIGroupsToText (0x80000001u), "(S),1"},
        {CHAIGroupsToText (0x80000000u), "(S)"},
        {CHAIGroupsToText (0x40000000u), "31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (std::string (c.first.GetText()), c.second);
}

TEST (DeviceIDTest, ordersFieldByFieldUnsignedAndComparesRootsWithoutModule)
{
    struct Case
    {
        DeviceID a, b;
        int compare, compareRoot;
    };
    // The first field that differs decides, and it is compared unsigned: read as signed, 0x8000
    // would be negative and sort before 1. CompareRoot leaves out the fourth field, so the first
    // pair differs in Compare but not in CompareRoot.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 5}, -1, 0},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 0, 0},
        {{0x8000, 0, 0, 0}, {1, 0xFFFF, 0xFFFFFFFF, 0xFFFF}, 1, 1},
        {{1, 2, 0x80000000u, 0}, {1, 2, 1, 9}, 1, 1},
        {{1, 1, 9, 0}, {1, 2, 0, 0}, -1, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a.Compare (c.b), c.compare) << c.a.ToText().GetText() << c.b.ToText().GetText();
        // Swapping the operands must flip the sign, or sorting would be inconsistent.
        EXPECT_EQ (c.b.Compare (c.a), -c.compare);
        EXPECT_EQ (c.a.CompareRoot (c.b), c.compareRoot);
        EXPECT_EQ (c.a < c.b, c.compare < 0);
        EXPECT_EQ (c.a > c.b, c.compare > 0);
        EXPECT_EQ (c.a == c.b, c.compare == 0);
        EXPECT_EQ (c.a.IsSameRoot (c.b), c.compareRoot == 0);
    }
}

TEST (DeviceIDTest, rootAndBrandModelHelpers)
{
    const DeviceID module (1, 2, 3, 4);
    EXPECT_FALSE (module.IsRoot());
    EXPECT_TRUE (DeviceID (1, 2, 3, 0).IsRoot());
    EXPECT_TRUE (DeviceID().IsNull());
    // The fourth field counts here: an ID that has nothing but a module is not null.
    EXPECT_FALSE (DeviceID (0, 0, 0, 1).IsNull());
    EXPECT_TRUE (module.HasRootPart (1, 2, 3));
    EXPECT_TRUE (module.IsBrandModel (1, 2));
    EXPECT_TRUE (module.IsSameBrandModel (DeviceID (1, 2, 7, 0)));
    EXPECT_TRUE (module.HasBrandModelModule (1, 2, 4));
    // The third argument is compared with the module, which is 4, and not with the duplicate
    // number, which is 3.
    EXPECT_FALSE (module.HasBrandModelModule (1, 2, 3));
    // The first field takes the high half.
    EXPECT_EQ (DeviceID (0x1234, 0x5678, 0, 0).GetBrandModel(), 0x12345678u);

    DeviceID root (9, 9, 9, 9);
    // AssignRoot clears the module of the target, whereas SetRootPart below leaves the 9 in place.
    root.AssignRoot (module);
    EXPECT_EQ (root, DeviceID (1, 2, 3, 0));
    DeviceID keepsModule (9, 9, 9, 9);
    keepsModule.SetRootPart (module);
    EXPECT_EQ (keepsModule, DeviceID (1, 2, 3, 9));
}

TEST (EndpointTest, ignoresDisabledAndIsNullByItsDevice)
{
    Endpoint a (1, 2, 3, 0, 4);
    Endpoint b = a;
    b.disabled = true;
    EXPECT_TRUE (b.disabled) << "copies keep the flag";
    EXPECT_EQ (a, b);
    EXPECT_EQ (a.Compare (b), 0);

    // The endpoint number 5 does not count; a null device is enough. In the next line the module
    // of 1 makes the device, and so the endpoint, not null.
    EXPECT_TRUE (Endpoint (DeviceID(), 5).IsNull());
    EXPECT_FALSE (Endpoint (0, 0, 0, 1, 0).IsNull());

    // The larger number 9 does not help, because the device with module 0 already comes before the
    // one with module 1.
    EXPECT_LT (Endpoint (1, 2, 3, 0, 9), Endpoint (1, 2, 3, 1, 0)) << "device first";
    EXPECT_LT (Endpoint (1, 2, 3, 0, 1), Endpoint (1, 2, 3, 0, 0x8000)) << "then the unsigned number";
    EXPECT_GT (Endpoint (1, 2, 3, 0, 2), Endpoint (1, 2, 3, 0, 1));
}

TEST (SectionIDTest, matchesByKindMaskAndIndex)
{
    const std::uint64_t any = SectionID::kAnyID;
    struct Case
    {
        SectionID self, other;
        bool matches;
    };
    // The top four bits hold the kind and must agree, and the bits below are a mask that must
    // share at least one section: masks 2 and 1 share none, 3 and 1 share the lowest. Indexes 1
    // and 2 do not match even when the sections do, and this also holds for kAnyID. On the asking
    // side kAnyID accepts a null id, but a null id does not accept kAnyID.
    const Case cases[] = {
        {{0x4FFFFFFFFFFFFFFFull, 0}, {0x4000000000000001ull, 0xFFFF}, true},
        {{0x4FFFFFFFFFFFFFFFull, 0}, {0x5000000000000001ull, 0}, false}, // other kind
        {{0x4000000000000002ull, 0}, {0x4000000000000001ull, 0}, false}, // no common section
        {{0x4000000000000003ull, 1}, {0x4000000000000001ull, 2}, false}, // other index
        {{0x4000000000000003ull, 1}, {0x4000000000000001ull, 1}, true},
        {{0, 0}, {any, 0}, false},
        {{0, 3}, {0, 3}, true},
        {{0, 3}, {0, 4}, true}, // a null id only asks for a null id
        {{any, 0}, {0, 0}, true},
        {{any, 1}, {0x7000000000000001ull, 2}, false},
        {{0x4000000000000001ull, 0}, {any, 0}, true},
        {{0x4000000000000001ull, 0}, {0, 0}, false},
        {{0x4000000000000000ull, 0}, {0x4000000000000000ull, 0}, false}, // kind alone shares no section
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.self.Matches (c.other), c.matches)
            << c.self.ToText().GetText() << " vs " << c.other.ToText().GetText();
}

TEST (SectionIDTest, ordersByUnsignedIdThenIndexAndRebuildsFromWireWords)
{
    EXPECT_LT (SectionID (1, 0xFFFF), SectionID (2, 0));
    // Read as signed, the second id would be negative and sort first.
    EXPECT_LT (SectionID (0x7FFFFFFFFFFFFFFFull, 0), SectionID (0x8000000000000000ull, 0));
    EXPECT_LT (SectionID (5, 1), SectionID (5, 2));
    EXPECT_GT (SectionID (5, 2), SectionID (5, 1));
    EXPECT_FALSE (SectionID (5, 2) < SectionID (5, 2));

    SectionID s;
    // Words arrive lowest first, so 0x4004 ends up in the top 16 bits, where the kind is.
    s.SetFromWireOrder (0x0001, 0x0002, 0x0003, 0x4004, 7);
    std::uint64_t id = 0;
    std::uint16_t index = 0;
    s.Get (id, index);
    EXPECT_EQ (id, 0x4004000300020001ull);
    EXPECT_EQ (index, 7);
    EXPECT_TRUE (SectionID::Null().IsNull());
}

TEST (PackedForms, putFieldsInTheirDeclaredPlaces)
{
    ParameterID parameter;
    // The first word lands in the lowest 16 bits, so the packed number reads in reverse order.
    parameter.SetFromWireOrder (0x1111, 0x2222, 0x3333, 0x4444);
    EXPECT_EQ (parameter.GetPacked(), 0x4444333322221111ull);
    EXPECT_EQ (ParameterID (parameter.GetPacked()), parameter);
    EXPECT_EQ (ParameterID::Null().GetPacked(), 0u);

    ControllerID controller;
    // Wire order and constructor order swap the first two fields. The packed form follows the
    // wire, with 7 in the lowest word.
    controller.SetFromWireOrder (7, 0x1003, 2);
    EXPECT_EQ (controller, ControllerID (0x1003, 7, 2));
    EXPECT_EQ (controller.GetPacked(), 0x000210030007ull);
    EXPECT_EQ (ControllerID::Null().GetPacked(), 0u);

    const CPCHAI::CControllerAssignment assignment (2, 0x0102, 3, 0x10004, 0xFFFF, 0x0005);
    std::uint64_t packed = 0;
    std::uint32_t values = 0;
    // The first four fields go into the 64-bit word, cut to 16 bits, so 0x10004 is stored as 4.
    // The last two share the 32-bit word, with the fifth in its low half.
    assignment.GetPacked (packed, values);
    EXPECT_EQ (packed, 0x0004000301020002ull);
    EXPECT_EQ (values, 0x0005FFFFu);
}

TEST (ValueTest, settersKeepTheirWidthClassAndLeaveTheValueAloneOtherwise)
{
    struct Case
    {
        const char* setter;
        std::function<unsigned (Value&, std::uint16_t)> set;
        std::uint16_t type;
        unsigned result;
    };
    // The top four bits of the type give the width: 0 for 16 bits, 1 for 32 and 2 for 64. The
    // cases sit mostly at the edges of these ranges. A setter returns 0 when the type fits its
    // width and 17 when it refuses.
    const Case cases[] = {
        {"Set16", [] (Value& v, std::uint16_t t) { return v.Set16 (t, 0xBEEF); }, 0x0FFF, 0},
        {"Set16", [] (Value& v, std::uint16_t t) { return v.Set16 (t, 0xBEEF); }, 0x1000, 17},
        {"Set32", [] (Value& v, std::uint16_t t) { return v.Set32 (t, 1); }, 0x1FFF, 0},
        {"Set32", [] (Value& v, std::uint16_t t) { return v.Set32 (t, 1); }, 0x2000, 17},
        {"Set32", [] (Value& v, std::uint16_t t) { return v.Set32 (t, 1); }, 0x0FFF, 17},
        {"SetFloat", [] (Value& v, std::uint16_t t) { return v.SetFloat (t, 1.5f); }, 0x1002, 0},
        {"SetFloat", [] (Value& v, std::uint16_t t) { return v.SetFloat (t, 1.5f); }, 0x3000, 17},
        {"Set64", [] (Value& v, std::uint16_t t) { return v.Set64 (t, 1); }, 0x2000, 0},
        {"Set64", [] (Value& v, std::uint16_t t) { return v.Set64 (t, 1); }, 0x1000, 17},
        {"SetDouble", [] (Value& v, std::uint16_t t) { return v.SetDouble (t, 2.5); }, 0x2FFF, 0},
        {"SetDouble", [] (Value& v, std::uint16_t t) { return v.SetDouble (t, 2.5); }, 0xF000, 17},
    };
    for (const auto& c : cases)
    {
        Value v (7, false);
        // A refused set must leave the whole value as it was, not just its type.
        const Value before = v;
        EXPECT_EQ (c.set (v, c.type), c.result) << c.setter << " " << std::hex << c.type;
        if (c.result != 0)
            EXPECT_EQ (v, before) << c.setter << " " << std::hex << c.type;
        else
            EXPECT_EQ (v.GetType(), c.type);
        // The raw value is separate from the typed data, so it stays 7 whether the setter succeeds
        // or not.
        EXPECT_EQ (v.GetRawValue(), 7);
    }
}

TEST (ValueTest, readsDataByWidthAndComparesAllTwelveBytes)
{
    Value v;
    EXPECT_EQ (v.Get16(), 0);
    v.SetRawValue (0x8001, false);
    EXPECT_EQ (v.Get16(), 0x8001) << "type 0 reads the raw value";
    // 0x8001 is 32769, which as a signed 16-bit number is 32769 - 65536.
    EXPECT_EQ (v.GetSigned16(), -32767);

    v.Set64 (0x2001, 0x1122334455667788ull);
    v.Set16 (0x0005, 0xFFFE);
    EXPECT_EQ (v.Get16(), 0xFFFE);
    EXPECT_EQ (v.GetSigned16(), -2);
    EXPECT_EQ (v.Get64(), 0xFFFEu) << "a narrower set clears the bytes beyond it";

    v.SetDouble (0x2002, 0.25);
    EXPECT_EQ (v.GetDouble(), 0.25);
    v.SetFloat (0x1002, -3.5f);
    EXPECT_EQ (v.GetFloat(), -3.5f);

    const std::uint32_t word = 0xCAFEF00D;
    // The flag is kept as bit 0x800 of the type, so 0x1004 turns into 0x1804. The width in the
    // type also tells how much to read through the pointer: four bytes here, which is all that
    // word has.
    const Value fromPointer (3, 0x1004, &word, true);
    EXPECT_EQ (fromPointer.GetType(), 0x1804);
    EXPECT_TRUE (fromPointer.IsFlagged());
    EXPECT_EQ (fromPointer.Get32(), word);
    EXPECT_EQ (fromPointer.Get64(), word) << "nothing copied beyond the width";

    EXPECT_EQ (Value (3, 0x3000, &word, false).Get64(), 0u) << "no data for codes outside the classes";
    // Without a data pointer the value stays zero, whatever width the type names.
    EXPECT_EQ (Value (3, 0x1000, nullptr, false).Get64(), 0u);
    EXPECT_TRUE (Value (1, true).IsFlagged());
    EXPECT_EQ (Value (1, true).GetType(), 0x800);

    Value same (3, 0x1004, &word, true);
    EXPECT_EQ (same, fromPointer);
    // The type already contains the flag bit, so the two values now differ in their data alone.
    same.Set32 (0x1804, word + 1);
    EXPECT_NE (same, fromPointer);
}

TEST (MaskMatching, capabilitiesAndChaiGroups)
{
    struct Groups
    {
        std::uint32_t a, b;
        bool match;
    };
    // Two masks match when they share a bit, as 6 and 4 do, when one of them is zero, or when one
    // has the top bit set.
    const Groups groups[] = {
        {2, 4, false}, {4, 0x80000000u, true}, {4, 0, true}, {0, 0, true}, {6, 4, true}, {0x80000000u, 1, true},
    };
    for (const auto& g : groups)
    {
        EXPECT_EQ (CHAIGroupsMatch (g.a, g.b), g.match) << g.a << "," << g.b;
        // The order of the two masks must not matter.
        EXPECT_EQ (CHAIGroupsMatch (g.b, g.a), g.match) << g.b << "," << g.a;
    }

    struct Capabilities
    {
        std::uint32_t value, include, exclude;
        bool match;
    };
    // The value must share a bit with include and none with exclude: 0x5 meets include 0x1 but is
    // turned down by exclude 0x4. An include of all ones accepts even the value 0, though exclude
    // still wins over it. An include of 0 accepts nothing here.
    const Capabilities capabilities[] = {
        {0x1, 0x3, 0, true},    {0x4, 0x3, 0, false},           {0x0, 0xFFFFFFFFu, 0, true}, // all ones takes anything
        {0x5, 0x1, 0x4, false}, {0x1, 0xFFFFFFFFu, 0x1, false}, {0x0, 0x0, 0x0, false},
    };
    for (const auto& c : capabilities)
        EXPECT_EQ (CapabilitiesMatch (c.value, c.include, c.exclude), c.match)
            << c.value << "," << c.include << "," << c.exclude;
}
