/*
 * Tests a device's smart-connect exchange from both roles against a scripted remote peer on a test
 * manager, and between two local devices over the CHAI's loop-back. Commands and operations change
 * the state under the CHAI's mutex; the handlers write what the application hears to an
 * ExchangeLog, and the peer keeps the raw payloads it received. A test waits on a log or peer
 * count for something that must happen, and calls Sync before it checks that something did not
 * happen. Time-outs are driven by hand through device ticks or clock steps, so they need no real
 * waiting.
 */
#include "CHAITestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectHandler.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectWireHandler.h"
#include "chordplex/core/ICHAI_WatcherNotificationHandler.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/SmartConnect.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "tools/cpmanager/RemotePeer.h"
#include "tools/cpmanager/SmartConnectPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace CHAITest;
using CPCHAI::SmartConnect;
using Peer = CPMGR::CSmartConnectPeer;

// The scripted peer answers for kPeer and kStranger. kWatcher is just a source address, used by
// Sync's query and by the watch registration. Log lines print model numbers in decimal, so kPeer's
// 0x10 shows as 16.
const CPNS::DeviceID kPeer (0x2222, 0x10, 5, 0);
const CPNS::DeviceID kStranger (0x2222, 0x11, 1, 0);
const CPNS::DeviceID kWatcher (0x3333, 0x12, 1, 0);
const CPNS::SectionID kKeys (0x4000000000000001ull, 0);
const CPNS::SectionID kPads (0x4000000000000002ull, 3);
const CPNS::Endpoint kPeerInput (kPeer, 7);

// A section that is neither of the two prints as "?", so a damaged ID shows up in the compared
// line and does not pass for a known one.
std::string Name (const CPNS::SectionID& section)
{
    return section == kKeys ? "keys" : section == kPads ? "pads" : "?";
}

// Both sides of an exchange as the application hears them, one line per call.
class ExchangeLog : public SeenLog,
                    public CPNS::IBaseLocalDevice_SmartConnectHandler,
                    public CPNS::IBaseLocalDevice_SmartConnectWireHandler
{
public:
    void OnSmartConnect_Start (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t count,
                               const CPNS::SectionID* sections) override
    {
        std::string line = "start" + Exchange (exchange);
        for (std::uint16_t i = 0; i < count; ++i)
            line += " " + Name (sections[i]);
        Add (line);
    }
    void OnSmartConnect_EndpointRequest (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                         const CPNS::SectionID& section, std::uint32_t value) override
    {
        Add ("endpoint request" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (value));
    }
    void OnSmartConnect_ParameterRequest (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                          const CPNS::SectionID& section, const CPNS::ControllerID& controller,
                                          std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                          std::uint16_t v4) override
    {
        // The four words follow the controller in call order, so two swapped words change the
        // line. Tests pass different values for that reason, such as 1 2 3 4.
        Add ("parameter request" + Exchange (exchange) + " " + Name (section) + " " + controller.ToText().GetText() +
             " " + std::to_string (v1) + " " + std::to_string (v2) + " " + std::to_string (v3) + " " +
             std::to_string (v4));
    }
    void OnSmartConnect_SectionNotice (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                       const CPNS::SectionID& section) override
    {
        Add ("notice" + Exchange (exchange) + " " + Name (section));
    }
    void OnSmartConnect_End (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t reason) override
    {
        Add ("end" + Exchange (exchange) + " " + std::to_string (reason));
    }

    void OnSmartConnectWire_Request (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                     const CPNS::DeviceID& peer) override
    {
        Add ("wire request" + Exchange (exchange) + " " + std::to_string (peer.modelID));
    }
    void OnSmartConnectWire_SectionValue (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                          const CPNS::SectionID& section, std::uint16_t value) override
    {
        Add ("value" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (value));
    }
    void OnSmartConnectWire_EndpointReply (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                           const CPNS::SectionID& section, const CPNS::Endpoint& endpoint) override
    {
        Add ("endpoint reply" + Exchange (exchange) + " " + Name (section) + " " +
             std::to_string (endpoint.deviceID.modelID) + "/" + std::to_string (endpoint.inoutID));
    }
    void OnSmartConnectWire_ParameterReply (CPNS::IBaseLocalDevice*, std::uint16_t exchange,
                                            const CPNS::SectionID& section, const CPNS::Endpoint& endpoint,
                                            const CPNS::ParameterID& parameter, std::uint16_t w1, std::uint16_t w2,
                                            std::uint16_t w3, const CPNS::UTF8String& text,
                                            std::uint16_t value) override
    {
        Add ("parameter reply" + Exchange (exchange) + " " + Name (section) + " " + std::to_string (endpoint.inoutID) +
             " " + std::to_string (parameter.GetWord (0)) + " " + std::to_string (w1) + " " + std::to_string (w2) +
             " " + std::to_string (w3) + " " + text.GetText() + " " + std::to_string (value));
    }
    void OnSmartConnectWire_End (CPNS::IBaseLocalDevice*, std::uint16_t exchange, std::uint16_t reason) override
    {
        Add ("wire end" + Exchange (exchange) + " " + std::to_string (reason));
    }

    // Counts the lines since the log was created, not since the last wait, so the numbers in a
    // test go up: the second expected line needs WaitFor (2), even if the first was already
    // checked.
    bool WaitFor (std::size_t count) const
    {
        return WaitUntil ([&] { return Count() >= count; });
    }
    // Returns an empty string when nothing was heard yet. For a line written by the CHAI's own
    // work, call WaitFor or Sync first, or this may still give the line before it.
    std::string Last() const
    {
        const auto seen = Seen();
        return seen.empty() ? std::string() : seen.back();
    }

private:
    // Every call names exchange 1; anything else shows in the line.
    static std::string Exchange (std::uint16_t exchange)
    {
        // A call for exchange 2 would read "value (exchange 2) keys 5", so comparing with "value
        // keys 5" checks the exchange number as well.
        return exchange == SmartConnect::kExchange ? "" : " (exchange " + std::to_string (exchange) + ")";
    }
};

