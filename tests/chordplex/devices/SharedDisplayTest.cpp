/*
 * Tests the shared display device and its client, which talk over a pipe that each of them has at
 * 0xFFFE. The client searches with a signal, the display's application answers with ConnectClient,
 * the client receives a definition, and then both sides can write until one of them leaves. The
 * first fixture holds both devices in one CHAI and plays a remote peer that sends hand-made
 * signals and controls; the second puts them on two CHAIs joined by a router. Callbacks may come
 * later than the call that caused them, so handlers log them as text and the tests wait for
 * entries.
 */
#include "DeviceTestSupport.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/devices/SharedDisplayClientLocalDevice.h"
#include "chordplex/devices/SharedDisplayLocalDevice.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tests/chordplex/core/CHAIPairTestSupport.h"
#include "tests/chordplex/core/SeenLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace CHAITest;
using namespace DeviceTest;
using CPCHAI::CSharedDisplayClientLocalDevice;
using CPCHAI::CSharedDisplayLocalDevice;
using Strings = std::vector<std::string>;

namespace
{

// Writes each display callback as one line with decimal numbers, so a test can compare whole
// sequences, order included. A request shows only the client's model: 0x61 is logged as "request
// 97".
class DisplaySeen : public SeenLog, public CPNS::ISharedDisplayLocalDevice_NotificationHandler
{
public:
    void OnSharedDisplay_ClientRequest (CPNS::IBaseLocalDevice*, const CPNS::DeviceID& client) override
    {
        Add ("request " + std::to_string (client.modelID));
    }
    void OnSharedDisplay_Disconnected (CPNS::IBaseLocalDevice*) override { Add ("disconnected"); }
    void OnSharedDisplay_Clear (CPNS::IBaseLocalDevice*) override { Add ("clear"); }
    void OnSharedDisplay_Text (CPNS::IBaseLocalDevice*, std::uint16_t x, std::uint16_t y, const char* text) override
    {
        Add ("text " + std::to_string (x) + " " + std::to_string (y) + " " + text);
    }
    void OnSharedDisplay_Cursor (CPNS::IBaseLocalDevice*, std::uint16_t x, std::uint16_t y,
                                 std::uint8_t cursor) override
    {
        Add ("cursor " + std::to_string (x) + " " + std::to_string (y) + " " + std::to_string (cursor));
    }
};

// The three numbers of a definition come in the order ConnectClient takes them; the tests read the
// first two back as width and height.
class ClientSeen : public SeenLog, public CPNS::ISharedDisplayClientLocalDevice_NotificationHandler
{
public:
    void OnSharedDisplayClient_Definition (CPNS::IBaseLocalDevice*, std::uint16_t v0, std::uint16_t v1,
                                           std::uint16_t v2) override
    {
        Add ("definition " + std::to_string (v0) + " " + std::to_string (v1) + " " + std::to_string (v2));
    }
    void OnSharedDisplayClient_Disconnected (CPNS::IBaseLocalDevice*) override { Add ("disconnected"); }
    void OnSharedDisplayClient_Text (CPNS::IBaseLocalDevice*, std::uint16_t value, const char* text) override
    {
        Add ("text " + std::to_string (value) + " " + text);
    }
};

std::size_t CountOf (const SeenLog& log, const std::string& text)
{
    const Strings seen = log.Seen();
    return (std::size_t)std::count (seen.begin(), seen.end(), text);
}

class SharedDisplay : public ConnectedCHAI
{
protected:
    void SetUp() override
    {
        ConnectedCHAI::SetUp();
        ASSERT_TRUE (MakePair (0x60, displaySeen, clientSeen));
    }

    // A display and a client, models `model` and `model` + 1.
    bool MakePair (std::uint16_t model, DisplaySeen& toDisplay, ClientSeen& toClient)
    {
        // The members are overwritten, so the helpers and the test work on the latest pair; an
        // earlier pair stays in the CHAI.
        display = CSharedDisplayLocalDevice::Create (chai, model, 1, 0, 1, 0x2, 0, "Display");
        client = CSharedDisplayClientLocalDevice::Create (chai, (std::uint16_t) (model + 1), 1, 0, 1, 0x2, 0, "Client");
        if (display == nullptr || client == nullptr)
            return false;
        // Handlers are registered by pointer, so the two logs have to live as long as the devices
        // can call them.
        display->RegisterNotificationHandler (&toDisplay);
        client->RegisterNotificationHandler (&toClient);
        return true;
    }

