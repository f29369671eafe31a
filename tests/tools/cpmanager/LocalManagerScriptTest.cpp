#include "tools/cpmanager/LocalManagerScript.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST (LocalManagerScript, replacingAResponderWaitsForTheCallStillRunningOnTheReaderThread)
{
    CPMGR::CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    CPMGR::CLocalManagerScript script (manager);
    std::atomic<bool> started{false}, release{false}, finished{false};
    // A fitness notice: nothing else answers it.
    constexpr std::uint32_t code = CPG::CCPMessage_LM_SetFitness::messageCode;
    script.SetResponder (code,
                         [&] (CPMGR::CLocalManagerScript&, std::uint64_t, const CPG::CCPMessage_Generic&)
                         {
                             started = true;
                             while (! release)
                                 std::this_thread::yield();
                             // Still working on its owner's state after the owner asked to be let go.
                             for (int i = 0; i < 20; ++i)
                                 std::this_thread::sleep_for (1ms);
                             finished = true;
                         });

    CPG::CMACEvent event{false, "LocalManagerScriptTest"};
    CPG::CTCPIPMessageLinkCHAI link;
    ASSERT_EQ (link.Init (&event, manager.GetPort(), "CHAI TCPIPLink", nullptr), 0u);
    ASSERT_EQ (link.Connect(), 0u);
    CPG::CCPContainerMessage fitness;
    ASSERT_NE (fitness.AddLM_SetFitness (3), nullptr);
    CPG::CCPContainerMessageBlob* blob = fitness.GetBlob();
    ASSERT_NE (blob, nullptr);
    EXPECT_EQ (link.Send (blob), 0u);
    blob->Release();

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (! started && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE (started);
    release = true;
    script.SetResponder (code, {});
    EXPECT_TRUE (finished) << "the responder's owner could be gone while it still runs";
    link.Disconnect();
}