class SmartConnectOnTestManager : public CHAIOnTestManager
{
protected:
    // The CHAI is connected before the device is added, and the event is awaited because Connect
    // returning 0 does not by itself show that the notification has arrived.
    void SetUp() override
    {
        CHAIOnTestManager::SetUp();
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kConnected, 1));
        device = Add (0x30, "Smart");
        ASSERT_NE (device, nullptr);
        // Only for Sync: the output query needs an output to answer.
        ASSERT_NE (device->CreateOutput ("Out", 0), nullptr);
    }

    // The cast gives null both when AddLocalDevice returned null and when it returned another
    // type, so one null check by the caller covers both.
    CPCHAI::CBaseLocalDevice* Add (std::uint16_t model, const char* name)
    {
        return dynamic_cast<CPCHAI::CBaseLocalDevice*> (chai->AddLocalDevice (model, 1, 1, 0, 0, name));
    }

    // Setting a handler turns on the matching capability bit, and null turns it off again. Both
    // roles share one log, where the initiator's end reads "wire end" and the responder's just
    // "end".
    void Roles (bool initiator, bool responder)
    {
        device->SetSmartConnectWireHandler (initiator ? &log : nullptr);
        device->SetSmartConnectHandler (responder ? &log : nullptr);
    }

    // Both ways: what the peer sent is dispatched and what the CHAI sent has reached the peer.
    void Sync()
    {
        // The query goes the same way as the peer's commands, and its answer the same way as the
        // CHAI's commands, so once the answer is there the earlier traffic has been handled. A new
        // mark for each call keeps an older answer from being taken for this one.
        ASSERT_TRUE (AwaitOutputQueryAnswer (script, manager, kWatcher, device->GetIdentity(), ++m_SyncMark));
    }

    // `exchange` starts at 0 and must come back as kExchange whatever the result is: callers also
    // use this for starts that return kNoCapability or kNotSent.
    std::uint32_t Start (const std::vector<CPNS::SectionID>& sections, const CPNS::DeviceID& to = kPeer)
    {
        std::uint16_t exchange = 0;
        const std::uint32_t result =
            device->SmartConnectStart (to, (std::uint16_t)sections.size(), sections.data(), exchange);
        EXPECT_EQ (exchange, SmartConnect::kExchange);
        return result;
    }

    std::uint32_t State()
    {
        // State and peer are changed by the CHAI's own work under this mutex, so it is held for
        // the read. Do not assume that a value read here still holds after a later command was
        // sent.
        CPG::CMACMutexLock lock (chai->GetMutex());
        return device->GetSmartConnect().GetState();
    }
    CPNS::DeviceID PeerDevice()
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        return device->GetSmartConnect().GetPeer().deviceID;
    }
    // Device ticks by hand, as the periodic work gives them every 500 ms.
    void Tick (int count = 1)
    {
        // The lock is kept over the whole loop, so no received command can renew the time-out
        // between two of these ticks. A handler called by a tick runs on this thread, and its line
        // is in the log on return.
        CPG::CMACMutexLock lock (chai->GetMutex());
        for (int i = 0; i < count; ++i)
            device->GetSmartConnect().OnTick();
    }

    // The commands that reached the peer once there are `count` of them.
    std::vector<Peer::SCommand> ToPeer (std::size_t count)
    {
        // The count covers the whole test. On time-out the expectation fails but the function
        // still returns, possibly with fewer commands than asked for, so check the size where a
        // missing one is likely.
        EXPECT_TRUE (WaitUntil ([&] { return remote.Received().size() >= count; }));
        return remote.Received();
    }

    // Watch notices of kind 4 the CHAI sent, as (source model, change code).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> SmartConnectNotices()
    {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> notices;
        // Reads the manager's whole log, so a test that compares the list exactly has to clear the
        // log first. Argument 1 selects the kind and argument 3 is the change code; argument 2
        // must be 0 for this kind.
        ForEachReceivedMessage (manager,
                                [&] (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& m)
                                {
                                    const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                    if (s != nullptr && s->GetSignal() == CPCHAI::CWatchList::kNoticeSignal &&
                                        s->GetArgument (1) == CPCHAI::CWatchList::kindSmartConnect)
                                    {
                                        EXPECT_EQ (s->GetArgument (2), 0);
                                        notices.emplace_back (container.GetSource().deviceID.modelID,
                                                              s->GetArgument (3));
                                    }
                                });
        return notices;
    }

    // `peer` must stay declared before `remote` and `stranger`, because members are built in
    // declaration order and both are built from it. It speaks for the two device IDs, and each
    // Peer handles the commands of one of them.
    CPMGR::CRemotePeer peer{script, {kPeer, kStranger}};
    Peer remote{script, peer, kPeer};
    Peer stranger{script, peer, kStranger};
    ExchangeLog log;
    CPCHAI::CBaseLocalDevice* device = nullptr;