    // Comes back only after the client's handler has been told the definition, so a test can write
    // or disconnect at once.
    void Connect (const ClientSeen& toClient)
    {
        display->ConnectClient (client->GetIdentity(), 40, 2, 1);
        ASSERT_TRUE (WaitUntil ([&] { return CountOf (toClient, "definition 40 2 1") >= 1; }));
    }

    // A container the network brings from a remote device's pipe.
    void FromRemotePipe (const CPNS::Endpoint& to, std::uint8_t kindByte, const std::vector<std::uint8_t>& payload)
    {
        CPG::CCPContainerMessage container;
        container.SetHeaderWord (0x3784);
        container.SetSource (CPNS::Endpoint (kPeer, CPCHAI::CSharedDisplayDevice::kPipeNumber));
        container.AddSingleTarget (to);
        CPG::CCPMessage_APP_Generic* generic =
            container.AddAPP_Generic (0x3700, kindByte, (std::uint16_t)payload.size());
        ASSERT_NE (generic, nullptr);
        std::memcpy (generic->GetWritablePayload(), payload.data(), payload.size());
        // Waits until the container is dispatched, so a test may check right afterwards that
        // nothing was logged.
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    }

    CSharedDisplayLocalDevice* display = nullptr;
    CSharedDisplayClientLocalDevice* client = nullptr;
    DisplaySeen displaySeen;
    ClientSeen clientSeen;
};

TEST_F (SharedDisplay, kindsAreMarkedAndEachHasItsPipeAtFFFE)
{
    EXPECT_EQ (display->GetObjectType(), CSharedDisplayLocalDevice::kObjectType);
    EXPECT_EQ (client->GetObjectType(), CSharedDisplayClientLocalDevice::kObjectType);
    CPNS::IBaseLocalDevice* asDisplay = display;
    CPNS::IBaseLocalDevice* asClient = client;
    EXPECT_EQ (asDisplay->ToSharedDisplayLocalDevice(), display);
    EXPECT_EQ (asDisplay->ToSharedDisplayClientLocalDevice(), nullptr);
    EXPECT_EQ (asClient->ToSharedDisplayClientLocalDevice(), client);
    EXPECT_EQ (asClient->ToSharedDisplayLocalDevice(), nullptr);
    // The caller's bits, the class bit, and the display's mark on the display only.
    EXPECT_EQ (display->GetOwnDeviceCapabilities(), 0x1020002u);
    // 0x20000 is the class bit and 0x2 the caller's; the display adds 0x1000000 to them.
    EXPECT_EQ (client->GetOwnDeviceCapabilities(), 0x20002u);
    ASSERT_NE (display->FindPipe (0xFFFE), nullptr);
    ASSERT_NE (client->FindPipe (0xFFFE), nullptr);
    EXPECT_FALSE (client->FindPipe (0xFFFE)->IsSynapse());
}

TEST_F (SharedDisplay, theSearchGoesOutAsSignal2020AndOnlyThatSignalReachesTheDisplaysApplication)
{
    client->SearchDisplays();
    ASSERT_TRUE (WaitUntil (
        [&]
        {
            bool sent = false;
            // The manager's record is read as a whole on each try. Once a match is found, sent
            // stays true through the later messages, and the cast gives null for those that are
            // not signals.
            ForEachReceivedMessage (manager,
                                    [&] (const CPG::CCPContainerMessage& c, const CPG::CCPMessage_Generic& m)
                                    {
                                        const auto* s = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&m);
                                        sent = sent || (s != nullptr && s->GetSignal() == 0x2020 &&
                                                        c.GetSource().deviceID == client->GetIdentity());
                                    });
            return sent;
        }));

    // Codes that differ from 0x2020 in one digit go out before and after it, each dispatched
    // before the next is sent, so a wrong one that got through would leave its own entry.
    for (std::uint16_t code : {0x2021, 0x1020, 0x2020, 0x3020})
    {
        CPG::CCPContainerMessage signal;
        ASSERT_NE (signal.AddSM_SignalToDevice (0, kPeer, display->GetIdentity(), code, 0, 0, 0, 0, {}, {}), nullptr);
        signal.SetSourceDeviceID (kPeer);
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, signal));
    }
    // 16 is the peer's model. The client's own search would read "request 97", so this also shows
    // that it was not reported to the display beside it.
    EXPECT_EQ (displaySeen.Seen(), Strings ({"request 16"}));
}

