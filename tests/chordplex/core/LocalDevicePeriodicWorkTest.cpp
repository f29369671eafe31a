#include "CHAITestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/Cerbere.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

using namespace CHAITest;
using CPCHAI::CDestinationDeviceEntry;

namespace
{
const CPNS::Endpoint kAnswering (CPNS::DeviceID (0x2222, 0x10, 5, 0), 3);
const CPNS::Endpoint kSilent (CPNS::DeviceID (0x2222, 0x11, 6, 0), 2);
constexpr std::uint16_t kMarker = 0x2EEE;

// What one run of the device manager's tick made the device send.
struct Sent
{
    int reachableProbes = 0; // service-device command 1
    int waitingProbes = 0;   // service-device command 2
    int learnKeepAlives = 0; // 0x3030 on, from the device's own endpoint
};

// The CHAI's thread is stopped: every tick of the device manager is the test's.
class LocalDevicePeriodicWork : public CHAILinkedByHand
{
protected:
    void SetUp() override
    {
        CHAILinkedByHand::SetUp();
        device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (0x30, 1, 1, 0, 0, "Bare"));
        ASSERT_NE (device, nullptr);
        output = device->CreateOutput ("Out", 0);
        ASSERT_NE (output, nullptr);
        controller = output->CreateController ("Data", 0x1003, 0, 0, 0);
        ASSERT_NE (controller, nullptr);
        output->AddDestination (kAnswering);
        output->AddDestination (kSilent);
        CPG::CMACMutexLock lock (chai->GetMutex());
        device->MarkEndpointReachable (kAnswering, false, false);
    }

    std::uint8_t Tick()
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        nowMs += 100;
        chai->GetDeviceManager().OnTick (nowMs);
        return chai->GetDeviceManager().GetTickStep();
    }

    // Sent after each tick: the link keeps the order, so what came before
    // marker n was sent by tick n.
    void Mark (std::uint16_t n) { ASSERT_EQ (device->BroadcastSignal (kMarker, n, 0, 0, 0, {}, {}), 0u); }

    // Whether the manager has the marker yet.
    bool Seen (std::uint16_t marker)
    {
        bool found = false;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    found |= s != nullptr && s->GetSignal() == kMarker && s->GetArgument (1) == marker;
                                });
        return found;
    }

    // What each tick sent, by the number of the marker that followed it.
    std::map<std::uint16_t, Sent> SentByTick (std::uint16_t lastMarker)
    {
        std::map<std::uint16_t, Sent> sent;
        const bool arrived = WaitUntil ([&] { return Seen (lastMarker); });
        EXPECT_TRUE (arrived);
        int tick = -1; // before the first marker: the set-up's own traffic
        ForEachReceivedMessage (
            manager,
            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
            {
                if (const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m))
                {
                    if (s->GetSignal() == kMarker)
                        tick = s->GetArgument (1);
                    else if (tick >= 0 && s->GetSignal() == CPCHAI::CController::kLearnSignal &&
                             s->GetArgument (1) == 1 && s->GetEndpoint() == CPNS::Endpoint (device->GetIdentity(), 0))
                        ++sent[(std::uint16_t) (tick + 1)].learnKeepAlives;
                }
                else if (const auto* probe = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                         probe != nullptr && tick >= 0)
                {
                    Sent& counts = sent[(std::uint16_t) (tick + 1)];
                    const CPNS::Endpoint to = container.GetDestinations()[0];
                    if (probe->GetService() == 1 && to == CPNS::Endpoint (kAnswering.deviceID, 0))
                        ++counts.reachableProbes;
                    if (probe->GetService() == 2 && to == CPNS::Endpoint (kSilent.deviceID, 0))
                        ++counts.waitingProbes;
                }
            });
        return sent;
    }

    std::uint32_t SilentState()
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        std::uint32_t state = CDestinationDeviceEntry::kFree;
        device->GetDestinationTable().ForEachUsed (
            [&] (const CDestinationDeviceEntry& e)
            {
                if (e.id == kSilent.deviceID)
                    state = e.state;
            });
        return state;
    }

    CPCHAI::CBaseLocalDevice* device = nullptr;
    CPCHAI::COutput* output = nullptr;
    CPNS::IController* controller = nullptr;
    std::uint32_t nowMs = 1000;
};