private:
    std::uint16_t m_SyncMark = 0;
};

TEST_F (SmartConnectOnTestManager, anInitiatorWiredByTheNetworkWalksEveryStateWithARemoteResponder)
{
    Roles (true, false);
    // The mask covers both role bits, so equality proves that the initiator's bit is set and the
    // responder's is not.
    EXPECT_EQ (device->GetOwnDeviceCapabilities() & 0xC00000, SmartConnect::kInitiator);

    // The network asks the device to wire with the peer.
    CPG::CCPContainerMessage wire;
    // The wire command only informs the application. The device does not start an exchange by
    // itself; the test does so with Start, as an application would.
    ASSERT_NE (wire.AddSM_SmartConnectWire (device->GetIdentity(), kPeer), nullptr);
    ASSERT_TRUE (script.SendContainer (wire));
    ASSERT_TRUE (log.WaitFor (1));
    EXPECT_EQ (log.Last(), "wire request 16");

    ASSERT_EQ (Start ({kKeys, kPads}), SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kStarted);
    auto sent = ToPeer (1);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].from, device->GetIdentity());
    // Word takes a byte offset into the payload. In a start the section count is at 2 and the
    // sections follow from 4, each 10 bytes long: an 8-byte number and a 2-byte one.
    EXPECT_EQ (sent[0].Word (2), 2);
    EXPECT_EQ (Name (sent[0].Section (0)) + " " + Name (sent[0].Section (1)), "keys pads");
    EXPECT_EQ (device->SmartConnectRequestEndpoint (1, kKeys, 5), SmartConnect::kWrongState)
        << "no request before the responder answered";

    // The first section value is the responder's answer to the start and moves the initiator from
    // kStarted to kOpen. Before it, requests are refused, as the check above shows.
    ASSERT_TRUE (remote.SendSectionValue (device->GetIdentity(), kPads, 9));
    ASSERT_TRUE (log.WaitFor (2));
    EXPECT_EQ (log.Last(), "value pads 9");
    EXPECT_EQ (State(), SmartConnect::kOpen);

    // The two halves differ, so a swapped word order would show: 0x00020001 is sent as word 1 at
    // offset 12 and word 2 at offset 14.
    ASSERT_EQ (device->SmartConnectRequestEndpoint (1, kPads, 0x00020001), SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kEndpointPending);
    sent = ToPeer (2);
    EXPECT_EQ (sent[1].type, 0x63);
    EXPECT_EQ (Name (sent[1].Section()), "pads");
    EXPECT_EQ (sent[1].Word (12), 1) << "low half first";
    EXPECT_EQ (sent[1].Word (14), 2);
    // The matching reply takes the state from kEndpointPending back to kOpen, which the parameter
    // request below needs.
    ASSERT_TRUE (remote.SendEndpointReply (device->GetIdentity(), kPads, kPeerInput));
    ASSERT_TRUE (log.WaitFor (3));
    EXPECT_EQ (log.Last(), "endpoint reply pads 16/7");
    EXPECT_EQ (State(), SmartConnect::kOpen);

    ASSERT_EQ (device->SmartConnectRequestParameter (1, kKeys, CPNS::ControllerID (4, 2, 1), 10, 11, 12, 13),
               SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kParameterPending);
    sent = ToPeer (3);
    EXPECT_EQ (sent[2].type, 0x65);
    // 26 bytes are 2 of header, 10 of section, 6 for the controller's three words and 8 for the
    // four values. The last value, 13, therefore stands at offset 24.
    EXPECT_EQ (sent[2].payload.size(), 26u);
    EXPECT_EQ (sent[2].Word (12), 2) << "the controller's output number leads";
    EXPECT_EQ (sent[2].Word (24), 13);
    ASSERT_TRUE (remote.SendParameterReply (device->GetIdentity(), kKeys, kPeerInput, CPNS::ParameterID (0x77), 5, 6, 7,
                                            "abc", 8));
    ASSERT_TRUE (log.WaitFor (4));
    // ParameterID (0x77) prints as 119, and the endpoint by its number 7 alone, unlike in the
    // endpoint reply line, which also has the model.
    EXPECT_EQ (log.Last(), "parameter reply keys 7 119 5 6 7 abc 8");
    EXPECT_EQ (State(), SmartConnect::kOpen);

    EXPECT_EQ (device->SmartConnectSendSectionNotice (1, kKeys), SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kOpen);
    // Ending is complete on this side when the call returns: the state is idle and the own handler
    // has been told, so the log is read without waiting.
    EXPECT_EQ (device->SmartConnectEnd (1, 5), SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kIdle);
    EXPECT_EQ (log.Last(), "wire end 5");
    // The five commands are the start, two requests, the notice and the end. The wire request is
    // not among them, because it came from the network and was not answered.
    sent = ToPeer (5);
    EXPECT_EQ (sent[3].type, 0x67);
    EXPECT_EQ (sent[4].type, 0x61);
    EXPECT_EQ (sent[4].Word (2), 5);

    Roles (false, false);
    EXPECT_EQ (device->GetOwnDeviceCapabilities() & 0xC00000, 0u);
}