TEST_F (SharedDisplay, aConnectedClientGetsTheDefinitionAndBothSidesWriteOverThePipes)
{
    Connect (clientSeen);
    EXPECT_EQ (client->GetWidth(), 40u);
    EXPECT_EQ (client->GetHeight(), 2u);

    client->Clear();
    client->WriteText (3, 1, "Hi");
    client->SetCursor (5, 1, 2);
    display->WriteClientText (9, "Ok");
    // The two directions are independent, so both are waited for: three entries from the client
    // and one text from the display.
    ASSERT_TRUE (WaitUntil ([&] { return displaySeen.Count() >= 3 && CountOf (clientSeen, "text 9 Ok") == 1; }));
    EXPECT_EQ (displaySeen.Seen(), Strings ({"clear", "text 3 1 Hi", "cursor 5 1 2"}));
    EXPECT_EQ (client->GetCursorX(), 5u);
    EXPECT_EQ (client->GetCursorY(), 1u);
    EXPECT_EQ (CountOf (clientSeen, "disconnected"), 0u);
}

TEST_F (SharedDisplay, aClientHearsOnceThatItsDisplayLeftOrWentAway)
{
    const struct
    {
        const char* how;
        void (*leave) (CSharedDisplayLocalDevice&);
    } ways[] = {
        {"disconnect", [] (CSharedDisplayLocalDevice& d) { d.Disconnect(); }},
        {"pipe removed", [] (CSharedDisplayLocalDevice& d) { d.RemoveAllPipes(); }},
    };
    // Keeps clear of 0x60 and 0x61, which SetUp has taken. A turn uses two models, hence the step
    // of 2: 0x70 and 0x71, then 0x72 and 0x73.
    std::uint16_t model = 0x70;
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.how);
        DisplaySeen toDisplay;
        ClientSeen toClient;
        ASSERT_TRUE (MakePair (model, toDisplay, toClient));
        model += 2;
        Connect (toClient);
        way.leave (*display);
        ASSERT_TRUE (WaitUntil ([&] { return CountOf (toClient, "disconnected") == 1; }));
        // What might still come has come once a container sent after it is dispatched.
        CPG::CCPContainerMessage marker;
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, marker));
        // Checked again because the wait above ends at the first entry and could miss a second
        // that came later.
        EXPECT_EQ (CountOf (toClient, "disconnected"), 1u);
        // The client has to drop the peer from its own pipe as well, even when the display's pipe
        // went away without a Disconnect call.
        EXPECT_EQ (client->FindPipe (0xFFFE)->GetPeerCount(), 0u);
        // toDisplay and toClient end with this turn, so the devices that point to them are removed
        // first.
        chai->RemoveLocalDevice (display);
        chai->RemoveLocalDevice (client);
    }
}

// The client leaves without a single write, so the display must know its client from the
// connection alone and not from earlier traffic.
TEST_F (SharedDisplay, aDisplayHearsOnceThatItsClientLeftBeforeWritingAnything)
{
    Connect (clientSeen);
    client->Disconnect();
    ASSERT_TRUE (WaitUntil ([&] { return CountOf (displaySeen, "disconnected") >= 1; }));
    CPG::CCPContainerMessage marker;
    ASSERT_TRUE (SendAndAwaitDispatch (script, events, marker));
    EXPECT_EQ (CountOf (displaySeen, "disconnected"), 1u);
    EXPECT_EQ (display->FindPipe (0xFFFE)->GetPeerCount(), 0u);
}

