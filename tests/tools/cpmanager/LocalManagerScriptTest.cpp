/*
 * Checks that taking a callback away from the script blocks until the invocation already running
 * on the reader thread has returned. The same test runs for each kind of hook: it installs a
 * callback, sends one fitness message over a real TCP link to set it off, and clears the hook
 * while the callback is held busy. Three atomic flags carry the handshake between the test thread
 * and the reader thread.
 */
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
#include <functional>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// A callback the script runs on its reader thread, and how a test swaps it.
struct Hook
{
    const char* name;
    void (*install) (CPMGR::CLocalManagerScript&, std::function<void()> body);
    void (*remove) (CPMGR::CLocalManagerScript&);
};

// A fitness notice: nothing else answers it.
constexpr std::uint32_t fitnessCode = CPG::CCPMessage_LM_SetFitness::messageCode;

// Installing an empty function is how either callback is taken away, so the remove entries go
// through the same setters as the install entries.
const Hook hooks[] = {
    {"responder",
     [] (CPMGR::CLocalManagerScript& script, std::function<void()> body)
     {
         script.SetResponder (fitnessCode, [body] (CPMGR::CLocalManagerScript&, std::uint64_t,
                                                   const CPG::CCPMessage_Generic&) { body(); });
     },
     [] (CPMGR::CLocalManagerScript& script) { script.SetResponder (fitnessCode, {}); }},
    {"frame observer",
     [] (CPMGR::CLocalManagerScript& script, std::function<void()> body)
     { script.SetFrameObserver ([body] (const CPMGR::SReceivedFrame&) { body(); }); },
     [] (CPMGR::CLocalManagerScript& script) { script.SetFrameObserver ({}); }},
};
} // namespace

TEST (LocalManagerScript, replacingACallbackWaitsForTheCallStillRunningOnTheReaderThread)
{
    for (const Hook& hook : hooks)
    {
        SCOPED_TRACE (hook.name);
        CPMGR::CTestNetworkManager manager;
        ASSERT_TRUE (manager.Start());
        CPMGR::CLocalManagerScript script (manager);
        std::atomic<bool> started{false}, release{false}, finished{false};
        // The callback holds references to this iteration's locals, so it must have returned
        // before they go out of scope.
        hook.install (script,
                      [&]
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

        // If the message never reaches the callback, the test fails after five seconds rather than
        // spinning forever.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (! started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE (started);
        // The release has to come before the removal: the callback spins until it is set, so a
        // removal that waits would otherwise deadlock. The 20 sleeps of 1 ms that follow give a
        // removal that doesn't wait ample time to return while finished is still false.
        release = true;
        hook.remove (script);
        EXPECT_TRUE (finished) << "the " << hook.name << "'s owner could be gone while it still runs";
        link.Disconnect();
    }
}
