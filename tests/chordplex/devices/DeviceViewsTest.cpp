/*
 * Creates each device kind twice, as a root device on a CHAI and as a sub-device of a plain
 * parent, and checks that just one of its nine typed views is not null. The table pairs the two
 * ways of creation with the expected view, object type and capability bits, and one helper judges
 * both results. Sub-devices are also checked for their parent, identity, refusal of a taken module
 * number and place in the parent's list. Two more tests cover a CHAI without the special kinds and
 * sub-devices of the CHAI's own device.
 */
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/devices/DeviceKinds.h"
#include "chordplex/devices/ICP2MIDILocalDevice.h"
#include "chordplex/devices/IHybridMIDILocalDevice.h"
#include "chordplex/devices/IMIDI2CPLocalDevice.h"
#include "chordplex/devices/ISharedDisplayClientLocalDevice.h"
#include "chordplex/devices/ISharedDisplayLocalDevice.h"
#include "chordplex/devices/IVMIDILinkHybridLocalDevice.h"
#include "chordplex/devices/IVMIDILinkInLocalDevice.h"
#include "chordplex/devices/IVMIDILinkOutLocalDevice.h"
#include "tests/chordplex/core/CHAITestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

using namespace CHAITest;
using CPNS::IBaseLocalDevice;

// A CHAI that never connects, built with or without the device kinds, and a plain device to be a parent.
struct Family
{
    // Leaves the parent null when no CHAI could be created, so a test that finds a parent knows
    // that it has a CHAI too.
    explicit Family (bool withKinds)
    {
        CPCHAI::CCHAIOptions options = TestOptions (1, clock);
        options.deviceKinds = withKinds ? &CPCHAI::CDeviceKinds::Get() : nullptr;
        chai = CPCHAI::CComputerCHAI::Create (options);
        if (chai != nullptr)
            parent = chai->AddLocalDevice (0x70, 1, 1, 0, 0, "Parent");
    }
    ~Family()
    {
        // A test that stops at its first ASSERT still runs this destructor, possibly without a
        // CHAI.
        if (chai != nullptr)
            chai->Shutdown();
    }
    // A copy would shut the same CHAI down a second time.
    Family (const Family&) = delete;
    Family& operator= (const Family&) = delete;

    // Handed to the CHAI's options. The destructor body shuts the CHAI down before the members are
    // destroyed, so the clock is still there for it.
    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = nullptr;
    CPNS::ILocalDevice* parent = nullptr;
};

// The nine views of a device, in the interface's order; only the device's own kind is not null.
std::vector<IBaseLocalDevice*> Views (IBaseLocalDevice& d)
{
    // The views have nine different types; converting each to the base makes them comparable with
    // the device pointer, and a null view stays null.
    const auto base = [] (auto* view) -> IBaseLocalDevice* { return view; };
    return {base (d.ToLocalDevice()),
            base (d.ToMIDI2CPLocalDevice()),
            base (d.ToCP2MIDILocalDevice()),
            base (d.ToHybridMIDILocalDevice()),
            base (d.ToVMIDILinkInLocalDevice()),
            base (d.ToVMIDILinkOutLocalDevice()),
            base (d.ToVMIDILinkHybridLocalDevice()),
            base (d.ToSharedDisplayLocalDevice()),
            base (d.ToSharedDisplayClientLocalDevice())};
}

struct Kind
{
    const char* name;
    // Must match the order of the list that Views returns, or the wrong view is expected to be
    // set.
    std::size_t view; // index in Views
    std::uint16_t objectType;
    // The model is a parameter, so that each root device gets an identity of its own.
    std::function<IBaseLocalDevice*(CPNS::ICHAI&, std::uint16_t model)> root;
    // The same holds for the module number under one parent; a second call with the same number is
    // expected to return null.
    std::function<IBaseLocalDevice*(IBaseLocalDevice&, std::uint16_t module)> sub;
    std::uint32_t ownBits; // present in the own device capabilities either way
};

