/*
 * Pins the wire form of the service control messages. The first test describes each message by a
 * maker, a check of its getters and its expected size, and hands the list to CheckMessageCases.
 * The second compares chosen messages with literal bytes, which would show a layout change that
 * writer and reader share and a round trip would miss. The third covers the setup data messages,
 * whose blocks have a length of their own that must agree with the bytes present and, for restore
 * requests, stay within 1024.
 */
#include "WireTestSupport.h"

#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <gtest/gtest.h>

using namespace CPG;
using namespace wiretest;
using CPNS::Endpoint;
using CPNS::UTF8String;

namespace
{
// Takes the endpoint by value, so the caller's object keeps its own mark. The constructor calls
// used here leave disabled false.
Endpoint Disabled (Endpoint e)
{
    e.disabled = true;
    return e;
}

const CPNS::ControllerID& Controller()
{
    // Built once on first use and then shared by the cases. The three numbers go out in this order
    // as little-endian 16-bit words: 07 00, 03 10, 02 00.
    static CPNS::ControllerID id = []
    {
        CPNS::ControllerID c;
        c.SetFromWireOrder (7, 0x1003, 2);
        return c;
    }();
    return id;
}

// Nine bytes long, which is the 9 added to the fixed sizes 32 and 30 in the setup data cases.
const Bytes block{'D', 'I', 'S', 'D', 9, 0, 0, 0, 0xAB};
} // namespace

