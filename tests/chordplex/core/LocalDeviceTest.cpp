/*
 * Tests local devices at three levels. The LocalDevice fixture looks at names, properties,
 * capabilities, enumeration and statistics on a CHAI that never connects, so results can be read
 * straight after each call. Tests on CHAIOnTestManager push scripted containers through a manager
 * and wait for their dispatch before looking at events or handlers. The TwoCHAIs tests join two
 * CHAIs through a router, where effects arrive asynchronously and are polled for. Time comes from
 * a manual clock, and calls into the device manager or flow control are made while holding the
 * CHAI's lock.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/IBaseLocalDevice_SignalNotificationHandler.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/IInput_NotificationHandler.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/SectionNameCollection.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "tools/cpmanager/ManagerRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace CHAITest;
using CPCHAI::CBaseLocalDevice;
using CPCHAI::SectionNameCollection;
using CPCHAI::SectionNameItem;
using CPNS::SectionID;
using ChaiCode = CPNS::ICHAI_NotificationHandler;

namespace
{
// A CHAI that never connects, for what a device is by itself.
class LocalDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        chai = CPCHAI::CComputerCHAI::Create (TestOptions (1, clock));
        ASSERT_NE (chai, nullptr);
        // Model 2, duplicate number 26 and application capabilities 0x5. Later expectations are
        // built on these values: 26 appears in names as hexadecimal 1a, and 0x5 is the low part of
        // the capability words.
        device = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (2, 26, 1, 0x5, 0, "Synth"));
        ASSERT_NE (device, nullptr);
    }
    void TearDown() override { chai->Shutdown(); }

    // The CHAI's options are built with this clock, so it has to outlive the CHAI. It does,
    // because TearDown shuts the CHAI down before the fixture's members are destroyed.
    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = nullptr;
    CBaseLocalDevice* device = nullptr;
};
} // namespace

TEST_F (LocalDevice, propertiesKeepTheirKindAndRefuseTheStacksOwnIds)
{
    // Two separate addresses, so that the "data replaced" row stores a different pointer under id
    // 300 than the "data" row did.
    int first = 0;
    int second = 0;
    // The rows run in order on one device, and later ones depend on earlier ones. Ids below 256
    // are refused with 37, tested at 255 and 0. Row three makes 256 a text, so the data call on
    // 256 gets 17; the "data" row makes 300 a data property, so the text call on it gets 17 as
    // well. Storing the same kind again succeeds with 0.
    const struct
    {
        const char* step;
        bool text;
        std::uint16_t id;
        std::uint32_t result;
    } rows[] = {
        {"a text below 256", true, 255, 37}, {"data below 256", false, 0, 37},       {"a text", true, 256, 0},
        {"the text again", true, 256, 0},    {"data on a text id", false, 256, 17},  {"data", false, 300, 0},
        {"data replaced", false, 300, 0},    {"a text on a data id", true, 300, 17},
    };
    for (const auto& row : rows)
    {
        // The step name picks the address: the row named exactly "data" passes first, and the
        // other data rows pass second.
        const std::uint32_t result =
            row.text ? device->AddTextProperty (row.id, "value")
                     : device->AddDataProperty (row.id, std::string (row.step) == "data" ? &first : &second);
        EXPECT_EQ (result, row.result) << row.step;
    }
}

TEST_F (LocalDevice, namesFollowTheirKindsAndPathsJoinTheFamily)
{
    // Kind 2 appends the duplicate number in hexadecimal, 26 giving ".1a". Kind 1 falls back to
    // that form until a display name is set. Kind 5 is the bare name, kind 7 joins kinds 4 and 2
    // with a space, and the unknown kind 8 gives an empty string.
    EXPECT_EQ (device->GetFullName (2), "Synth.1a");
    EXPECT_EQ (device->GetFullName (1), "Synth.1a") << "no display name yet";
    device->SetDisplayName ("Lead");
    EXPECT_EQ (device->GetFullName (1), "Lead");
    EXPECT_EQ (device->GetFullName (3), "Lead");
    EXPECT_EQ (device->GetFullName (4), "VIMO");
    EXPECT_EQ (device->GetFullName (5), "Synth");
    EXPECT_EQ (device->GetFullName (7), "VIMO Synth.1a");
    EXPECT_EQ (device->GetFullName (8), "");

    auto* zero = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (3, 0, 1, 0, 0, "Synth"));
    EXPECT_EQ (zero->GetFullName (2), "Synth") << "duplicate number 0";

    auto* sub = dynamic_cast<CBaseLocalDevice*> (device->AddSubDevice (1, 0, 0, "Keys"));
    ASSERT_NE (sub, nullptr);
    auto* subSub = dynamic_cast<CBaseLocalDevice*> (sub->AddSubDevice (2, 0, 0, nullptr));
    ASSERT_NE (subSub, nullptr);
    EXPECT_EQ (sub->GetFullName (2), "Keys") << "a sub-device shows no number";
    EXPECT_EQ (subSub->GetName(), "Keys") << "a nameless sub-device takes its parent's name";
    // A path starts at the root device and uses its display name, hence "Lead" and not "Synth.1a".
    // The last part is "Keys" again because the nameless sub-device inherited it.
    EXPECT_EQ (subSub->GetPathName(), "Lead/Keys/Keys");
    EXPECT_TRUE (subSub->IsSelfOrAncestor (device));
    EXPECT_FALSE (device->IsSelfOrAncestor (sub));
    EXPECT_EQ (device->GetFirstSubDevice(), static_cast<CPNS::IBaseLocalDevice*> (sub));
    EXPECT_EQ (sub->GetParentDevice(), static_cast<CPNS::IBaseLocalDevice*> (device));
    EXPECT_EQ (sub->GetNextSiblingDevice(), nullptr);
    // The same call gives 7 on a sub-device and 0 on its root device.
    EXPECT_EQ (sub->SetExtendedDevCaps (0x8), 7u) << "a sub-device's number is not the network's to change";
    EXPECT_EQ (device->SetExtendedDevCaps (0x8), 0u);
}

TEST_F (LocalDevice, capabilitiesOfSubDevicesMergeIntoTheirParentByTheirMark)
{
    chai->CHAILock();
    device->UpdateCapabilities();
    // 0x20005 is the 0x5 given at creation plus the class bit 0x20000. The merged word is current
    // only after UpdateCapabilities, so the test calls it again after each sub-device it adds.
    EXPECT_EQ (device->GetDeviceCapabilities(), 0x20005u) << "the application's bits and the class bit";

    auto* marked = dynamic_cast<CBaseLocalDevice*> (device->AddSubDevice (1, 0x1, 0, "marked"));
    ASSERT_NE (marked, nullptr);
    device->UpdateCapabilities();
    // Having a sub-device adds 0x2000000 to the device's own word: 0x20005 becomes 0x2020005.
    EXPECT_EQ (device->GetOwnDeviceCapabilities(), 0x2020005u) << "has sub-devices";
    EXPECT_EQ (device->GetDeviceCapabilities(), 0x2020005u) << "a marked sub-device adds none of 0x20001";

    ASSERT_NE (device->AddSubDevice (2, 0x40, 0, "plain"), nullptr);
    device->UpdateCapabilities();
    // The plain sub-device was created without bit 0x1, so its 0x40 is merged upwards: 0x2020005 |
    // 0x40 = 0x2020045.
    EXPECT_EQ (device->GetDeviceCapabilities(), 0x2020045u);
    chai->CHAIUnlock();

    CPNS::ILocalDevice* local = device->ToLocalDevice();
    ASSERT_NE (local, nullptr);
    // Dereferencing the ILocalDevice uses its conversion to an IBaseLocalDevice pointer. Both
    // sides are cast to the same base type so that the comparison is about the object and not
    // about which interface the pointer came from.
    EXPECT_EQ (static_cast<CPNS::IBaseLocalDevice*> (*local), static_cast<CPNS::IBaseLocalDevice*> (device));
}

TEST_F (LocalDevice, theCHAIsOwnDeviceIsHiddenBehindBrandOneAndOursCarryTheBrand)
{
    const CPNS::DeviceID own = chai->GetCHAIDevice().GetDeviceID__();
    EXPECT_TRUE (own.IsBrandModel (1, 1));
    EXPECT_LE (own.dupNumber, 0x3FFFu);
    auto* chaiDevice = chai->GetDeviceManager().FindLocalDevice (own);
    ASSERT_NE (chaiDevice, nullptr);
    EXPECT_EQ (chaiDevice->GetName(), "CHAI");
    // Masking and then comparing with the same value demands both bits; a plain non-zero test
    // would pass with either one.
    EXPECT_EQ (chaiDevice->GetOwnDeviceCapabilities() & 0x80000001u, 0x80000001u);

    EXPECT_NE (device->GetDeviceID().brandID, 0);
    EXPECT_NE (device->GetDeviceID().brandID, 1);
    EXPECT_EQ (device->GetDeviceID().brandID, CPCHAI::CCHAIOptions::kDefaultBrandWord);
    EXPECT_EQ (chai->FindLocalDevice (device->GetDeviceID()), static_cast<CPNS::IBaseLocalDevice*> (device));
}

TEST (SectionNames, aNameForIndex0xFFFFNamesEveryIndexWithoutItsOwn)
{
    SectionNameCollection names;
    const std::uint64_t separate = 0x1000000000000002ull;
    // Insert takes over the heap item when it succeeds and returns null when the id is taken. The
    // items go in out of order on purpose, so that the order check further down shows that the
    // collection sorts them.
    ASSERT_NE (names.Insert (new SectionNameItem (SectionID (separate, 0xFFFF), "Separate streams")), nullptr);
    ASSERT_NE (names.Insert (new SectionNameItem (SectionID (separate, 1), "Left")), nullptr);
    ASSERT_NE (names.Insert (new SectionNameItem (SectionID (0x2000000000000000ull, 0), "Later value")), nullptr);
    ASSERT_NE (names.Insert (new SectionNameItem (SectionID (separate, 0), "First")), nullptr);

    EXPECT_EQ (names.Find (SectionID (separate, 3))->GetName(), "Separate streams");
    EXPECT_EQ (names.Find (SectionID (separate, 1))->GetName(), "Left");
    // The 0xFFFF fallback belongs to one 64-bit value. An id whose value has no entry at all finds
    // nothing.
    EXPECT_EQ (names.Find (SectionID (0x3000000000000000ull, 1)), nullptr);

    // The twin lives on the stack, which works because a refused item stays with its caller.
    SectionNameItem twin (SectionID (separate, 1), "again");
    EXPECT_EQ (names.Insert (&twin), nullptr) << "taken: refused, the caller keeps it";
    ASSERT_EQ (names.GetCount(), 4u);
    // Sorted by the 64-bit value first and the index second, so 0xFFFF comes last within its
    // value. "First" was inserted last but must report position 0, so positions have to be
    // renumbered on insertion.
    const char* order[] = {"First", "Left", "Separate streams", "Later value"};
    for (std::uint16_t i = 0; i < names.GetCount(); ++i)
    {
        EXPECT_EQ (names.GetAt (i)->GetName(), order[i]);
        EXPECT_EQ (names.GetAt (i)->GetPosition(), i);
    }
}

TEST_F (LocalDevice, aDeviceKeepsOneNamePerSectionAndFallsBackLikeItsCollection)
{
    // Setting a name for an id that already has one replaces it, unlike Insert on the collection,
    // which refuses. Index 9 has no name and falls back to the 0xFFFF entry; value 6 has none, so
    // the result is an empty string, not null.
    device->SetSectionName (SectionID (5, 0xFFFF), "Hands");
    device->SetSectionName (SectionID (5, 2), "Right");
    device->SetSectionName (SectionID (5, 2), "Right hand");
    EXPECT_EQ (device->GetSectionName (SectionID (5, 2)), "Right hand");
    EXPECT_EQ (device->GetSectionName (SectionID (5, 9)), "Hands");
    EXPECT_EQ (device->GetSectionName (SectionID (6, 2)), "");
}

TEST_F (CHAIOnTestManager, aNetworkLearnSignalStartsOnceAndEndsThreeToFourSecondsAfterTheLast)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, 1));
    const CPNS::Endpoint learner (CPNS::DeviceID (0x33, 4, 1, 0), 7);
    auto learn = [&] (std::uint16_t on)
    {
        CPG::CCPContainerMessage signal;
        signal.AddSM_SignalBroadcast (0, learner.deviceID, 0x3030, on, 0, 0, 0, "", learner);
        // Waiting for the dispatch is what allows the event counts to be read right after learn
        // returns.
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, signal));
    };

    // The second signal comes 1500 ms after the first and must prolong the learn without a second
    // start event. If the end were still timed from the first signal, it would fall about 1500 to
    // 2600 ms after the last one and miss the lower bound of 3000.
    learn (1);
    Step (*chai, clock, 1500);
    learn (1);
    const std::uint64_t lastSignal = clock.NowMs();
    EXPECT_EQ (events.Count (ChaiCode::kNetworkLearnStarted), 1u);
    // Steps of 101 ms: the device manager's 100 ms tick runs at each.
    for (int i = 0; i < 60 && events.Count (ChaiCode::kNetworkLearnEnded) == 0; ++i)
        Step (*chai, clock, 101);
    // The loop gives up after 60 steps of 101 ms, 6060 ms in all, so a learn that never ends fails
    // here and does not hang the test.
    ASSERT_EQ (events.Count (ChaiCode::kNetworkLearnEnded), 1u);
    // back() is the end event because the loop stops as soon as one has been counted.
    const std::uint64_t endedAfter = events.Events().back().atMs - lastSignal;
    EXPECT_GE (endedAfter, 3000u);
    EXPECT_LE (endedAfter, 4100u);

    // Turned off by its signal, it ends at once.
    learn (1);
    learn (0);
    EXPECT_EQ (events.Count (ChaiCode::kNetworkLearnEnded), 2u);
}

namespace
{
using Record = CPCHAI::CDeviceManager::EnumerationRecord;

// Neutral masks that let each device of the test through. To test one mask, copy the array and
// change a single entry; changing this shared one would affect the later searches too.
std::uint32_t everyMask[Record::kMaskCount] = {Record::kAnyCapability, 0,
                                               Record::kAnyCapability, Record::kAnyCapability,
                                               Record::kAnyCapability, Record::kAnyCapability};
} // namespace

TEST_F (LocalDevice, enumerationWalksInDeviceIdOrderThroughItsParentAndMaskTests)
{
    chai->CHAILock();
    CPCHAI::CDeviceManager& devices = chai->GetDeviceManager();
    auto* drum = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (2, 27, 1, 0x40, 0, "Drum"));
    ASSERT_NE (drum, nullptr);
    auto* sub = dynamic_cast<CBaseLocalDevice*> (device->AddSubDevice (1, 0x2, 0, "sub"));
    ASSERT_NE (sub, nullptr);
    // The mask tests compare capability words, so these are brought up to date on each device
    // before the first search.
    for (CBaseLocalDevice* d = devices.GetFirstDevice(); d != nullptr; d = devices.GetNextDevice (d))
        d->UpdateCapabilities();

    // The record carries the whole search: flags, masks and the identity of the last device found.
    // The next and previous calls take nothing else, and each new FindLocalDevice starts it
    // afresh.
    Record record;
    // Roots only with a null parent: the CHAI's own device, then Synth, then Drum.
    CBaseLocalDevice* found = devices.FindLocalDevice (0, {}, everyMask, record);
    std::vector<CBaseLocalDevice*> roots;
    for (; found != nullptr; found = devices.FindNextLocalDevice (record))
        roots.push_back (found);
    ASSERT_EQ (roots.size(), 3u);
    EXPECT_EQ (roots[1], device);
    EXPECT_EQ (roots[2], drum);
    // A search asked for with flags 0 stores 3; with kAnyParentFlag it stores 7, so the flag
    // accounts for the bit of value 4.
    EXPECT_EQ (record.searchFlags, 3);
    EXPECT_EQ (record.device, drum->GetIdentity()) << "a walk that found nothing leaves the record where it was";
    // By DeviceID the sub-device, duplicate number 26, lies between Synth and Drum, number 27. The
    // walk back from Drum steps over it because the root-only parent test still applies.
    EXPECT_EQ (devices.FindPreviousLocalDevice (record), device);

    // A parent names its sub-devices; "any parent" lets them all pass.
    EXPECT_EQ (devices.FindLocalDevice (0, CPNS::Endpoint (device->GetIdentity(), 0), everyMask, record), sub);
    EXPECT_EQ (devices.FindNextLocalDevice (record), nullptr);
    ASSERT_NE (devices.FindLocalDevice (Record::kAnyParentFlag, {}, everyMask, record), nullptr);
    EXPECT_EQ (record.searchFlags, 7);
    // Starts at 1 for the device the search above has already returned. The total of 4 is the
    // CHAI's own device, Synth, its sub-device and Drum.
    int every = 1;
    while (devices.FindNextLocalDevice (record) != nullptr)
        ++every;
    EXPECT_EQ (every, 4);

    // Masks: a required bit only Drum has, then the same bit excluded.
    std::uint32_t masks[Record::kMaskCount];
    std::copy (std::begin (everyMask), std::end (everyMask), masks);
    masks[Record::kRequiredDevice] = 0x40;
    EXPECT_EQ (devices.FindLocalDevice (0, {}, masks, record), drum);
    // The required mask goes back to neutral first; otherwise it would still demand the very bit
    // that is now excluded.
    masks[Record::kRequiredDevice] = Record::kAnyCapability;
    masks[Record::kExcludedDevice] = 0x40;
    ASSERT_NE (devices.FindLocalDevice (0, {}, masks, record), nullptr);
    while (CBaseLocalDevice* d = devices.FindNextLocalDevice (record))
        EXPECT_NE (d, drum);

    // The walk ends once the record's device has gone.
    ASSERT_EQ (devices.FindLocalDevice (0, {}, everyMask, record), roots[0]);
    // The record holds an identity, not a pointer, so removing Drum leaves nothing dangling. The
    // next lookup cannot find that identity, and the walk ends in both directions.
    record.device = drum->GetIdentity();
    chai->CHAIUnlock();
    ASSERT_TRUE (chai->RemoveLocalDevice (drum));
    chai->CHAILock();
    EXPECT_EQ (devices.FindNextLocalDevice (record), nullptr);
    EXPECT_EQ (devices.FindPreviousLocalDevice (record), nullptr);
    chai->CHAIUnlock();
}

TEST_F (LocalDevice, statisticsCountInputsOutputsAndDestinationsAndKeepTheHighestTotal)
{
    chai->CHAILock();
    CPCHAI::CDeviceManager& devices = chai->GetDeviceManager();
    // The CHAI's own device is counted too, so the checks compare against this baseline and not
    // against absolute numbers.
    const auto base = devices.GetStatistics();
    ASSERT_NE (device->AddInput ("in", 0, SectionID()), nullptr);
    CPCHAI::COutput* output = device->CreateOutput ("out", 0);
    ASSERT_NE (output, nullptr);
    output->AddDestination (CPNS::Endpoint (CPNS::DeviceID (0x2222, 0x10, 5, 0), 1));
    // Same device as the line above with another endpoint number: destinations are counted per
    // endpoint, so the total rises by 2.
    output->AddDestination (CPNS::Endpoint (CPNS::DeviceID (0x2222, 0x10, 5, 0), 2));

    const auto stats = devices.GetStatistics();
    EXPECT_EQ (stats.deviceCount, base.deviceCount);
    EXPECT_EQ (stats.totalInputs, base.totalInputs + 1);
    EXPECT_EQ (stats.totalOutputs, base.totalOutputs + 1);
    EXPECT_EQ (stats.totalDestinations, base.totalDestinations + 2);
    EXPECT_EQ (stats.highestTotalDestinations, stats.totalDestinations);

    output->RemoveAllDestinations();
    const auto after = devices.GetStatistics();
    EXPECT_EQ (after.totalDestinations, base.totalDestinations);
    EXPECT_EQ (after.highestTotalDestinations, stats.highestTotalDestinations) << "never lowered";
    chai->CHAIUnlock();
}

namespace
{
// Keeps a copy of each signal, since the text and endpoints arrive as references. It has no lock
// of its own: a reader must either have waited for the dispatch or hold the lock of the CHAI that
// calls it.
struct DeviceSignalLog : CPNS::IBaseLocalDevice_SignalNotificationHandler
{
    void OnBaseLocalDevice_Signal (CPNS::IBaseLocalDevice* device, std::uint16_t code, std::uint16_t v1,
                                   std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                                   const CPNS::Endpoint& endpoint, const CPNS::DeviceID& sender) override
    {
        seen.push_back ({device, code, {v1, v2, v3, v4}, text.GetText(), endpoint, sender});
    }
    struct Seen
    {
        CPNS::IBaseLocalDevice* device;
        std::uint16_t code;
        std::vector<std::uint16_t> arguments;
        std::string text;
        CPNS::Endpoint endpoint;
        CPNS::DeviceID sender;
    };
    std::vector<Seen> seen;
};
} // namespace

TEST_F (CHAIOnTestManager, signalsADeviceDoesNotAnswerReachItsHandlersInOrderUntilUnregistered)
{
    auto* device = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (2, 26, 1, 0x5, 0, "Synth"));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, 1));
    DeviceSignalLog first, second;
    device->RegisterSignalNotificationHandler (&first);
    device->RegisterSignalNotificationHandler (&second);
    const CPNS::DeviceID peer (0x33, 4, 1, 0);
    const CPNS::Endpoint from (peer, 9);
    auto signal = [&] (bool broadcast, std::uint16_t code)
    {
        CPG::CCPContainerMessage container;
        if (broadcast)
            container.AddSM_SignalBroadcast (0, peer, code, 1, 2, 3, 4, "hi", from);
        else
            container.AddSM_SignalToDevice (0, peer, device->GetIdentity(), code, 1, 2, 3, 4, "hi", from);
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    };

    signal (false, 0x1234);
    signal (true, 0x2020);
    signal (false, 0x5201); // an output query the device answers itself
    // Three signals were sent but two are logged: the direct 0x1234 and the broadcast 0x2020. The
    // device answers 0x5201 itself and does not pass it on.
    ASSERT_EQ (first.seen.size(), 2u);
    EXPECT_EQ (first.seen[0].device, static_cast<CPNS::IBaseLocalDevice*> (device));
    EXPECT_EQ (first.seen[0].code, 0x1234);
    EXPECT_EQ (first.seen[0].arguments, (std::vector<std::uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ (first.seen[0].text, "hi");
    EXPECT_EQ (first.seen[0].endpoint, from);
    EXPECT_EQ (first.seen[0].sender, peer);
    EXPECT_EQ (first.seen[1].code, 0x2020);
    EXPECT_EQ (second.seen.size(), 2u);

    device->UnregisterSignalNotificationHandler (&first);
    signal (false, 0x1235);
    EXPECT_EQ (first.seen.size(), 2u);
    ASSERT_EQ (second.seen.size(), 3u);
    EXPECT_EQ (second.seen[2].code, 0x1235);
    device->UnregisterSignalNotificationHandler (&second); // it ends before the CHAI does
}

TEST_F (CHAIOnTestManager, aSnapshotModeBroadcastReachingTheCHAIsDeviceStartsAndEndsTheMode)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, 1));
    auto broadcast = [&] (std::uint16_t code)
    {
        CPG::CCPContainerMessage container;
        container.AddSM_SignalBroadcast (0, CPNS::DeviceID (0x33, 4, 1, 0), code, 0, 0, 0, 0, "", {});
        ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    };
    // 0x2053 starts mode 2 and 0x2052 ends it; a current mode of 0 means that none is active.
    broadcast (0x2053);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 2u);
    broadcast (0x2052);
    EXPECT_EQ (chai->GetCurrentSnapshotMode(), 0u);
    EXPECT_EQ (events.Count (ChaiCode::kSnapshotMode2Started), 1u);
    EXPECT_EQ (events.Count (ChaiCode::kSnapshotMode2Ended), 1u);
}

TEST (TwoCHAIs, aSnapshotModeStartedOnOneBeginsOnBothAndADeviceSignalReachesTheOthersHandlers)
{
    DeviceSignalLog signals; // outlives both CHAIs: broadcasts reach it until they end
    CPMGR::CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CManagerRouter router{manager, script};
    ManualClock clock;
    CPCHAI::CComputerCHAI* first = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    // Each guard follows its Create directly, so a failing ASSERT further down still shuts the
    // CHAI down. Being declared after the manager, router and clock, the guards are destroyed
    // before them.
    ShutdownGuard firstGuard{first};
    CPCHAI::CComputerCHAI* second = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    ShutdownGuard secondGuard{second};
    ASSERT_TRUE (first != nullptr && second != nullptr);
    auto* sender = dynamic_cast<CBaseLocalDevice*> (first->AddLocalDevice (2, 1, 1, 0, 0, "Sender"));
    auto* receiver = dynamic_cast<CBaseLocalDevice*> (second->AddLocalDevice (3, 1, 1, 0, 0, "Receiver"));
    ASSERT_TRUE (sender != nullptr && receiver != nullptr);
    receiver->RegisterSignalNotificationHandler (&signals);
    ASSERT_EQ (first->Connect(), 0u);
    ASSERT_EQ (second->Connect(), 0u);
    // Both devices must be declared at the manager before the signal is sent, as it is routed by
    // the receiver's identity.
    ASSERT_TRUE (router.WaitForDeclared (sender->GetIdentity(), kPatience));
    ASSERT_TRUE (router.WaitForDeclared (receiver->GetIdentity(), kPatience));

    EXPECT_EQ (sender->SendSignal (receiver->GetIdentity(), 0x1234, 7, 0, 0, 0, "x", {}), 0u);
    auto seen = [&]
    {
        // The handler runs while the second CHAI is working, so the log is copied under that
        // CHAI's lock and examined outside it.
        second->CHAILock();
        const std::vector<DeviceSignalLog::Seen> copy = signals.seen;
        second->CHAIUnlock();
        return copy;
    };
    ASSERT_TRUE (WaitUntil ([&] { return ! seen().empty(); }));
    EXPECT_EQ (seen()[0].sender, sender->GetIdentity());
    EXPECT_EQ (seen()[0].arguments[0], 7);

    ASSERT_EQ (first->StartSnapshotMode1(), 0u);
    // The starting CHAI also enters the mode through its own broadcast coming back, so its mode is
    // polled like the other one's and not expected right after the call.
    EXPECT_TRUE (WaitUntil ([&] { return first->GetCurrentSnapshotMode() == 1; })) << "its own signal came back";
    EXPECT_TRUE (WaitUntil ([&] { return second->GetCurrentSnapshotMode() == 1; }));
}

TEST (TwoCHAIs, theSameDeviceOnTwoCHAIsIsGivenTwoIdentitiesAndAFixedOneIsRefused)
{
    CPMGR::CTestNetworkManager manager;
    ASSERT_TRUE (manager.Start());
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CManagerRouter router{manager, script};
    ManualClock clock;
    EventRecorder events;
    CPCHAI::CComputerCHAI* first = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    ShutdownGuard firstGuard{first};
    CPCHAI::CComputerCHAI* second = CPCHAI::CComputerCHAI::Create (TestOptions (manager.GetPort(), clock));
    ShutdownGuard secondGuard{second};
    ASSERT_TRUE (first != nullptr && second != nullptr);
    second->RegisterNotificationHandler (&events);
    // The third argument separates the two pairs: devices made with 1 may be given another
    // duplicate number, those made with 0 keep theirs or are refused.
    auto* original = dynamic_cast<CBaseLocalDevice*> (first->AddLocalDevice (2, 1, 1, 0, 0, "VIMO"));
    auto* copy = dynamic_cast<CBaseLocalDevice*> (second->AddLocalDevice (2, 1, 1, 0, 0, "VIMO"));
    auto* fixed = dynamic_cast<CBaseLocalDevice*> (second->AddLocalDevice (3, 1, 0, 0, 0, "Fixed"));
    auto* fixedOriginal = dynamic_cast<CBaseLocalDevice*> (first->AddLocalDevice (3, 1, 0, 0, 0, "Fixed"));
    ASSERT_TRUE (original != nullptr && copy != nullptr && fixed != nullptr && fixedOriginal != nullptr);
    ASSERT_EQ (first->Connect(), 0u);
    ASSERT_TRUE (router.WaitForDeclared (original->GetIdentity(), kPatience));
    ASSERT_TRUE (router.WaitForDeclared (fixedOriginal->GetIdentity(), kPatience));
    // The second CHAI connects only after both originals are declared, which settles who owns the
    // identities. The copy then moves from duplicate number 1 to 2, and the fixed device stays
    // undeclared.
    ASSERT_EQ (second->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (CPNS::ICHAI_NotificationHandler::kDuplicateResolutionRefused, 1));
    ASSERT_TRUE (WaitUntil (
        [&] { return router.FindConnection (CPNS::DeviceID (original->GetIdentity().brandID, 2, 2, 0)) != 0; }));
    EXPECT_NE (router.FindConnection (original->GetIdentity()), router.FindConnection (copy->GetIdentity()));
    second->CHAILock();
    EXPECT_EQ (copy->GetIdentity().dupNumber, 2u);
    EXPECT_NE (fixed->GetDeclarationState(), CBaseLocalDevice::kDeclared);
    second->CHAIUnlock();
}

namespace
{
// Which device's input heard which application messages, by input number.
class HeardByInput : public CPNS::IInput_NotificationHandler
{
public:
    void OnInput_Message (CPNS::IInput* input, CPNS::IBaseMessage*, bool) override
    {
        // The CHAI's thread adds entries while the test's thread reads them through Heard, which
        // returns a copy so that the lock need not be held afterwards.
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Heard.push_back (input);
    }
    void OnInput_SourceChange (CPNS::IInput*, const CPNS::Endpoint&, std::uint32_t) override {}
    std::vector<CPNS::IInput*> Heard() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Heard;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<CPNS::IInput*> m_Heard;
};
} // namespace

TEST_F (CHAIOnTestManager, anApplicationContainerWithoutDestinationListsReachesInputZeroOfEveryDeviceAndIsCharged)
{
    ASSERT_EQ (chai->Connect(), 0u);
    ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, 1));
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        chai->GetFlowControl().SetIncomingCapacity (400);
    }
    HeardByInput heard;
    std::vector<CPNS::IInput*> zeros, ones;
    std::vector<CPNS::DeviceID> listeners;
    for (const std::uint16_t model : {0x31, 0x32})
    {
        auto* device = dynamic_cast<CBaseLocalDevice*> (chai->AddLocalDevice (model, 1, 1, 0, 0, "Listener"));
        ASSERT_NE (device, nullptr);
        listeners.push_back (device->GetIdentity());
        // The first input added to a device is its number 0 and goes into zeros; the second goes
        // into ones.
        for (auto* list : {&zeros, &ones})
        {
            CPNS::IInput* input = device->AddInput (0, "in", SectionID());
            ASSERT_NE (input, nullptr);
            input->RegisterNotificationHandler (&heard);
            list->push_back (input);
        }
    }

    const CPNS::Endpoint peer (CPNS::DeviceID (0x33, 9, 1, 0), 4);
    CPG::CCPContainerMessage container;
    {
        CPG::CMACMutexLock lock (chai->GetMutex());
        auto* modifier = CPCHAI::CAppModifierMessage::Create (chai);
        ASSERT_NE (modifier, nullptr);
        container.SetHeaderWord (0x3790); // source only: no destination lists on the wire
        container.SetSource (peer);
        std::uint16_t size = 0;
        // The container holds the serialised bytes after this, so the message can be released
        // before the container is sent.
        ASSERT_TRUE (modifier->SerializeTo (container, size));
        modifier->Release();
    }
    ASSERT_TRUE (SendAndAwaitDispatch (script, events, container));
    std::vector<CPNS::IInput*> got = heard.Heard();
    // The order in which devices are served is not part of the check, so both lists are sorted.
    // Equality then shows that each input 0 heard the message exactly once and that no input 1
    // heard it.
    std::sort (got.begin(), got.end());
    std::sort (zeros.begin(), zeros.end());
    EXPECT_EQ (got, zeros);
    // Every device that took it in owes its source a consumption report.
    CPG::CMACMutexLock lock (chai->GetMutex());
    // Incoming flow control is looked up by the pair of source device and listening device; the
    // source's endpoint number 4 plays no part.
    for (const CPNS::DeviceID& listener : listeners)
        EXPECT_NE (chai->GetFlowControl().FindIncoming (peer.deviceID, listener), nullptr);
}