TEST_F (SharedDisplay, shortControlsAndControlsMeantForTheOtherSideAreIgnored)
{
    const CPNS::Endpoint displayPipe (display->GetIdentity(), 0xFFFE);
    const CPNS::Endpoint clientPipe (client->GetIdentity(), 0xFFFE);
    const std::uint8_t kind = 0x49;                                     // shared display, flow-counted
    // A payload starts with its code as 16 bits, low byte first, and numbers follow in the same
    // form; a text has its length before the characters. The good one below, F4 00 07 00 02 00 'O'
    // 'k', is code 0xF4, value 7, length 2.
    FromRemotePipe (displayPipe, kind, {0xF2, 0x00, 0x01, 0x00});       // text without its string
    FromRemotePipe (displayPipe, kind, {0xF3, 0x00, 0x01, 0x00, 0x02}); // cursor without its byte
    FromRemotePipe (displayPipe, kind, {0xF2, 0x00, 0x01, 0x00, 0x02, 0x00, 0x09, 0x00, 'H'}); // string cut short
    FromRemotePipe (displayPipe, kind, {0xF0, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}); // the client's definition
    FromRemotePipe (displayPipe, kind, {0xF5, 0x00});
    // Complete, and good for a display, so it is ignored only because it was sent to the client.
    FromRemotePipe (clientPipe, kind, {0xF2, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 'H'});
    FromRemotePipe (clientPipe, kind, {0xF4, 0x00, 0x07});
    EXPECT_EQ (displaySeen.Count(), 0u);
    EXPECT_EQ (clientSeen.Count(), 0u);

    // Proves that the silence above came from the payloads and not from the route: good controls
    // sent the same way are heard.
    FromRemotePipe (displayPipe, kind, {0xF1, 0x00});
    FromRemotePipe (clientPipe, kind, {0xF4, 0x00, 0x07, 0x00, 0x02, 0x00, 'O', 'k'});
    EXPECT_EQ (displaySeen.Seen(), Strings ({"clear"}));
    EXPECT_EQ (clientSeen.Seen(), Strings ({"text 7 Ok"}));
}

// A display on one CHAI and a client on another, through the test manager in
// router mode: the display's application answers every search by connecting.
class SharedDisplayBetweenCHAIs : public CHAITest::CHAIPairOnRouter
{
protected:
    struct Answering : DisplaySeen
    {
        void OnSharedDisplay_ClientRequest (CPNS::IBaseLocalDevice* device, const CPNS::DeviceID& client) override
        {
            // Logged before the answer, so that the request is the first entry whatever the
            // connection adds.
            DisplaySeen::OnSharedDisplay_ClientRequest (device, client);
            dynamic_cast<CPNS::ISharedDisplayLocalDevice*> (device)->ConnectClient (client, 20, 4, 0);
        }
    };

    void SetUp() override
    {
        CHAIPairOnRouter::SetUp();
        // Devices and handlers are ready before either CHAI connects, and the wait for both
        // declarations comes last: a search sent before the router knows the display could find
        // nobody.
        display = CSharedDisplayLocalDevice::Create (first, 0x60, 1, 0, 1, 0, 0, "Display");
        client = CSharedDisplayClientLocalDevice::Create (second, 0x61, 1, 0, 1, 0, 0, "Client");
        ASSERT_NE (display, nullptr);
        ASSERT_NE (client, nullptr);
        display->RegisterNotificationHandler (&displaySeen);
        client->RegisterNotificationHandler (&clientSeen);
        ASSERT_EQ (first->Connect(), 0u);
        ASSERT_EQ (second->Connect(), 0u);
        ASSERT_TRUE (router.WaitForDeclared (display->GetDeviceID(), kPatience));
        ASSERT_TRUE (router.WaitForDeclared (client->GetDeviceID(), kPatience));
    }
    CSharedDisplayLocalDevice* display = nullptr;
    CSharedDisplayClientLocalDevice* client = nullptr;
    Answering displaySeen;
    ClientSeen clientSeen;
};

TEST_F (SharedDisplayBetweenCHAIs, aClientFindsTheDisplayOnTheOtherCHAIWritesOnItAndHearsItLeave)
{
    client->SearchDisplays();
    ASSERT_TRUE (WaitUntil ([&] { return CountOf (clientSeen, "definition 20 4 0") >= 1; }));
    // 0x61 is 97: the display sees the client's real model through the router.
    EXPECT_EQ (displaySeen.Seen().at (0), "request 97");
    EXPECT_EQ (client->GetWidth(), 20u);

    client->WriteText (0, 3, "Tempo 120");
    display->WriteClientText (1, "ok");
    ASSERT_TRUE (WaitUntil ([&] { return CountOf (displaySeen, "text 0 3 Tempo 120") == 1; }));
    ASSERT_TRUE (WaitUntil ([&] { return CountOf (clientSeen, "text 1 ok") == 1; }));

    display->Disconnect();
    ASSERT_TRUE (WaitUntil ([&] { return CountOf (clientSeen, "disconnected") == 1; }));
    // The side that leaves is told too, once, and by the time the client has heard of it.
    EXPECT_EQ (CountOf (displaySeen, "disconnected"), 1u);
}

} // namespace
