/*
 * Checks the pieces that the concrete messages are built from: generic frames, the header peek,
 * the code registry, text reading, transport addresses and two data records. Many checks hand a
 * reader input that is a byte too short and expect a refusal, in several places with the target
 * emptied instead of keeping its old contents. Written bytes are compared with hand-made ones or
 * read back into a second object. Each test builds its own objects; the one shared thing is the
 * default registry, which is only asked to create messages.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_NCM.h"
#include "chordplex/runtime/ClockIDData.h"
#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/Serializer.h"
#include "chordplex/runtime/UTF8String.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace CPG;
using namespace wiretest;
using CPNS::CSerializer;
using CPNS::DeviceID;

TEST (MessageBases, genericFramesHaveTheirSizesAndCodes)
{
    // The code is put together from the reply bit and the first two arguments: 0x10020000 + 0x4200
    // + 0xF2 = 0x100242F2. A default reply has just the first part.
    const CCPMessage_Generic_Reply reply (0x4200, 0xF2, 0x0304, DeviceID (1, 2, 3, 4), 9);
    EXPECT_EQ (reply.GetCode(), 0x100242F2u);
    EXPECT_EQ (Serialise (reply), Hex ("f2 42 02 10 13 00  04 03  01 00 02 00 03 00 00 00 04 00  09"));
    EXPECT_EQ (CCPMessage_Generic_Reply().GetCode(), 0x10020000u);

    const Bytes header = Serialise (CCPMessage_Generic_Reply_Request (0x10044220, 1, DeviceID (1, 1, 1, 1)));
    ASSERT_EQ (header.size(), 18u);
    CCPMessage_Generic_Reply_Request reread;
    // This request is nothing but its 18 fixed bytes, so 17 are too few.
    EXPECT_FALSE (reread.DeserializeFrom (header.data(), 17));
    EXPECT_TRUE (reread.DeserializeFrom (header.data(), 18));

    CCPMessage_APP_Generic app (0x10003705);
    ASSERT_TRUE (app.SetPayloadLength (10));
    for (int i = 0; i < 10; ++i)
        app.GetWritablePayload()[i] = (std::uint8_t) (0xA0 + i);
    // The size field 0x12 is 18: 6 bytes of header, a 2-byte payload length and 10 payload bytes.
    // The payload therefore starts at offset 8.
    const Bytes bytes = Serialise (app);
    EXPECT_EQ (bytes, Hex ("05 37 00 10 12 00  0a 00  a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"));
    CCPMessage_APP_Generic received;
    EXPECT_FALSE (received.DeserializeFrom (bytes.data(), bytes.size() - 1));
    ASSERT_TRUE (received.DeserializeFrom (bytes.data(), bytes.size()));
    // The message does not own the payload it has read, so the received bytes must stay alive and
    // in place for as long as the payload is used.
    EXPECT_EQ (received.GetPayload(), bytes.data() + 8) << "payload refers to the received bytes";
}

TEST (MessageBases, headerPeekChecksTheSizeField)
{
    // The size field counts the whole frame, its 6 header bytes included. Five bytes hold no full
    // header, sizes 0 and 5 are below 6, and size 7 is accepted only when a seventh byte is there.
    const struct
    {
        const char* bytes;
        bool ok;
    } rows[] = {
        {"01 42 00 10 06", false},    {"22 42 00 10 06 00", true},  {"22 42 00 10 00 00", false},
        {"22 42 00 10 05 00", false}, {"22 42 00 10 07 00", false}, {"22 42 00 10 07 00 00", true},
    };
    for (const auto& row : rows)
    {
        const Bytes bytes = Hex (row.bytes);
        CWireReader reader (bytes.data(), bytes.size());
        CCPMessageHeader header;
        EXPECT_EQ (header.Peek (reader), row.ok) << row.bytes;
        EXPECT_EQ (reader.Position(), 0u) << "peeking consumes nothing";
    }
}

TEST (MessageBases, registryKnowsEveryReadableCodeAndNothingElse)
{
    const CMessageRegistry& registry = CMessageRegistry::Default();
    // Bit 0x00040000 marks a request and 0x00020000 a reply, while the low 16 bits tell the
    // message. 0x42F2 shows both at work: with the reply bit it gives the generic reply, with the
    // request bit a class of its own.
    const struct
    {
        std::uint32_t code;
        const std::type_info* type;
    } rows[] = {
        {0x10041001, &typeid (CCPMessage_NCM_WhereIsDeviceIDRequest)},
        {0x10021001, &typeid (CCPMessage_NCM_WhereIsDeviceIDReply)},
        {0x10061001, &typeid (CCPMessage_NCM_WhereIsDeviceIDRequest)}, // the request bit wins
        {0x10001001, nullptr},                                         // neither bit
        {0x10041002, &typeid (CCPMessage_NCM_Ping)},                   // "any" ignores the bits
        {0x100242F2, &typeid (CCPMessage_Generic_Reply)},
        {0x100442F2, &typeid (CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest)},
        {0x10004204, &typeid (CCPMessage_LM_DeviceDeclaredOrModified)},
        {0x1000379F, &typeid (CCPMessage_APP_Generic)},
        {0x10004240, nullptr}, // written, never read
        {0x10004209, nullptr},
        {0x10005B02, nullptr},
        {0x10007701, nullptr},
    };
    for (const auto& row : rows)
    {
        std::unique_ptr<CCPMessage_Generic> message (registry.Create (row.code));
        if (row.type == nullptr)
        {
            EXPECT_EQ (message, nullptr) << std::hex << row.code;
            continue;
        }
        // The lines below dereference the message, and typeid on a null pointer's target throws,
        // so a missing message has to end the test here.
        ASSERT_NE (message, nullptr) << std::hex << row.code;
        EXPECT_EQ (typeid (*message), *row.type) << std::hex << row.code;
        // The message keeps the code it was created for: 0x10061001 still has both bits although a
        // request was chosen.
        EXPECT_EQ (message->GetCode(), row.code);
    }
}

TEST (MessageBases, textsAndWideTextsAreBoundsChecked)
{
    // The text starts out filled so that the check after the refusal shows it was cleared. Five
    // bytes are announced and four follow.
    CPNS::UTF8String text ("previous");
    Bytes bytes = Hex ("05 00 61 62 63 64");
    CWireReader shortReader (bytes.data(), bytes.size());
    EXPECT_FALSE (CSerializer::DeserializeUTF8String (shortReader, text));
    EXPECT_TRUE (text.IsEmpty());

    bytes.push_back (0x65);
    // push_back may move the vector's storage, so the completed bytes need a new reader.
    CWireReader reader (bytes.data(), bytes.size());
    ASSERT_TRUE (CSerializer::DeserializeUTF8String (reader, text));
    EXPECT_STREQ (text.GetText(), "abcde");
    EXPECT_TRUE (reader.AtEnd());

    char16_t units[4] = {u'x', u'x', u'x', u'x'};
    std::uint16_t count = 0;
    const Bytes wide = Hex ("03 00 41 00 42 00 43 00");
    // The count is in 16-bit units, not bytes: 3 units take 2 + 6 = 8 bytes. Since no terminator
    // is written, a caller has to go by the count.
    CWireReader fits (wide.data(), wide.size());
    ASSERT_TRUE (CSerializer::DeserializeWString (units, 4, count, fits));
    EXPECT_EQ (count, 3);
    EXPECT_EQ (units[2], u'C');
    EXPECT_EQ (units[3], u'x') << "no terminator";
    // Both limits are checked: 3 units exceed a capacity of 2, and without the last byte the third
    // unit is incomplete.
    CWireReader overCapacity (wide.data(), wide.size());
    EXPECT_FALSE (CSerializer::DeserializeWString (units, 2, count, overCapacity));
    CWireReader cut (wide.data(), wide.size() - 1);
    EXPECT_FALSE (CSerializer::DeserializeWString (units, 4, count, cut));
}

TEST (MessageBases, transportAddressTextsOrderAndWireForm)
{
    CTransportAddress mac;
    mac.SetMAC (0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
    mac.SetFlags (1);
    EXPECT_STREQ (mac.ToText().GetText(), "MAC[00:11:22:33:44:55]F:01");
    CTransportAddress other;
    other.SetType (3);
    EXPECT_STREQ (other.ToText().GetText(), "Unknown[3]");
    std::uint8_t bytes6[6] = {};
    // A default address has no MAC to give.
    EXPECT_FALSE (CTransportAddress().GetMAC (bytes6));
    EXPECT_TRUE (mac.GetMAC (bytes6));
    EXPECT_EQ (bytes6[5], 0x55);

    // Type 3 sorts before a MAC, whose type is 7. Compare takes the flags into account and
    // CompareAddress leaves them out, so the same MAC with flags 2 is greater for one and equal
    // for the other.
    EXPECT_LT (other.Compare (mac), 0);
    CTransportAddress higherFlags = mac;
    higherFlags.SetFlags (2);
    EXPECT_GT (higherFlags.Compare (mac), 0);
    EXPECT_EQ (higherFlags.CompareAddress (mac), 0);

    Bytes wire (8);
    CWireWriter writer (wire.data(), wire.size());
    ASSERT_TRUE (mac.Serialize (writer));
    EXPECT_EQ (wire, Hex ("07 01 00 11 22 33 44 55"));
    CTransportAddress reread;
    CWireReader shortReader (wire.data(), 7);
    // Filling the address first shows that the refusal resets it; 7 of its 8 bytes are not enough.
    reread = mac;
    EXPECT_FALSE (reread.Deserialize (shortReader));
    EXPECT_EQ (reread.GetType(), CTransportAddress::typeNone);
}

TEST (MessageBases, declarationRecordRoundTripAndShortInput)
{
    CDeviceDeclarationData data;
    data.device = DeviceID (1, 2, 3, 4);
    data.parent = DeviceID (5, 6, 7, 0);
    for (int i = 0; i < 7; ++i)
        data.words[i] = 0x01010101u * (std::uint32_t) (i + 1);
    data.shortWords[0] = 0x1111;
    data.shortWords[1] = 0x2222;
    data.longWords[0] = 0x33333333;
    data.longWords[1] = 0x44444444;
    data.moreShortWords[0] = 0x5555;
    data.moreShortWords[1] = 0x6666;
    data.flags = 0x45;
    data.transportAddress.SetMAC (1, 2, 3, 4, 5, 6);

    Bytes bytes (CDeviceDeclarationData::wireSize);
    CWireWriter writer (bytes.data(), bytes.size());
    ASSERT_TRUE (data.Serialize (writer));
    EXPECT_EQ (writer.Position(), 73u);
    // Two device ids take 20 bytes and seven words 28, so the short words start at 48. The long
    // words follow at 52, the second pair of short words at 60, the address at 64 and the flags at
    // 72, which makes 73 bytes.
    EXPECT_EQ (bytes[48], 0x11);
    EXPECT_EQ (bytes[60], 0x55);
    EXPECT_EQ (bytes[64], 7);
    EXPECT_EQ (bytes[72], 0x45);

    CDeviceDeclarationData reread;
    CWireReader reader (bytes.data(), bytes.size());
    ASSERT_TRUE (reread.Deserialize (reader));
    EXPECT_EQ (reread.device, data.device);
    EXPECT_EQ (reread.parent, data.parent);
    EXPECT_EQ (reread.words[6], data.words[6]);
    EXPECT_EQ (reread.longWords[1], data.longWords[1]);
    EXPECT_EQ (reread.moreShortWords[1], data.moreShortWords[1]);
    EXPECT_EQ (reread.transportAddress.Compare (data.transportAddress), 0);
    EXPECT_EQ (reread.flags, 0x45);

    // Only the flags byte is missing, yet fields that come before it are cleared too. The object
    // still holds the full record from the read above, so stale values would show.
    CWireReader shortReader (bytes.data(), 72);
    EXPECT_FALSE (reread.Deserialize (shortReader));
    EXPECT_TRUE (reread.device.IsNull());
    EXPECT_EQ (reread.words[0], 0u);
    EXPECT_EQ (reread.transportAddress.GetType(), CTransportAddress::typeNone);

    // The name has 43 characters and is cut to 32.
    const CClockIDData clock (DeviceID (1, 2, 3, 0), 7, "a name that is longer than thirty-two bytes");
    EXPECT_EQ (clock.GetName().GetLength(), 32);
    EXPECT_TRUE (CClockIDData::Null().GetDeviceId().IsNull());
}
