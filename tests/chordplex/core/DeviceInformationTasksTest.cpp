/*
 * Asks a scripted peer for its destinations, its parameter and controller descriptions and its
 * lists, and checks which notification each reply ends in. A test installs one answer per request
 * kind, calls a Request method on the remote device and runs OnProcess until enough notifications
 * have come. The handler turns them into lines of text, which are compared as a whole, as are the
 * requests the peer received. Waiting for each answer before the next request keeps both lists in
 * a fixed order.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IAsync.h"
#include "chordplex/core/IListID.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_ControllerInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_DestinationDeviceNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_DestinationNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_IndexListNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_ParameterInfoNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_ParameterListNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SelectorItemsNotificationHandler.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "tools/cpmanager/RemoteDeviceScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CHAITest;
using CPMGR::CRemoteDeviceScript;
using Reply = CPG::CCPMessage_SM_GetDeviceInfoReply;

namespace
{
const CPNS::DeviceID kPeer (0x4D31, 7, 3, 0);
// A device the manager does not know. A destination that points here leaves the question for its
// identity unanswered.
const CPNS::DeviceID kElsewhere (0x4D31, 8, 1, 0);
const CPNS::SectionID kSection (0x123, 4);

std::string Text (const CPNS::UTF8String& text)
{
    return text.GetText();
}

// Every answer as one line of text, lists by their own text.
struct Seen : CPNS::IRemoteDevice_DestinationNotificationHandler,
              CPNS::IRemoteDevice_DestinationDeviceNotificationHandler,
              CPNS::IRemoteDevice_ParameterInfoNotificationHandler,
              CPNS::IRemoteDevice_ControllerInfoNotificationHandler,
              CPNS::IRemoteDevice_ParameterListNotificationHandler,
              CPNS::IRemoteDevice_SelectorItemsNotificationHandler,
              CPNS::IRemoteDevice_IndexListNotificationHandler,
              CPNS::IRemoteDevice_NotificationHandler
{
    // A missing list shows as "-", so the expected lines can tell no list from an empty text.
    static std::string ListText (CPNS::IListID* list) { return list != nullptr ? Text (list->ToText()) : "-"; }

    void OnRemoteDevice_Destination (CPNS::IAsync*, bool ok, std::uint16_t output, bool recording, std::uint16_t index,
                                     const CPNS::UTF8String& name, const CPNS::Endpoint& destination) override
    {
        // The fields are result, output with "R" for a recording one, index, name and endpoint. An
        // empty name leaves two spaces in a row, as in "0 3R 2  ".
        lines.push_back (std::to_string (ok) + " " + std::to_string (output) + (recording ? "R " : " ") +
                         std::to_string (index) + " " + Text (name) + " " + Text (destination.ToText()));
    }
    void OnRemoteDevice_DestinationDevice (CPNS::IAsync*, bool ok, std::uint16_t output, bool recording,
                                           std::uint16_t index, const CPNS::Endpoint& destination,
                                           CPNS::IRemoteDevice* device, const CPNS::UTF8String& name,
                                           const CPNS::UTF8String& machineName) override
    {
        // "+" or "-" tells whether a device proxy came with the answer.
        lines.push_back (std::to_string (ok) + " " + std::to_string (output) + (recording ? "R " : " ") +
                         std::to_string (index) + " " + Text (destination.ToText()) +
                         (device != nullptr ? " +" : " -") + " " + Text (name) + " " + Text (machineName));
    }
    void OnRemoteDevice_ModifierParameterInfo (CPNS::IAsync*, const CPNS::SectionID& section, const CPNS::ParameterID&,
                                               const CPNS::UTF8String& name, CPNS::IListID* indexList,
                                               std::uint16_t value, const CPNS::UTF8String& t2,
                                               const CPNS::UTF8String& t3, const CPNS::UTF8String& t4, std::uint16_t v3,
                                               std::uint16_t v4, std::uint16_t v5, std::uint16_t v6) override
    {
        // The section is reduced to 1 or 0 for a match with kSection. The three texts and the last
        // four numbers are joined without spaces, so "abc 1234" fixes their order as well as their
        // values.
        lines.push_back ("modifier " + std::to_string (section == kSection) + " " + Text (name) + " " +
                         ListText (indexList) + " " + std::to_string (value) + " " + Text (t2) + Text (t3) + Text (t4) +
                         " " + std::to_string (v3) + std::to_string (v4) + std::to_string (v5) + std::to_string (v6));
    }
    void OnRemoteDevice_SelectorParameterInfo (CPNS::IAsync*, const CPNS::SectionID&, const CPNS::ParameterID&,
                                               const CPNS::UTF8String& name, CPNS::IListID* indexList,
                                               std::uint16_t value, CPNS::IListID* selectorItems, std::uint16_t v3,
                                               std::uint16_t v4, std::uint16_t v5) override
    {
        lines.push_back ("selector " + Text (name) + " " + ListText (indexList) + " " + std::to_string (value) + " " +
                         ListText (selectorItems) + " " + std::to_string (v3) + std::to_string (v4) +
                         std::to_string (v5));
        // The selector items are kept before the index list, and the list test relies on it:
        // kept[0] is the item list and kept[1] the index list. The references keep both usable
        // after the callback, until ReleaseAll.
        if (selectorItems != nullptr)
        {
            selectorItems->Acquire();
            kept.push_back (selectorItems);
        }
        if (indexList != nullptr)
        {
            indexList->Acquire();
            kept.push_back (indexList);
        }
    }
    void OnRemoteDevice_TextParameterInfo (CPNS::IAsync*, const CPNS::SectionID&, const CPNS::ParameterID&,
                                           const CPNS::UTF8String& name, CPNS::IListID* indexList, std::uint16_t v2,
                                           std::uint16_t v3, std::uint16_t v4) override
    {
        lines.push_back ("text " + Text (name) + " " + ListText (indexList) + " " + std::to_string (v2) +
                         std::to_string (v3) + std::to_string (v4));
    }
    void OnRemoteDevice_ParameterInfoFailed (CPNS::IAsync*, const CPNS::SectionID& requested) override
    {
        // A failure carries the section that was asked for, since there is no description to take
        // one from.
        lines.push_back ("failed " + std::to_string (requested == kSection));
    }
    void OnRemoteDevice_ControllerInfo (CPNS::IAsync*, bool ok, const CPNS::SectionID&,
                                        const CPNS::ControllerID& controller, const CPNS::UTF8String& name,
                                        std::uint16_t v1, std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                        std::uint16_t v5, std::uint16_t v6) override
    {
        lines.push_back ("controller " + std::to_string (ok) + " " + std::to_string (controller.outputNumber) + " " +
                         Text (name) + " " + std::to_string (v1) + std::to_string (v2) + std::to_string (v3) +
                         std::to_string (v4) + std::to_string (v5) + std::to_string (v6));
    }
    void OnRemoteDevice_ParameterList (CPNS::IAsync*, bool ok, const CPNS::ParameterID&, const CPNS::Value& first,
                                       const CPNS::Value& second, const CPNS::Value& third) override
    {
        lines.push_back ("values " + std::to_string (ok) + " " + std::to_string (first.GetRawValue()) + " " +
                         std::to_string (second.GetRawValue()) + " " + std::to_string (third.GetRawValue()));
    }
    void OnRemoteDevice_SelectorItem (CPNS::IAsync*, std::uint32_t status, CPNS::IListID* list, std::uint16_t index,
                                      std::uint16_t value, const CPNS::UTF8String& text) override
    {
        // The status is 1 for a single item, 2 for an array item with more to follow and 3 for the
        // last of an array.
        lines.push_back ("item " + std::to_string (status) + " " + ListText (list) + " " + std::to_string (index) +
                         " " + std::to_string (value) + " " + Text (text));
    }
    void OnRemoteDevice_IndexListText (CPNS::IAsync*, std::uint32_t status, CPNS::IListID* list, std::uint16_t index,
                                       const CPNS::UTF8String& text) override
    {
        lines.push_back ("entry " + std::to_string (status) + " " + ListText (list) + " " + std::to_string (index) +
                         " " + Text (text));
    }
    // Counted apart from the lines, so the identity exchange during setup does not shift the line
    // counts.
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice*, bool) override { ++ready; }

    void ReleaseAll()
    {
        for (CPNS::IListID* list : kept)
            list->Release();
        kept.clear();
    }

    std::vector<std::string> lines;
    std::vector<CPNS::IListID*> kept;
    int ready = 0;
};

CRemoteDeviceScript::Identity PeerIdentity()
{
    CRemoteDeviceScript::Identity identity;
    identity.device = kPeer;
    // The peer is its own parent. Its name and machine name reappear as "Desk studio" when a
    // destination points back to it.
    identity.parent = kPeer;
    identity.name = "Desk";
    identity.machineName = "studio";
    return identity;
}

class DeviceInformationTasks : public CHAILinkedByHand
{
protected:
    void SetUp() override
    {
        CHAILinkedByHand::SetUp();
        // Creating the device makes the CHAI ask the peer for its identity. Waiting for the ready
        // call finishes that exchange before a test sends anything of its own.
        device = chai->CreateRemoteDevice (kPeer, &seen);
        ASSERT_NE (device, nullptr);
        ASSERT_TRUE (PassUntil ([&] { return seen.ready == 1; }));
    }
    void TearDown() override
    {
        // The kept lists and the device are returned before the base class takes down the CHAI.
        // The device can be null here, because TearDown also runs when SetUp has failed. The
        // manager stops while peer, which scripts its answers, still exists.
        seen.ReleaseAll();
        if (device != nullptr)
            device->Release();
        CHAILinkedByHand::TearDown();
        manager.Stop();
    }
    template <typename C> bool PassUntil (C condition)
    {
        // The condition is tested after each OnProcess, so it sees whatever that pass has
        // delivered.
        return WaitUntil (
            [&]
            {
                chai->OnProcess();
                return condition();
            });
    }
    bool Lines (std::size_t count)
    {
        // The count is the total since the lines were last cleared, not the number of new ones.
        // Tests therefore pass growing numbers.
        return PassUntil ([&] { return seen.lines.size() >= count; });
    }
    // The requests the peer received other than for its identity, as "kind p1 p2 p3 p4" in decimal.
    std::vector<std::string> Asked() const
    {
        // Identity requests, kind 0x302, are left out because the CHAI sends them on its own
        // account. The kinds appear in decimal: 0x605 becomes 1541.
        std::vector<std::string> asked;
        for (const auto& r : peer.GetRequests())
            if (r.kind != 0x302)
                asked.push_back (std::to_string (r.kind) + " " + std::to_string (r.p1) + " " + std::to_string (r.p2) +
                                 " " + std::to_string (r.p3) + " " + std::to_string (r.p4));
        return asked;
    }

    CRemoteDeviceScript peer{script, PeerIdentity()};
    Seen seen;
    CPNS::IRemoteDevice* device = nullptr;
};
} // namespace

TEST_F (DeviceInformationTasks, aDestinationIsToldWithItsEndpointOrItsDeviceAndAnUnreachableOneWithoutIt)
{
    // The answer repeats the output and index from p2 and p3 of the request. Index 9 is the one
    // reported as unreachable.
    peer.SetAnswer (0x605, [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    { reply.SetDestination (r.p2, r.p3, CPNS::Endpoint (kPeer, 7), 7, r.p3 == 9); });
    // A name is not a destination description, so the recording request, which arrives as kind
    // 0x606, has to end as failed.
    peer.SetAnswer (0x606, [] (Reply& reply, const CRemoteDeviceScript::Request&) { reply.SetName (1, "other"); });

    ASSERT_NE (device->RequestDestination (3, 1, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (1));
    ASSERT_NE (device->RequestRecordingDestination (3, 2, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (2));
    // Index 9 is unreachable: the request still succeeds, but without a proxy, and the endpoint
    // text stands in for the names.
    ASSERT_NE (device->RequestDestinationDevice (4, 9, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (3));
    // This destination lies on the peer itself, so its device can be identified and the answer
    // comes with a proxy and both names.
    ASSERT_NE (device->RequestDestinationDevice (4, 1, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (4));
    const std::string endpoint = Text (CPNS::Endpoint (kPeer, 7).ToText());
    EXPECT_EQ (seen.lines, (std::vector<std::string>{
                               "1 3 1 Destination #1 " + endpoint,
                               "0 3R 2  " + Text (CPNS::Endpoint().ToText()), // another description word
                               "1 4 9 " + endpoint + "(Disabled) - " + endpoint + "(Disabled) [Unreachable]",
                               "1 4 1 " + endpoint + " + Desk studio", // the destination's own identity asked
                           }));
    // 1541 is 0x605 and 1542 is 0x606: asking for the destination or for its device sends the same
    // kind of request, and only the recording variant differs.
    EXPECT_EQ (Asked(), (std::vector<std::string>{"1541 0 3 1 0", "1542 0 3 2 0", "1541 0 4 9 0", "1541 0 4 1 0"}));
}

TEST_F (DeviceInformationTasks, aCancelWhileTheDestinationsDeviceIsAskedFailsOnce)
{
    // The destination lies on kElsewhere, so this reply alone cannot complete the request; the
    // identity of that device is needed too.
    peer.SetAnswer (0x605, [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    { reply.SetDestination (r.p2, r.p3, CPNS::Endpoint (kElsewhere, 2), 2, false); });
    CPNS::IAsync* request = device->RequestDestinationDevice (1, 0, &seen, nullptr);
    ASSERT_NE (request, nullptr);
    // The reply arrives; the destination's device is nobody the manager knows, so its identity never comes.
    ASSERT_TRUE (PassUntil ([&] { return peer.GetRequests().size() == 2; }));
    // These passes let the CHAI take in the reply. The handler must hear nothing yet, as the
    // second stage is still open.
    for (int i = 0; i < 20; ++i)
        chai->OnProcess();
    EXPECT_TRUE (seen.lines.empty());
    // The failure is told inside the cancel, with no pass in between. The line starts with "0 1 0
    // " for not ok, output 1, index 0; the rest is not compared.
    EXPECT_TRUE (chai->CancelAsync (request));
    ASSERT_EQ (seen.lines.size(), 1u);
    EXPECT_EQ (seen.lines[0].substr (0, 6), "0 1 0 ");
    // Twenty steps of 1000 ms give a retry or timeout left over from either stage the chance to
    // report the failure a second time.
    for (int i = 0; i < 20; ++i)
    {
        clock.AdvanceMs (1000);
        chai->OnProcess();
    }
    EXPECT_EQ (seen.lines.size(), 1u);
}

TEST_F (DeviceInformationTasks, parameterAndControllerDescriptionsReachTheOperationOfTheirKind)
{
    // Several answers below hold this local by reference. Each request is waited for before the
    // body returns, so no answer runs after it is gone; a request added here has to keep to that.
    const CPNS::ParameterID parameter (0x0004000300020001ull);
    peer.SetAnswer (
        0x1131, [&] (Reply& reply, const CRemoteDeviceScript::Request&)
        { reply.SetModifierParameterDefinition (kSection, parameter, "Gain", 5, 6, "a", "b", "c", 1, 2, 3, 4); });
    // The 0 in place of an index list arrives as no list, shown as "-". The 11 names the selector
    // items, whose text ends in 0x000b.
    peer.SetAnswer (0x3133, [&] (Reply& reply, const CRemoteDeviceScript::Request&)
                    { reply.SetSelectorParameterDefinition (kSection, parameter, "Mode", 0, 8, 11, 1, 2, 3); });
    peer.SetAnswer (0x3132, [&] (Reply& reply, const CRemoteDeviceScript::Request&)
                    { reply.SetTextParameterDefinition (kSection, parameter, "Label", 5, 7, 8, 9); });
    // The reply has the wrong description for this kind, so mode 4 ends in the failure
    // notification instead of a parameter description.
    peer.SetAnswer (0x113D, [] (Reply& reply, const CRemoteDeviceScript::Request&) { reply.SetName (1, "no"); });
    peer.SetAnswer (
        0x1138, [] (Reply& reply, const CRemoteDeviceScript::Request&)
        { reply.SetControllerDefinition (kSection, CPNS::ControllerID (0x3, 12, 0), "Data", 1, 2, 3, 4, 5, 6); });
    peer.SetAnswer (0x2336,
                    [&] (Reply& reply, const CRemoteDeviceScript::Request&)
                    {
                        CPNS::Value a, b, c;
                        a.SetRawValue (10, false);
                        b.SetRawValue (20, false);
                        c.SetRawValue (30, false);
                        reply.SetParameterValues (parameter, a, b, c);
                    });

    // An unsupported mode is refused with null before anything is sent, which is why the list of
    // requests below has no entry for it.
    EXPECT_EQ (device->RequestParameterInfo (6, kSection, 1, parameter, &seen, nullptr), nullptr) << "mode 6";
    // Modes 1 to 4 go out as kinds 0x1131, 0x3133, 0x3132 and 0x113D, or 4401, 12595, 12594 and
    // 4413 in the request list. Each gives one line, so the mode doubles as the line count to wait
    // for.
    for (std::uint32_t mode = 1; mode <= 4; ++mode)
    {
        ASSERT_NE (device->RequestParameterInfo (mode, kSection, 1, parameter, &seen, nullptr), nullptr);
        ASSERT_TRUE (Lines (mode));
    }
    ASSERT_NE (device->RequestControllerInfo (1, kSection, 2, {}, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (5));
    // Mode 5 is sent as 0x403B, for which no answer is installed. The controller notification then
    // comes with ok false and empty values.
    ASSERT_NE (device->RequestControllerInfo (5, kSection, 2, {}, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (6));
    // The two numbers travel in reverse: 40 and 41 arrive as p2 and p1, giving "9014 41 40 0 0".
    ASSERT_NE (device->RequestParameterList (parameter, 40, 41, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (7));

    // The text holds the first three numbers of the peer's ID, then 1 for an index list or 2 for
    // selector items, then the list's number from the reply, here 5 and 11.
    const std::string indexList = "[0x4d31,0x0007,0x00000003,0x0001,0x0005]";
    const std::string selectorItems = "[0x4d31,0x0007,0x00000003,0x0002,0x000b]";
    EXPECT_EQ (seen.lines, (std::vector<std::string>{
                               "modifier 1 Gain " + indexList + " 6 abc 1234",
                               "selector Mode - 8 " + selectorItems + " 123",
                               "text Label " + indexList + " 789",
                               "failed 1",
                               "controller 1 12 Data 123456",
                               "controller 0 0  000000", // the peer has no answer to 0x403B
                               "values 1 10 20 30",
                           }));
    EXPECT_EQ (Asked(), (std::vector<std::string>{"4401 1 0 0 0", "12595 1 0 0 0", "12594 1 0 0 0", "4413 1 0 0 0",
                                                  "4408 2 0 0 0", "16443 2 0 0 0", "9014 41 40 0 0"}));
}

TEST_F (DeviceInformationTasks, listItemsAndTextsComeOneOrAsAnArrayWhoseLastIsMarked)
{
    // Both list numbers are nonzero, 4 and 11, so one reply supplies the two lists the rest of the
    // test needs.
    peer.SetAnswer (0x3133, [] (Reply& reply, const CRemoteDeviceScript::Request&)
                    { reply.SetSelectorParameterDefinition (kSection, {}, "Mode", 4, 0, 11, 0, 0, 0); });
    peer.SetAnswer (0x937, [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    { reply.SetListItem (100, r.p4, r.p1, "one"); });
    peer.SetAnswer (0x940,
                    [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    {
                        // The first item belongs to the opening call and the others are appended.
                        // Their indices are not given: they count up from the requested one, so 5
                        // leads to 5, 6 and 7.
                        reply.BeginIndexedTextArray (r.p4, r.p1, 100, "a");
                        reply.AppendIndexedTextArrayItem (101, "b");
                        reply.AppendIndexedTextArrayItem (102, "c");
                    });
    peer.SetAnswer (0x33C, [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    { reply.SetTextItem (r.p1, r.p2, "low"); });
    peer.SetAnswer (0x33F,
                    [] (Reply& reply, const CRemoteDeviceScript::Request& r)
                    {
                        // A text array works the same way but has no values, so index 2 gives
                        // "low" at 2 and "mid" at 3.
                        reply.BeginTextArray (r.p1, r.p2, "low");
                        reply.AppendTextArrayItem ("mid");
                    });

    ASSERT_NE (device->RequestParameterInfo (2, kSection, 0, {}, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (1));
    ASSERT_EQ (seen.kept.size(), 2u);
    CPNS::IListID* items = seen.kept[0];
    CPNS::IListID* texts = seen.kept[1];
    // Restarts the line count for the waits below. The kept lists are not affected and remain
    // valid.
    seen.lines.clear();

    ASSERT_NE (device->RequestSelectorItems (items, 5, false, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (1));
    // An array answer brings one notification per item: the single line before plus three gives 4.
    // The text array later takes the count from 5 to 7 in the same way.
    ASSERT_NE (device->RequestSelectorItems (items, 5, true, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (4));
    ASSERT_NE (device->RequestIndexListTexts (texts, 2, false, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (5));
    ASSERT_NE (device->RequestIndexListTexts (texts, 2, true, &seen, nullptr), nullptr);
    ASSERT_TRUE (Lines (7));
    // The kind of list is checked before sending: an index list is refused here, and a null list
    // in the next call.
    EXPECT_EQ (device->RequestSelectorItems (texts, 0, false, &seen, nullptr), nullptr) << "not a selector list";
    EXPECT_EQ (device->RequestIndexListTexts (nullptr, 0, false, &seen, nullptr), nullptr);

    const std::string i = Text (items->ToText());
    const std::string t = Text (texts->ToText());
    // The single requests end with status 1. In the arrays the earlier items have 2 and the last
    // has 3, so a handler can tell when an array is complete.
    EXPECT_EQ (seen.lines, (std::vector<std::string>{
                               "item 1 " + i + " 5 100 one",
                               "item 2 " + i + " 5 100 a",
                               "item 2 " + i + " 6 101 b",
                               "item 3 " + i + " 7 102 c",
                               "entry 1 " + t + " 2 low",
                               "entry 2 " + t + " 2 low",
                               "entry 3 " + t + " 3 mid",
                           }));
}
