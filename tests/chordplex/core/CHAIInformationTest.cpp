/*
 * Exercises CHAI information requests on a CHAI linked to a test manager, both as the one asking
 * and as the one answering. Ask sends a request to the CHAI's own device, runs OnProcess until the
 * recorder holds a new answer and hands that back. Where a foreign device is involved, the manager
 * script sends in its messages and the manager's log shows what the CHAI sent. The tests run the
 * passes themselves on a manual clock, so a retry schedule can be checked without waiting it out.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAI_DeviceEnumerationNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_CHAIInformationNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/core/TaskCollectCHAIInformation.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CHAITest;
using Message = CPCHAI::CAppCHAIInformationMessage;

namespace
{
// A copy of each answer: the message lives only for the call.
struct InformationRecorder : CPNS::IRemoteDevice_CHAIInformationNotificationHandler
{
    explicit InformationRecorder (const ManualClock& c) : clock (c) {}
    // The message pointer may be null, so the fields start at zero and are filled only when there
    // is one. Failures are stored as well, which lets a test count the calls.
    void OnRemoteDevice_CHAIInformation (CPNS::IAsync*, bool ok, const Message* information) override
    {
        Answer answer{ok, 0, 0, {}, {}, {}, {}, clock.NowMs()};
        if (information != nullptr)
        {
            answer.word = information->GetTypeAndParts();
            answer.requestID = information->GetRequestID();
            answer.text = information->GetText().GetText();
            answer.a = information->GetBlockA();
            answer.b = information->GetBlockB();
            answer.extra = information->GetExtra();
        }
        answers.push_back (answer);
    }
    struct Answer
    {
        bool ok;
        std::uint16_t word, requestID;
        std::string text;
        Message::BlockA a;
        Message::BlockB b;
        Message::Extra extra;
        // Manual clock time of the call, set against the send times to check when a request gave
        // up.
        std::uint64_t atMs;
    };
    const ManualClock& clock;
    std::vector<Answer> answers;
};

// Only counts calls. The count has to stay at zero, since the stray reply is not meant for the
// enumeration.
struct NoDevices : CPNS::ICHAI_DeviceEnumerationNotificationHandler
{
    void OnCHAI_DeviceFound (CPNS::IAsync*, bool, CPNS::IRemoteDevice*, CPNS::IDeviceEnumerationContext*) override
    {
        ++calls;
    }
    int calls = 0;
};

// Holds a reference to each proxy it makes until TearDown, so the tests use proxies without
// releasing them.
class CHAIInformation : public CHAILinkedByHand
{
protected:
    void SetUp() override
    {
        CHAILinkedByHand::SetUp();
        ownDevice = Proxy (chai->GetCHAIDevice().GetDeviceID__());
    }
    // The proxies were created in the CHAI, so their references are given back before the base
    // class tears down. The manager is stopped last.
    void TearDown() override
    {
        for (CPCHAI::CRemoteDevice* device : proxies)
            device->Release();
        CHAILinkedByHand::TearDown();
        manager.Stop();
    }
    // Builds a remote device straight from an identity, without an enumeration, which is why its
    // address and the kKnown flag are set by hand.
    CPCHAI::CRemoteDevice* Proxy (const CPNS::DeviceID& identity)
    {
        CPCHAI::CRemoteDevice* device = CPCHAI::CRemoteDevice::Create (*chai);
        device->SetAddress (CPNS::Endpoint (identity, 0));
        device->SetFlags (CPCHAI::CRemoteDevice::kKnown);
        proxies.push_back (device);
        return device;
    }
    // Asks the CHAI itself, whose answer comes back through the same path a peer's would.
    const InformationRecorder::Answer& Ask (std::uint16_t type, std::uint16_t value = 0)
    {
        // The recorder keeps every answer, so the count before the request is what tells a new one
        // from the old.
        const std::size_t before = recorder.answers.size();
        requested = ownDevice->RequestCHAIInformation (type, value, &recorder, nullptr);
        EXPECT_NE (requested, nullptr);
        // The task may end in the pass that dispatches its answer.
        requestedID = requested != nullptr ? dynamic_cast<CPG::CBaseTask*> (requested)->GetTransactionID() : 0;
        EXPECT_TRUE (WaitUntil (
            [&]
            {
                chai->OnProcess();
                return recorder.answers.size() > before;
            }));
        // After a timeout an all-zero answer is returned instead of reading a vector that may be
        // empty. Otherwise the reference points into the vector and holds only until the next
        // answer is stored, so a caller has to read it before asking again.
        static const InformationRecorder::Answer none{};
        return recorder.answers.size() > before ? recorder.answers.back() : none;
    }

    InformationRecorder recorder{clock};
    std::vector<CPCHAI::CRemoteDevice*> proxies;
    CPCHAI::CRemoteDevice* ownDevice = nullptr;
    CPNS::IAsync* requested = nullptr;
    std::uint16_t requestedID = 0;
};
} // namespace

// The type fixes the parts of the reply: 0 gives text and block A (0x0030), 1 both blocks
// (0x0061), 2 to 4 text and an extra of kind 1 to 3, and 5 text alone (0x0015).
TEST_F (CHAIInformation, eachTypeIsAnsweredWithItsPartsToTheTaskThatAsked)
{
    chai->SetApplicationName ("VIMO");
    ASSERT_NE (chai->AddLocalDevice (2, 1, 0, 0, 0, "Gestures"), nullptr);

    const auto& title = Ask (0);
    EXPECT_TRUE (title.ok);
    EXPECT_EQ (title.word, 0x0030);
    EXPECT_EQ (title.text, " [VIMO]");
    EXPECT_EQ (title.a.counts[0], 0) << "block A all zero";
    EXPECT_EQ (title.requestID, requestedID);

    const auto& statistics = Ask (1);
    EXPECT_EQ (statistics.word, 0x0061);
    EXPECT_GE (statistics.a.counts[1], statistics.a.counts[0]) << "the registry's highest count";
    EXPECT_EQ (statistics.a.counts[2], 1) << "the asking task itself";
    EXPECT_EQ (statistics.a.counts[4], 2) << "the CHAI's device and the local one";
    EXPECT_GT (statistics.a.counters[0], 0u) << "containers dispatched";
    EXPECT_GT (statistics.b.statistics[1], 0u) << "receive passes counted";

    // The registry holds as much while answering as when it counted for the statistics.
    const auto& lastItem = Ask (2, (std::uint16_t) (statistics.a.counts[0] - 1));
    // Entries are numbered from 0: with a count of 40, value 39 names the last one, and lastEntry
    // is already set on it.
    EXPECT_EQ (lastItem.word, 0x0112);
    EXPECT_FALSE (lastItem.text.empty()) << "the object type in decimal";
    EXPECT_EQ (lastItem.extra.lastEntry, 1);
    // Past the end of the registry the answer has no text but still sets lastEntry, so a caller
    // counting upwards can stop on it.
    const auto& noItem = Ask (2, 5000);
    EXPECT_TRUE (noItem.text.empty());
    EXPECT_EQ (noItem.extra.lastEntry, 1);
    const auto& firstItem = Ask (2, 0);
    EXPECT_EQ (firstItem.extra.lastEntry, 0);

    // Ask waits for each answer, so the only task is the one asking, at index 0. Unlike in the
    // registry, lastEntry comes one step later, with the empty answer for index 1.
    const auto& task = Ask (3, 0);
    EXPECT_EQ (task.word, 0x0213);
    EXPECT_EQ (task.text, "CTaskCollectCHAIInformation");
    EXPECT_EQ (task.extra.lastEntry, 0) << "the last task is not flagged";
    const auto& pastTasks = Ask (3, 1);
    EXPECT_TRUE (pastTasks.text.empty());
    EXPECT_EQ (pastTasks.extra.lastEntry, 1);

    const auto& thread = Ask (4, 5000);
    EXPECT_EQ (thread.word, 0x0314);
    EXPECT_EQ (thread.extra.lastEntry, 1);

    const auto& reset = Ask (5);
    EXPECT_TRUE (reset.ok) << "the reset's answer is a reply, not a request of type 0";
    EXPECT_EQ (reset.word, 0x0015);
    EXPECT_LE (chai->GetCerbere().GetCallbackRecord().GetCount(), 2u);
}

// The script plays a peer at port 5 of a foreign device. The reply has to go to that full endpoint
// and nowhere else, with the CHAI's own device as its source.
TEST_F (CHAIInformation, aPeersRequestIsAnsweredFromTheCHAIsDeviceToThePortThatAsked)
{
    const CPNS::Endpoint asker (CPNS::DeviceID (0x4D31, 3, 7, 0), 5);
    Message* request = nullptr;
    {
        // The message is created under the CHAI's mutex, and the inner block lets go of it before
        // the passes run.
        CPG::CMACMutexLock lock (chai->GetMutex());
        request = Message::Create (chai);
        ASSERT_NE (request, nullptr);
        request->SetRequestID (0x4242);
    }
    CPG::CCPContainerMessage container;
    ASSERT_TRUE (
        PutInContainer (request, asker, CPNS::Endpoint (chai->GetCHAIDevice().GetDeviceID__(), 0), 0x3744, container));
    ASSERT_TRUE (script.SendContainer (container));
    bool answered = false;
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            ForEachReceivedMessage (manager,
                                    [&] (const CPG::CCPContainerMessage& reply, const CPG::CCPMessage_Generic& m)
                                    {
                                        const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (&m);
                                        if (generic == nullptr || answered)
                                            return;
                                        // Set before the checks, because ASSERT_EQ leaves only
                                        // this lambda. Set after them, the flag would stay false
                                        // on a failure and the wait would run on until it timed
                                        // out.
                                        answered = true;
                                        EXPECT_EQ (reply.GetHeaderWord(), 0x3744);
                                        EXPECT_EQ (reply.GetCHAIGroups(), 0u);
                                        EXPECT_EQ (reply.GetSource(),
                                                   CPNS::Endpoint (chai->GetCHAIDevice().GetDeviceID__(), 0));
                                        ASSERT_EQ (reply.GetDestinations().GetCount(), 1u);
                                        EXPECT_EQ (reply.GetDestinations()[0], asker);
                                    });
            return answered;
        }));
}

// First a reply that carries the ID of a different kind of task has to be dropped. Then a request
// to a device that stays silent has to use up its sends and end in a single failure.
TEST_F (CHAIInformation, anUnansweredRequestIsSentFiveTimesAndAnAnswerForAnotherKindOfTaskReachesNone)
{
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return chai->IsConnected();
        }));
    // A reply carrying the id of an enumeration task is for nobody.
    NoDevices enumeration;
    CPNS::IAsync* find = chai->FindFirstDevice ({}, -1, 0, &enumeration, nullptr);
    ASSERT_NE (find, nullptr);
    Message* stray = Message::Create (chai);
    ASSERT_NE (stray, nullptr);
    // The parts announced by 0x0030 make this a reply. With the word left as created it would
    // count as a request, as in the test before.
    stray->SetTypeAndParts (0x0030);
    stray->SetRequestID (dynamic_cast<CPG::CBaseTask*> (find)->GetTransactionID());
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x3744);
    container.SetSource (CPNS::Endpoint (CPNS::DeviceID (0x4D31, 5, 5, 0), 0));
    std::uint16_t size = 0;
    ASSERT_EQ (container.AddSingleTarget (chai->GetCHAIDevice().GetDeviceID__()), 0u);
    ASSERT_TRUE (stray->SerializeTo (container, size));
    stray->Release();
    // A warning sent after it comes back once it was dispatched: the link keeps the order.
    CPG::CCPContainerMessage marker;
    marker.AddHM_Warning (false, 0, CPNS::Endpoint (CPNS::DeviceID (0x7E, 1, 1, 0), 0), 0x7E7E, 1, "marker", "");
    ASSERT_TRUE (script.SendContainer (container) && script.SendContainer (marker));
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            chai->OnProcess();
            return events.WarningCount() == 1;
        }));
    // The stray reply has been dispatched by now, so these two checks show that it neither reached
    // the handler nor ended the enumeration.
    EXPECT_EQ (enumeration.calls, 0);
    EXPECT_TRUE (chai->IsAsyncPending (find));

    // Asked only now: every pass ticks the tasks, so the first send is the first pass of the schedule.
    CPCHAI::CRemoteDevice* silent = Proxy (CPNS::DeviceID (0x4D31, 5, 5, 0));
    CPNS::IAsync* request = silent->RequestCHAIInformation (1, 0, &recorder, this);
    ASSERT_NE (request, nullptr);
    EXPECT_EQ (request->GetUserPointer(), this);
    const std::vector<std::uint64_t> sentAt = SendTimes (
        *chai, clock, request, [&] { return ! recorder.answers.empty(); }, 70000);
    // One answer for the whole request, not one for each send.
    ASSERT_EQ (recorder.answers.size(), 1u);
    EXPECT_FALSE (recorder.answers[0].ok);
    // One send and four retries make five, and the time of the failure is checked along with them.
    ExpectFourRetrySchedule (sentAt, recorder.answers[0].atMs);

    // Each send is the 16-byte header alone, with the type word.
    std::vector<std::string> sends;
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            // Each poll walks the whole log again, so the list is emptied first; otherwise the
            // same sends would pile up and be counted twice.
            sends.clear();
            ForEachReceivedMessage (manager,
                                    [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                                    {
                                        const auto* app = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (&m);
                                        // The identity check keeps other traffic, such as that of
                                        // the enumeration, out of the list. Payload byte 10 is the
                                        // low byte of the type word, after the machine ID (4
                                        // bytes) and kind, version and manager version (2 each).
                                        if (app != nullptr && c.GetDestinations().GetCount() == 1 &&
                                            c.GetDestinations()[0].deviceID == CPNS::DeviceID (0x4D31, 5, 5, 0))
                                            sends.push_back (std::to_string (c.GetHeaderWord()) + " " +
                                                             std::to_string (app->GetPayloadLength()) + " " +
                                                             std::to_string (app->GetPayload()[10]));
                                    });
            return sends.size() >= 5;
        }));
    // 14148 is 0x3744 in decimal, 16 the bare header and 1 the type asked for. Comparing the whole
    // vector also catches a sixth send.
    EXPECT_EQ (sends, std::vector<std::string> (5, "14148 16 1"));
}
