#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Machine.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::DeviceID;
using CPNS::UTF8String;
using InfoReply = CCPMessage_SM_MachineInformationReply;

namespace
{
DeviceID Dev (std::uint16_t n)
{
    return DeviceID ((std::uint16_t) (0x100 + n), (std::uint16_t) (0x200 + n), 0x30000u + n, n);
}

CTransportAddress Mac (std::uint8_t first)
{
    CTransportAddress address;
    address.SetMAC (first, 2, 3, 4, 5, 6);
    address.SetFlags (1);
    return address;
}

std::unique_ptr<CCPMessage_Generic> Info (std::uint16_t format, const char* text)
{
    auto* m = new InfoReply (5, Dev (5), format, Mac (0xA0));
    m->SetSecondAddress (Mac (0xB0));
    for (int i = 0; i < 6; ++i)
        m->SetWord32 (i, 0x100u + (std::uint32_t) i);
    for (int i = 0; i < 4; ++i)
        m->SetWord16 (i, (std::uint16_t) (0x20 + i));
    for (int i = 0; i < 3; ++i)
        m->SetWord64 (i, 0x1000000000ull + (std::uint64_t) i);
    m->SetByte (0x7E);
    m->SetText (text);
    return std::unique_ptr<CCPMessage_Generic> (m);
}

const InfoReply& AsInfo (const CCPMessage_Generic& m)
{
    return dynamic_cast<const InfoReply&> (m);
}

void ExpectAddress (const CTransportAddress& address, std::uint8_t first)
{
    EXPECT_EQ (address.Compare (Mac (first)), 0) << address.ToText();
}
} // namespace

TEST (MachineMessages, roundTripEveryClassAndInformationFormat)
{
    CheckMessageCases ({
        { "MachineInformationRequest",
          []
          {
              auto* m = new CCPMessage_SM_MachineInformationRequest (1, Dev (1), 0x0102);
              m->SetSecondWord (0x0304);
              m->SetAddress (Mac (0x10));
              return std::unique_ptr<CCPMessage_Generic> (m);
          },
          [] (auto& m)
          {
              auto& r = dynamic_cast<const CCPMessage_SM_MachineInformationRequest&> (m);
              EXPECT_EQ (r.GetTransactionId(), 1);
              EXPECT_EQ (r.GetInformationKind(), 0x0102);
              EXPECT_EQ (r.GetSecondWord(), 0x0304);
              ExpectAddress (r.GetAddress(), 0x10);
          },
          30 },
        { "Info 0x0008: words", [] { return Info (0x0008, "os"); },
          [] (auto& m)
          {
              auto& r = AsInfo (m);
              ExpectAddress (r.GetFirstAddress(), 0xA0);
              EXPECT_EQ (r.GetSecondAddress().GetType(), CTransportAddress::typeNone);
              EXPECT_EQ (r.GetWord32 (0), 0x100u);
              EXPECT_EQ (r.GetWord32 (1), 0x101u);
              EXPECT_EQ (r.GetWord32 (2), 0u);
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ (r.GetWord16 (i), 0x20 + i);
              EXPECT_STREQ (r.GetText().GetText(), "os");
          },
          48 },
        { "Info 0x0011: two addresses, longs", [] { return Info (0x0011, ""); },
          [] (auto& m)
          {
              auto& r = AsInfo (m);
              ExpectAddress (r.GetSecondAddress(), 0xB0);
              for (int i = 0; i < 3; ++i)
                  EXPECT_EQ (r.GetWord64 (i), 0x1000000000ull + (std::uint64_t) i);
              EXPECT_EQ (r.GetWord16 (0), 0x20);
          },
          64 },
        { "Info 0x001A: two addresses, counters", [] { return Info (0x001A, "x"); },
          [] (auto& m)
          {
              auto& r = AsInfo (m);
              ExpectAddress (r.GetSecondAddress(), 0xB0);
              for (int i = 0; i < 6; ++i)
                  EXPECT_EQ (r.GetWord32 (i), 0x100u + (std::uint32_t) i);
              EXPECT_EQ (r.GetWord16 (0), 0x20);
              EXPECT_EQ (r.GetByte(), 0x7E);
          },
          67 },
        { "Info 0x0020: counters", [] { return Info (0x0020, ""); }, [] (auto& m) { EXPECT_EQ (AsInfo (m).GetByte(), 0x7E); }, 58 },
        { "Info 0x0003: text alone", [] { return Info (0x0003, "abc"); },
          [] (auto& m)
          {
              EXPECT_EQ (AsInfo (m).GetSecondAddress().GetType(), CTransportAddress::typeNone);
              EXPECT_STREQ (AsInfo (m).GetText().GetText(), "abc");
          },
          33 },
        { "NeighbourhoodRequest", [] { return std::unique_ptr<CCPMessage_Generic> (new CCPMessage_SM_MachineNeighbourhoodRequest (2, Dev (2), 0x55)); },
          [] (auto& m) { EXPECT_EQ (dynamic_cast<const CCPMessage_SM_MachineNeighbourhoodRequest&> (m).GetRequestByte(), 0x55); }, 19 },
        { "NeighbourhoodReply",
          []
          {
              auto* m = new CCPMessage_SM_MachineNeighbourhoodReply (3, Dev (3), Mac (0x30));
              m->AddAddress (0, Mac (0x40));
              m->AddAddress (0, Mac (0x41));
              m->AddAddress (1, Mac (0x50));
              return std::unique_ptr<CCPMessage_Generic> (m);
          },
          [] (auto& m)
          {
              auto& r = dynamic_cast<const CCPMessage_SM_MachineNeighbourhoodReply&> (m);
              ExpectAddress (r.GetOwnAddress(), 0x30);
              ASSERT_EQ (r.GetList (0).size(), 2u);
              ExpectAddress (r.GetList (0)[1], 0x41);
              ASSERT_EQ (r.GetList (1).size(), 1u);
              ExpectAddress (r.GetList (1)[0], 0x50);
          },
          52 },
    });

    // Written only: a CHAI never reads it from a container, but it reads back alone.
    const Bytes clock = Serialise (CCPMessage_SM_SetGlobalClockTime (0x0102030405060708ull));
    EXPECT_EQ (clock, Hex ("40 23 00 10 10 00 00 00 08 07 06 05 04 03 02 01"));
    CCPMessage_SM_SetGlobalClockTime read;
    CWireReader reader (clock.data(), clock.size());
    EXPECT_TRUE (read.Deserialize (reader));
    EXPECT_EQ (read.GetTime(), 0x0102030405060708ull);
    CWireReader shortReader (clock.data(), 15);
    EXPECT_FALSE (CCPMessage_SM_SetGlobalClockTime().Deserialize (shortReader));
    EXPECT_FALSE (CMessageRegistry::Default().IsKnown (CCPMessage_SM_SetGlobalClockTime::messageCode));
}

