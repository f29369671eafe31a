#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Services.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::ControllerID;
using CPNS::DeviceID;
using CPNS::Endpoint;
using CPNS::UTF8String;

namespace
{
DeviceID Dev (std::uint16_t n)
{
    return DeviceID ((std::uint16_t) (0x100 + n), (std::uint16_t) (0x200 + n), 0x30000u + n, n);
}

template <typename M>
const M& As (const CCPMessage_Generic& m)
{
    return dynamic_cast<const M&> (m);
}

template <typename M, typename... Args>
std::function<std::unique_ptr<CCPMessage_Generic>()> Make (Args... args)
{
    return [=] { return std::unique_ptr<CCPMessage_Generic> (new M (args...)); };
}

Endpoint Disabled (Endpoint e)
{
    e.disabled = true;
    return e;
}

const std::uint8_t block[5] = { 'D', 'I', 'S', 'D', 9 };

std::unique_ptr<CCPMessage_Generic> CollectReply (std::uint16_t length)
{
    auto* m = new CCPMessage_SM_D_CollectSetupDataReply (5, Dev (5));
    m->SetData (0, 64, 1, 0xABCD, 0x400, length, true, block);
    return std::unique_ptr<CCPMessage_Generic> (m);
}

std::unique_ptr<CCPMessage_Generic> RestoreRequest()
{
    auto* m = new CCPMessage_SM_D_RestoreSetupDataRequest (6, Dev (6));
    m->SetData (1, 0x1234, 0x800, 5, false, block);
    return std::unique_ptr<CCPMessage_Generic> (m);
}
} // namespace

