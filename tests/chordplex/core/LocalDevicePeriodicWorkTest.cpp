#include "CHAITestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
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

    // What each tick sent, by the number of the marker that followed it.
    std::map<std::uint16_t, Sent> SentByTick (std::uint16_t lastMarker)
    {
        std::map<std::uint16_t, Sent> sent;
        const bool arrived = WaitUntil (
            [&]
            {
                bool found = false;
                ForEachReceivedMessage (manager,
                                        [&] (const CPG::CCPContainerMessage&, const CPG::CCPMessage_Generic& m)
                                        {
                                            const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                            found |= s != nullptr && s->GetSignal() == kMarker &&
                                                     s->GetArgument (1) == lastMarker;
                                        });
                return found;
            });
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
    std::map<std::uint16_t, std::uint8_t> stepOf;
    for (std::uint16_t n = 1; n <= 40; ++n)
    {
        stepOf[n] = Tick();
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
