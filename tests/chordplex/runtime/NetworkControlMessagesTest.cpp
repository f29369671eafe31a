/*
 * Checks the network control messages in three steps: a round trip with a row for each class
 * covered, a comparison with exact bytes, and two unusual inputs. The round trip cannot notice a
 * mistake that writer and reader share, such as a swapped byte order, which is what the comparison
 * with hand-written bytes is good for. DeviceOnly supplies the rows for messages that carry
 * nothing but a device id.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_NCM.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;

namespace
{
CTransportAddress Mac()
{
    CTransportAddress address;
    address.SetMAC (0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
    // Flags other than zero make a lost or skipped flags byte fail the comparison.
    address.SetFlags (1);
    return address;
}

template <typename M> MessageCase DeviceOnly (const char* name, std::uint16_t n)
{
    // The same number builds the message and the expected id. The 16 bytes are the 6-byte header
    // and a 10-byte device id.
    return {name, Make<M> (Dev (n)), [n] (auto& m) { EXPECT_EQ (As<M> (m).GetDeviceId(), Dev (n)); }, 16};
}
} // namespace

TEST (NetworkControlMessages, roundTripEveryClassFieldByField)
{
    // Sizes add up from the 6-byte header, 10 bytes for a device id and 8 for an address. A
    // WhereIsDeviceIDReply is 6 + 2 + 10 + 10 = 28; a ping is 6 + 2 + 8 + 4 + 8, also 28.
    CheckMessageCases ({
        {"WhereIsDeviceIDRequest", Make<CCPMessage_NCM_WhereIsDeviceIDRequest> ((std::uint16_t)0x0102, Dev (1)),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_WhereIsDeviceIDRequest> (m);
             EXPECT_EQ (r.GetTransactionId(), 0x0102);
             EXPECT_EQ (r.GetDeviceId(), Dev (1));
         },
         18},
        {"WhereIsDeviceIDReply", Make<CCPMessage_NCM_WhereIsDeviceIDReply> ((std::uint16_t)3, Dev (2), Dev (3)),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_WhereIsDeviceIDReply> (m);
             EXPECT_EQ (r.GetTransactionId(), 3);
             EXPECT_EQ (r.GetDeviceId(), Dev (2));
             EXPECT_EQ (r.GetSecondDeviceId(), Dev (3));
         },
         28},
        {"Ping", Make<CCPMessage_NCM_Ping> ((std::uint8_t)0x7E, Mac(), 0x0102030405060708ull, 0xA0B0C0D0u),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_Ping> (m);
             EXPECT_EQ (r.GetByteValue(), 0x7E);
             EXPECT_EQ (r.GetValue64(), 0x0102030405060708ull);
             EXPECT_EQ (r.GetValue32(), 0xA0B0C0D0u);
             EXPECT_EQ (r.GetAddress().Compare (Mac()), 0);
         },
         28},
        {"NetworkModified", Make<CCPMessage_NCM_NetworkModified> (Mac(), false, true, true),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_NetworkModified> (m);
             // The three bools become bits 0, 1 and 2 in argument order, so false, true, true
             // gives 2 + 4 = 6.
             EXPECT_EQ (r.GetFlags(), 0x06);
             EXPECT_EQ (r.GetAddress().Compare (Mac()), 0);
         },
         15},
        {"Duplicate_CheckDeviceExists", Make<CCPMessage_NCM_Duplicate_CheckDeviceExists> (Dev (4), (std::uint8_t)0x33),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_Duplicate_CheckDeviceExists> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (4));
             EXPECT_EQ (r.GetFlag(), 0x33);
         },
         17},
        {"Duplicate_DeviceExists", Make<CCPMessage_NCM_Duplicate_DeviceExists> (Dev (5), 0xDEADBEEFu),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_Duplicate_DeviceExists> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (5));
             EXPECT_EQ (r.GetValue(), 0xDEADBEEFu);
         },
         20},
        DeviceOnly<CCPMessage_NCM_Duplicate_Restart> ("Duplicate_Restart", 6),
        DeviceOnly<CCPMessage_NCM_Duplicate_Fixed_Mismatch> ("Duplicate_Fixed_Mismatch", 7),
        DeviceOnly<CCPMessage_NCM_DevicePresenceRequest> ("DevicePresenceRequest", 8),
        {"DevicePresenceReply", Make<CCPMessage_NCM_DevicePresenceReply> (Dev (9), true),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_NCM_DevicePresenceReply> (m);
             EXPECT_EQ (r.GetDeviceId(), Dev (9));
             EXPECT_TRUE (r.IsPresent());
         },
         17},
    });
}

TEST (NetworkControlMessages, bytesMatchTheLayouts)
{
    // True, false, true gives 1 + 4 = 5, the byte after the header. The address follows as type
    // 07, flags 01 and the MAC.
    const CCPMessage_NCM_NetworkModified modified (Mac(), true, false, true);
    EXPECT_EQ (Serialise (modified), Hex ("03 10 00 10 0f 00  05  07 01 00 11 22 33 44 55"));

    // The byte value takes two bytes, 09 00, and the numbers go out lowest byte first. A default
    // address is written as type 7f with zeros after it.
    const CCPMessage_NCM_Ping ping (9, CTransportAddress(), 0x1122334455667788ull, 0x01020304);
    EXPECT_EQ (Serialise (ping),
               Hex ("02 10 00 10 1c 00  09 00  88 77 66 55 44 33 22 11  04 03 02 01  7f 00 00 00 00 00 00 00"));

    // The third part of a device id is 32 bits wide, so 0x00040003 appears as 03 00 04 00; the
    // other parts take two bytes each.
    const CCPMessage_NCM_DevicePresenceRequest presence (DeviceID (1, 2, 0x00040003, 5));
    EXPECT_EQ (Serialise (presence), Hex ("20 10 04 10 10 00  01 00 02 00 03 00 04 00 05 00"));
}

TEST (NetworkControlMessages, readersOfTheEdgeCases)
{
    // A ping short of its address: refused, and the address reads as none.
    CCPMessage_NCM_Ping ping (1, Mac(), 2, 3);
    Bytes bytes = Serialise (ping);
    bytes.pop_back();
    // Built with a real address and flags of 1, so the none and the zero found below can only come
    // from the failed read.
    CCPMessage_NCM_Ping reread (0, Mac(), 0, 0);
    EXPECT_FALSE (reread.DeserializeFrom (bytes.data(), bytes.size()));
    EXPECT_EQ (reread.GetAddress().GetType(), CTransportAddress::typeNone);
    EXPECT_EQ (reread.GetAddress().GetFlags(), 0);

    // Any non-zero presence byte means present.
    auto present = Parse (Hex ("21 10 02 10 11 00  01 00 02 00 03 00 04 00 05 00  80"));
    // The next line dereferences the message, so a refusal has to end the test here.
    ASSERT_NE (present, nullptr);
    EXPECT_TRUE (As<CCPMessage_NCM_DevicePresenceReply> (*present).IsPresent());
}
