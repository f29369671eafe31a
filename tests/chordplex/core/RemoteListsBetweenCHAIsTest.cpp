/*
 * Checks that an index list and a selector item list served by one CHAI are read back unchanged by
 * another. The fixture builds a device with both lists on the second CHAI, connects the pair and
 * makes a proxy on the first. The test then sends its requests through that proxy and reads the
 * answers from a locked log, since they arrive on another thread. Each request waits for its full
 * number of entries before the next goes out, which is what fixes the order of the log.
 */
#include "CHAIPairTestSupport.h"
#include "SeenLog.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/IInput.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/IRemoteDevice_IndexListNotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_SelectorItemsNotificationHandler.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/ListIDCollection.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
using namespace CHAITest;
using CPCHAI::CListID;

// Entries of this list are asked for from 1, so index 2 is "Mid"; those of kWaves count from 0, so
// index 1 is "Saw" with value 20.
const char* const kRanges[] = {"Low", "Mid", "High"};
const CPNS::SelectorItem kWaves[] = {{"Sine", 10}, {"Saw", 20}, {"Square", 30}};
constexpr std::uint16_t kRangesList = 12, kWavesList = 13;

// The counters are atomic because the callback and the polling test run on different threads. An
// invalid proxy counts as bad, so SetUp's wait for good == 1 then fails.
struct Ready : CPNS::IRemoteDevice_NotificationHandler
{
    void OnRemoteDevice_Ready (CPNS::IRemoteDevice*, bool valid) override { (valid ? good : bad)++; }
    std::atomic<int> good{0}, bad{0};
};

// "status index value text" per item, from the first CHAI's thread.
struct Items : SeenLog,
               CPNS::IRemoteDevice_SelectorItemsNotificationHandler,
               CPNS::IRemoteDevice_IndexListNotificationHandler
{
    // The status leads the text because it shows where an answer ends: a single entry comes with
    // 1, while a request for all three gives 2, 2 and then 3 on the last.
    void OnRemoteDevice_SelectorItem (CPNS::IAsync*, std::uint32_t status, CPNS::IListID*, std::uint16_t index,
                                      std::uint16_t value, const CPNS::UTF8String& text) override
    {
        Add (std::to_string (status) + " " + std::to_string (index) + " " + std::to_string (value) + " " +
             text.GetText());
    }
    void OnRemoteDevice_IndexListText (CPNS::IAsync*, std::uint32_t status, CPNS::IListID*, std::uint16_t index,
                                       const CPNS::UTF8String& text) override
    {
        Add (std::to_string (status) + " " + std::to_string (index) + " " + text.GetText());
    }
};

// A synth on the second CHAI whose parameters use an index list and a selector item list, asked for
// their entries from the first CHAI: what one CHAI serves, the other must read back as it was.
class RemoteListsBetweenCHAIs : public CHAIPairOnRouter
{
protected:
    void SetUp() override
    {
        CHAIPairOnRouter::SetUp();
        synth = dynamic_cast<CPCHAI::CBaseLocalDevice*> (second->AddLocalDevice (0x62, 1, 1, 0, 0, "Synth"));
        ASSERT_NE (synth, nullptr);
        CPNS::IInput* input = synth->AddInput ("In", 0, {});
        ASSERT_NE (input, nullptr);
        {
            CPG::CMACMutexLock lock (second->GetMutex());
            ranges = CPCHAI::CIndexList::CreateFromTexts (second, 3, kRanges, kRangesList);
            CPCHAI::CSelectorItemList* waves =
                CPCHAI::CSelectorItemList::CreateFromItems (second, 3, kWaves, kWavesList);
            ASSERT_TRUE (ranges != nullptr && waves != nullptr);
            ASSERT_NE (input->CreateSelectorParameter ("Wave", 1, ranges, waves, 0, 0, 0), nullptr);
            // The parameter keeps the selector item list alive, so the creator's reference can go
            // now. The one to ranges is kept until the test ends.
            waves->Release();
        }
        ASSERT_EQ (first->Connect(), 0u);
        ASSERT_EQ (second->Connect(), 0u);
        ASSERT_TRUE (router.WaitForDeclared (synth->GetIdentity(), kPatience));
        proxy = first->CreateRemoteDevice (synth->GetIdentity(), &ready);
        ASSERT_NE (proxy, nullptr);
        ASSERT_TRUE (Settle ([&] { return ready.good == 1; }));
    }
    // Also runs when SetUp stopped early, hence the null check. The references go back before the
    // base class takes the CHAIs down.
    void TearDown() override
    {
        for (CPNS::IListID* list : lists)
            list->Release();
        if (proxy != nullptr)
            proxy->Release();
        CHAIPairOnRouter::TearDown();
    }

    // The first CHAI's reference to one of the synth's lists.
    CPNS::IListID* List (std::uint16_t kind, std::uint16_t number)
    {
        // The table of list ids is shared with the CHAI's thread, so the lookup needs its mutex.
        // Each successful call stores one reference, which TearDown releases once.
        CPG::CMACMutexLock lock (first->GetMutex());
        CPNS::IListID* list =
            first->GetListIDs().FindOrCreate (first, CPNS::Endpoint (synth->GetIdentity(), 0), kind, number);
        if (list != nullptr)
            lists.push_back (list);
        return list;
    }

    CPCHAI::CBaseLocalDevice* synth = nullptr;
    CPCHAI::CIndexList* ranges = nullptr;
    Ready ready;
    CPNS::IRemoteDevice* proxy = nullptr;
    std::vector<CPNS::IListID*> lists;
};
} // namespace

TEST_F (RemoteListsBetweenCHAIs, selectorItemsAndIndexListTextsComeBackWithTheirOwnIndexesAndValues)
{
    CPNS::IListID* waves = List (CListID::selectorItemList, kWavesList);
    CPNS::IListID* texts = List (CListID::indexList, kRangesList);
    ASSERT_TRUE (waves != nullptr && texts != nullptr);
    Items items;

    ASSERT_NE (proxy->RequestSelectorItems (waves, 1, false, &items, nullptr), nullptr);
    ASSERT_TRUE (Settle ([&] { return items.Count() == 1; }));
    // Asking for all from index 0 adds three entries to the one already logged, so the count to
    // wait for is 4.
    ASSERT_NE (proxy->RequestSelectorItems (waves, 0, true, &items, nullptr), nullptr);
    ASSERT_TRUE (Settle ([&] { return items.Count() == 4; }));
    ASSERT_NE (proxy->RequestIndexListTexts (texts, 2, false, &items, nullptr), nullptr);
    ASSERT_TRUE (Settle ([&] { return items.Count() == 5; }));
    // Three more texts after the five logged entries make 8.
    ASSERT_NE (proxy->RequestIndexListTexts (texts, 1, true, &items, nullptr), nullptr);
    ASSERT_TRUE (Settle ([&] { return items.Count() == 8; }));

    EXPECT_EQ (items.Seen(), (std::vector<std::string>{
                                 "1 1 20 Saw",
                                 "2 0 10 Sine",
                                 "2 1 20 Saw",
                                 "3 2 30 Square",
                                 "1 2 Mid",
                                 "2 1 Low",
                                 "2 2 Mid",
                                 "3 3 High",
                             }));

    // The last reference to ranges held here is released under the mutex of the CHAI that made the
    // list, after all answers are in.
    CPG::CMACMutexLock lock (second->GetMutex());
    ranges->Release();
}