TEST_F (SmartConnectOnTestManager, aResponderWalksEveryStateWithARemoteInitiator)
{
    Roles (false, true);
    EXPECT_EQ (device->GetOwnDeviceCapabilities() & 0xC00000, SmartConnect::kResponder);
    // A responder has no state of waiting for an answer: an accepted start takes it from idle
    // straight to kOpen and fixes its peer.
    ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys, kPads}));
    ASSERT_TRUE (log.WaitFor (1));
    EXPECT_EQ (log.Last(), "start keys pads");
    EXPECT_EQ (State(), SmartConnect::kOpen);
    EXPECT_EQ (PeerDevice(), kPeer);

    // 300 does not fit in one byte, so the check at offset 12 proves that both bytes of the word
    // arrive in the right order.
    EXPECT_EQ (device->SmartConnectSendSectionValue (1, kKeys, 300), SmartConnect::kSent);
    auto sent = ToPeer (1);
    EXPECT_EQ (sent[0].type, 0x62);
    EXPECT_EQ (sent[0].payload.size(), 14u);
    EXPECT_EQ (sent[0].Word (12), 300);

    ASSERT_TRUE (remote.SendEndpointRequest (device->GetIdentity(), kKeys, 0x00030002));
    ASSERT_TRUE (log.WaitFor (2));
    EXPECT_EQ (log.Last(), "endpoint request keys " + std::to_string (0x00030002));
    EXPECT_EQ (State(), SmartConnect::kEndpointPending);
    EXPECT_EQ (device->SmartConnectReplyEndpoint (1, kKeys, CPNS::Endpoint (device->GetIdentity(), 4)),
               SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kOpen);
    sent = ToPeer (2);
    EXPECT_EQ (sent[1].type, 0x64);
    // 2 bytes of header, 10 of section and 12 of endpoint make 24, with the endpoint's number in
    // the last two, at offset 22.
    EXPECT_EQ (sent[1].payload.size(), 24u);
    EXPECT_EQ (sent[1].Word (22), 4) << "the endpoint's number closes the reply";

    ASSERT_TRUE (remote.SendParameterRequest (device->GetIdentity(), kPads, CPNS::ControllerID (3, 1, 0), 1, 2, 3, 4));
    ASSERT_TRUE (log.WaitFor (3));
    EXPECT_EQ (log.Last(),
               "parameter request pads " + std::string (CPNS::ControllerID (3, 1, 0).ToText().GetText()) + " 1 2 3 4");
    EXPECT_EQ (State(), SmartConnect::kParameterPending);
    EXPECT_EQ (device->SmartConnectReplyParameter (1, kPads, CPNS::Endpoint (device->GetIdentity(), 4),
                                                   CPNS::ParameterID (0x55), 1, 2, 3, "gain", 99),
               SmartConnect::kSent);
    EXPECT_EQ (State(), SmartConnect::kOpen);
    sent = ToPeer (3);
    EXPECT_EQ (sent[2].type, 0x66);
    // The fixed part before the text is 40 bytes: 2 header, 10 section, 12 endpoint, 8 parameter,
    // 6 for three words and 2 for the text length. Four bytes of "gain" put the closing value at
    // offset 44.
    EXPECT_EQ (sent[2].payload.size(), 46u) << "42 + 4 bytes of text";
    EXPECT_EQ (sent[2].Word (44), 99);

    ASSERT_TRUE (remote.SendSectionNotice (device->GetIdentity(), kPads));
    ASSERT_TRUE (remote.SendEnd (device->GetIdentity(), 7));
    ASSERT_TRUE (log.WaitFor (5));
    EXPECT_EQ (log.Seen()[3], "notice pads");
    EXPECT_EQ (log.Last(), "end 7");
    EXPECT_EQ (State(), SmartConnect::kIdle);
    // A missing answer can't be waited for. Sync makes sure that an answer would have reached the
    // peer by now, so the unchanged count of 3 means something.
    Sync();
    EXPECT_EQ (remote.Received().size(), 3u) << "a received end is not answered";
}

