/*
 * Round-trips the device enumeration messages and checks that a record taken from a reply goes
 * back out in a follow-up request with the same bytes. Record() makes the sample record that the
 * cases send, and ExpectRecord() compares what arrives with a fresh copy of it. Bits 0x01 and 0x02
 * of the record's flags decide which texts a reply carries, so the flags passed to Reply() steer
 * both the message size and the texts expected back.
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
const CDeclarationWords words{1, 2, 3, 4, 5, 6, 7, 8};

// The numbers are all distinct, so two fields swapped on the wire would show up. Array elements
// not set here keep their defaults, and ExpectRecord() does not look at them; a new element has to
// be added in both places.
CDeviceDeclarationData Record (std::uint8_t flags)
{
    CDeviceDeclarationData record;
    record.device = Dev (7);
    record.parent = Dev (8);
    for (int i = 0; i < 7; ++i)
        record.words[i] = 0x100u + (std::uint32_t)i;
    record.shortWords[0] = 11;
    record.longWords[1] = 12;
    record.moreShortWords[1] = 13;
    record.transportAddress.SetMAC (1, 2, 3, 4, 5, 6);
    record.flags = flags;
    return record;
}

void ExpectRecord (const CDeviceDeclarationData& got, const CDeviceDeclarationData& expected)
{
    EXPECT_EQ (got.device, expected.device);
    EXPECT_EQ (got.parent, expected.parent);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (got.words[i], expected.words[i]);
    EXPECT_EQ (got.shortWords[0], expected.shortWords[0]);
    EXPECT_EQ (got.longWords[1], expected.longWords[1]);
    EXPECT_EQ (got.moreShortWords[1], expected.moreShortWords[1]);
    EXPECT_EQ (got.transportAddress.Compare (expected.transportAddress), 0);
    EXPECT_EQ (got.flags, expected.flags);
}

// Both continue requests take the same arguments and have the same layout, so one template serves
// them. The record fills offsets 20 to 92 and the flag follows at 93, which makes 94 bytes.
template <typename M> MessageCase Continue (const char* name)
{
    return {name, Make<M> ((std::uint16_t)5, Dev (1), Record (0x03), (std::uint8_t)1),
            [] (auto& m)
            {
                auto& r = As<M> (m);
                EXPECT_EQ (r.GetTransactionId(), 5);
                ExpectRecord (r.GetRecord(), Record (0x03));
                EXPECT_EQ (r.GetFlag(), 1);
            },
            94};
}

// A text whose bit is off in flags is left out of the message even though the constructor receives
// it, and it reads back as empty. Sizes build on 148 bytes without texts: abc takes 5 plus a
// padding byte and the empty machine name 2, so 156; host alone takes 6, so 154.
MessageCase Reply (const char* name, std::uint8_t flags, const char* device, const char* machine, std::uint32_t size)
{
    return {name,
            Make<CCPMessage_SM_DeviceEnumerationReply> ((std::uint16_t)6, Dev (1), words, Dev (2), Dev (3),
                                                        UTF8String (device), UTF8String (machine), Record (flags)),
            [=] (auto& m)
            {
                auto& r = As<CCPMessage_SM_DeviceEnumerationReply> (m);
                ExpectRecord (r.GetRecord(), Record (flags));
                EXPECT_EQ (r.GetFoundDeviceId(), Dev (2));
                EXPECT_EQ (r.GetParent(), Dev (3));
                EXPECT_EQ (r.GetWords(), words);
                EXPECT_STREQ (r.GetName().GetText(), (flags & 2) ? device : "");
                EXPECT_STREQ (r.GetMachineName().GetText(), (flags & 1) ? machine : "");
            },
            size};
}
} // namespace

TEST (DeviceEnumerationMessages, roundTripEveryClassFieldByField)
{
    CheckMessageCases ({
        {"FindFirst",
         Make<CCPMessage_SM_DeviceEnumerationFindFirstRequest> ((std::uint16_t)4, Dev (1), Record (0), true, false,
                                                                true, false, true, (std::uint8_t)1),
         [] (auto& m)
         {
             // The sample record goes in with a device, a MAC address and flags 0. The request
             // drops the first two and fills flags from its own arguments, 0x45 being 0x40 + 0x04
             // + 0x01, while parent and words pass through untouched.
             auto& r = As<CCPMessage_SM_DeviceEnumerationFindFirstRequest> (m);
             EXPECT_EQ (r.GetTransactionId(), 4);
             EXPECT_TRUE (r.GetRecord().device.IsNull()) << "a filter has no device of its own";
             EXPECT_EQ (r.GetRecord().parent, Dev (8));
             EXPECT_EQ (r.GetRecord().words[6], 0x106u);
             EXPECT_EQ (r.GetRecord().moreShortWords[1], 13);
             EXPECT_EQ (r.GetRecord().transportAddress.GetType(), CTransportAddress::typeNone);
             EXPECT_EQ (r.GetRecord().flags, 0x45);
         },
         94},
        {"FindLast",
         Make<CCPMessage_SM_DeviceEnumerationFindLastRequest> ((std::uint16_t)4, Dev (1), Record (0), true, false, true,
                                                               false, true, (std::uint8_t)1),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_DeviceEnumerationFindLastRequest> (m).GetRecord().flags, 0x45); },
         94},
        Continue<CCPMessage_SM_DeviceEnumerationFindNextRequest> ("FindNext"),
        Continue<CCPMessage_SM_DeviceEnumerationFindPreviousRequest> ("FindPrevious"),
        Reply ("reply without texts", 0x00, "ignored", "ignored", 148),
        Reply ("reply with both texts", 0x03, "abc", "", 156),
        Reply ("reply with the machine name only", 0x01, "x", "host", 154),
        {"DoneReply", Make<CCPMessage_SM_DeviceEnumerationDoneReply> ((std::uint16_t)9, Dev (4), (std::uint8_t)3),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_DeviceEnumerationDoneReply> (m).GetResult(), 3); }, 19},
    });
}

TEST (DeviceEnumerationMessages, continueRequestsSendTheRecordBackByteForByte)
{
    const CCPMessage_SM_DeviceEnumerationReply reply (1, Dev (1), words, Dev (2), Dev (3), UTF8String ("abc"),
                                                      UTF8String(), Record (0x83));
    const Bytes replyBytes = Serialise (reply);
    // The name covers 148 to 152, a padding byte sits at 153, and the empty machine name is still
    // written as a zero length at 154 because its flag bit is set.
    EXPECT_EQ (Bytes (replyBytes.begin() + 148, replyBytes.end()), Hex ("03 00 61 62 63  00  00 00"));

    auto parsed = Parse (replyBytes);
    // Has to be an ASSERT, since the next step dereferences parsed.
    ASSERT_NE (parsed, nullptr);
    const CCPMessage_SM_DeviceEnumerationFindPreviousRequest previous (
        2, Dev (1), As<CCPMessage_SM_DeviceEnumerationReply> (*parsed).GetRecord(), 1);
    EXPECT_EQ (previous.GetCode(), 0x10042313u);
    const Bytes requestBytes = Serialise (previous);
    // Compares just the 73 bytes of the record. The transaction ids differ on purpose, 1 against
    // 2, and offset 93 holds the request's own flag, so both lie outside the range.
    EXPECT_EQ (Bytes (requestBytes.begin() + 20, requestBytes.begin() + 93),
               Bytes (replyBytes.begin() + 20, replyBytes.begin() + 93));
    EXPECT_EQ (CCPMessage_SM_DeviceEnumerationFindPreviousRequest().GetCode(), 0x10042313u);
}