// Every operation that takes capability bits is given 0x3. "MIDI to network" must then show
// 0x20000000 + 0x3 = 0x20000003, and the shared display 0x1000000 + 0x3. The three links take no
// bits and bring theirs along. The plain kind comes first, with view 0.
const Kind kKinds[] = {
    {"plain", 0, 0x100, [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddLocalDevice (m, 1, 1, 0x3, 0, "P"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddSubDevice (m, 0x3, 0, "p"); }, 0x3},
    {"MIDI to network", 1, 0x101,
     [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddMIDI2CPLocalDevice (m, 1, 1, 0x3, 0, "A"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddMIDI2CPSubDevice (m, 0x3, 0, "a"); }, 0x20000003},
    {"network to MIDI", 2, 0x102,
     [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddCP2MIDILocalDevice (m, 1, 1, 0x3, 0, "B"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddCP2MIDISubDevice (m, 0x3, 0, "b"); }, 0x40000003},
    {"hybrid MIDI", 3, 0x103,
     [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddHybridMIDILocalDevice (m, 1, 1, 0x3, 0, "C"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddHybridMIDISubDevice (m, 0x3, 0, "c"); }, 0x60000003},
    {"link in", 4, 0x106, [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddVMIDILinkInLocalDevice (m, 1, 1, "D"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddVMIDILinkInSubDevice (m, "d"); }, 0x40040001},
    {"link out", 5, 0x107, [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddVMIDILinkOutLocalDevice (m, 1, 1, "E"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddVMIDILinkOutSubDevice (m, "e"); }, 0x20040001},
    {"link hybrid", 6, 0x108,
     [] (CPNS::ICHAI& c, std::uint16_t m) { return c.AddVMIDILinkHybridLocalDevice (m, 1, 1, "F"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) { return p.AddVMIDILinkHybridSubDevice (m, "f"); }, 0x60040001},
    {"shared display", 7, 0x104,
     [] (CPNS::ICHAI& c, std::uint16_t m) -> IBaseLocalDevice*
     { return c.AddSharedDisplayLocalDevice (m, 1, 1, 0x3, 0, "G"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) -> IBaseLocalDevice*
     { return p.AddSharedDisplaySubDevice (m, 0x3, 0, "g"); },
     0x1000003},
    {"shared display client", 8, 0x105,
     [] (CPNS::ICHAI& c, std::uint16_t m) -> IBaseLocalDevice*
     { return c.AddSharedDisplayClientLocalDevice (m, 1, 1, 0x3, 0, "H"); },
     [] (IBaseLocalDevice& p, std::uint16_t m) -> IBaseLocalDevice*
     { return p.AddSharedDisplayClientSubDevice (m, 0x3, 0, "h"); },
     0x3},
};

// The text in where tells the root device from the sub-device in a failure. A null device ends
// only this helper and not the calling test, so callers must check the pointer themselves before
// using it.
void ExpectOnlyItsOwnView (IBaseLocalDevice* device, const Kind& kind, const char* where)
{
    ASSERT_NE (device, nullptr) << kind.name << where;
    const std::vector<IBaseLocalDevice*> views = Views (*device);
    // Compares pointers and not just null: the matching view must be this very device. For "hybrid
    // MIDI" that is view 3 alone; the views 1 and 2 of the two one-way kinds stay null.
    for (std::size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ (views[i], i == kind.view ? device : nullptr) << kind.name << where << ", view " << i + 1;
    // The cast is to a reference, so a device of another class throws instead of giving null.
    EXPECT_EQ (dynamic_cast<CPCHAI::CBaseLocalDevice&> (*device).GetObjectType(), kind.objectType)
        << kind.name << where;
    EXPECT_EQ (device->GetOwnDeviceCapabilities() & kind.ownBits, kind.ownBits) << kind.name << where;
}

TEST (DeviceViews, everyKindRootOrSubDeviceGivesItsOwnViewAndNullForTheEightOthers)
{
    Family family (true);
    ASSERT_NE (family.parent, nullptr);
    CPNS::ICHAI* chai = family.chai;
    CPNS::ILocalDevice* parent = family.parent;

    // Nine kinds use the models 0x60 to 0x68, which stay clear of the parent's 0x70.
    std::uint16_t model = 0x60;
    std::uint16_t module = 1;
    std::vector<IBaseLocalDevice*> subs;
    for (const Kind& kind : kKinds)
    {
        ExpectOnlyItsOwnView (kind.root (*chai, model++), kind, " (root)");
        IBaseLocalDevice* sub = kind.sub (*parent, module);
        ExpectOnlyItsOwnView (sub, kind, " (sub-device)");
        // The helper has already reported the null; going on would dereference it.
        if (sub == nullptr)
            continue;
        subs.push_back (sub);
        EXPECT_EQ (sub->GetParentDevice(), static_cast<IBaseLocalDevice*> (parent)) << kind.name;
        // A sub-device takes brand, model 0x70 and number 1 from its parent and differs only in
        // the module, so the second kind becomes module 2.
        EXPECT_EQ (sub->GetDeviceID(), CPNS::DeviceID (parent->GetDeviceID().brandID, 0x70, 1, module)) << kind.name;
        EXPECT_EQ (chai->FindLocalDevice (sub->GetDeviceID()), sub) << kind.name;
        // Asks again before the number moves on. The refused device must also leave nothing in the
        // parent's list, which the comparison at the end would show.
        EXPECT_EQ (kind.sub (*parent, module), nullptr) << kind.name << ": its module number is taken";
        ++module;
    }

    std::vector<IBaseLocalDevice*> listed;
    // The limit of 20 ends the walk if the siblings ever form a ring; nine are expected.
    for (IBaseLocalDevice* d = parent->GetFirstSubDevice(); d != nullptr && listed.size() < 20;
         d = d->GetNextSiblingDevice())
        listed.push_back (d);
    EXPECT_EQ (listed, subs) << "every kind joins the one list, in creation order";
}

TEST (DeviceViews, aCHAIWithoutTheKindsMakesOnlyPlainSubDevices)
{
    Family family (false);
    ASSERT_NE (family.parent, nullptr);
    CPNS::ILocalDevice* parent = family.parent;
    // True only in the plain row, 0x100: the parent makes that kind itself and needs the CHAI's
    // device kinds for the others.
    for (const Kind& kind : kKinds)
        EXPECT_EQ (kind.sub (*parent, 1) != nullptr, kind.objectType == 0x100) << kind.name;
    // Exactly one child: the eight refused calls have added nothing to the list.
    EXPECT_NE (parent->GetFirstSubDevice(), nullptr);
    EXPECT_EQ (parent->GetFirstSubDevice()->GetNextSiblingDevice(), nullptr);
}

TEST (DeviceViews, aSubDeviceOfTheCHAIsOwnDeviceKeepsBrandOneOrIsNotMade)
{
    Family family (true);
    ASSERT_NE (family.chai, nullptr);
    CPCHAI::CBaseLocalDevice* own = family.chai->GetCHAIDevice().GetDevice();
    ASSERT_NE (own, nullptr);
    // The device count is read under the API lock, here and again below, since it belongs to state
    // shared with the CHAI.
    family.chai->CHAILock();
    const std::uint32_t before = family.chai->GetDeviceManager().GetDeviceCount();
    family.chai->CHAIUnlock();

    // The bridge asks for no capability bits and can join the family of its parent, so it is made
    // with brand 1.
    IBaseLocalDevice* bridge = own->AddMIDI2CPSubDevice (1, 0, 0, "Bridge");
    ASSERT_NE (bridge, nullptr);
    EXPECT_EQ (bridge->GetDeviceID().brandID, 1) << "the family of its parent";
    // An input link fixes its own capability words, so it would carry our brand under the CHAI device's model.
    EXPECT_EQ (own->AddVMIDILinkInSubDevice (2, "Link"), nullptr);
    family.chai->CHAILock();
    // Only the bridge may be added to the count. A link that was registered first and then given
    // up would make it two.
    EXPECT_EQ (family.chai->GetDeviceManager().GetDeviceCount(), before + 1) << "nothing of the link is left";
    family.chai->CHAIUnlock();
    // The parent's list must not keep the refused link either, so the bridge has no sibling after
    // it.
    EXPECT_EQ (bridge->GetNextSiblingDevice(), nullptr);
}

} // namespace