TEST_F (SmartConnectOnTestManager, commandsOutOfTurnAreRefusedWithTheirEndReasonToTheirSenderAndChangeNothing)
{
    // An ASSERT inside a lambda leaves just the lambda, not the test, so after a failed set-up the
    // row still runs and may report further failures.
    const auto open = [&]
    {
        ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys}));
        Sync();
        ASSERT_EQ (State(), SmartConnect::kOpen);
    };
    // Brings the device to kOpen as the initiator, or on to kEndpointPending if asked.
    const auto openAsInitiator = [&] (bool endpointPending)
    {
        ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
        ASSERT_TRUE (remote.SendSectionValue (device->GetIdentity(), kKeys, 1));
        if (endpointPending)
        {
            // The peer's section value must be handled before the request goes out; in kStarted
            // the request would return kWrongState.
            Sync();
            ASSERT_EQ (device->SmartConnectRequestEndpoint (1, kKeys, 1), SmartConnect::kSent);
        }
        Sync();
    };
    struct Row
    {
        const char* what;
        bool initiator, responder;
        std::function<void()> setup;
        std::function<bool()> send;
        const Peer* answered; // who gets the refusal, null for none
        std::uint16_t reason;
        // The state expected after the command, which is also the state that `setup` left.
        std::uint32_t state;
    };
    const CPNS::DeviceID self = device->GetIdentity();
    // A command is refused with an end (0x61) when the device has the role for it but the state or
    // content does not fit: kStartRefused for a start, kUnexpectedCommand for the others. Without
    // the role it is dropped in silence, and an end is not answered either, so two devices can't
    // keep answering each other's ends.
    const Row rows[] = {
        {"a second start while open", false, true, open, [&] { return remote.SendStart (self, {kPads}); }, &remote,
         SmartConnect::kStartRefused, SmartConnect::kOpen},
        {"a start from a third device while open", false, true, open,
         [&] { return stranger.SendStart (self, {kPads}); }, &stranger, SmartConnect::kStartRefused,
         SmartConnect::kOpen},
        {"a start offering no section", false, true, [] {}, [&] { return remote.SendStart (self, {}); }, &remote,
         SmartConnect::kStartRefused, SmartConnect::kIdle},
        {"an endpoint request before any start", false, true, [] {},
         [&] { return remote.SendEndpointRequest (self, kKeys, 1); }, &remote, SmartConnect::kUnexpectedCommand,
         SmartConnect::kIdle},
        {"an endpoint reply nobody asked for", true, false, [&] { openAsInitiator (false); },
         [&] { return remote.SendEndpointReply (self, kKeys, kPeerInput); }, &remote, SmartConnect::kUnexpectedCommand,
         SmartConnect::kOpen},
        {"a parameter reply while an endpoint is pending", true, false, [&] { openAsInitiator (true); },
         [&] { return remote.SendParameterReply (self, kKeys, kPeerInput, {}, 0, 0, 0, "", 0); }, &remote,
         SmartConnect::kUnexpectedCommand, SmartConnect::kEndpointPending},
        {"a start at a device that is no responder", true, false, [] {},
         [&] { return remote.SendStart (self, {kKeys}); }, nullptr, 0, SmartConnect::kIdle},
        {"a section value at a device that is no initiator", false, true, open,
         [&] { return remote.SendSectionValue (self, kKeys, 1); }, nullptr, 0, SmartConnect::kOpen},
        {"an end while idle", false, true, [] {}, [&] { return remote.SendEnd (self, 3); }, nullptr, 0,
         SmartConnect::kIdle},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        Roles (row.initiator, row.responder);
        row.setup();
        Sync();
        // Taken after the Sync above, so the traffic of the set-up is already in the counts and
        // what is added later comes from the command under test.
        const std::size_t heard = log.Count();
        const std::size_t toPeer = remote.Received().size();
        const std::size_t toStranger = stranger.Received().size();
        ASSERT_TRUE (row.send());
        Sync();
        EXPECT_EQ (State(), row.state);
        EXPECT_EQ (log.Count(), heard) << "the application hears nothing of a refused command";
        if (row.state != SmartConnect::kIdle)
        {
            EXPECT_EQ (PeerDevice(), kPeer) << "the exchange keeps its peer";
        }
        // Both peers are checked, so a refusal sent to the partner of the exchange instead of to
        // the sender of the command fails twice: one peer has a command too many and the other
        // lacks one.
        for (const Peer* side : {&remote, &stranger})
        {
            const std::vector<Peer::SCommand> got = side->Received();
            const std::size_t before = side == &remote ? toPeer : toStranger;
            if (side != row.answered)
            {
                EXPECT_EQ (got.size(), before);
                continue;
            }
            ASSERT_EQ (got.size(), before + 1);
            EXPECT_EQ (got.back().type, 0x61);
            EXPECT_EQ (got.back().Word (2), row.reason);
        }
        // Leave the next row an idle device.
        if (State() != SmartConnect::kIdle)
            device->SmartConnectEnd (1, 0);
        // Lets the end reach the peer before the next row changes the roles and takes its counts.
        Sync();
    }
}

TEST_F (SmartConnectOnTestManager, shortOrOverlongCommandsAreDroppedAndTheExchangeGoesOn)
{
    // With both roles every well-formed command would be heard or answered.
    Roles (true, true);
    ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys}));
    ASSERT_TRUE (log.WaitFor (1));
    ASSERT_EQ (State(), SmartConnect::kOpen);

    // Three sections need 4 + 3 * 10 = 34 bytes. At 33 the count still says three, but the last
    // section lacks a byte.
    Peer::Bytes threeAnnounced = Peer::Start ({kKeys, kPads, kKeys});
    threeAnnounced.resize (33);
    // This payload is complete, 4 + 129 * 10 = 1294 bytes, so it is the number of sections alone
    // that gets it dropped.
    const Peer::Bytes tooMany = Peer::Start (std::vector<CPNS::SectionID> (129, kKeys));
    // A notice is 2 + 10 = 12 bytes; without its last byte the section is incomplete.
    Peer::Bytes notice = Peer::Single (0x67, kKeys);
    notice.pop_back();
    // An endpoint request is 12 bytes up to its value and 16 with it; this one stops at 15.
    Peer::Bytes request = Peer::Single (0x63, kKeys);
    request.insert (request.end(), {1, 0, 0}); // the high half cut to one byte
    Peer::Bytes longText = Peer::Single (0x66, kKeys);
    // 38 bytes hold the header, section, endpoint, parameter and three words. The text length
    // comes next, low byte first, so 0xFF 0x7F reads as 0x7FFF, while just two bytes of text
    // follow.
    longText.resize (2 + 10 + 12 + 8 + 6, 0);
    longText.insert (longText.end(), {0xFF, 0x7F, 'a', 'b'}); // announces 32767 bytes of text
    const Peer::Bytes payloads[] = {
        threeAnnounced, tooMany, {0x61, 0}, // an end without its reason
        notice,         request, longText,  {0x65},
    };
    for (const Peer::Bytes& payload : payloads)
        ASSERT_TRUE (remote.SendPayload (device->GetIdentity(), payload));
    Sync();
    EXPECT_EQ (log.Seen(), std::vector<std::string> ({"start keys"}));
    // Malformed commands get no refusal, unlike well-formed ones that come out of turn. The log
    // still has just the start, so the application was not told either.
    EXPECT_TRUE (remote.Received().empty());
    EXPECT_EQ (State(), SmartConnect::kOpen);

    // A section value without its word is whole: the value reads 0xFFFF.
    ASSERT_TRUE (remote.SendPayload (device->GetIdentity(), Peer::Single (0x62, kKeys)));
    ASSERT_TRUE (log.WaitFor (2));
    EXPECT_EQ (log.Last(), "value keys 65535");
}

