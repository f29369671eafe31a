/*
 * Checks the device enumeration requests and replies, which are built around one device record.
 * Four request classes share a layout and differ in their code: two start from a filter turned
 * into a record, two continue from a record received in a reply. A reply carries a record too, and
 * the flags in it decide which of the two texts are sent. Records are compared through
 * RecordBytes, so equality here means equal wire bytes.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::UTF8String;

namespace
{
// The four parts of one id differ from each other and from those of other ids: Dev (5) is 0x105,
// 0x205, 0x30005 and 5. A swapped part or a swapped id therefore shows.
DeviceID Dev (std::uint16_t n)
{
    return DeviceID ((std::uint16_t) (0x100 + n), (std::uint16_t) (0x200 + n), 0x30000u + n, n);
}

const CDeclarationWords words { 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x80000001 };

// Fills the record with values that differ from field to field; the flags are left to the caller
// because they also control the texts of a reply.
CDeviceDeclarationData Record (std::uint8_t flags)
{
    CDeviceDeclarationData record;
    record.device = Dev (1);
    record.parent = Dev (2);
    for (int i = 0; i < 7; ++i)
        record.words[i] = 0x1000u + (std::uint32_t) i;
    record.shortWords[0] = 1;
    record.shortWords[1] = 2;
    record.longWords[0] = 3;
    record.longWords[1] = 4;
    record.moreShortWords[0] = 5;
    record.moreShortWords[1] = 6;
    record.transportAddress.SetMAC (1, 2, 3, 4, 5, 6);
    record.flags = flags;
    return record;
}

Bytes RecordBytes (const CDeviceDeclarationData& record)
{
    // The buffer has exactly the record's wire size, so a record that needs more than that cannot
    // be written in full.
    Bytes bytes (CDeviceDeclarationData::wireSize);
    CWireWriter writer (bytes.data(), bytes.size());
    EXPECT_TRUE (record.Serialize (writer));
    return bytes;
}

CDeviceEnumerationFilter Filter()
{
    CDeviceEnumerationFilter filter;
    filter.parent = Dev (3);
    for (int i = 0; i < 7; ++i)
        filter.words[i] = 0x20u + (std::uint32_t) i;
    filter.shortWords[0] = 7;
    filter.longWords[1] = 8;
    filter.moreShortWords[1] = 9;
    // Flag indexes are not bit numbers in the record: index 4 ends up in bit 6, so these three
    // give 0x01 + 0x02 + 0x40 = 0x43.
    filter.flags[0] = true;
    filter.flags[1] = true;
    filter.flags[4] = true;
    return filter;
}

// Both texts are passed to the constructor whatever the flags say, which lets a case show that an
// unannounced text is dropped.
std::unique_ptr<CCPMessage_Generic> Reply (std::uint8_t flags, const char* name, const char* machine)
{
    return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationReply (4, Dev (4), words, Dev (5), Dev (6), name, machine, Record (flags)));
}

// Transaction 8, device Dev (9) and request flag 1 are fixed here, so the request cases have to be
// built with them. The code tells the four classes apart, as the cast goes to their common base.
void ExpectRequest (const CCPMessage_Generic& m, std::uint32_t code, const CDeviceDeclarationData& record)
{
    auto& r = dynamic_cast<const CCPMessage_SM_DeviceEnumerationRequest&> (m);
    EXPECT_EQ (r.GetCode(), code);
    EXPECT_EQ (r.GetTransactionId(), 8);
    EXPECT_EQ (r.GetDeviceId(), Dev (9));
    EXPECT_EQ (RecordBytes (r.GetRecord()), RecordBytes (record));
    EXPECT_EQ (r.GetRequestFlag(), 1);
}
} // namespace

TEST (EnumerationMessages, roundTripEveryClassFieldByField)
{
    // The expected record is made by the same conversion the start requests need; its bytes are
    // checked separately further down.
    const CDeviceDeclarationData filterRecord = Filter().ToRecord();
    const CDeviceDeclarationData position = Record (0x03);

    CheckMessageCases ({
        { "FindFirst", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationFindFirstRequest (8, Dev (9), Filter(), 1)); },
          [filterRecord] (auto& m) { ExpectRequest (m, 0x10042310, filterRecord); }, 94 },
        { "FindLast", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationFindLastRequest (8, Dev (9), Filter(), 1)); },
          [filterRecord] (auto& m) { ExpectRequest (m, 0x10042311, filterRecord); }, 94 },
        { "FindNext", [position] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationFindNextRequest (8, Dev (9), position, 1)); },
          [position] (auto& m) { ExpectRequest (m, 0x10042312, position); }, 94 },
        { "FindPrevious", [position] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationFindPreviousRequest (8, Dev (9), position, 1)); },
          [position] (auto& m) { ExpectRequest (m, 0x10042313, position); }, 94 },
        { "Reply with both texts", [] { return Reply (0x03, "Synth", "studio"); },
          [] (auto& m)
          {
              auto& r = dynamic_cast<const CCPMessage_SM_DeviceEnumerationReply&> (m);
              EXPECT_EQ (r.GetTransactionId(), 4);
              EXPECT_EQ (r.GetFoundDevice(), Dev (5));
              EXPECT_EQ (r.GetFoundParent(), Dev (6));
              EXPECT_EQ (r.GetWords(), words);
              // The fixed part ends at 148. "Synth" runs from there to 155, one padding byte
              // follows, and "studio" fills 156 to 164.
              EXPECT_EQ (RecordBytes (r.GetRecord()), RecordBytes (Record (0x03)));
              EXPECT_STREQ (r.GetName().GetText(), "Synth");
              EXPECT_STREQ (r.GetMachineName().GetText(), "studio");
          },
          164 },
        { "Reply with the machine name only", [] { return Reply (0x01, "ignored", "box"); },
          [] (auto& m)
          {
              auto& r = dynamic_cast<const CCPMessage_SM_DeviceEnumerationReply&> (m);
              // Flag 0x01 stands for the machine name and 0x02 for the name. Only the first is
              // set, so "ignored" never reaches the wire and "box" moves up to 148, ending at 153.
              EXPECT_STREQ (r.GetName().GetText(), "");
              EXPECT_STREQ (r.GetMachineName().GetText(), "box");
          },
          153 },
        { "Reply without texts", [] { return Reply (0x00, "ignored", "ignored"); },
          [] (auto& m)
          {
              auto& r = dynamic_cast<const CCPMessage_SM_DeviceEnumerationReply&> (m);
              // With flags 0 neither text is sent, not even as a length, and the reply stops at
              // 148.
              EXPECT_TRUE (r.GetName().IsEmpty());
              EXPECT_TRUE (r.GetMachineName().IsEmpty());
          },
          148 },
        { "DoneReply", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_DeviceEnumerationDoneReply (3, Dev (3), 7)); },
          [] (auto& m) { EXPECT_EQ (dynamic_cast<const CCPMessage_SM_DeviceEnumerationDoneReply&> (m).GetResult(), 7); }, 19 },
    });
}

TEST (EnumerationMessages, theRecordFlagsDecideWhichTextsTravel)
{
    // The machine name is announced but empty, so it still takes its two length bytes: 148 + 5 + 1
    // + 2 = 156.
    const Bytes both = Serialise (*Reply (0x03, "abc", ""));
    ASSERT_EQ (both.size(), 156u);
    // Name at 148, one alignment byte at 153, the machine name's length at 154.
    EXPECT_EQ (Bytes (both.begin() + 148, both.end()), Hex ("03 00 61 62 63  00  00 00"));
    // The record ends with its flags byte at 92; three zero bytes bring the next field to 96.
    EXPECT_EQ (Bytes (both.begin() + 93, both.begin() + 96), Hex ("00 00 00"));

    Bytes lying = Serialise (*Reply (0x00, "", ""));
    lying[92] = 0x02; // the record now announces a name the buffer does not hold
    EXPECT_EQ (Parse (lying), nullptr);

    Bytes overrun = both;
    // The length now asks for one byte although the buffer ends right after the length field.
    overrun[154] = 1;
    EXPECT_EQ (Parse (overrun), nullptr);
}

TEST (EnumerationMessages, requestsCarryTheirRecordByteForByte)
{
    // A start request's record: null device, the filter's fields and flags 1, 2 and 5 in bits 0, 1 and 6.
    const CCPMessage_SM_DeviceEnumerationFindFirstRequest first (8, Dev (9), Filter(), 1);
    const Bytes firstBytes = Serialise (first);
    // The record starts at 20 with its 10-byte device id, which stays zero because a filter has no
    // device of its own.
    EXPECT_EQ (Bytes (firstBytes.begin() + 20, firstBytes.begin() + 30), Bytes (10, 0));
    EXPECT_EQ (firstBytes[92], 0x43);
    // The request flag is the single byte after the record, which ends at 93.
    EXPECT_EQ (firstBytes[93], 0x01);

    // A continue request sends the record of the reply it goes on from, unchanged.
    const auto reply = Parse (Serialise (*Reply (0x03, "Synth", "studio")));
    ASSERT_NE (reply, nullptr);
    const CDeviceDeclarationData& position = dynamic_cast<const CCPMessage_SM_DeviceEnumerationReply&> (*reply).GetRecord();
    const Bytes next = Serialise (CCPMessage_SM_DeviceEnumerationFindNextRequest (8, Dev (9), position, 1));
    // The range covers the 73 record bytes and leaves out the request flag. The record has been
    // serialised, parsed and serialised again by now, so a field lost on the way would show here.
    EXPECT_EQ (Bytes (next.begin() + 20, next.begin() + 93), RecordBytes (Record (0x03)));

    // The default constructor must set the code as well, not just the one that takes the fields.
    EXPECT_EQ (CCPMessage_SM_DeviceEnumerationFindPreviousRequest().GetCode(), 0x10042313u);
    EXPECT_EQ (CCPMessage_SM_DeviceEnumerationFindPreviousRequest (1, Dev (1), position, 1).GetCode(), 0x10042313u);
}
