/*
 * Sends LM requests through a real link to a scripted manager in the same process and reads the
 * answers back as parsed containers. A request is serialised to a blob, framed by the link,
 * answered by the script and queued by the link until a test collects it. Messages the script
 * sends unasked take the same way in. Every test relies on the connection that the fixture sets up
 * first.
 */
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "chordplex/runtime/UTF8String.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace
{
// A link talking to the scripted manager, as the CHAI core will.
class LinkLocalManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the port is known once the manager has started, Init needs that port,
        // and Connect needs Init. Waiting for the accept lets the script send at once, without a
        // request to show it the connection.
        ASSERT_TRUE (manager.Start());
        ASSERT_EQ (link.Init (&event, manager.GetPort(), "CHAI TCPIPLink", nullptr), 0u);
        ASSERT_EQ (link.Connect(), 0u);
        ASSERT_TRUE (manager.WaitForAccepted (1, 5s));
    }

    void Send (CPG::CCPContainerMessage& container)
    {
        // The reference from GetBlob is ours to release; the link has finished with the blob, or
        // holds its own reference, when Send returns.
        CPG::CCPContainerMessageBlob* blob = container.GetBlob();
        ASSERT_NE (blob, nullptr);
        EXPECT_EQ (link.Send (blob), 0u);
        blob->Release();
    }

    // The next received container, parsed into `container`.
    bool ReceiveInto (CPG::CCPContainerMessage& container)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        CPG::CCPContainerMessageBlob* blob = nullptr;
        // Any non-zero result means nothing was taken yet. The event shortens the wait, while the
        // 10 ms limit keeps the deadline checked even if no signal comes.
        while (link.Receive (blob) != 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            event.WaitFor (10);
        }
        return container.AttachBlob (blob) && container.DeserializeMessages() &&
               container.GetMessages().GetCount() == 1;
    }

    template <typename Message> static const Message* Only (const CPG::CCPContainerMessage& container)
    {
        // The code is compared before the cast, so a message of another type gives null instead of
        // a wrongly typed pointer. Only the first message is looked at; ReceiveInto has already
        // required that there is just one.
        const auto* message = container.GetMessages().GetFirst();
        return message != nullptr && message->GetCode() == Message::messageCode ? static_cast<const Message*> (message)
                                                                                : nullptr;
    }

    // Members are destroyed from the bottom up: the link goes before the event it signals, and the
    // script before the manager it refers to.
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    CPG::CMACEvent event{false, "LinkLocalManagerTestOwner"};
    CPG::CTCPIPMessageLinkCHAI link;
};
} // namespace

TEST_F (LinkLocalManagerTest, versionRequestIsAnsweredAndLoggedAsAContainer)
{
    const CPNS::DeviceID asking (0x1234, 0x0042, 1, 0);
    CPG::CCPContainerMessage request;
    ASSERT_NE (request.AddLM_GetVNMInfoRequest (77, asking), nullptr);
    Send (request);

    CPG::CCPContainerMessage reply;
    ASSERT_TRUE (ReceiveInto (reply));
    const auto* info = Only<CPG::CCPMessage_LM_GetVNMInfoReply> (reply);
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->GetTransactionId(), 77);
    EXPECT_EQ (info->GetDeviceId(), asking);
    EXPECT_EQ (info->GetVersion(), 0x1206);
    EXPECT_EQ (std::string (info->GetMachineName().GetText()), "cpmanager");

    const auto log = manager.GetReceivedFrames();
    ASSERT_EQ (log.size(), 1u);
    // The manager's log shows the same request from the far side, so a reply to a damaged
    // container would not pass.
    EXPECT_TRUE (log[0].container.headerParsed && log[0].container.messagesParsed);
    EXPECT_EQ (log[0].container.headerWord, request.GetHeaderWord());
    EXPECT_EQ (log[0].container.messageCodes,
               std::vector<std::uint32_t>{CPG::CCPMessage_LM_GetVNMInfoRequest::messageCode});
}