TEST_F (SmartConnectOnTestManager, operationsOutsideTheirRoleStateOrExchangeSendNothing)
{
    struct Row
    {
        const char* what;
        bool initiator, responder, open;
        // Called after the device has been brought to the row's role and state; returns the result
        // code to compare with `result`.
        std::function<std::uint32_t()> call;
        std::uint32_t result;
    };
    // The role is checked before the state: the end from a device with neither role is idle as
    // well, yet gives kNoCapability. With the role in place, a wrong state and a wrong exchange
    // number give the same result, kWrongState.
    const Row rows[] = {
        {"a start without the initiator role", false, true, false, [&] { return Start ({kKeys}); },
         SmartConnect::kNoCapability},
        {"a section value from an initiator", true, false, true,
         [&] { return device->SmartConnectSendSectionValue (1, kKeys, 1); }, SmartConnect::kNoCapability},
        {"an endpoint request from a responder", false, true, true,
         [&] { return device->SmartConnectRequestEndpoint (1, kKeys, 1); }, SmartConnect::kNoCapability},
        {"an end from a device with neither role", false, false, false, [&] { return device->SmartConnectEnd (1, 0); },
         SmartConnect::kNoCapability},
        {"an end while idle", true, false, false, [&] { return device->SmartConnectEnd (1, 0); },
         SmartConnect::kWrongState},
        {"an endpoint reply nobody asked for", false, true, true,
         [&] { return device->SmartConnectReplyEndpoint (1, kKeys, kPeerInput); }, SmartConnect::kWrongState},
        {"a parameter reply nobody asked for", false, true, true,
         [&] { return device->SmartConnectReplyParameter (1, kKeys, kPeerInput, {}, 0, 0, 0, "", 0); },
         SmartConnect::kWrongState},
        {"an end of an unknown exchange", true, false, true, [&] { return device->SmartConnectEnd (2, 0); },
         SmartConnect::kWrongState},
        {"a request of exchange 0", true, false, true,
         [&] { return device->SmartConnectRequestParameter (0, kKeys, {}, 0, 0, 0, 0); }, SmartConnect::kWrongState},
        {"a notice of an unknown exchange", true, false, true,
         [&] { return device->SmartConnectSendSectionNotice (7, kKeys); }, SmartConnect::kWrongState},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        Roles (row.initiator, row.responder);
        // An open exchange takes two steps for an initiator, its start and the peer's first value,
        // but one for a responder, the peer's start.
        if (row.open && row.initiator)
        {
            ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
            ASSERT_TRUE (remote.SendSectionValue (device->GetIdentity(), kKeys, 1));
        }
        else if (row.open)
        {
            ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys}));
        }
        Sync();
        // State and peer count are read after Sync, when the set-up traffic is done, so the same
        // values after the call prove that it changed nothing and sent nothing.
        const std::uint32_t state = State();
        const std::size_t sent = remote.Received().size();
        EXPECT_EQ (row.call(), row.result);
        EXPECT_EQ (State(), state);
        Sync();
        EXPECT_EQ (remote.Received().size(), sent);
        if (State() != SmartConnect::kIdle)
        {
            // SmartConnectEnd needs a role, so both are given here and the clean-up passes the
            // role check whatever the row had set.
            Roles (true, true);
            device->SmartConnectEnd (1, 0);
            Sync();
        }
    }
}

TEST_F (SmartConnectOnTestManager, aSilentPeerEndsTheExchangeWith28AfterFourDeviceTicksAndIsToldNothing)
{
    Roles (true, false);
    ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
    // Passes a little over 50 ms apart, as the CHAI thread runs them, give the device's periodic work
    // about every 500 ms: four runs take 1.5 to 2 s (2.14 s at most with these 51 ms steps).
    std::uint64_t spent = 0;
    // The loop stops at the first line in the log. The limit of 4000 ms only keeps it from running
    // forever if the time-out never comes.
    for (; log.Count() == 0 && spent < 4000; spent += 51)
        Step (*chai, clock, 51);
    // The first periodic run can come at any point within its 500 ms, so four runs span at least
    // three full intervals, 1500 ms. The upper limit is 42 steps of 51 ms.
    EXPECT_GE (spent, 1500u);
    EXPECT_LE (spent, 2142u);
    EXPECT_EQ (log.Seen(), std::vector<std::string> ({"wire end 28"}));
    EXPECT_EQ (State(), SmartConnect::kIdle);
    Sync();
    // Just the start (0x60) reached the peer: the time-out is told to the application alone,
    // without an end command (0x61).
    EXPECT_EQ (remote.ReceivedTypes(), std::vector<std::uint8_t> ({0x60}));
}

