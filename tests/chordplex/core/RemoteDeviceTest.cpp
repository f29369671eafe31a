/*
 * A CHAI's proxies for remote devices are tested against a scripted peer behind a manager, with a
 * clock that the test moves by hand. Requests go out and answers are handed over only when the
 * test makes a pass, so each test decides when time moves and when messages are taken. Recorder
 * structs keep what the handlers were told, and the script's modes make the peer answer, stay
 * silent or answer wrongly. Most tests first make the peer known and then look at one kind of
 * request: its answer, its resends, its single failure, or its end by cancel or disconnect. Other
 * tests cover loss and new declaration, watch notices and presence checks.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/ICHAI_SignalNotificationHandler.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_ConnectedDevicesNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NameNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler2.h"
#include "chordplex/core/IRemoteDevice_OutputInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_PropertyNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_RestoreNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SignalQueryNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SnapshotNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_WatcherNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/core/RemoteDeviceCollection.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/RemoteDeviceScript.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace CHAITest;
using CPMGR::CRemoteDeviceScript;
namespace W = CPG::DeclarationWord;

namespace
{
// Module 0 makes this the root device; the tests use module 2 with the same other numbers for a
// part of the same unit.
const CPNS::DeviceID kPeer (0x4D31, 7, 3, 0);

// Keeps the device pointer together with the flag, so a test can also check that the notice names
// the proxy it was given.
struct ReadyRecorder : CPNS::IRemoteDevice_NotificationHandler
{
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice* device, bool valid) override { calls.push_back ({device, valid}); }
    std::vector<std::pair<CPNS::IRemoteDevice*, bool>> calls;
};

// One shape for four kinds of answer. Fields that a kind does not have stay empty or 0, so an
// answer in the wrong list would also look wrong.
struct Answer
{
    bool ok;
    std::uint16_t index;
    std::string text;
    // The value of a data property, or the capabilities of an output.
    std::uint64_t data;
    // Time on the manual clock, which makes time-outs measurable exactly and without real waiting.
    std::uint64_t atMs;
};

struct AnswerRecorder : CPNS::IRemoteDevice_NameNotificationHandler,
                        CPNS::IRemoteDevice_PropertyNotificationHandler,
                        CPNS::IRemoteDevice_OutputInfoNotificationHandler
{
    explicit AnswerRecorder (const ManualClock& c) : clock (c) {}
    void OnRemoteDevice_Name (CPNS::IAsync*, bool ok, std::uint16_t index, const CPNS::UTF8String& name) override
    {
        names.push_back ({ok, index, name.GetText(), 0, clock.NowMs()});
        // Sampled inside the callback, because the test wants the device's state at the moment the
        // answer is delivered, not after the pass.
        if (watched != nullptr)
            validAtName.push_back (watched->IsValid());
    }
    void OnRemoteDevice_PropertyText (CPNS::IAsync*, bool ok, std::uint16_t index,
                                      const CPNS::UTF8String& text) override
    {
        texts.push_back ({ok, index, text.GetText(), 0, clock.NowMs()});
    }
    void OnRemoteDevice_PropertyData (CPNS::IAsync*, bool ok, std::uint16_t index, std::uint64_t value) override
    {
        data.push_back ({ok, index, "", value, clock.NowMs()});
    }
    void OnRemoteDevice_OutputInfo (CPNS::IAsync*, bool ok, std::uint16_t number, const CPNS::UTF8String& name,
                                    std::uint32_t capabilities, const CPNS::SectionID& section,
                                    const CPNS::UTF8String& sectionText) override
    {
        // The two texts are joined with a bar, so a failed answer with both empty reads "|".
        outputs.push_back (
            {ok, number, std::string (name.GetText()) + "|" + sectionText.GetText(), capabilities, clock.NowMs()});
        sections.push_back (section);
    }
    // Held by reference: the clock must outlive the recorder. In the fixture it belongs to the
    // base class and is therefore built first and destroyed last.
    const ManualClock& clock;
    std::vector<Answer> names, texts, data, outputs;
    std::vector<CPNS::SectionID> sections;
    // Whether this device was valid when each name answer came.
    CPNS::IRemoteDevice* watched = nullptr;
    std::vector<bool> validAtName;
};

// Keeps the answer to a signal query apart from the stream of answers to a connected devices
// query, as the two end differently.
struct SignalRecorder : CPNS::IRemoteDevice_SignalQueryNotificationHandler,
                        CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler
{
    explicit SignalRecorder (const ManualClock& c) : clock (c) {}
    void OnRemoteDevice_SignalAnswer (CPNS::IAsync*, bool ok, std::uint16_t first, std::uint16_t third) override
    {
        answers.push_back ({ok, first, third, clock.NowMs()});
    }
    void OnRemoteDevice_ConnectedDevice (CPNS::IAsync*, bool ok, const CPNS::DeviceID& answering,
                                         const CPNS::Endpoint& reported) override
    {
        connected.push_back ({ok, answering, reported});
    }
    struct Single
    {
        bool ok;
        std::uint16_t first, third;
        std::uint64_t atMs;
    };
    struct Connected
    {
        bool ok;
        CPNS::DeviceID answering;
        CPNS::Endpoint reported;
    };
    const ManualClock& clock;
    std::vector<Single> answers;
    std::vector<Connected> connected;
};

struct IdentityRecorder : CPNS::IRemoteDevice_NotificationHandler2
{
    void OnRemoteDevice_Identity (CPNS::IRemoteDevice*, bool valid, const CPNS::UTF8String& name,
                                  const CPNS::UTF8String& machineName) override
    {
        // The flag and both names are joined by blanks, so a failure with empty names is "0"
        // followed by two blanks.
        calls.push_back (std::to_string (valid) + " " + name.GetText() + " " + machineName.GetText());
    }
    std::vector<std::string> calls;
};

// Registered as the application's handler to see which signals the CHAI passes on and which ones a
// query has taken for itself.
struct CHAISignals : CPNS::ICHAI_SignalNotificationHandler
{
    void OnCHAI_Signal (CPNS::ICHAI*, std::uint16_t code, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                        const CPNS::UTF8String&, const CPNS::Endpoint&, const CPNS::DeviceID&) override
    {
        codes.push_back (code);
    }
    std::vector<std::uint16_t> codes;
};

// Writes every kind of notice into one list, so a test can compare the order across kinds as well
// as the values.
struct WatchRecorder : CPNS::IRemoteDevice_WatcherNotificationHandler
{
    void OnWatch_OutputsChanged (std::uint16_t value) override { seen.push_back ("outputs " + std::to_string (value)); }
    void OnWatch_InputsChanged (std::uint16_t value) override { seen.push_back ("inputs " + std::to_string (value)); }
    void OnWatch_OutputChanged (const CPNS::Endpoint& output) override
    {
        // The number of the device and the number of the output: output 5 of the peer, whose
        // number is 3, gives "output 3/5".
        seen.push_back ("output " + std::to_string (output.deviceID.dupNumber) + "/" + std::to_string (output.inoutID));
    }
    void OnWatch_DeviceChanged (std::uint16_t value) override { seen.push_back ("device " + std::to_string (value)); }
    void OnWatch_DeviceStateChanged (std::uint16_t value) override
    {
        seen.push_back ("state " + std::to_string (value));
    }
    void OnWatch_DeviceEvent (std::uint16_t value) override { seen.push_back ("event " + std::to_string (value)); }
    std::vector<std::string> seen;
};

CPMGR::CRemoteDeviceScript::Identity PeerIdentity (std::uint32_t groups = 0)
{
    CPMGR::CRemoteDeviceScript::Identity identity;
    identity.device = kPeer;
    identity.parent = CPNS::DeviceID (0x4D31, 7, 3, 0);
    // Each word gets a value of its own, 0x100 plus its index, so a getter that reads the wrong
    // word returns a visibly wrong number.
    for (std::size_t i = 0; i < identity.words.size(); ++i)
        identity.words[i] = 0x100u + (std::uint32_t)i;
    // Set after the loop, which would otherwise overwrite it.
    identity.words[W::chaiGroups] = groups;
    identity.name = "Desk";
    identity.machineName = "studio";
    return identity;
}

// One peer behind the manager.
class RemoteDevices : public CHAILinkedByHand
{
protected:
    void TearDown() override
    {
        // Holds one entry for each call that returned a proxy, even if two calls returned the same
        // one. Each entry is one Release to make.
        for (CPNS::IRemoteDevice* device : held)
            device->Release();
        CHAILinkedByHand::TearDown();
        // No answer may still be under way when the peer goes.
        manager.Stop();
    }

    // One pass, taking what the manager sent.
    void Pass (std::uint64_t advanceMs = 0)
    {
        // The clock moves before the processing, so whatever falls due within the step is handled
        // in this same pass.
        clock.AdvanceMs (advanceMs);
        chai->OnProcess();
    }
    // Passes until the condition holds; the clock stands still.
    template <typename C> bool PassUntil (C condition)
    {
        // Messages are taken only in a pass, so waiting alone would never see an answer; each poll
        // makes one. As no time-out can fire meanwhile, the peer may take as long as it likes in
        // real time. The result is false if the wait gives up.
        return WaitUntil (
            [&]
            {
                Pass();
                return condition();
            });
    }
    // Creates the proxy and waits for its first identity notice, so that a test starts with a
    // device that is already known. It returns null when that fails, which the callers assert on.
    CPNS::IRemoteDevice* KnownPeer()
    {
        CPNS::IRemoteDevice* device = chai->CreateRemoteDevice (kPeer, &ready);
        if (device == nullptr)
            return nullptr;
        // Put into the list before the wait, so it is released even when the notice never comes.
        held.push_back (device);
        if (! PassUntil ([&] { return ! ready.calls.empty(); }))
            return nullptr;
        // Cleared so that a test counts only the notices it causes itself.
        ready.calls.clear();
        return device;
    }
    // Reads the transaction id of a running request. Each send carries a new id, so a change of
    // this value is how the tests notice a resend. Something that is not a task gives 0.
    static std::uint16_t IdOf (CPNS::IAsync* async)
    {
        auto* task = dynamic_cast<CPG::CBaseTask*> (async);
        return task != nullptr ? task->GetTransactionID() : 0;
    }

    // Answers by default, which KnownPeer() needs; tests switch it to another mode only after
    // that.
    CRemoteDeviceScript peer{script, PeerIdentity()};
    ReadyRecorder ready;
    AnswerRecorder answers{clock};
    std::vector<CPNS::IRemoteDevice*> held;
};
} // namespace

TEST_F (RemoteDevices, aNewDeviceAsksItsIdentityAndAKnownOneIsToldOnTheNextPassNeverInsideTheCall)
{
    CPNS::IRemoteDevice* device = chai->CreateRemoteDevice (kPeer, &ready);
    ASSERT_NE (device, nullptr);
    held.push_back (device);
    // The caller does not have the returned pointer until the call is over, so a notice from
    // inside it would name a device the caller cannot know yet.
    EXPECT_TRUE (ready.calls.empty());
    ASSERT_TRUE (PassUntil ([&] { return ! ready.calls.empty(); }));
    EXPECT_EQ (ready.calls[0], std::make_pair (device, true));

    const auto requests = peer.GetRequests();
    // One request only: the name, the machine name and all the capabilities below come from a
    // single answer.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].kind, 0x302);
    EXPECT_EQ (requests[0].p2, 0) << "mode 0: the device itself";
    EXPECT_EQ (device->GetName(), CPNS::UTF8String ("Desk"));
    EXPECT_EQ (device->GetMachineName(), CPNS::UTF8String ("studio"));
    // The seven getters read words 0 to 6 in this order, and each must return 0x100 plus its own
    // index.
    EXPECT_EQ (device->GetExtendedDeviceCapabilities(), 0x100u);
    EXPECT_EQ (device->GetOwnDeviceCapabilities(), 0x101u);
    EXPECT_EQ (device->GetOwnInputCapabilities(), 0x102u);
    EXPECT_EQ (device->GetOwnOutputCapabilities(), 0x103u);
    EXPECT_EQ (device->GetDeviceCapabilities(), 0x104u);
    EXPECT_EQ (device->GetInputCapabilities(), 0x105u);
    EXPECT_EQ (device->GetOutputCapabilities(), 0x106u);
    EXPECT_TRUE (device->IsValid());

    ReadyRecorder again;
    // The second call returns the same object and still needs a Release of its own, hence the
    // second entry in the list.
    CPNS::IRemoteDevice* same = chai->CreateRemoteDevice (kPeer, &again);
    held.push_back (same);
    EXPECT_EQ (same, device);
    EXPECT_TRUE (again.calls.empty()) << "never inside the call";
    // One pass without moving the clock is enough, because this notice is only put off and does
    // not wait for the peer.
    Pass();
    ASSERT_EQ (again.calls.size(), 1u);
    EXPECT_EQ (again.calls[0], std::make_pair (device, true));
    EXPECT_EQ (peer.GetRequests().size(), 1u) << "a known device is not asked again";
}

TEST_F (RemoteDevices, anIdentityFromOtherCHAIGroupsMakesTheDeviceInvalidAndItsRequestsAreRefused)
{
    chai->SetCHAIGroups (0x1);
    // Describes the same device with groups 0x2, which have no bit in common with the 0x1 of this
    // CHAI.
    CRemoteDeviceScript other (script, PeerIdentity (0x2));
    CPNS::IRemoteDevice* device = chai->CreateRemoteDevice (kPeer, &ready);
    held.push_back (device);
    ASSERT_TRUE (PassUntil ([&] { return ! ready.calls.empty(); }));
    // The handler is told all the same, with false: an identity that does not fit still ends the
    // wait for it.
    EXPECT_FALSE (ready.calls[0].second);
    EXPECT_FALSE (device->IsValid());
    // The refusal is a null result, so there is nothing to wait for or to cancel.
    EXPECT_EQ (device->RequestName (1, &answers, nullptr), nullptr);
}

TEST_F (RemoteDevices, anUnansweredDeviceInformationRequestIsResentAtZeroTwoAndSixSecondsAndFailsOnce)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    // Only now, because the identity request before it had to be answered.
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    // The identity request has been counted already; the sends of this test are those after it.
    const std::size_t before = peer.GetRequests().size();

    CPNS::IAsync* request = device->RequestName (2, &answers, this);
    ASSERT_NE (request, nullptr);
    EXPECT_EQ (request->GetUserPointer(), this);
    std::vector<std::uint64_t> sentAt;
    std::set<std::uint16_t> ids;
    std::uint16_t id = 0;
    const std::uint64_t start = clock.NowMs();
    // The limit of 20 s on the manual clock lies beyond the expected 14 s and keeps the loop
    // finite if no failure comes.
    while (answers.names.empty() && clock.NowMs() - start < 20000)
    {
        Pass (10);
        // An id not seen before marks a send, and the clock at that pass is taken as its time. The
        // first send is found the same way, since id starts at 0.
        if (answers.names.empty() && IdOf (request) != id)
        {
            id = IdOf (request);
            ids.insert (id);
            sentAt.push_back (clock.NowMs());
        }
    }
    // The scheduler runs the tasks at least every 50 ms, so each step may come up to one run late.
    auto near = [] (std::uint64_t ms, std::uint64_t expected) { return ms > expected && ms <= expected + 200; };
    // Three sends, at 0, 2 and 6 s, and the failure at 14 s: the waits are 2, 4 and 8 s, each
    // twice the one before.
    ASSERT_EQ (sentAt.size(), 3u);
    EXPECT_PRED2 (near, sentAt[1] - sentAt[0], 2000u);
    EXPECT_PRED2 (near, sentAt[2] - sentAt[0], 6000u);
    ASSERT_EQ (answers.names.size(), 1u);
    EXPECT_PRED2 (near, answers.names[0].atMs - sentAt[0], 14000u) << "about 14 s after the first send";
    EXPECT_FALSE (answers.names[0].ok);
    EXPECT_EQ (answers.names[0].index, 2);
    EXPECT_EQ (ids.size(), 3u);

    // The manager delivers in real time, so the last request may reach the peer a little after the
    // clock loop has ended.
    ASSERT_TRUE (WaitUntil ([&] { return peer.GetRequests().size() == before + 3; }));
    const auto requests = peer.GetRequests();
    for (std::size_t i = before; i < requests.size(); ++i)
        EXPECT_EQ (ids.count (requests[i].transactionId), 1u) << "each send carries its own id";
    // Another 10 s on the clock, to show that neither a further send nor a second failure follows.
    for (int i = 0; i < 100; ++i)
        Pass (100);
    EXPECT_EQ (answers.names.size(), 1u);
    EXPECT_FALSE (chai->IsAsyncPending (request));
}

TEST_F (RemoteDevices, aStaleIdAWrongKindOrAWrongDescriptionGivesExactlyOneFailure)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    // The name exists, so a failure below can come only from the form of the answer and not from a
    // missing name.
    peer.SetName (1, "Left desk");
    const CRemoteDeviceScript::Mode modes[] = {CRemoteDeviceScript::Mode::staleTransaction,
                                               CRemoteDeviceScript::Mode::wrongKind,
                                               CRemoteDeviceScript::Mode::wrongDescription};
    for (const auto mode : modes)
    {
        answers.names.clear();
        peer.SetMode (mode);
        ASSERT_NE (device->RequestName (1, &answers, nullptr), nullptr);
        // Long enough for every resend and the time-out of the last.
        for (int i = 0; i < 200; ++i)
        {
            Pass (100);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        // Each resend may bring another wrong answer, yet the handler must hear of one failure
        // only.
        ASSERT_EQ (answers.names.size(), 1u) << (int)mode;
        EXPECT_FALSE (answers.names[0].ok) << (int)mode;
    }

    answers.names.clear();
    // The same request with a proper answer succeeds, which shows that the failures above came
    // from the modes.
    peer.SetMode (CRemoteDeviceScript::Mode::answer);
    ASSERT_NE (device->RequestName (1, &answers, nullptr), nullptr);
    ASSERT_TRUE (PassUntil ([&] { return ! answers.names.empty(); }));
    EXPECT_TRUE (answers.names[0].ok);
    EXPECT_EQ (answers.names[0].text, "Left desk");

    answers.names.clear();
    // No name was set for index 9.
    ASSERT_NE (device->RequestName (9, &answers, nullptr), nullptr);
    ASSERT_TRUE (PassUntil ([&] { return ! answers.names.empty(); }));
    EXPECT_FALSE (answers.names[0].ok) << "an empty name is no name";
}

TEST_F (RemoteDevices, aCancelledRequestFailsOnceAndADisconnectEndsTheRestUnheard)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    // Two requests under way at once, one for each way of ending: the first is cancelled, the
    // second is left for the disconnect.
    CPNS::IAsync* cancelled = device->RequestName (1, &answers, nullptr);
    CPNS::IAsync* dropped = device->RequestProperty (1, 4, &answers, nullptr);
    ASSERT_NE (cancelled, nullptr);
    ASSERT_NE (dropped, nullptr);
    Pass();
    // The handler is told during the cancel itself, as no pass lies between it and the check
    // below. A second cancel finds nothing and reports nothing.
    EXPECT_TRUE (chai->CancelAsync (cancelled));
    EXPECT_FALSE (chai->CancelAsync (cancelled));
    ASSERT_EQ (answers.names.size(), 1u);
    EXPECT_FALSE (answers.names[0].ok);

    // A disconnect drops the request without a word to its handler, so an application must not
    // wait for an answer after it.
    chai->Disconnect();
    EXPECT_TRUE (answers.texts.empty());
    EXPECT_FALSE (chai->IsAsyncPending (dropped));
}

TEST_F (RemoteDevices, propertiesAndOutputDescriptionsReachTheirOwnOperations)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    peer.SetTextProperty (1, "1.2.6");
    peer.SetDataProperty (128, 40);
    peer.AddOutput ({3, "Gesture 3", 0x10, CPNS::SectionID (0x123, 4), "Left hand"});
    peer.AddOutput ({7, "Gesture 7", 0x20, CPNS::SectionID (0x123, 4), "Right hand"});

    // A first argument of 3 or 4 is refused at once with null. No request goes out for it, as the
    // list of kinds at the end confirms.
    EXPECT_EQ (device->RequestProperty (3, 1, &answers, nullptr), nullptr);
    EXPECT_EQ (device->RequestProperty (4, 1, &answers, nullptr), nullptr);
    ASSERT_NE (device->RequestProperty (1, 1, &answers, nullptr), nullptr);
    ASSERT_NE (device->RequestProperty (1, 128, &answers, nullptr), nullptr);
    // The answers carry the number of the output found, not the one asked with: (1, 0) and (2, 3)
    // bring outputs 3 and 7. No output 4 exists, so (5, 4) fails and reports the 4 it was asked
    // for.
    ASSERT_NE (device->RequestOutputInfo (1, 0, &answers, nullptr), nullptr);
    ASSERT_NE (device->RequestOutputInfo (2, 3, &answers, nullptr), nullptr);
    ASSERT_NE (device->RequestOutputInfo (5, 4, &answers, nullptr), nullptr);
    EXPECT_EQ (device->RequestOutputInfo (6, 4, &answers, nullptr), nullptr);
    // Waits for two property answers and three output answers in whatever order they come.
    ASSERT_TRUE (
        PassUntil ([&] { return answers.texts.size() + answers.data.size() == 2 && answers.outputs.size() == 3; }));

    EXPECT_TRUE (answers.texts[0].ok);
    EXPECT_EQ (answers.texts[0].text, "1.2.6");
    ASSERT_EQ (answers.data.size(), 1u) << "a data property reaches the data operation";
    EXPECT_EQ (answers.data[0].data, 40u);
    EXPECT_EQ (answers.data[0].index, 128);

    std::vector<std::string> seen;
    // Written as flag, number, texts and capabilities: output 3 with 0x10 becomes "1 3 Gesture
    // 3|Left hand 16".
    for (const Answer& a : answers.outputs)
        seen.push_back (std::to_string (a.ok) + " " + std::to_string (a.index) + " " + a.text + " " +
                        std::to_string (a.data));
    // Sorted because the test does not depend on the order in which the answers come.
    std::sort (seen.begin(), seen.end());
    EXPECT_EQ (seen,
               (std::vector<std::string>{"0 4 | 0", "1 3 Gesture 3|Left hand 16", "1 7 Gesture 7|Right hand 32"}));

    std::vector<std::uint16_t> kinds;
    for (const auto& r : peer.GetRequests())
        kinds.push_back (r.kind);
    // The first entry is the identity request of KnownPeer(), followed by two properties and three
    // output requests. The calls that returned null left no trace.
    EXPECT_EQ (kinds, (std::vector<std::uint16_t>{0x302, 0x328, 0x328, 0x026, 0x227, 0x203}));
}

TEST_F (RemoteDevices, aSignalQueryTakesItsOneAnswerAndAConnectedDevicesQueryItsStream)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    SignalRecorder signals (clock);
    peer.SetSignalCount (4);
    const CPNS::Endpoint first (CPNS::DeviceID (0x20, 1, 1, 0), 3);
    const CPNS::Endpoint second (CPNS::DeviceID (0x20, 2, 1, 0), 0);
    peer.SetConnectedDevices ({first, second});

    // Sees the signals that no query took; it should stay empty while the two queries are served.
    CHAISignals application;
    chai->RegisterSignalNotificationHandler (&application);

    ASSERT_NE (device->QuerySignal (5, &signals, nullptr), nullptr);
    ASSERT_NE (device->QueryConnectedDevices (1, &signals, nullptr), nullptr);
    // Three answers for two devices: the stream has one more to mark its end.
    ASSERT_TRUE (PassUntil ([&] { return ! signals.answers.empty() && signals.connected.size() >= 3; }));
    CPG::CCPContainerMessage unasked;
    // Sent when no query is waiting any more, so it has to go on to the application. If the
    // queries had let their own answers through, more than this one code would have been recorded.
    unasked.AddSM_SignalToDevice (0, kPeer, chai->GetCHAIDevice().GetDeviceID__(), 0x9202, 6, 0, 0, 0, {}, {});
    ASSERT_TRUE (script.SendContainer (unasked));
    ASSERT_TRUE (PassUntil ([&] { return ! application.codes.empty(); }));
    EXPECT_EQ (application.codes, std::vector<std::uint16_t> ({0x9202})) << "answers taken by queries go no further";
    chai->UnregisterSignalNotificationHandler (&application);
    ASSERT_EQ (signals.answers.size(), 1u);
    EXPECT_TRUE (signals.answers[0].ok);
    // The first value is the number asked about, the third the count set in the script.
    EXPECT_EQ (signals.answers[0].first, 5);
    EXPECT_EQ (signals.answers[0].third, 4);
    ASSERT_EQ (signals.connected.size(), 3u);
    EXPECT_TRUE (signals.connected[0].ok);
    EXPECT_EQ (signals.connected[0].answering, kPeer);
    EXPECT_EQ (signals.connected[0].reported, first);
    EXPECT_EQ (signals.connected[1].reported, second);
    EXPECT_FALSE (signals.connected[2].ok) << "the final answer ends the stream";
}

TEST_F (RemoteDevices, queriesAddressedToTheCHAIsOwnDeviceReachTheCHAIsSignalHandlersUnanswered)
{
    CHAISignals application;
    chai->RegisterSignalNotificationHandler (&application);
    const CPNS::DeviceID own = chai->GetCHAIDevice().GetDeviceID__();
    // An output query for the mirror output and a free-output query a plain device would answer itself.
    for (const std::uint16_t code : {0x5201, 0x620A, 0x1234})
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalToDevice (0, kPeer, own, code, 0, 3, 0, 0, {}, {});
        ASSERT_TRUE (script.SendContainer (container));
    }
    ASSERT_TRUE (PassUntil ([&] { return application.codes.size() >= 3; }));
    chai->UnregisterSignalNotificationHandler (&application);
    EXPECT_EQ (application.codes, std::vector<std::uint16_t> ({0x5201, 0x620A, 0x1234}));
}

TEST_F (RemoteDevices, answersFromAnotherDeviceReachNoQueryWhichIsSentAgainAfterHalfASecondAndFails)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    SignalRecorder signals (clock);
    // The peer receives the query, but its answers name another device as their source, so the
    // query must not accept them.
    peer.SetSignalAnswerer (CPNS::DeviceID (0x99, 1, 1, 0));
    peer.SetConnectedDevices ({CPNS::Endpoint (CPNS::DeviceID (0x20, 1, 1, 0), 3)});
    CPNS::IAsync* query = device->QueryConnectedDevices (0, &signals, nullptr);
    ASSERT_NE (query, nullptr);
    // Sends the query. Time and id are taken right after it, so that the resend and the final
    // failure can be measured from here.
    Pass();
    const std::uint64_t sent = clock.NowMs();
    const std::uint16_t firstId = IdOf (query);
    // Give the foreign answers time to arrive while the clock stands.
    for (int i = 0; i < 20; ++i)
    {
        // Real time passes but the clock does not, so no time-out can hide an answer that was
        // wrongly accepted.
        std::this_thread::sleep_for (1ms);
        Pass();
    }
    EXPECT_TRUE (signals.connected.empty());
    // Bounded at 3 s, twice the time after which the query should fail.
    while (signals.connected.empty() && clock.NowMs() - sent < 3000)
        Pass (10);
    ASSERT_EQ (signals.connected.size(), 1u);
    EXPECT_FALSE (signals.connected[0].ok);
    EXPECT_NE (IdOf (query), firstId) << "sent once more before it failed";
    // The two waits add up to 1.5 s; the upper limit leaves room for passes and task runs that
    // come a little late.
    EXPECT_GT (clock.NowMs() - sent, 1500u);
    EXPECT_LE (clock.NowMs() - sent, 1700u);
}

TEST_F (RemoteDevices, aStreamOutlivesItsTimeOutWhileEachAnswerComesInTimeAndEndsWithTheFinalOne)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    SignalRecorder signals (clock);
    // The script stays silent so that the test can send every answer itself, at times of its own
    // choosing.
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    CPNS::IAsync* query = device->QueryConnectedDevices (0, &signals, nullptr);
    ASSERT_NE (query, nullptr);
    Pass();
    const std::uint16_t id = IdOf (query);
    // Value 1 reports a device and value 0 is the final answer. The number dup is put into the
    // reported Endpoint, so each answer can be told from the others.
    const auto answer = [&] (std::uint16_t value, std::uint16_t dup)
    {
        CPG::CCPContainerMessage container;
        const CPNS::Endpoint reported =
            value == 1 ? CPNS::Endpoint (CPNS::DeviceID (0x20, 1, dup, 0), 2) : CPNS::Endpoint();
        container.AddSM_SignalToDevice (0, kPeer, chai->GetCHAIDevice().GetDeviceID__(), 0x9209, value, 0, 0, 0, {},
                                        reported);
        return script.SendContainer (container);
    };
    // Five answers 400 ms apart: 2 s in all, past the 1.5 s a silent query lasts.
    for (std::uint16_t dup = 1; dup <= 5; ++dup)
    {
        // The clock moves before the answer is sent and then stands still until it has been taken,
        // so the gap between two answers is 400 ms, however slow the delivery is.
        Pass (400);
        ASSERT_TRUE (answer (1, dup));
        ASSERT_TRUE (PassUntil ([&] { return signals.connected.size() == dup; }));
        EXPECT_TRUE (signals.connected.back().ok);
        EXPECT_EQ (signals.connected.back().reported.deviceID.dupNumber, dup);
    }
    EXPECT_EQ (IdOf (query), id) << "each answer restarts the time-out: no resend";
    EXPECT_TRUE (chai->IsAsyncPending (query));
    // The final answer reaches the handler as a sixth call, with false and a null device, so a
    // handler can take false as the end of the stream.
    ASSERT_TRUE (answer (0, 0));
    ASSERT_TRUE (PassUntil ([&] { return signals.connected.size() == 6; }));
    EXPECT_FALSE (signals.connected.back().ok);
    EXPECT_TRUE (signals.connected.back().answering.IsNull());
    // One more pass is made before asking, so that the finished query can be removed.
    Pass();
    EXPECT_FALSE (chai->IsAsyncPending (query));
}

TEST_F (RemoteDevices, droppingAllTasksStillTellsAPendingDelayedNoticeThatTheDeviceIsNotValid)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    ReadyRecorder later;
    // The device is known, so its notice is only waiting for the next pass, and no pass is made
    // here.
    CPNS::IRemoteDevice* same = chai->CreateRemoteDevice (kPeer, &later);
    held.push_back (same);
    EXPECT_TRUE (later.calls.empty());
    chai->Disconnect();
    // Told during Disconnect(), with false. Unlike a dropped request, a promised notice is still
    // given, so whoever waits for the device learns that it will not come.
    ASSERT_EQ (later.calls.size(), 1u);
    EXPECT_EQ (later.calls[0], std::make_pair (device, false));
}

TEST_F (RemoteDevices, withAsynchronousTimeOutsOffARequestWaitsForItsReplyWithoutLimit)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    // Switched off before the request is made.
    chai->SetAsyncTimeouts (false);
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    CPNS::IAsync* request = device->RequestName (1, &answers, nullptr);
    ASSERT_NE (request, nullptr);
    // 100 s on the clock, far beyond the 14 s a request lasts with time-outs on.
    for (int i = 0; i < 1000; ++i)
        Pass (100);
    EXPECT_TRUE (answers.names.empty());
    EXPECT_TRUE (chai->IsAsyncPending (request));
    // A cancel still works and is then the way to end a request that nobody answers.
    EXPECT_TRUE (chai->CancelAsync (request));
    ASSERT_EQ (answers.names.size(), 1u);
    EXPECT_FALSE (answers.names[0].ok);
}

TEST_F (RemoteDevices, aDeviceWhoseRootIsLostAndDeclaredAgainIsValidWithTheDeclaredIdentity)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    // Lets the recorder note whether the device still counts as valid when the failure is
    // delivered.
    answers.watched = device;
    CPNS::IAsync* pending = device->RequestName (1, &answers, nullptr);
    ASSERT_NE (pending, nullptr);

    CPG::CCPContainerMessage lost;
    // The message names module 2, not the proxy's own module 0. Brand, model and number are the
    // same, so the root counts as lost as well.
    lost.AddSM_DeviceDiscarded (CPNS::DeviceID (kPeer.brandID, kPeer.modelID, kPeer.dupNumber, 2), 1);
    ASSERT_TRUE (script.SendContainer (lost));
    ASSERT_TRUE (PassUntil ([&] { return ! device->IsValid(); }));
    ASSERT_EQ (answers.names.size(), 1u) << "a request to the lost root ends with one failure";
    EXPECT_FALSE (answers.names[0].ok);
    // The device is marked as lost before its requests are ended, so a handler that asks the proxy
    // from inside the callback gets the new state.
    EXPECT_EQ (answers.validAtName, std::vector<bool> ({false})) << "it fails once its device is known lost";
    answers.watched = nullptr;

    // All words are 0 except the device capabilities, whose 0x77 differs from the 0x104 learned
    // before.
    CPG::CDeclarationWords words{};
    words[W::deviceCapabilities] = 0x77;
    CPG::CCPContainerMessage declared;
    // The peer is still silent, so the new names and capabilities can come only from this
    // declaration. The proxy object stays the same and becomes valid again without being created
    // anew.
    declared.AddSM_DeviceDeclaration (0xF0, kPeer, {}, words, "Desk again", "studio 2");
    ASSERT_TRUE (script.SendContainer (declared));
    ASSERT_TRUE (PassUntil ([&] { return device->IsValid(); }));
    EXPECT_EQ (device->GetName(), CPNS::UTF8String ("Desk again"));
    EXPECT_EQ (device->GetMachineName(), CPNS::UTF8String ("studio 2"));
    EXPECT_EQ (device->GetDeviceCapabilities(), 0x77u);
}

TEST_F (RemoteDevices, watchNoticesReachEveryWatcherUnderTheLastMaskRegistered)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    WatchRecorder first, second;
    device->RegisterWatcherNotificationHandler (0x01, &first);
    // The mask belongs to the device and not to the watcher: 0x0C replaces 0x01, so from here on
    // the first watcher also gets what 0x0C lets through.
    device->RegisterWatcherNotificationHandler (0x0C, &second);
    const CPNS::DeviceID own = chai->GetCHAIDevice().GetDeviceID__();
    // Sends one notice as the peer would. For type 4 the first value picks the kind of change and
    // the second one is what the watcher is told: (4, 1, 9) gives "state 9".
    auto notice = [&] (std::uint16_t type, std::uint16_t value, std::uint16_t secondValue)
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalToDevice (0, kPeer, own, 0x9204, type, value, secondValue, 0, {}, {});
        ASSERT_TRUE (script.SendContainer (container));
    };
    notice (1, 2, 0); // outputs: mask bit 0x01, no longer set
    notice (3, 5, 0); // one output
    notice (4, 1, 9); // device state
    notice (4, 2, 9); // no such change
    notice (5, 7, 0); // event: mask bit 0x10, not set
    notice (4, 0, 8); // device changed
    // The last notice sent is one that must arrive, so the unwanted ones before it have had their
    // chance to show up by then.
    ASSERT_TRUE (PassUntil ([&] { return second.seen.size() >= 3; }));
    const std::vector<std::string> expected = {"output 3/5", "state 9", "device 8"};
    // Both lists are equal, although the first watcher registered with a mask that would have let
    // none of these through.
    EXPECT_EQ (first.seen, expected);
    EXPECT_EQ (second.seen, expected);
}

TEST_F (RemoteDevices, aProxyMadeFromAnEndpointAsksForThatPortAndACancelledOneFailsOnce)
{
    IdentityRecorder identity;
    // The last number tells which side of the peer is meant, 1 for an output and 0 for an input;
    // it is passed on as the mode of the identity request.
    CPNS::IRemoteDevice* output = chai->CreateRemoteDeviceFromEndpoint (CPNS::Endpoint (kPeer, 4), 1, &identity);
    ASSERT_NE (output, nullptr);
    held.push_back (output);
    ASSERT_TRUE (PassUntil ([&] { return ! identity.calls.empty(); }));
    EXPECT_EQ (identity.calls, std::vector<std::string> ({"1 Desk studio"}));
    const auto requests = peer.GetRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].p1, 4) << "the endpoint's number";
    EXPECT_EQ (requests[0].p2, 1) << "mode 1: an output";

    // Keeps the next identity request open, so that there is something to cancel.
    peer.SetMode (CRemoteDeviceScript::Mode::silent);
    identity.calls.clear();
    CPNS::IRemoteDevice* input = chai->CreateRemoteDeviceFromEndpoint (CPNS::Endpoint (kPeer, 2), 0, &identity);
    ASSERT_NE (input, nullptr);
    held.push_back (input);
    Pass();
    // The handler is told inside the call, with false and empty names. The second cancel further
    // down has nothing left to end and must stay quiet.
    input->CancelPendingRequest();
    EXPECT_EQ (identity.calls, std::vector<std::string> ({"0  "}));
    EXPECT_FALSE (input->IsValid());
    input->CancelPendingRequest();
    // 20 s on the clock, enough for any resend or time-out that was wrongly left behind.
    for (int i = 0; i < 200; ++i)
        Pass (100);
    EXPECT_EQ (identity.calls.size(), 1u);
    // No task remains, so the cancelled request has gone completely and not just fallen silent.
    EXPECT_EQ (chai->GetTaskManager().GetTaskCount(), 0u);
}

TEST_F (RemoteDevices, markedDevicesAreAskedOneASecondWhetherTheyAreThereAndUnmarked)
{
    using CPCHAI::CRemoteDevice;
    CPNS::IRemoteDevice* peerDevice = KnownPeer();
    ASSERT_NE (peerDevice, nullptr);
    // The first id is a module of the peer's own unit. The second has module 0 and is therefore a
    // root, with a different model.
    const CPNS::DeviceID moduleId (0x4D31, 7, 3, 2), otherId (0x4D31, 8, 1, 0);
    // Made directly and given an address by hand, so no identity request is sent for these two and
    // nothing has to answer for them.
    CRemoteDevice* module = CRemoteDevice::Create (*chai);
    CRemoteDevice* other = CRemoteDevice::Create (*chai);
    ASSERT_TRUE (module != nullptr && other != nullptr);
    held.push_back (module);
    held.push_back (other);
    module->SetAddress (CPNS::Endpoint (moduleId, 0));
    other->SetAddress (CPNS::Endpoint (otherId, 0));
    auto marked = [] (CPNS::IRemoteDevice* d)
    { return (dynamic_cast<CRemoteDevice*> (d)->GetFlags() & CRemoteDevice::kMarked) != 0; };
    // The devices asked, in the order their checks reached the manager.
    auto asked = [&]
    {
        std::vector<CPNS::DeviceID> devices;
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* service = dynamic_cast<const CPG::CCPMessage_SM_ServiceDevice*> (&m);
                                    if (service != nullptr && service->GetService() == 2 &&
                                        c.GetDestinations().GetCount() == 1 &&
                                        c.GetSource().deviceID == chai->GetCHAIDevice().GetDeviceID__())
                                        devices.push_back (c.GetDestinations()[0].deviceID);
                                });
        return devices;
    };

    CPCHAI::CRemoteDeviceCollection& devices = chai->GetRemoteDevices();
    // Only sets a flag on the devices; the requests follow from the passes, at most one for each
    // second.
    devices.MarkRootsForCheck();
    EXPECT_TRUE (marked (peerDevice));
    EXPECT_FALSE (marked (module)) << "a module is not a root";
    EXPECT_TRUE (marked (other));

    // Just over a second, enough for one check and too little for two.
    Pass (1001);
    ASSERT_TRUE (WaitUntil ([&] { return asked().size() == 1; }));
    EXPECT_EQ (asked()[0], kPeer);
    // The mark goes when the request is sent, not when an answer comes, so a silent device does
    // not hold up the others.
    EXPECT_FALSE (marked (peerDevice));
    EXPECT_TRUE (marked (other)) << "one device a second";
    Pass (1001);
    ASSERT_TRUE (WaitUntil ([&] { return asked().size() == 2; }));
    EXPECT_EQ (asked()[1], otherId);
    // Asked directly: false means that no marked device was found.
    EXPECT_FALSE (devices.CheckNext (*chai)) << "nothing marked is left";

    // Number 9 and module 5 belong to none of the devices, so only brand and model can match. The
    // peer and its module have model 7 and are marked, while the other device has model 8.
    devices.MarkBrandModelForCheck (CPNS::DeviceID (0x4D31, 7, 9, 5));
    EXPECT_TRUE (marked (peerDevice));
    EXPECT_TRUE (marked (module));
    EXPECT_FALSE (marked (other));
}

namespace
{
struct SetupResults : CPNS::IRemoteDevice_SnapshotNotificationHandler, CPNS::IRemoteDevice_RestoreNotificationHandler
{
    void OnRemoteDevice_SnapshotData (CPNS::IAsync*, bool ok, std::uint8_t format, std::uint8_t kind,
                                      std::uint32_t reference, std::uint32_t next, std::uint16_t length, bool last,
                                      const std::uint8_t* bytes) override
    {
        // All fields are added up, with 1 more if there are bytes. A failure should bring nothing,
        // which shows as the sum 0.
        seen.push_back ("collect " + std::to_string (ok) + " " +
                        std::to_string (format + kind + reference + next + length + last + (bytes != nullptr)));
    }
    void OnRemoteDevice_RestoreResult (CPNS::IAsync*, std::uint8_t status, std::uint32_t reference,
                                       std::uint32_t offset) override
    {
        // The status is kept apart from the sum, as a restore reports its outcome by this number
        // and not by a flag.
        seen.push_back ("restore " + std::to_string (status) + " " + std::to_string (reference + offset));
    }
    std::vector<std::string> seen;
};
} // namespace

TEST_F (RemoteDevices, unansweredSetupDataRequestsAreSentOnceAndFailAfterTwentySecondsOrWaitForACancel)
{
    CPNS::IRemoteDevice* device = KnownPeer();
    ASSERT_NE (device, nullptr);
    // Four bytes, matching the length given to RestoreSnapshotData().
    const std::uint8_t block[] = {1, 2, 3, 4};
    // Counts both kinds of request at the manager, so that a resend of either would raise the
    // total above 2.
    auto sends = [&]
    {
        return MessagesCount (manager, CPG::CCPMessage_SM_D_CollectSetupDataRequest::messageCode) +
               MessagesCount (manager, CPG::CCPMessage_SM_D_RestoreSetupDataRequest::messageCode);
    };
    SetupResults results;
    ASSERT_NE (device->CollectSnapshotData (1, 7, 0, 512, &results, nullptr), nullptr);
    ASSERT_NE (device->RestoreSnapshotData (1, 7, 0, 4, true, block, &results, nullptr), nullptr);
    // One pass sends both requests, so they run out at the same time and in the order they were
    // made.
    Pass();
    const std::uint64_t sent = clock.NowMs();
    ASSERT_TRUE (WaitUntil ([&] { return sends() == 2; }));
    // Steps of 10 ms keep the measured end close to the true one; the 30 s limit ends the loop if
    // no result comes.
    while (results.seen.empty() && clock.NowMs() - sent < 30000)
        Pass (10);
    // The scheduler runs the tasks at least every 50 ms, so the end may come up to one run late.
    EXPECT_GT (clock.NowMs() - sent, 20000u);
    EXPECT_LE (clock.NowMs() - sent, 20100u);
    // A request that timed out reports status 14 for a restore and false for a collect.
    EXPECT_EQ (results.seen, (std::vector<std::string>{"collect 0 0", "restore 14 0"}));
    EXPECT_EQ (sends(), 2u) << "no resend";

    // Without asynchronous time-outs they wait until cancelled.
    results.seen.clear();
    chai->SetAsyncTimeouts (false);
    CPNS::IAsync* collect = device->CollectSnapshotData (1, 7, 0, 512, &results, nullptr);
    CPNS::IAsync* restore = device->RestoreSnapshotData (1, 7, 0, 4, true, block, &results, nullptr);
    // 100 s on the clock, five times the limit that has just been measured.
    for (int i = 0; i < 100; ++i)
        Pass (1000);
    EXPECT_TRUE (results.seen.empty());
    // The results are the same as after a time-out and come during the cancel, so a handler cannot
    // tell the two apart by them.
    EXPECT_TRUE (chai->CancelAsync (collect));
    EXPECT_TRUE (chai->CancelAsync (restore));
    EXPECT_EQ (results.seen, (std::vector<std::string>{"collect 0 0", "restore 14 0"}));
}