TEST (ServiceControlMessages, roundTripEveryClassFieldByField)
{
    const CPCHAI::CControllerAssignment assignment (1, 2, 3, 4, 5, 6);
    // The number closing each entry is the serialised size, header included. Learn, for example,
    // has 6 header bytes, 6 for the controller and 2 for the command, which makes 14.
    CheckMessageCases ({
        {"Remote_Destination",
         Make<CCPMessage_SM_Remote_Destination> ((std::uint16_t)0x0301, (std::uint16_t)4, Endpoint (1, 2, 3, 0, 5),
                                                 Disabled (Endpoint (6, 7, 8, 0, 9))),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_Remote_Destination> (m);
             EXPECT_EQ (r.GetCommand(), 0x0301);
             EXPECT_EQ (r.GetPort(), 4);
             EXPECT_EQ (r.GetFirst(), Endpoint (1, 2, 3, 0, 5));
             EXPECT_FALSE (r.GetFirst().disabled);
             // The expected endpoint is not disabled, yet it must compare equal to one that is:
             // equality leaves the mark out. That is why disabled has checks of its own, and why
             // only the second endpoint is marked, so that a swap would show.
             EXPECT_EQ (r.GetSecond(), Endpoint (6, 7, 8, 0, 9));
             EXPECT_TRUE (r.GetSecond().disabled);
         },
         35},
        {"Remote_GenericChange",
         Make<CCPMessage_SM_Remote_GenericChange> (UTF8String ("name"), (std::uint8_t)1, 0xABCDu, 0x80000002u),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_Remote_GenericChange> (m);
             EXPECT_STREQ (r.GetName().GetText(), "name");
             EXPECT_EQ (r.GetFlag(), 1);
             EXPECT_EQ (r.GetValue(), 0xABCDu);
             // The top bit is set, so a value cut short or sign-changed on the way would not
             // match.
             EXPECT_EQ (r.GetCHAIGroups(), 0x80000002u);
         },
         23},
        {"B_RecordingControl", Make<CCPMessage_SM_B_RecordingControl> ((std::uint16_t)2),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_B_RecordingControl> (m).GetCommand(), 2); }, 8},
        {"D_RecordingControl", Make<CCPMessage_SM_D_RecordingControl> ((std::uint16_t)5, (std::uint16_t)7),
         [] (auto& m)
         {
             EXPECT_EQ (As<CCPMessage_SM_D_RecordingControl> (m).GetCommand(), 5);
             EXPECT_EQ (As<CCPMessage_SM_D_RecordingControl> (m).GetArgument(), 7);
         },
         10},
        {"D_CollectSetupDataRequest",
         Make<CCPMessage_SM_D_CollectSetupDataRequest> ((std::uint16_t)1, Dev (1), (std::uint16_t)1, 0x11223344u, 1024u,
                                                        (std::uint16_t)1024),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_D_CollectSetupDataRequest> (m);
             EXPECT_EQ (r.GetKind(), 1);
             EXPECT_EQ (r.GetReference(), 0x11223344u);
             EXPECT_EQ (r.GetOffset(), 1024u);
             EXPECT_EQ (r.GetLongestBlock(), 1024);
         },
         30},
        {"D_CollectSetupDataReply",
         []
         {
             // The block is not a constructor argument, so this case needs a maker that calls
             // SetData before handing the message over as its base type.
             auto reply = std::make_unique<CCPMessage_SM_D_CollectSetupDataReply> (2, Dev (2));
             reply->SetData (0, 64, 1, 0x55, 9, (std::uint16_t)block.size(), true, block.data());
             return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
         },
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_D_CollectSetupDataReply> (m);
             EXPECT_EQ (r.GetStatus(), 0);
             EXPECT_EQ (r.GetFormat(), 64);
             EXPECT_EQ (r.GetKind(), 1);
             EXPECT_TRUE (r.IsLastBlock());
             EXPECT_EQ (r.GetReference(), 0x55u);
             // Status 0, format 64, kind 1, reference 0x55 and next offset 9 are all different, so
             // two swapped fields would be noticed.
             EXPECT_EQ (r.GetNextOffset(), 9u);
             EXPECT_EQ (r.GetData(), block);
         },
         32 + 9},
        {"D_RestoreSetupDataRequest",
         []
         {
             auto request = std::make_unique<CCPMessage_SM_D_RestoreSetupDataRequest> (3, Dev (3));
             request->SetData (1, 0x66, 0, (std::uint16_t)block.size(), false, block.data());
             return std::unique_ptr<CCPMessage_Generic> (std::move (request));
         },
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_D_RestoreSetupDataRequest> (m);
             EXPECT_EQ (r.GetKind(), 1);
             EXPECT_EQ (r.GetReference(), 0x66u);
             // The last-block mark is false here and true in the collect reply, so both values
             // make the trip.
             EXPECT_FALSE (r.IsLastBlock());
             EXPECT_EQ (r.GetData(), block);
         },
         30 + 9},
        {"D_RestoreSetupDataReply",
         []
         {
             auto reply = std::make_unique<CCPMessage_SM_D_RestoreSetupDataReply> (4, Dev (4));
             // The arguments are status, reference and offset, in that order.
             reply->SetResult (7, 0x77, 2048);
             return std::unique_ptr<CCPMessage_Generic> (std::move (reply));
         },
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_D_RestoreSetupDataReply> (m);
             EXPECT_EQ (r.GetStatus(), 7);
             EXPECT_EQ (r.GetReference(), 0x77u);
             EXPECT_EQ (r.GetOffset(), 2048u);
         },
         29},
        {"Signal, broadcast",
         Make<CCPMessage_SM_Signal> (false, (std::uint16_t)0x2031, (std::uint16_t)1, (std::uint16_t)2, (std::uint16_t)3,
                                     (std::uint16_t)4, UTF8String ("why"), Endpoint (1, 1, 1, 0, 1)),
         [] (auto& m)
         {
             auto& r = As<CCPMessage_SM_Signal> (m);
             // The first constructor argument picks the message code, and false gives the
             // broadcast one.
             EXPECT_EQ (r.GetCode(), CCPMessage_SM_Signal::broadcastCode);
             EXPECT_EQ (r.GetSignal(), 0x2031);
             // Arguments are counted from 1, so 1 and 4 are the two ends of the range.
             EXPECT_EQ (r.GetArgument (1), 1);
             EXPECT_EQ (r.GetArgument (4), 4);
             EXPECT_STREQ (r.GetText().GetText(), "why");
             EXPECT_EQ (r.GetEndpoint(), Endpoint (1, 1, 1, 0, 1));
         },
         33},
        {"ServiceDevice", Make<CCPMessage_SM_ServiceDevice> ((std::uint16_t)3),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_ServiceDevice> (m).GetService(), 3); }, 8},
        {"AssignController", Make<CCPMessage_SM_AssignController> (Controller(), assignment, UTF8String ("Yaw")),
         [=] (auto& m)
         {
             // The assignment comes from the enclosing test through the by-value capture, while
             // Controller() returns the same shared object that the message was built from.
             auto& r = As<CCPMessage_SM_AssignController> (m);
             EXPECT_EQ (r.GetController(), Controller());
             EXPECT_EQ (r.GetAssignment(), assignment);
             EXPECT_STREQ (r.GetName().GetText(), "Yaw");
         },
         29},
        {"Learn", Make<CCPMessage_SM_Learn> ((std::uint16_t)1, Controller()),
         [] (auto& m)
         {
             EXPECT_EQ (As<CCPMessage_SM_Learn> (m).GetCommand(), 1);
             EXPECT_EQ (As<CCPMessage_SM_Learn> (m).GetController(), Controller());
         },
         14},
        {"SmartConnectWire", Make<CCPMessage_SM_SmartConnectWire> (Dev (5)),
         [] (auto& m) { EXPECT_EQ (As<CCPMessage_SM_SmartConnectWire> (m).GetDeviceId(), Dev (5)); }, 16},
    });
}