TEST_F (SmartConnectOnTestManager, aPeerThatVanishesWithARequestPendingEndsTheExchangeByTimeOut)
{
    Roles (true, false);
    ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
    ASSERT_TRUE (remote.SendSectionValue (device->GetIdentity(), kKeys, 1));
    Sync();
    ASSERT_EQ (device->SmartConnectRequestEndpoint (1, kKeys, 1), SmartConnect::kSent);
    // Learning that the peer is gone does not end the exchange. The request stays pending through
    // three more ticks, and it is the fourth that ends it.
    ASSERT_TRUE (script.SendDeviceLostOrNotFound (kPeer, 1));
    Sync();
    Tick (3);
    EXPECT_EQ (State(), SmartConnect::kEndpointPending);
    Tick();
    EXPECT_EQ (State(), SmartConnect::kIdle);
    EXPECT_EQ (log.Last(), "wire end 28");
    EXPECT_EQ (device->SmartConnectRequestEndpoint (1, kKeys, 1), SmartConnect::kWrongState);

    // Its late reply belongs to no exchange.
    ASSERT_TRUE (remote.SendEndpointReply (device->GetIdentity(), kKeys, kPeerInput));
    Sync();
    // The three are the start, the endpoint request and the refusal of the late reply. The
    // application hears nothing of that reply, so "wire end 28" stays the last line.
    const auto sent = ToPeer (3);
    EXPECT_EQ (log.Last(), "wire end 28");
    ASSERT_EQ (sent.size(), 3u);
    EXPECT_EQ (sent[2].type, 0x61);
    EXPECT_EQ (sent[2].Word (2), SmartConnect::kUnexpectedCommand);
    // A new exchange starts afresh.
    EXPECT_EQ (Start ({kPads}), SmartConnect::kSent);
    // The time-out left nothing behind that blocks a start: the state goes from idle to kStarted
    // as it did the first time.
    EXPECT_EQ (State(), SmartConnect::kStarted);
}

TEST_F (SmartConnectOnTestManager, receivedCommandsRenewTheTimeOutAndTheKeepAliveHoldsIt)
{
    Roles (false, true);
    ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys}));
    Sync();
    // Three ticks leave one of the four. The notice sets the count back to four, so after three
    // more, six in all, the exchange is still open; without the renewal the fourth would have
    // ended it.
    Tick (3);
    ASSERT_TRUE (remote.SendSectionNotice (device->GetIdentity(), kKeys));
    Sync();
    Tick (3);
    EXPECT_EQ (State(), SmartConnect::kOpen) << "the notice gave four ticks again";

    // While the keep-alive is on, ticks do not end the exchange, however many come: 50 is far more
    // than the four that would do it otherwise.
    device->SetSmartConnectKeepAlive (1);
    Tick (50);
    EXPECT_EQ (State(), SmartConnect::kOpen);
    // Switching the keep-alive off gives no new four ticks. The very next tick ends the exchange,
    // so an application that lets go must expect the end at once.
    device->SetSmartConnectKeepAlive (0);
    Tick();
    EXPECT_EQ (log.Last(), "end 28");
    EXPECT_EQ (State(), SmartConnect::kIdle);
    Tick (10);
    // The three lines are the start, the notice and the end; ten further ticks on the idle device
    // add none.
    EXPECT_EQ (log.Count(), 3u) << "one end, told once";
}

TEST_F (SmartConnectOnTestManager, aStartThatCannotBeSentLeavesTheStateAndStillTimesOut)
{
    Roles (true, false);
    // The disconnect is awaited so that the start surely finds no connection and returns kNotSent.
    chai->Disconnect();
    ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kDisconnected, 1));
    EXPECT_EQ (Start ({kKeys}), SmartConnect::kNotSent);
    EXPECT_EQ (State(), SmartConnect::kIdle);
    EXPECT_EQ (device->SmartConnectRequestEndpoint (1, kKeys, 1), SmartConnect::kWrongState);
    // The failed start has set the time-out going although the state stayed idle. So the
    // application hears "wire end 28" on the fourth tick, for an exchange that never got past its
    // start.
    Tick (3);
    EXPECT_EQ (log.Count(), 0u);
    Tick();
    EXPECT_EQ (log.Seen(), std::vector<std::string> ({"wire end 28"}));
}

TEST_F (SmartConnectOnTestManager, watchersHearOfKind4WhenAnInitiatorStartsAndEndsButNotWhenAResponderEnds)
{
    CPG::CCPContainerMessage registration;
    // Registers kWatcher as a watcher of the device, sent by the manager as if from that remote
    // device.
    ASSERT_NE (registration.AddSM_SignalToDevice (0, kWatcher, device->GetIdentity(), 0x1203, 0x08, 0, 0, 0, "", {}),
               nullptr);
    ASSERT_TRUE (script.SendContainer (registration));
    Sync();
    // Cleared after the Sync, so what the registration itself caused is out of the log and the
    // notices counted below stem from the exchanges.
    manager.ClearLog();

    Roles (true, false);
    ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
    ASSERT_EQ (device->SmartConnectEnd (1, 0), SmartConnect::kSent);
    ASSERT_TRUE (WaitUntil ([&] { return SmartConnectNotices().size() >= 2; }));
    using Notice = std::pair<std::uint16_t, std::uint16_t>;
    // Start and end give the same notice, the device's model 0x30 with change code 1. A watcher
    // learns that something changed, not which of the two it was.
    EXPECT_EQ (SmartConnectNotices(), std::vector<Notice> ({{0x30, 1}, {0x30, 1}}));

    // A responder's end goes to its handler only.
    Roles (false, true);
    ASSERT_TRUE (remote.SendStart (device->GetIdentity(), {kKeys}));
    ASSERT_TRUE (remote.SendEnd (device->GetIdentity(), 0));
    // The log still has "wire end 0" from the first exchange, so the start and end of the second
    // make three.
    ASSERT_TRUE (log.WaitFor (3));
    EXPECT_EQ (log.Last(), "end 0");
    Sync();
    // Neither the start nor the end at the responder added a notice. The Sync before it gives a
    // wrong one time to arrive.
    EXPECT_EQ (SmartConnectNotices().size(), 2u);
}