// With the CHAI's own device first in DeviceID order (brand 1) and one device
// a tick, ours runs on the steps 1, 6, ..., 36 of the 40: it keeps a learn
// alive on every run, probes its reachable destination devices when the first
// phase flag is set (step mod 20 in 10..19) and its waiting ones when the
// second is (steps 20..39), and a waiting one expires on the 60th such run.
TEST_F (LocalDevicePeriodicWork, eachRunKeepsTheLearnAliveAndThePhaseFlagsChooseTheProbes)
{
    ASSERT_EQ (controller->Learn(), 0u);
    Mark (0);
    // Each step of the work is timed in its own record; the CHAI's own device
    // (steps 0, 5, ...) counts in the same records.
    using CPCHAI::CCerbere;
    const auto timedRuns = [&] (CCerbere::Phase phase)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        return chai->GetCerbere().GetPhaseRecord (phase).GetCount();
    };
    std::map<std::uint16_t, std::uint8_t> stepOf;
    for (std::uint16_t n = 1; n <= 40; ++n)
    {
        const std::uint32_t every = timedRuns (CCerbere::kDeviceSmartConnect);
        const std::uint32_t first = timedRuns (CCerbere::kDeviceReachableProbe);
        const std::uint32_t second = timedRuns (CCerbere::kDeviceWaitingProbe);
        const std::uint8_t step = stepOf[n] = Tick();
        const bool anyRuns = step % 5 <= 1;
        EXPECT_EQ (timedRuns (CCerbere::kDeviceSmartConnect) - every, anyRuns ? 1u : 0u) << "step " << (int)step;
        EXPECT_EQ (timedRuns (CCerbere::kDeviceReachableProbe) - first, anyRuns && step % 20 >= 10 ? 1u : 0u);
        EXPECT_EQ (timedRuns (CCerbere::kDeviceWaitingProbe) - second, anyRuns && step >= 20 ? 1u : 0u);
        Mark (n);
    }
    const auto sent = SentByTick (40);

    int runs = 0, secondPhaseRuns = 0;
    for (std::uint16_t n = 1; n <= 40; ++n)
    {
        const std::uint8_t step = stepOf[n];
        const bool runsHere = step % 5 == 1;
        const bool first = runsHere && step % 20 >= 10;
        const bool second = runsHere && step >= 20;
        runs += runsHere ? 1 : 0;
        secondPhaseRuns += second ? 1 : 0;
        const Sent s = sent.count (n) != 0 ? sent.at (n) : Sent();
        EXPECT_EQ (s.learnKeepAlives, runsHere ? 1 : 0) << "step " << (int)step;
        EXPECT_EQ (s.reachableProbes, first ? 1 : 0) << "step " << (int)step;
        EXPECT_EQ (s.waitingProbes, second ? 1 : 0) << "step " << (int)step;
    }
    EXPECT_EQ (runs, 8);
    EXPECT_EQ (secondPhaseRuns, 4);

    while (secondPhaseRuns < 59)
    {
        const std::uint8_t step = Tick();
        secondPhaseRuns += step % 5 == 1 && step >= 20 ? 1 : 0;
    }
    EXPECT_EQ (SilentState(), (std::uint32_t)CDestinationDeviceEntry::kWaiting);
    EXPECT_EQ (output->GetDestinationNumber(), 2);
    std::uint8_t step = 0;
    do
        step = Tick();
    while (! (step % 5 == 1 && step >= 20));
    EXPECT_EQ (SilentState(), (std::uint32_t)CDestinationDeviceEntry::kExpired) << "the 60th second-phase run";

    // The next first-phase run takes the expired destination off the output.
    do
        step = Tick();
    while (! (step % 5 == 1 && step % 20 >= 10));
    EXPECT_EQ (output->GetDestinationNumber(), 1);
    EXPECT_EQ (output->GetDestination (0), kAnswering);
}

} // namespace

namespace
{
const CPNS::DeviceID kWatcher (0x4444, 3, 1, 0);
const CPNS::DeviceID kEventWatcher (0x4444, 4, 1, 0);

// A watch notice as its watcher sees it: kind, value and source.
struct Notice
{
    std::uint16_t kind, value;
    CPNS::Endpoint source;
    bool operator== (const Notice& o) const { return kind == o.kind && value == o.value && source == o.source; }
};

class WatchersOfTheCHAI : public LocalDevicePeriodicWork
{
protected:
    // A second of device-manager ticks on the CHAI's clock, then a marker.
    void TickASecond (std::uint16_t marker)
    {
        for (int i = 0; i < 10; ++i)
        {
            CPG::CMACMutexLock lock (chai->GetMutex());
            clock.AdvanceMs (100);
            chai->GetDeviceManager().OnTick ((std::uint32_t)clock.NowMs());
        }
        Mark (marker);
    }

