#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/BaseTask.h"
#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAIClock.h"
#include "chordplex/core/ICHAI_NotificationHandler.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace CHAITest
{

using namespace std::chrono_literals;
constexpr auto kPatience = 5s; // reached only when something is broken

// A clock that moves only when told to.
class ManualClock : public CPCHAI::ICHAIClock
{
public:
    explicit ManualClock (std::uint64_t start = 100000000) noexcept : m_Now (start) {}
    std::uint64_t GetMicroseconds() const override { return m_Now.load(); }
    void AdvanceMs (std::uint64_t ms) noexcept { m_Now += ms * 1000; }
    void AdvanceUs (std::uint64_t us) noexcept { m_Now += us; }
    std::uint64_t NowMs() const noexcept { return m_Now.load() / 1000; }

private:
    std::atomic<std::uint64_t> m_Now;
};

// The CHAI's event codes in arrival order, with the clock's time of each.
class EventRecorder : public CPNS::ICHAI_NotificationHandler
{
public:
    struct Event
    {
        std::uint32_t code;
        std::uint64_t atMs;
    };

    explicit EventRecorder (const ManualClock* clock = nullptr) : m_Clock (clock) {}

    void OnCHAI_Event (CPNS::ICHAI*, std::uint32_t code, const CPNS::Endpoint&) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Events.push_back ({code, m_Clock != nullptr ? m_Clock->NowMs() : 0});
        m_Changed.notify_all();
    }
    void OnCHAI_DeviceDeclared (CPNS::ICHAI*, std::uint32_t, CPNS::IRemoteDevice*) override {}
    void OnCHAI_DeviceRemoved (CPNS::ICHAI*, const CPNS::Endpoint&, std::uint32_t) override {}
    void OnCHAI_DeviceIdentityChanged (CPNS::ICHAI*, const CPNS::DeviceID&, const CPNS::DeviceID&) override {}
    void OnCHAI_HealthWarning (CPNS::ICHAI*, const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                               const CPNS::UTF8String& title, const CPNS::UTF8String& text) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        warnings.push_back ({source, code, level, title.GetText(), text.GetText()});
        m_Changed.notify_all();
    }

    std::vector<std::uint32_t> Codes() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        std::vector<std::uint32_t> codes;
        for (const auto& e : m_Events)
            codes.push_back (e.code);
        return codes;
    }
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Events;
    }
    std::size_t Count (std::uint32_t code) const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        std::size_t n = 0;
        for (const auto& e : m_Events)
            n += e.code == code ? 1 : 0;
        return n;
    }
    bool WaitForCount (std::uint32_t code, std::size_t count, std::chrono::milliseconds patience = kPatience) const
    {
        std::unique_lock<std::mutex> lock (m_Mutex);
        return m_Changed.wait_for (lock, patience,
                                   [&]
                                   {
                                       std::size_t n = 0;
                                       for (const auto& e : m_Events)
                                           n += e.code == code ? 1 : 0;
                                       return n >= count;
                                   });
    }
    std::size_t WarningCount() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return warnings.size();
    }
    bool WaitForWarnings (std::size_t count) const
    {
        std::unique_lock<std::mutex> lock (m_Mutex);
        return m_Changed.wait_for (lock, kPatience, [&] { return warnings.size() >= count; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Events.clear();
    }

    struct Warning
    {
        CPNS::Endpoint source;
        std::uint16_t code;
        std::uint16_t level;
        std::string title;
        std::string text;
    };
    std::vector<Warning> warnings;

private:
    const ManualClock* m_Clock;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<Event> m_Events;
};

template <typename Condition> bool WaitUntil (Condition condition, std::chrono::milliseconds patience = kPatience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

// Options for a CHAI on a test manager, stepped by hand, with no pauses.
inline CPCHAI::CCHAIOptions TestOptions (std::uint16_t port, ManualClock& clock)
{
    CPCHAI::CCHAIOptions options;
    options.port = port;
    options.clock = &clock;
    options.disconnectPauseMs = 0;
    options.declarationPauseMs = 0;
    options.reconnectPauseMs = 0;
    return options;
}

// Moves the clock and runs one scheduler pass on the calling thread (the
// CHAI thread may run it first; either way it is over on return).
inline void Step (CPCHAI::CCHAICore& chai, ManualClock& clock, std::uint64_t ms)
{
    clock.AdvanceMs (ms);
    chai.OnIdle();
}

// Steps in 50 ms increments until the condition holds or `ms` have passed; the clock time spent.
template <typename Condition>
std::uint64_t StepUntil (CPCHAI::CCHAICore& chai, ManualClock& clock, std::uint64_t ms, Condition condition)
{
    std::uint64_t spent = 0;
    while (! condition() && spent < ms)
    {
        Step (chai, clock, 50);
        spent += 50;
        // Let the CHAI thread take what the reader queued.
        std::this_thread::sleep_for (1ms);
    }
    return spent;
}

// Every message of every good frame the manager received, with its container.
template <typename F> void ForEachReceivedMessage (const CPMGR::CTestNetworkManager& manager, F&& f)
{
    for (const auto& frame : manager.GetReceivedFrames())
    {
        if (! frame.frame.checkMatched || frame.frame.payload.empty())
            continue;
        auto* blob = new CPG::CCPContainerMessageBlob();
        blob->Assign (frame.frame.payload.data(), (std::uint32_t)frame.frame.payload.size());
        CPG::CCPContainerMessage container;
        if (! container.AttachBlob (blob) || ! container.DeserializeMessages())
            continue;
        for (auto* m = container.GetMessages().GetFirst(); m != nullptr;
             m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
            f (container, *m);
    }
}

// How many messages of that code the manager received.
inline std::size_t MessagesCount (const CPMGR::CTestNetworkManager& manager, std::uint32_t code)
{
    std::size_t n = 0;
    ForEachReceivedMessage (manager, [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                            { n += m.GetCode() == code ? 1 : 0; });
    return n;
}

// One application message from `from` to `to` in a container of that header
// word, as a peer would send it. Takes the message's reference; false when it
// is null or does not fit.
inline bool PutInContainer (CPCHAI::CBaseAppMessage* message, const CPNS::Endpoint& from, const CPNS::Endpoint& to,
                            std::uint16_t header, CPG::CCPContainerMessage& container)
{
    if (message == nullptr)
        return false;
    container.SetHeaderWord (header);
    container.SetSource (from);
    container.AddSingleTarget (to);
    std::uint16_t size = 0;
    const bool fitted = message->SerializeTo (container, size);
    message->Release();
    return fitted;
}

// Sends a container and returns once the CHAI has dispatched it. The CHAI's
// dispatch count cannot tell: an answer to something the CHAI asked may be
// dispatched in between. A health warning sent after it comes back through
// the handler, and the link keeps the order.
inline bool SendAndAwaitDispatch (CPMGR::CLocalManagerScript& script, const EventRecorder& events,
                                  CPG::CCPContainerMessage& container)
{
    const std::size_t warnings = events.WarningCount();
    CPG::CCPContainerMessage marker;
    marker.AddHM_Warning (false, 0, CPNS::Endpoint (CPNS::DeviceID (0x7E, 1, 1, 0), 0), 0x7E7E, 1, "marker", "");
    return script.SendContainer (container) && script.SendContainer (marker) && events.WaitForWarnings (warnings + 1);
}

// Passes in 10 ms steps until `done` holds or `limitMs` have passed: the clock time of each send of the
// request, seen as a new transaction id.
template <typename Done>
std::vector<std::uint64_t> SendTimes (CPCHAI::CCHAICore& chai, ManualClock& clock, CPNS::IAsync* request, Done done,
                                      std::uint64_t limitMs)
{
    std::vector<std::uint64_t> sentAt;
    auto* task = dynamic_cast<CPG::CBaseTask*> (request);
    if (task == nullptr)
        return sentAt;
    std::uint16_t id = 0;
    const std::uint64_t start = clock.NowMs();
    while (! done() && clock.NowMs() - start < limitMs)
    {
        clock.AdvanceMs (10);
        chai.OnProcess();
        if (! done() && task->GetTransactionID() != id)
        {
            id = task->GetTransactionID();
            sentAt.push_back (clock.NowMs());
        }
    }
    return sentAt;
}

// The scheduler runs the tasks at least every 50 ms, so each step of a schedule may come a run late.
inline bool NearAfter (std::uint64_t ms, std::uint64_t expected)
{
    return ms > expected && ms <= expected + 250;
}

// A request with a 2000 ms time-out and four retries: sent at about 0, 2, 6, 14 and 30 s, failed about 62 s
// after its first send.
inline void ExpectFourRetrySchedule (const std::vector<std::uint64_t>& sentAt, std::uint64_t failedAtMs)
{
    ASSERT_EQ (sentAt.size(), 5u);
    const std::uint64_t expected[] = {2000, 6000, 14000, 30000};
    for (int i = 0; i < 4; ++i)
        EXPECT_PRED2 (NearAfter, sentAt[i + 1] - sentAt[0], expected[i]) << i;
    EXPECT_PRED2 (NearAfter, failedAtMs - sentAt[0], 62000u);
}

// Both ways in order: sends `device` an output query for its output 0 carrying `mark`, from `from`,
// and waits for its answer. Once it is in, the CHAI has dispatched everything sent to it before and
// the manager has read everything the CHAI wrote before. The device needs an output 0.
inline bool AwaitOutputQueryAnswer (CPMGR::CLocalManagerScript& script, const CPMGR::CTestNetworkManager& manager,
                                    const CPNS::DeviceID& from, const CPNS::DeviceID& device, std::uint16_t mark)
{
    CPG::CCPContainerMessage query;
    if (query.AddSM_SignalToDevice (0, from, device, 0x5201, 0, mark, 0, 0, {}, {}) == nullptr)
        return false;
    query.SetSourceDeviceID (from);
    return script.SendContainer (query) &&
           WaitUntil (
               [&]
               {
                   bool answered = false;
                   ForEachReceivedMessage (manager,
                                           [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                           {
                                               const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                               answered = answered || (s != nullptr && s->GetSignal() == 0x9202 &&
                                                                       s->GetArgument (2) == mark);
                                           });
                   return answered;
               });
}

// A CHAI stepped by hand on a test manager that answers as the service would; not yet connected.
// The manager grants every identity, raising the duplicate number of `model` to `number`.
inline void RaiseDuplicateOnResolution (CPMGR::CLocalManagerScript& script, std::uint16_t model, std::uint32_t number)
{
    script.SetResponder (
        CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest::messageCode,
        [model, number] (CPMGR::CLocalManagerScript& s, std::uint64_t connection, const CPG::CCPMessage_Generic& m)
        {
            const auto& request = static_cast<const CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest&> (m);
            CPNS::DeviceID resolved = request.GetDeviceId();
            if (resolved.modelID == model)
                resolved.dupNumber = number;
            CPG::CCPContainerMessage reply;
            reply.AddLM_RootDeviceDuplicateResolutionReply (request.GetDeviceId(), resolved, 1);
            s.SendContainer (reply, connection);
        });
}

class CHAIOnTestManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (manager.Start());
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
        ASSERT_NE (chai, nullptr);
        chai->RegisterNotificationHandler (&events);
    }
    void TearDown() override
    {
        if (chai != nullptr)
            chai->Shutdown();
    }

    ManualClock clock;
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    EventRecorder events{&clock};
    CPCHAI::CComputerCHAI* chai = nullptr;
};

// A CHAI whose thread is stopped, linked to the test manager: every pass is the test's.
class CHAILinkedByHand : public CHAIOnTestManager
{
protected:
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        chai->GetThread().Stop();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (manager.WaitForAccepted (1, kPatience));
    }
};

// Ends a CHAI at the end of a scope.
struct ShutdownGuard
{
    CPCHAI::CComputerCHAI*& chai;
    ~ShutdownGuard()
    {
        if (chai != nullptr)
            chai->Shutdown();
        chai = nullptr;
    }
};

} // namespace CHAITest