// What the CHAI's application hears of the watched devices' smart-connect state.
class DeviceChanges : public SeenLog, public CPNS::ICHAI_WatcherNotificationHandler
{
public:
    // The empty overrides are notices this test does not look at. OnWatch_DeviceStateChanged does
    // write a line, so a smart-connect change reported by that call would spoil the exact
    // comparison in the test.
    void OnWatch_OutputsChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_InputsChanged (const CPNS::DeviceID&, std::uint16_t) override {}
    void OnWatch_OutputChanged (const CPNS::Endpoint&) override {}
    void OnWatch_DeviceChanged (const CPNS::DeviceID& sender, std::uint16_t value) override
    {
        Add ("changed " + std::to_string (sender.modelID) + " " + std::to_string (value));
    }
    void OnWatch_DeviceStateChanged (const CPNS::DeviceID&, std::uint16_t) override { Add ("state changed"); }
    void OnWatch_DeviceEvent (const CPNS::DeviceID&, std::uint16_t) override {}
};

TEST_F (SmartConnectOnTestManager, aWatchingCHAIHearsAnInitiatorsStartAndEndAsDeviceChanges)
{
    // The CHAI's own device watches the local device, so the notices come back through the loop-back.
    DeviceChanges changes;
    // The handler is registered before the device is asked to report, so no notice can come in
    // while nobody listens.
    chai->RegisterWatcherNotificationHandler (0x08, &changes);
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        ASSERT_EQ (chai->GetCHAIDevice().SendSignal (device->GetIdentity(), 0x1203, 0x08, 0, 0, 0, {}, {}), 0u);
    }
    // The registration arrives through the loop-back some time after SendSignal returns. Starting
    // sooner could lose the first notice. The mutex is taken anew for each look, so the CHAI can
    // work between them.
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            CPG::CMACMutexLock lock (chai->GetMutex());
            return ! device->GetWatchList().IsEmpty();
        }));

    Roles (true, false);
    ASSERT_EQ (Start ({kKeys}), SmartConnect::kSent);
    ASSERT_EQ (device->SmartConnectEnd (1, 0), SmartConnect::kSent);
    ASSERT_TRUE (WaitUntil ([&] { return changes.Count() >= 2; }));
    // Model 0x30 prints as 48, and both lines have change code 1, as in the notices a remote
    // watcher gets.
    EXPECT_EQ (changes.Seen(), std::vector<std::string> ({"changed 48 1", "changed 48 1"}));
    // `changes` lives on this function's stack, so the CHAI must let go of it before the test
    // returns.
    chai->UnregisterWatcherNotificationHandler (&changes);
}

TEST_F (SmartConnectOnTestManager, twoLocalDevicesCompleteAnExchangeThroughTheCHAIsLoopBack)
{
    CPCHAI::CBaseLocalDevice* responder = Add (0x31, "Responder");
    ASSERT_NE (responder, nullptr);
    // The responder gets a log of its own, so what each side hears can be checked apart, although
    // both devices sit on the same CHAI.
    ExchangeLog heard;
    responder->SetSmartConnectHandler (&heard);
    Roles (true, false);

    // Loop-back commands are also delivered after the call returns, so the steps below wait for
    // the other side's log just as with a remote peer.
    ASSERT_EQ (Start ({kKeys, kPads}, responder->GetIdentity()), SmartConnect::kSent);
    ASSERT_TRUE (heard.WaitFor (1));
    EXPECT_EQ (heard.Last(), "start keys pads");
    EXPECT_EQ (responder->SmartConnectSendSectionValue (1, kPads, 3), SmartConnect::kSent);
    ASSERT_TRUE (log.WaitFor (1));
    EXPECT_EQ (log.Last(), "value pads 3");
    EXPECT_EQ (device->SmartConnectRequestEndpoint (1, kPads, 1), SmartConnect::kSent);
    ASSERT_TRUE (heard.WaitFor (2));
    EXPECT_EQ (responder->SmartConnectReplyEndpoint (1, kPads, CPNS::Endpoint (responder->GetIdentity(), 2)),
               SmartConnect::kSent);
    ASSERT_TRUE (log.WaitFor (2));
    // 49 is the responder's model 0x31 and 2 the number of the endpoint it replied with.
    EXPECT_EQ (log.Last(), "endpoint reply pads 49/2");
    EXPECT_EQ (device->SmartConnectEnd (1, 0), SmartConnect::kSent);
    ASSERT_TRUE (heard.WaitFor (3));
    EXPECT_EQ (heard.Seen(), std::vector<std::string> ({"start keys pads", "endpoint request pads 1", "end 0"}));
    EXPECT_EQ (State(), SmartConnect::kIdle);
    // Taken after the last call of State, which locks the same mutex by itself. The responder
    // needs its own lock here because State reads `device` only.
    CPG::CMACMutexLock lock (chai->GetMutex());
    EXPECT_EQ (responder->GetSmartConnect().GetState(), SmartConnect::kIdle);
}

} // namespace