    // The watcher registers with the CHAI for the kinds of the mask.
    void Watch (const CPNS::DeviceID& watcher, std::uint16_t mask)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        CPG::CCPContainerMessage container;
        const auto* registration = container.AddSM_SignalBroadcast (0, watcher, 0x2203, mask, 0, 0, 0, "", {});
        ASSERT_NE (registration, nullptr);
        chai->GetDeviceManager().BroadcastServiceMessage (CPNS::Endpoint (watcher, 0), *registration);
    }

    // The notices addressed to the watcher alone between the marker before
    // this one and this one.
    std::vector<Notice> NoticesBefore (std::uint16_t marker, const CPNS::DeviceID& watcher = kWatcher)
    {
        EXPECT_TRUE (WaitUntil ([&] { return Seen (marker); }));
        std::vector<Notice> notices;
        int last = -1;
        ForEachReceivedMessage (
            manager,
            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
            {
                const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                if (s == nullptr)
                    return;
                if (s->GetSignal() == kMarker)
                    last = s->GetArgument (1);
                else if (s->GetSignal() == CPCHAI::CWatchList::kNoticeSignal && last == marker - 1 &&
                         container.GetDestinations().GetCount() == 1 &&
                         container.GetDestinations()[0] == CPNS::Endpoint (watcher, 0))
                    notices.push_back ({s->GetArgument (1), s->GetArgument (2), container.GetSource()});
            });
        return notices;
    }
};

TEST_F (WatchersOfTheCHAI, aNewWatcherHearsOfDestinationsAndAssignmentsAndOfADeviceThatWentAway)
{
    TickASecond (0); // the set-up's own changes, told to nobody
    // Mask 0: the default kinds, destinations (1) and assignments (3); 0x10: data properties (5).
    for (const auto& [watcher, mask] : {std::pair (kWatcher, 0), std::pair (kEventWatcher, 0x10)})
        Watch (watcher, (std::uint16_t)mask);
    TickASecond (1);
    const CPNS::Endpoint self (device->GetIdentity(), 0);
    EXPECT_EQ (NoticesBefore (1), (std::vector<Notice>{{1, 2, self}, {3, 0, output->GetEndpoint()}}));

    // A destination device gone unreachable is a change of the destinations.
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        chai->GetDeviceManager().MarkEndpointUnreachable (CPNS::Endpoint (kAnswering.deviceID, 0));
    }
    TickASecond (2);
    EXPECT_EQ (NoticesBefore (2), (std::vector<Notice>{{1, 2, self}}));

    // A stored data property is told to the CHAI's watchers too, at once.
    static const int data = 1;
    EXPECT_EQ (device->AddDataProperty (300, &data), 0u);
    Mark (3);
    EXPECT_EQ (NoticesBefore (3, kEventWatcher), (std::vector<Notice>{{5, 300, self}}));
}

// Changes 100 ms apart are gathered: one notice, on the first run more than
// 500 ms after the last of them.
TEST_F (WatchersOfTheCHAI, portChangesCloseTogetherGiveOneNoticeOnlyOnceHalfASecondPassedSinceTheLast)
{
    TickASecond (0);
    Watch (kWatcher, 0);
    TickASecond (1); // the new watcher's announcement
    std::uint32_t last = 0;
    for (std::uint16_t i = 0; i < 3; ++i)
    {
        clock.AdvanceMs (100);
        ASSERT_EQ (output->AddDestination (CPNS::Endpoint (CPNS::DeviceID (0x2222, 0x20, i, 0), 1)), 0u);
        last = (std::uint32_t)clock.NowMs();
    }
    const auto run = [&] (std::uint32_t nowMs)
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        device->OnTick (nowMs, false, false);
    };
    run (last + 400);
    run (last + 500);
    Mark (2);
    EXPECT_TRUE (NoticesBefore (2).empty()) << "half a second is not yet more than half a second";

    run (last + 501);
    run (last + 1001);
    Mark (3);
    const CPNS::Endpoint self (device->GetIdentity(), 0);
    EXPECT_EQ (NoticesBefore (3), (std::vector<Notice>{{1, 5, self}}));
}

} // namespace