TEST (ServiceControlMessages, bytesMatchTheLayouts)
{
    const Bytes destination =
        Serialise (CCPMessage_SM_Remote_Destination (5, 1, Endpoint(), Disabled (Endpoint (1, 2, 3, 0, 4))));
    // The last of the 35 bytes holds the disabled marks. Only the second endpoint is disabled,
    // which sets bit 1 and leaves bit 0 clear.
    EXPECT_EQ (destination[34], 0x02);

    // 0x1e is 30 bytes: 6 header, 2 signal, 8 for four arguments, 12 endpoint and 2 for the length
    // of an empty text. The three letters of "why" make the 33 of the round trip.
    const Bytes signal = Serialise (CCPMessage_SM_Signal (true, 0x9204, 1, 0, 0, 0, UTF8String(), Endpoint()));
    EXPECT_EQ (signal,
               Hex ("80 23 00 10 1e 00  04 92  01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00  00 00"));

    const Bytes change = Serialise (CCPMessage_SM_Remote_GenericChange (UTF8String ("abcd"), 9, 1, 2));
    ASSERT_EQ (change.size(), 23u);
    // The flag is the constructor's second argument but the last byte on the wire, behind the text
    // and the numbers.
    EXPECT_EQ (change[22], 9);

    // The controller comes before the command on the wire, the reverse of the constructor. The
    // command 0x0102 ends the message as 02 01.
    EXPECT_EQ (Serialise (CCPMessage_SM_Learn (0x0102, Controller())),
               Hex ("92 23 00 10 0e 00  07 00 03 10 02 00  02 01"));
    // A default-built reply starts with status 1, so a 0 there has to be set through SetData.
    EXPECT_EQ (CCPMessage_SM_D_CollectSetupDataReply().GetStatus(), 1);
}

TEST (ServiceControlMessages, setupBlocksAreBoundsChecked)
{
    CCPMessage_SM_D_CollectSetupDataReply reply (1, Dev (1));
    ASSERT_TRUE (reply.SetData (0, 64, 1, 0, 0, 100, true, Bytes (100, 7).data()));
    Bytes bytes = Serialise (reply);
    // Leaves 131 of the 132 bytes, while the length fields still describe the full message.
    bytes.pop_back();
    EXPECT_EQ (Parse (bytes), nullptr) << "100 announced, 99 present";
    // A null pointer is accepted with length 0. The size falls back to the fixed 32 bytes, so
    // nothing of the earlier 100 byte block remains.
    ASSERT_TRUE (reply.SetData (0, 64, 1, 0, 0, 0, true, nullptr));
    EXPECT_EQ (Serialise (reply).size(), 32u);

    CCPMessage_SM_D_RestoreSetupDataRequest restore (1, Dev (1));
    const Bytes big (1025, 1);
    // 1025 is the first length above the limit. The refusal leaves the message without a block,
    // hence the bare 30 bytes that follow.
    EXPECT_FALSE (restore.SetData (1, 0, 0, 1025, true, big.data()));
    EXPECT_EQ (Serialise (restore).size(), 30u);

    // A received block above 1024 bytes is refused even when present.
    Bytes oversized =
        Hex ("71 23 04 10 00 00  01 00  01 00 02 00 03 00 00 00 00 00  01 04  00 00 00 00  00 00 00 00  01 01");
    // The header bytes announce a block of 01 04, which is 0x0401 or 1025, and this appends
    // exactly that many. The refusal therefore can't come from missing data.
    oversized.resize (oversized.size() + 1025, 0);
    EXPECT_EQ (Parse (oversized), nullptr);
}
