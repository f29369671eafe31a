/*
 * Checks that three device message classes keep their fields through the wire format, and pins
 * down how a declaration lays out its two texts. Declaration() bundles a built message, a check
 * and the expected size into a MessageCase, and CheckMessageCases takes these next to two cases
 * written in place. The second test works on the bytes themselves through Serialise and Parse.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Declaration.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::UTF8String;

namespace
{
const CDeclarationWords words{1, 2, 3, 4, 5, 6, 7, 0x80000000};

// The check captures by copy because it runs after this function has returned. name and machine
// are copied as pointers only, so callers must pass strings that live on, such as literals.
MessageCase Declaration (std::uint8_t kind, const char* name, const char* machine, std::uint32_t size)
{
    return {name,
            Make<CCPMessage_SM_DeviceDeclarationXXX> (kind, Dev (1), Dev (2), words, UTF8String (name),
                                                      UTF8String (machine)),
            [=] (auto& m)
            {
                auto& r = As<CCPMessage_SM_DeviceDeclarationXXX> (m);
                EXPECT_EQ (r.GetKind(), kind);
                EXPECT_EQ (r.GetDeviceId(), Dev (1));
                EXPECT_EQ (r.GetParent(), Dev (2));
                EXPECT_EQ (r.GetWords(), words);
                EXPECT_STREQ (r.GetName().GetText(), name);
                EXPECT_STREQ (r.GetMachineName().GetText(), machine);
            },
            size};
}
} // namespace

TEST (DeviceDeclarationMessages, roundTripEveryClassFieldByField)
{
    // A text takes a 2-byte length plus its characters: VIMO is 6 bytes, studio 8. A name of odd
    // length gets a padding byte before the machine name, so "odd" is 2 + 3 + 1 = 6. The machine
    // name gets none after it, hence 5 for mac.
    CheckMessageCases ({
        Declaration (0xF0, "VIMO", "studio", 60 + 6 + 8),
        Declaration (0xF1, "Pads", "", 60 + 6 + 2),
        Declaration (0xF4, "odd", "mac", 60 + 6 + 5),
        {"DeviceDiscarded", Make<CCPMessage_SM_DeviceDiscarded> (Dev (3), (std::uint16_t)9),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_DeviceDiscarded> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (3));
             EXPECT_EQ (r.GetReason(), 9);
         },
         18},
        {"DeviceIdentityChanged", Make<CCPMessage_SM_DeviceIdentityChanged> (Dev (4), Dev (5)),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_DeviceIdentityChanged> (m);
             EXPECT_EQ (r.GetPrevious(), Dev (4));
             EXPECT_EQ (r.GetNew(), Dev (5));
         },
         26},
    });
}

TEST (DeviceDeclarationMessages, textsAndTheirAlignment)
{
    // A 5-byte name: 60 to 66, a reserved byte at 67, the machine name's length at 68.
    const CCPMessage_SM_DeviceDeclarationXXX five (0xF0, DeviceID(), DeviceID(), {}, UTF8String ("abcde"),
                                                   UTF8String());
    Bytes bytes = Serialise (five);
    ASSERT_EQ (bytes.size(), 70u);
    EXPECT_EQ (Bytes (bytes.begin() + 60, bytes.end()), Hex ("05 00 61 62 63 64 65  00  00 00"));
    EXPECT_EQ (Serialise (CCPMessage_SM_DeviceDeclarationXXX()).size(), 64u);
    EXPECT_EQ (CCPMessage_SM_DeviceDeclarationXXX().GetCode(), 0x100023F0u);

    // A name whose length runs past the end.
    bytes[60] = 0x20;
    // The length now says 32 bytes, but only the 8 at 62 to 69 follow it.
    EXPECT_EQ (Parse (bytes), nullptr);
}
