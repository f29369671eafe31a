/*
 * Drives the CHAI's device search, first against a scripted network manager that answers with one
 * device per request, then against the CHAI's own devices while it is disconnected. A test starts
 * a search, runs OnProcess by hand until the recorder holds enough calls, and compares them with
 * the requests the script received. The context delivered with one answer is the starting point of
 * the next or previous search. For that reason the recorder keeps references to devices and
 * contexts until teardown, which must return them before the CHAI goes.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAI_DeviceEnumerationNotificationHandler.h"
#include "chordplex/core/IDeviceEnumerationContext.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "tools/cpmanager/DeviceEnumerationScript.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace CHAITest;
using CPMGR::CDeviceEnumerationScript;

namespace
{
// Every answer, with what the device and context were at the time of the call.
struct FoundRecorder : CPNS::ICHAI_DeviceEnumerationNotificationHandler
{
    explicit FoundRecorder (const ManualClock& c) : clock (c) {}
    void OnCHAI_DeviceFound (CPNS::IAsync* async, bool found, CPNS::IRemoteDevice* device,
                             CPNS::IDeviceEnumerationContext* context) override
    {
        // The user pointer is read during the call and stored, so later checks need not touch the
        // async object. The recorder takes no reference on it and the tests only compare its
        // address.
        Call call{async,        async != nullptr ? async->GetUserPointer() : nullptr, found, device, context, {}, {}, 0,
                  clock.NowMs()};
        if (device != nullptr)
        {
            // The reference keeps the proxy usable after the callback returns, for comparisons and
            // for later searches. ReleaseAll gives it back.
            device->Acquire();
            call.name = device->GetName().GetText();
            call.machineName = device->GetMachineName().GetText();
            call.deviceCapabilities = device->GetDeviceCapabilities();
        }
        if (context != nullptr)
            context->Acquire();
        calls.push_back (call);
    }
    // Before the CHAI goes: it destroys whatever is still held.
    void ReleaseAll()
    {
        for (const Call& call : calls)
        {
            if (call.device != nullptr)
                call.device->Release();
            if (call.context != nullptr)
                call.context->Release();
        }
        // Emptying the list drops the released pointers, so a second ReleaseAll does not release
        // them again.
        calls.clear();
    }
    struct Call
    {
        CPNS::IAsync* async;
        void* userPointer;
        bool found;
        CPNS::IRemoteDevice* device;
        CPNS::IDeviceEnumerationContext* context;
        std::string name, machineName;
        std::uint32_t deviceCapabilities;
        std::uint64_t atMs;
    };
    // Held by reference: the clock must outlive the recorder.
    const ManualClock& clock;
    std::vector<Call> calls;
};

CDeviceEnumerationScript::Device Listed (std::uint32_t dup, const char* name)
{
    CDeviceEnumerationScript::Device device;
    device.device = CPNS::DeviceID (0x4D31, 9, dup, 0);
    device.parent = device.device;
    // Each word encodes its device and its position, so a mixed-up word shows in the value. Device
    // 1 has 0x10 in word 0 and 0x14 in word 4, which is the capability value the first test
    // expects for Mixer.
    for (std::size_t i = 0; i < device.words.size(); ++i)
        device.words[i] = dup * 0x10 + (std::uint32_t)i;
    // Replaces the derived value, so the listed devices carry no CHAI group.
    device.words[CPG::DeclarationWord::chaiGroups] = 0;
    device.name = name;
    device.machineName = "rack";
    return device;
}

class DeviceEnumeration : public CHAILinkedByHand
{
protected:
    void TearDown() override
    {
        // The order matters: the references go back while the CHAI exists, and the manager is
        // stopped before the member network, which scripts its answers, is destroyed.
        found.ReleaseAll();
        CHAILinkedByHand::TearDown();
        chai = nullptr;
        manager.Stop();
    }
    void ConnectFully()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                return chai->IsConnected();
            }));
    }
    void Pass (std::uint64_t advanceMs = 0)
    {
        clock.AdvanceMs (advanceMs);
        chai->OnProcess();
    }
    bool PassUntilCalls (std::size_t count)
    {
        // Pass adds 0 ms here, so this helper does not move the manual clock itself. More calls
        // than asked for also satisfy it; tests that must rule out an extra call check the exact
        // size.
        return WaitUntil (
            [&]
            {
                Pass();
                return found.calls.size() >= count;
            });
    }
    CPMGR::CDeviceEnumerationScript network{script, {Listed (1, "Mixer"), Listed (2, "Lights"), Listed (3, "Desk")}};
    FoundRecorder found{clock};
};
} // namespace

TEST_F (DeviceEnumeration, theNetworkManagerIsAskedForOneDeviceAtATimeForwardsBackwardsAndToTheEnd)
{
    chai->SetCHAIGroups (0x5);
    ConnectFully();
    // The criteria all have different values, so two swapped fields would show up in the record
    // checked below.
    CPNS::IAsync* first = chai->FindDeviceExtended (1, {}, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x1234, 0x5678,
                                                    0x9ABCDEF0, 0x11223344, 0x55AA, 0x66BB, &found, this);
    ASSERT_NE (first, nullptr);
    // While connected, the answer comes only from a later OnProcess. The search without a
    // connection answers inside the call instead.
    EXPECT_TRUE (found.calls.empty());
    ASSERT_TRUE (PassUntilCalls (1));
    ASSERT_TRUE (found.calls[0].found);
    EXPECT_EQ (found.calls[0].async, first);
    EXPECT_EQ (found.calls[0].userPointer, this);
    EXPECT_EQ (found.calls[0].name, "Mixer");
    EXPECT_EQ (found.calls[0].machineName, "rack");
    EXPECT_EQ (found.calls[0].deviceCapabilities, 0x14u);
    EXPECT_EQ (found.calls[0].device->GetDeviceID(), CPNS::DeviceID (0x4D31, 9, 1, 0));

    // The filter travels as the record: the six criteria, the CHAI groups, the six further values, and the
    // operation's bit with the three fixed flags and the fifth.
    const auto requests = network.GetRequests();
    ASSERT_EQ (requests.size(), 1u);
    const CPG::CDeviceDeclarationData& filter = requests[0].record;
    EXPECT_EQ (requests[0].code, CPG::CCPMessage_SM_DeviceEnumerationFindFirstRequest::messageCode);
    EXPECT_EQ (requests[0].source, chai->GetCHAIDevice().GetDeviceID__());
    EXPECT_EQ (requests[0].flag, 1);
    // Words 0 to 5 are the six criteria in argument order, and word 6 is the 0x5 given to
    // SetCHAIGroups.
    EXPECT_EQ (std::vector<std::uint32_t> (filter.words, filter.words + 7),
               (std::vector<std::uint32_t>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x5}));
    EXPECT_EQ (filter.shortWords[0], 0x1234);
    EXPECT_EQ (filter.shortWords[1], 0x5678);
    EXPECT_EQ (filter.longWords[0], 0x9ABCDEF0u);
    EXPECT_EQ (filter.longWords[1], 0x11223344u);
    EXPECT_EQ (filter.moreShortWords[0], 0x55AA);
    EXPECT_EQ (filter.moreShortWords[1], 0x66BB);
    // 0x4F is bits 0, 1, 2, 3 and 6. Bit 0 marks this extended operation; the plain search sends
    // 0x4E.
    EXPECT_EQ (filter.flags, 0x4F);
    // The checks in the lambda run only if the request is found among the received messages.
    // Without this flag the test would pass when none matched.
    bool headerChecked = false;
    ForEachReceivedMessage (manager,
                            [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                            {
                                if (m.GetCode() != CPG::CCPMessage_SM_DeviceEnumerationFindFirstRequest::messageCode)
                                    return;
                                EXPECT_EQ (container.GetHeaderWord(), 0x2340);
                                EXPECT_EQ (container.GetCHAIGroups(), 0x5u);
                                headerChecked = true;
                            });
    EXPECT_TRUE (headerChecked);

    ASSERT_NE (chai->FindNextDevice (found.calls[0].context, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (2));
    EXPECT_EQ (found.calls[1].name, "Lights");
    ASSERT_NE (chai->FindNextDevice (found.calls[1].context, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (3));
    EXPECT_EQ (found.calls[2].name, "Desk");
    // Stepping back from Desk gives Lights. The same Desk context is used again below to step
    // forward, so a context is a fixed position and not a cursor that moves with each search.
    // Nothing follows Desk, so that last search ends without a device.
    ASSERT_NE (chai->FindPreviousDevice (found.calls[2].context, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (4));
    EXPECT_EQ (found.calls[3].name, "Lights");
    ASSERT_NE (chai->FindNextDevice (found.calls[2].context, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (5));
    EXPECT_FALSE (found.calls[4].found) << "the done reply ends the enumeration";
    EXPECT_EQ (found.calls[4].device, nullptr);
    EXPECT_EQ (found.calls[4].context, nullptr);

    // The five requests are first, next, next, previous and next, so index 3 is the step
    // backwards. Index 1 carries Mixer's ID as its position together with the original criteria.
    const auto all = network.GetRequests();
    ASSERT_EQ (all.size(), 5u);
    EXPECT_EQ (all[1].code, CPG::CCPMessage_SM_DeviceEnumerationFindNextRequest::messageCode);
    EXPECT_EQ (all[3].code, CPG::CCPMessage_SM_DeviceEnumerationFindPreviousRequest::messageCode);
    EXPECT_EQ (all[1].record.device, CPNS::DeviceID (0x4D31, 9, 1, 0)) << "the reply's position is sent back";
    EXPECT_EQ (all[1].record.longWords[0], 0x9ABCDEF0u);

    // Only the first request makes a device known.
    CPCHAI::CRemoteDeviceCollection& remotes = chai->GetRemoteDevices();
    CPCHAI::CRemoteDevice* mixer = remotes.FindKnown (CPNS::DeviceID (0x4D31, 9, 1, 0));
    EXPECT_EQ (mixer, found.calls[0].device);
    // Lights was delivered with a proxy, since its name was read from one, yet it is not among the
    // known devices because a next request found it.
    CPCHAI::CRemoteDevice* lights = remotes.FindKnown (CPNS::DeviceID (0x4D31, 9, 2, 0));
    EXPECT_EQ (lights, nullptr);
    // FindKnown hands out a reference of its own, separate from the recorder's, and it has to be
    // returned here.
    if (mixer != nullptr)
        mixer->Release();
    if (lights != nullptr)
        lights->Release();
}

TEST_F (DeviceEnumeration, aKnownDeviceFoundAgainIsTheSameProxy)
{
    ConnectFully();
    ASSERT_NE (chai->FindFirstDevice ({}, -1, 0, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (1));
    // Taken after the first answer, so an equal count later shows that the second search created
    // no further proxy.
    const std::uint16_t proxies = chai->GetRemoteDevices().GetCount();
    ASSERT_NE (chai->FindFirstDevice ({}, -1, 0, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (2));
    EXPECT_EQ (found.calls[1].device, found.calls[0].device);
    EXPECT_EQ (chai->GetRemoteDevices().GetCount(), proxies);
    // The plain operation: required and excluded device capabilities, the rest open, flags bit 0 clear.
    const CPG::CDeviceDeclarationData filter = network.GetRequests().at (0).record;
    // The argument -1 arrives as all ones and leaves its criterion open. It does not demand every
    // bit: a local device with just 0x4 is found under -1 in the disconnected test.
    EXPECT_EQ (std::vector<std::uint32_t> (filter.words, filter.words + 6),
               (std::vector<std::uint32_t>{0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0}));
    EXPECT_EQ (filter.longWords[0], 0xFFFFFFFFu);
    EXPECT_EQ (filter.shortWords[0], 0xFFFF);
    EXPECT_EQ (filter.flags, 0x4E);
}

TEST_F (DeviceEnumeration, anUnansweredRequestIsSentFiveTimesAndThenFailsOnce)
{
    ConnectFully();
    network.SetMode (CDeviceEnumerationScript::Mode::silent);
    CPNS::IAsync* request = chai->FindFirstDevice ({}, -1, 0, &found, nullptr);
    ASSERT_NE (request, nullptr);
    // The search is run until the failure is told, with 70000 as the limit. The recorded send
    // times are then checked against the schedule of one send and four retries.
    const std::vector<std::uint64_t> sentAt = SendTimes (
        *chai, clock, request, [&] { return ! found.calls.empty(); }, 70000);
    ASSERT_EQ (found.calls.size(), 1u);
    EXPECT_FALSE (found.calls[0].found);
    ExpectFourRetrySchedule (sentAt, found.calls[0].atMs);
    // Waits without OnProcess: the sends are done, and only their arrival at the script is
    // outstanding.
    ASSERT_TRUE (WaitUntil ([&] { return network.GetRequests().size() == 5; }));
    std::vector<std::uint16_t> ids;
    for (const auto& r : network.GetRequests())
        ids.push_back (r.transactionId);
    EXPECT_EQ (std::set<std::uint16_t> (ids.begin(), ids.end()).size(), 5u) << "a new id for every send";
}

TEST_F (DeviceEnumeration, aReplyOfAnotherKindACancelOrADisconnectEndTheRequest)
{
    ConnectFully();
    network.SetMode (CDeviceEnumerationScript::Mode::wrongKind);
    ASSERT_NE (chai->FindFirstDevice ({}, -1, 0, &found, nullptr), nullptr);
    ASSERT_TRUE (PassUntilCalls (1));
    EXPECT_FALSE (found.calls[0].found);
    // Another 20 passes of 100 ms, 2 seconds in all, give a retry or a second failure the chance
    // to appear.
    for (int i = 0; i < 20; ++i)
        Pass (100);
    EXPECT_EQ (found.calls.size(), 1u) << "told once";

    network.SetMode (CDeviceEnumerationScript::Mode::silent);
    CPNS::IAsync* cancelled = chai->FindFirstDevice ({}, -1, 0, &found, nullptr);
    ASSERT_NE (cancelled, nullptr);
    // There is no pass between the cancel and the check, so the handler must be told from within
    // CancelAsync.
    EXPECT_TRUE (chai->CancelAsync (cancelled));
    ASSERT_EQ (found.calls.size(), 2u);
    EXPECT_FALSE (found.calls[1].found);

    CPNS::IAsync* dropped = chai->FindFirstDevice ({}, -1, 0, &found, nullptr);
    ASSERT_NE (dropped, nullptr);
    // Unlike a cancel, a disconnect removes the request without telling the handler, so the count
    // stays at 2.
    chai->Disconnect();
    EXPECT_EQ (found.calls.size(), 2u) << "dropped with every task, unheard";
    EXPECT_FALSE (chai->IsAsyncPending (dropped));
}

TEST_F (DeviceEnumeration, whileDisconnectedTheCHAIsOwnDevicesAreSearchedBeforeTheCallReturns)
{
    chai->Disconnect();
    ASSERT_NE (chai->AddLocalDevice (2, 1, 0, 0x4, 0, "Gestures"), nullptr);
    CPNS::ILocalDevice* pads = chai->AddLocalDevice (3, 1, 0, 0x8, 0, "Pads");
    ASSERT_NE (pads, nullptr);
    EXPECT_EQ (chai->FindFirstDevice ({}, -1, 0, nullptr, nullptr), nullptr) << "no handler";

    // The CHAI's own device has bit 31 among its capabilities: excluded here.
    EXPECT_EQ (chai->FindFirstDevice ({}, -1, (std::int32_t)0x80000000u, &found, this), nullptr);
    ASSERT_EQ (found.calls.size(), 1u) << "told inside the call";
    ASSERT_TRUE (found.calls[0].found);
    // The handler gets an async object although the call returned null. Null here means that
    // nothing is left pending, not that the search failed.
    EXPECT_NE (found.calls[0].async, nullptr);
    EXPECT_EQ (found.calls[0].userPointer, this);
    EXPECT_EQ (found.calls[0].name, "Gestures.1") << "the proxy of a local device: its name with the duplicate";

    // The walk follows the order in which the devices were added, Gestures and then Pads. Stepping
    // past Pads still calls the handler, with found false.
    EXPECT_EQ (chai->FindNextDevice (found.calls[0].context, &found, nullptr), nullptr);
    ASSERT_EQ (found.calls.size(), 2u);
    EXPECT_EQ (found.calls[1].name, "Pads.1");
    EXPECT_EQ (chai->FindPreviousDevice (found.calls[1].context, &found, nullptr), nullptr);
    ASSERT_EQ (found.calls.size(), 3u);
    EXPECT_EQ (found.calls[2].device, found.calls[0].device) << "the same proxy of the same device";
    EXPECT_EQ (chai->FindNextDevice (found.calls[1].context, &found, nullptr), nullptr);
    ASSERT_EQ (found.calls.size(), 4u);
    EXPECT_FALSE (found.calls[3].found);

    // Required capabilities that only the second device has.
    EXPECT_EQ (chai->FindDevice (0, {}, 0x8, 0, -1, 0, -1, 0, &found, nullptr), nullptr);
    ASSERT_EQ (found.calls.size(), 5u);
    EXPECT_EQ (found.calls[4].name, "Pads.1");
    EXPECT_EQ (chai->FindNextDevice (nullptr, &found, nullptr), nullptr);
    EXPECT_EQ (found.calls.size(), 5u) << "no context, no call";

    // A walk cannot go on from a device that was removed meanwhile.
    chai->RemoveLocalDevice (pads);
    EXPECT_EQ (chai->FindPreviousDevice (found.calls[4].context, &found, nullptr), nullptr);
    ASSERT_EQ (found.calls.size(), 6u);
    EXPECT_FALSE (found.calls[5].found);
    // None of these searches reached the network manager, not even those that found nothing.
    EXPECT_TRUE (network.GetRequests().empty());
}
