/*
 * Tests the messages that declare a device, discard it or change its identity. Small helpers build
 * declarations and check them getter by getter for the round trip through CheckMessageCases. The
 * other tests pin the byte layout, in which two length-prefixed texts follow 60 fixed bytes, and
 * then corrupt the length fields to see that Parse refuses them.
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
// Each part depends on n, so Dev (1) and Dev (2) differ in all four and a device swapped with its
// parent is noticed.
DeviceID Dev (std::uint16_t n)
{
    return DeviceID ((std::uint16_t) (0x100 + n), (std::uint16_t) (0x200 + n), 0x30000u + n, n);
}

// All eight differ, so a changed order shows. GetExtendedDeviceCapabilities returns the first word
// and GetCHAIGroups the last.
const CDeclarationWords words { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x80000001 };

template <typename M>
const M& As (const CCPMessage_Generic& m)
{
    // A cast to a reference throws std::bad_cast on a mismatch, so a message parsed into the wrong
    // class fails the test.
    return dynamic_cast<const M&> (m);
}

std::function<std::unique_ptr<CCPMessage_Generic>()> Declaration (std::uint8_t kind, const char* name, const char* machine)
{
    // The lambda copies the two pointers and not the characters, so the texts must outlive it.
    // String literals do.
    return [=] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceDeclarationXXX (kind, Dev (1), Dev (2), words, name, machine)); };
}

void ExpectDeclaration (const CCPMessage_Generic& m, std::uint8_t kind, const char* name, const char* machine)
{
    auto& r = As<CCPMessage_SM_DeviceDeclarationXXX> (m);
    EXPECT_EQ (r.GetKind(), kind);
    EXPECT_EQ (r.GetDevice(), Dev (1));
    EXPECT_EQ (r.GetParent(), Dev (2));
    EXPECT_EQ (r.GetWords(), words);
    EXPECT_EQ (r.GetCHAIGroups(), 0x80000001u);
    EXPECT_EQ (r.GetExtendedDeviceCapabilities(), 0x11u);
    EXPECT_STREQ (r.GetName().GetText(), name);
    EXPECT_STREQ (r.GetMachineName().GetText(), machine);
}
} // namespace

TEST (ServiceDeclarationMessages, roundTripEveryClassAndKind)
{
    // The sizes follow from 60 fixed bytes: "Piano" takes 2 + 5, one alignment byte and 2 for the
    // empty machine name, giving 70. "Pads" and "studio" need no alignment byte: 60 + 6 + 8 = 74.
    CheckMessageCases ({
        { "Declared, odd name", Declaration (0xF0, "Piano", ""), [] (auto& m) { ExpectDeclaration (m, 0xF0, "Piano", ""); }, 70 },
        { "Modified, even name", Declaration (0xF1, "Pads", "studio"), [] (auto& m) { ExpectDeclaration (m, 0xF1, "Pads", "studio"); }, 74 },
        { "Third kind, empty texts", Declaration (0xF4, "", ""), [] (auto& m) { ExpectDeclaration (m, 0xF4, "", ""); }, 64 },
        { "Discarded", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceDiscarded (Dev (3), 0x1234)); },
          [] (auto& m)
          {
              EXPECT_EQ (As<CCPMessage_SM_DeviceDiscarded> (m).GetDevice(), Dev (3));
              EXPECT_EQ (As<CCPMessage_SM_DeviceDiscarded> (m).GetReason(), 0x1234);
          },
          18 },
        { "IdentityChanged", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceIdentityChanged (Dev (4), Dev (5))); },
          [] (auto& m)
          {
              EXPECT_EQ (As<CCPMessage_SM_DeviceIdentityChanged> (m).GetPrevious(), Dev (4));
              EXPECT_EQ (As<CCPMessage_SM_DeviceIdentityChanged> (m).GetNext(), Dev (5));
          },
          26 },
    });
}

TEST (ServiceDeclarationMessages, declarationBytesPutTheMachineNameOnAnEvenOffset)
{
    const Bytes bytes = Serialise (CCPMessage_SM_DeviceDeclarationXXX (0xF0, Dev (1), Dev (0), words, "Piano", ""));
    ASSERT_EQ (bytes.size(), 70u);
    // The kind is the first byte, and 46 00 is the total size of 70.
    EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 6), Hex ("f0 23 00 10 46 00"));
    // Bytes 26 and 27 are zero. The eight words fill 28 to 59, lowest byte first.
    EXPECT_EQ (Bytes (bytes.begin() + 26, bytes.begin() + 32), Hex ("00 00 11 00 00 00"));
    // Name at 60 (2 + 5 bytes), one alignment byte at 67, machine name's length at 68.
    EXPECT_EQ (Bytes (bytes.begin() + 56, bytes.end()), Hex ("01 00 00 80  05 00 50 69 61 6e 6f  00  00 00"));
}

TEST (ServiceDeclarationMessages, textsRunningPastTheEndAreRefused)
{
    Bytes bytes = Serialise (CCPMessage_SM_DeviceDeclarationXXX (0xF0, Dev (1), Dev (0), words, "Piano", "box"));
    ASSERT_EQ (bytes.size(), 73u);
    Bytes longName = bytes;
    // The text would start at 62 and end at 126, in a buffer of 73 bytes.
    longName[60] = 0x40; // name length far past the end
    EXPECT_EQ (Parse (longName), nullptr);
    Bytes longMachine = bytes;
    // The machine name starts at 70, so 3 bytes fit exactly and 4 would need 74.
    longMachine[68] = 4; // one byte more than the buffer holds
    EXPECT_EQ (Parse (longMachine), nullptr);
    Bytes maxName = bytes;
    // 62 + 65535 is 65597, which a 16-bit sum would wrap to 61, back inside the buffer.
    maxName[60] = 0xFF;
    maxName[61] = 0xFF;
    EXPECT_EQ (Parse (maxName), nullptr);
}