TEST_F (LinkLocalManagerTest, duplicateResolutionHandsOutTheScriptedIdentity)
{
    // Changes one setting and keeps the others. The root asks with 0 as its third part and gets
    // the same identity back with 5 there.
    auto settings = script.GetSettings();
    settings.resolvedDuplicate = 5;
    script.SetSettings (settings);

    const CPNS::DeviceID root (0x1234, 0x0042, 0, 0);
    CPG::CCPContainerMessage request;
    ASSERT_NE (request.AddLM_RootDeviceDuplicateResolutionRequest (root, 1), nullptr);
    Send (request);

    CPG::CCPContainerMessage reply;
    ASSERT_TRUE (ReceiveInto (reply));
    const auto* resolution = Only<CPG::CCPMessage_LM_RootDeviceDuplicateResolutionReply> (reply);
    ASSERT_NE (resolution, nullptr);
    EXPECT_EQ (resolution->GetRequested(), root);
    EXPECT_EQ (resolution->GetResolved(), CPNS::DeviceID (0x1234, 0x0042, 5, 0));
    EXPECT_EQ (resolution->GetResult(), 1);
}

TEST_F (LinkLocalManagerTest, flowControlAndClockNoticesArriveReadable)
{
    ASSERT_TRUE (script.SendTransportFlowControl (1));
    // The time needs more than 32 bits, so a truncated field would show, and the unequal flags
    // would reveal a swap of restart and reset.
    ASSERT_TRUE (script.SendGlobalSynchronizedClock (123456789012ull, 7, 0xC10C, true, false));

    CPG::CCPContainerMessage notice;
    ASSERT_TRUE (ReceiveInto (notice));
    const auto* flow = Only<CPG::CCPMessage_LM_TransportFlowControl> (notice);
    ASSERT_NE (flow, nullptr);
    EXPECT_EQ (flow->GetState(), 1);

    // The second notice goes into the same container, so flow is not used after this point.
    ASSERT_TRUE (ReceiveInto (notice));
    const auto* clock = Only<CPG::CCPMessage_LM_GlobalSynchronizedClock> (notice);
    ASSERT_NE (clock, nullptr);
    EXPECT_EQ (clock->GetTime(), 123456789012ull);
    EXPECT_EQ (clock->GetClockWord(), 0xC10Cu);
    EXPECT_TRUE (clock->GetRestart());
    EXPECT_FALSE (clock->GetReset());
}

TEST_F (LinkLocalManagerTest, aResponderCanBeReplacedOrSilenced)
{
    // An empty responder leaves the request unanswered. It is sent first, so an answer to it would
    // reach the queue ahead of the NetworkModified notice and fail the type check below.
    script.SetResponder (CPG::CCPMessage_LM_GetVNMInfoRequest::messageCode, {});
    script.SetResponder (CPG::CCPMessage_LM_SetFitness::messageCode,
                         [] (CPMGR::CLocalManagerScript& self, std::uint64_t connection, const CPG::CCPMessage_Generic&)
                         { self.SendNetworkModified (connection); });

    CPG::CCPContainerMessage silenced;
    ASSERT_NE (silenced.AddLM_GetVNMInfoRequest (1, CPNS::DeviceID (1, 1, 1, 0)), nullptr);
    Send (silenced);
    CPG::CCPContainerMessage fitness;
    ASSERT_NE (fitness.AddLM_SetFitness (9), nullptr);
    Send (fitness);

    CPG::CCPContainerMessage reply;
    ASSERT_TRUE (ReceiveInto (reply));
    EXPECT_NE (Only<CPG::CCPMessage_LM_NetworkModified> (reply), nullptr);
    // One answer for two requests: the silenced one is not counted.
    EXPECT_EQ (script.GetAnsweredCount(), 1u);
    EXPECT_EQ (link.GetReceiveQueueSize(), 0u);
}