TEST (ServiceControlMessages, roundTripEveryClassFieldByField)
{
    const CPCHAI::CControllerAssignment assignment (1, 0x10, 2, 127, 0x40, 0x7F);

    CheckMessageCases ({
        { "Remote_Destination", Make<CCPMessage_SM_Remote_Destination> ((std::uint16_t) 0x0303, (std::uint16_t) 4, Endpoint (Dev (1), 2), Disabled (Endpoint (Dev (2), 3))),
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_Remote_Destination> (m);
              EXPECT_EQ (r.GetCommand(), 0x0303);
              EXPECT_EQ (r.GetPortNumber(), 4);
              EXPECT_EQ (r.GetFirst(), Endpoint (Dev (1), 2));
              EXPECT_FALSE (r.GetFirst().disabled);
              EXPECT_EQ (r.GetSecond(), Endpoint (Dev (2), 3));
              EXPECT_TRUE (r.GetSecond().disabled);
          },
          35 },
        { "Remote_GenericChange", Make<CCPMessage_SM_Remote_GenericChange> (UTF8String ("Lead"), (std::uint8_t) 1, 0xCAFEu, 0x80000003u),
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_Remote_GenericChange> (m);
              EXPECT_STREQ (r.GetName().GetText(), "Lead");
              EXPECT_EQ (r.GetFlag(), 1);
              EXPECT_EQ (r.GetValue(), 0xCAFEu);
              EXPECT_EQ (r.GetCHAIGroups(), 0x80000003u);
          },
          23 },
        { "B_RecordingControl", Make<CCPMessage_SM_B_RecordingControl> ((std::uint16_t) 2),
          [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_B_RecordingControl> (m).GetCommand(), 2); }, 8 },
        { "D_RecordingControl", Make<CCPMessage_SM_D_RecordingControl> ((std::uint16_t) 5, (std::uint16_t) 9),
          [] (auto& m)
          {
              EXPECT_EQ (As<CCPMessage_SM_D_RecordingControl> (m).GetCommand(), 5);
              EXPECT_EQ (As<CCPMessage_SM_D_RecordingControl> (m).GetArgument(), 9);
          },
          10 },
        { "D_CollectSetupDataRequest", Make<CCPMessage_SM_D_CollectSetupDataRequest> ((std::uint16_t) 3, Dev (3), (std::uint16_t) 1, 0x11223344u, 0x400u, (std::uint16_t) 1024),
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_D_CollectSetupDataRequest> (m);
              EXPECT_EQ (r.GetTransactionId(), 3);
              EXPECT_EQ (r.GetDeviceId(), Dev (3));
              EXPECT_EQ (r.GetDataKind(), 1);
              EXPECT_EQ (r.GetReference(), 0x11223344u);
              EXPECT_EQ (r.GetOffset(), 0x400u);
              EXPECT_EQ (r.GetLongestBlock(), 1024);
          },
          30 },
        { "D_CollectSetupDataReply", [] { return CollectReply (5); },
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_D_CollectSetupDataReply> (m);
              EXPECT_EQ (r.GetTransactionId(), 5);
              EXPECT_EQ (r.GetStatus(), 0);
              EXPECT_EQ (r.GetBlockFormat(), 64);
              EXPECT_EQ (r.GetDataKind(), 1);
              EXPECT_TRUE (r.IsLastBlock());
              EXPECT_EQ (r.GetReference(), 0xABCDu);
              EXPECT_EQ (r.GetNextOffset(), 0x400u);
              ASSERT_EQ (r.GetLength(), 5);
              EXPECT_EQ (Bytes (r.GetBytes(), r.GetBytes() + 5), Bytes (block, block + 5));
          },
          37 },
        { "D_CollectSetupDataReply, empty", [] { return CollectReply (0); },
          [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_D_CollectSetupDataReply> (m).GetBytes(), nullptr); }, 32 },
        { "D_RestoreSetupDataRequest", RestoreRequest,
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_D_RestoreSetupDataRequest> (m);
              EXPECT_EQ (r.GetDataKind(), 1);
              EXPECT_FALSE (r.IsLastBlock());
              EXPECT_EQ (r.GetReference(), 0x1234u);
              EXPECT_EQ (r.GetOffset(), 0x800u);
              ASSERT_EQ (r.GetLength(), 5);
              EXPECT_EQ (Bytes (r.GetBytes(), r.GetBytes() + 5), Bytes (block, block + 5));
          },
          35 },
        { "D_RestoreSetupDataReply",
          []
          {
              auto* m = new CCPMessage_SM_D_RestoreSetupDataReply (7, Dev (7));
              m->SetResult (19, 0x55u, 0x66u);
              return std::unique_ptr<CCPMessage_Generic> (m);
          },
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_D_RestoreSetupDataReply> (m);
              EXPECT_EQ (r.GetStatus(), 19);
              EXPECT_EQ (r.GetReference(), 0x55u);
              EXPECT_EQ (r.GetOffset(), 0x66u);
          },
          29 },
        { "Signal, addressed", Make<CCPMessage_SM_Signal> (true, (std::uint16_t) 0x2031, (std::uint16_t) 1, (std::uint16_t) 2, (std::uint16_t) 3, (std::uint16_t) 4, UTF8String ("go"), Endpoint (Dev (8), 1)),
          [] (auto& m)
          {
              auto& r = As<CCPMessage_SM_Signal> (m);
              EXPECT_EQ (r.GetCode(), CCPMessage_SM_Signal::addressedCode);
              EXPECT_FALSE (r.IsBroadcast());
              EXPECT_EQ (r.GetSignalCode(), 0x2031);
              for (int i = 1; i <= 4; ++i)
                  EXPECT_EQ (r.GetArgument (i), i);
              EXPECT_EQ (r.GetEndpoint(), Endpoint (Dev (8), 1));
              EXPECT_STREQ (r.GetText().GetText(), "go");
          },
          32 },
        { "Signal, broadcast", Make<CCPMessage_SM_Signal> (false, (std::uint16_t) 0x9204, (std::uint16_t) 0, (std::uint16_t) 0, (std::uint16_t) 0, (std::uint16_t) 0, UTF8String(), Endpoint()),
          [] (auto& m)
          {
              EXPECT_EQ (m.GetCode(), CCPMessage_SM_Signal::broadcastCode);
              EXPECT_TRUE (As<CCPMessage_SM_Signal> (m).IsBroadcast());
          },
          30 },
        { "ServiceDevice", Make<CCPMessage_SM_ServiceDevice> ((std::uint16_t) 3),
          [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_ServiceDevice> (m).GetServiceCode(), 3); }, 8 },
        { "AssignController", Make<CCPMessage_SM_AssignController> (ControllerID (2, 7, 1), assignment, UTF8String ("Cutoff")),
          [assignment] (auto& m)
          {
              auto& r = As<CCPMessage_SM_AssignController> (m);
              EXPECT_EQ (r.GetControllerID(), ControllerID (2, 7, 1));
              EXPECT_EQ (r.GetAssignment(), assignment);
              EXPECT_STREQ (r.GetName().GetText(), "Cutoff");
          },
          32 },
        { "Learn", Make<CCPMessage_SM_Learn> ((std::uint16_t) 2, ControllerID (1, 3, 0)),
          [] (auto& m)
          {
              EXPECT_EQ (As<CCPMessage_SM_Learn> (m).GetCommand(), 2);
              EXPECT_EQ (As<CCPMessage_SM_Learn> (m).GetControllerID(), ControllerID (1, 3, 0));
          },
          14 },
        { "SmartConnectWire", Make<CCPMessage_SM_SmartConnectWire> (Dev (9)),
          [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_SmartConnectWire> (m).GetDevice(), Dev (9)); }, 16 },
    });
}