TEST (MachineMessages, formatsPlaceTheBody)
{
    const Bytes one = Serialise (*Info (0x0008, ""));
    ASSERT_EQ (one.size(), 46u);
    EXPECT_EQ (Bytes (one.begin() + 18, one.begin() + 28), Hex ("08 00  07 01 a0 02 03 04 05 06"));
    EXPECT_EQ (Bytes (one.begin() + 28, one.end()), Hex ("00 01 00 00 01 01 00 00  20 00 21 00 22 00 23 00  00 00"));

    const Bytes two = Serialise (*Info (0x0011, ""));
    ASSERT_EQ (two.size(), 64u);
    EXPECT_EQ (Bytes (two.begin() + 28, two.begin() + 36), Hex ("07 01 b0 02 03 04 05 06"));
    EXPECT_EQ (Bytes (two.begin() + 60, two.end()), Hex ("20 00  00 00"));

    const Bytes none = Serialise (*Info (0x0003, ""));
    EXPECT_EQ (none.size(), 30u);
    EXPECT_EQ (Bytes (none.begin() + 28, none.end()), Hex ("00 00"));
}

TEST (MachineMessages, shortBodiesAndListsAreRefused)
{
    // A body kind whose fixed part is missing: format changed from 0x0003 to 0x0010.
    Bytes bytes = Serialise (*Info (0x0003, "0123456789"));
    bytes[18] = 0x10;
    EXPECT_EQ (Parse (bytes), nullptr);

    CCPMessage_SM_MachineNeighbourhoodReply reply (3, Dev (3), Mac (0x30));
    reply.AddAddress (0, Mac (0x40));
    reply.AddAddress (0, Mac (0x41));
    const Bytes two = Serialise (reply);
    ASSERT_EQ (two.size(), 44u);
    EXPECT_NE (Parse (two), nullptr);

    // p = 3 with 20 bytes after the count.
    Bytes three = two;
    three[26] = 3;
    three.insert (three.end(), 3, 0);
    ASSERT_EQ (three.size() - 27, 20u);
    EXPECT_EQ (Parse (three), nullptr);

    Bytes manyQ = two;
    manyQ[43] = 0xFF;
    EXPECT_EQ (Parse (manyQ), nullptr);

    CCPMessage_SM_MachineNeighbourhoodReply full (1, Dev (1), Mac (1));
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE (full.AddAddress (1, Mac (2)));
    EXPECT_FALSE (full.AddAddress (1, Mac (2))) << "a list's count is one byte";
    EXPECT_FALSE (full.AddAddress (2, Mac (2)));
}