TEST (ServiceControlMessages, bytesMatchTheLayouts)
{
    const Bytes destination = Serialise (CCPMessage_SM_Remote_Destination (0x0104, 1, Endpoint (Dev (1), 2), Disabled (Endpoint (Dev (2), 3))));
    EXPECT_EQ (Bytes (destination.begin(), destination.begin() + 10), Hex ("51 23 00 10 23 00 04 01 01 00"));
    EXPECT_EQ (destination[34], 0x02) << "second endpoint disabled, first enabled";

    const Bytes change = Serialise (CCPMessage_SM_Remote_GenericChange ("Lead", 1, 0x01020304, 0x0A0B0C0D));
    EXPECT_EQ (change, Hex ("52 23 00 10 17 00  00 00  04 03 02 01  0d 0c 0b 0a  04 00 4c 65 61 64  01"));

    const Bytes signal = Serialise (CCPMessage_SM_Signal (true, 0x3030, 1, 2, 3, 4, "", Endpoint()));
    ASSERT_EQ (signal.size(), 30u);
    EXPECT_EQ (Bytes (signal.begin() + 6, signal.begin() + 16), Hex ("30 30 01 00 02 00 03 00 04 00"));
    EXPECT_EQ (Bytes (signal.begin() + 28, signal.end()), Hex ("00 00"));

    const Bytes collect = Serialise (*CollectReply (5));
    EXPECT_EQ (Bytes (collect.begin() + 18, collect.end()), Hex ("00 40 01 01 05 00  cd ab 00 00  00 04 00 00  44 49 53 44 09"));

    const Bytes restore = Serialise (*RestoreRequest());
    EXPECT_EQ (Bytes (restore.begin() + 18, restore.end()), Hex ("05 00  34 12 00 00  00 08 00 00  01 00  44 49 53 44 09"));
}

TEST (ServiceControlMessages, blocksMustBeWhollyPresentAndWithinTheirLimit)
{
    Bytes collect = Serialise (*CollectReply (5));
    collect[22] = 6; // announces one byte more than follows
    EXPECT_EQ (Parse (collect), nullptr);
    collect[22] = 0xFF;
    collect[23] = 0xFF;
    EXPECT_EQ (Parse (collect), nullptr);

    Bytes restore = Serialise (*RestoreRequest());
    restore[18] = 6;
    EXPECT_EQ (Parse (restore), nullptr);

    // A restore block above 1024 bytes is never made, and never taken.
    const std::vector<std::uint8_t> big (1025, 0x5A);
    CCPMessage_SM_D_RestoreSetupDataRequest request (1, Dev (1));
    ASSERT_TRUE (request.SetData (1, 2, 3, 5, false, block));
    EXPECT_FALSE (request.SetData (1, 2, 3, 1025, false, big.data()));
    EXPECT_EQ (request.GetLength(), 0);
    EXPECT_EQ (Serialise (request).size(), 30u);

    CCPMessage_SM_D_RestoreSetupDataRequest fits (1, Dev (1));
    ASSERT_TRUE (fits.SetData (1, 2, 3, 1024, false, big.data()));
    Bytes tooBig = Serialise (fits);
    tooBig.push_back (0x5A);
    tooBig[18] = 0x01;
    tooBig[19] = 0x04; // 1025
    EXPECT_EQ (Parse (tooBig), nullptr);

    // Reading a second time replaces the block.
    const auto parsed = Parse (Serialise (*CollectReply (5)));
    ASSERT_NE (parsed, nullptr);
    auto& reply = const_cast<CCPMessage_SM_D_CollectSetupDataReply&> (As<CCPMessage_SM_D_CollectSetupDataReply> (*parsed));
    const Bytes empty = Serialise (*CollectReply (0));
    CWireReader reader (empty.data(), empty.size());
    ASSERT_TRUE (reply.Deserialize (reader));
    EXPECT_EQ (reply.GetLength(), 0);
}

TEST (ServiceControlMessages, defaultsAreNotServedAndEmpty)
{
    CCPMessage_SM_D_CollectSetupDataReply reply;
    EXPECT_EQ (reply.GetStatus(), CCPMessage_SM_D_CollectSetupDataReply::notServed);
    EXPECT_EQ (reply.GetSize(), 32u);
    EXPECT_EQ (CCPMessage_SM_Signal().GetCode(), CCPMessage_SM_Signal::addressedCode);
}
