/*
 * Creates every special device kind through the matching operation of a CHAI and checks its object
 * type, capability bits and registration. The CHAI finds the kinds through a pointer in its
 * options, so the same table of kinds runs once with the pointer set and once with null, where
 * each operation must return null. A last test takes the CHAI from the public factory and reads
 * its options back. No CHAI here connects, but each one that was created has to be shut down.
 */
#include "chordplex/devices/DeviceKinds.h"
#include "chordplex/core/BaseLocalDevice.h"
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

namespace
{

using namespace CHAITest;
using Make = std::function<CPNS::IBaseLocalDevice*(CPNS::ICHAI&)>;

// A CHAI that never connects, built with or without the device kinds.
CPCHAI::CComputerCHAI* MakeCHAI (ManualClock& clock, bool withKinds)
{
    CPCHAI::CCHAIOptions options = TestOptions (1, clock);
    // With null here the CHAI still works, but its operations for the special kinds return null.
    options.deviceKinds = withKinds ? &CPCHAI::CDeviceKinds::Get() : nullptr;
    return CPCHAI::CComputerCHAI::Create (options);
}

// One row for each kind; the make function hides the different operations behind one call, so both
// tests can loop over the table.
struct Kind
{
    const char* name;
    Make make;
    std::uint16_t objectType;
    // For "MIDI to network", 0x1FF asked for leaves 0xFF, and the kind adds 0x20020000, together
    // 0x200200FF. The hybrid row is the union of the two MIDI rows. The link operations take no
    // capability argument, so their bits come from the kind alone.
    std::uint32_t ownBits; // present in the own device capabilities
};

// The caller asks for bits 0x1FF; 0x100 is the stack's and must not pass.
const Kind kKinds[] = {
    {"MIDI to network", [] (CPNS::ICHAI& c) { return c.AddMIDI2CPLocalDevice (0x60, 1, 1, 0x1FF, 0, "A"); }, 0x101,
     0x200200FF},
    {"network to MIDI", [] (CPNS::ICHAI& c) { return c.AddCP2MIDILocalDevice (0x61, 1, 1, 0x1FF, 0, "B"); }, 0x102,
     0x400200FF},
    {"hybrid MIDI", [] (CPNS::ICHAI& c) { return c.AddHybridMIDILocalDevice (0x62, 1, 1, 0x1FF, 0, "C"); }, 0x103,
     0x600200FF},
    {"link out", [] (CPNS::ICHAI& c) { return c.AddVMIDILinkOutLocalDevice (0x63, 1, 1, "D"); }, 0x107, 0x20060001},
    {"link in", [] (CPNS::ICHAI& c) { return c.AddVMIDILinkInLocalDevice (0x64, 1, 1, "E"); }, 0x106, 0x40040001},
    {"link hybrid", [] (CPNS::ICHAI& c) { return c.AddVMIDILinkHybridLocalDevice (0x65, 1, 1, "F"); }, 0x108,
     0x60040001},
    {"shared display",
     [] (CPNS::ICHAI& c) -> CPNS::IBaseLocalDevice*
     { return c.AddSharedDisplayLocalDevice (0x66, 1, 1, 0x1FF, 0, "G"); },
     0x104, 0x10200FF},
    {"shared display client",
     [] (CPNS::ICHAI& c) -> CPNS::IBaseLocalDevice*
     { return c.AddSharedDisplayClientLocalDevice (0x67, 1, 1, 0x1FF, 0, "H"); },
     0x105, 0x200FF},
};

TEST (DeviceKinds, eachKindComesFromItsCHAIOperationWithItsTypeAndTheCallersLowBitsOnly)
{
    // The CHAI's options refer to this clock, so it is declared before the guard and destroyed
    // after it.
    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = MakeCHAI (clock, true);
    ASSERT_NE (chai, nullptr);
    // Made only after the null check, so the guard holds a real CHAI; it also covers an early
    // return by an ASSERT in the loop.
    ShutdownGuard guard{chai};
    for (const Kind& kind : kKinds)
    {
        CPNS::IBaseLocalDevice* made = kind.make (*chai);
        ASSERT_NE (made, nullptr) << kind.name;
        // The object type is read from the implementation class, which the operations do not
        // return.
        auto* device = dynamic_cast<CPCHAI::CBaseLocalDevice*> (made);
        ASSERT_NE (device, nullptr) << kind.name;
        EXPECT_EQ (device->GetObjectType(), kind.objectType) << kind.name;
        const std::uint32_t own = device->GetOwnDeviceCapabilities();
        // Compares under the mask, so further bits set by the device do not fail the row; bit
        // 0x100 is checked by itself next.
        EXPECT_EQ (own & kind.ownBits, kind.ownBits) << kind.name;
        EXPECT_EQ (own & 0x100u, 0u) << kind.name;
        // The pointer has to be the same one: the operation must have registered the device under
        // its identity, not just created it.
        EXPECT_EQ (chai->FindLocalDevice (device->GetIdentity()), made) << kind.name;
    }
    // Relies on the loop before it: the first row holds model 0x60, number 1. The third argument
    // is the mode, 1 in the table and 0 here.
    EXPECT_EQ (chai->AddMIDI2CPLocalDevice (0x60, 1, 0, 0, 0, "taken"), nullptr) << "mode 0 refuses a taken identity";
}

TEST (DeviceKinds, aCHAIWithoutTheKindsMakesNone)
{
    ManualClock clock;
    CPCHAI::CComputerCHAI* chai = MakeCHAI (clock, false);
    ASSERT_NE (chai, nullptr);
    ShutdownGuard guard{chai};
    for (const Kind& kind : kKinds)
        EXPECT_EQ (kind.make (*chai), nullptr) << kind.name;
    // The table sees these two only as base devices and asks for 0x1FF; here the operations' own
    // results are compared, with no capability bits requested.
    EXPECT_EQ (chai->AddSharedDisplayLocalDevice (0x66, 1, 1, 0, 0, "G"), nullptr);
    EXPECT_EQ (chai->AddSharedDisplayClientLocalDevice (0x67, 1, 1, 0, 0, "H"), nullptr);
}

TEST (DeviceKinds, theShippedCHAIHasTheKindsAndLooksForTheManagerOnItsOwnPortWithTheDefaultConstant)
{
    CPNS::ICHAI* chai = CPNS::CreateCHAI();
    ASSERT_NE (chai, nullptr);
    // The factory returns the interface; the options can be read only on the concrete class.
    const auto* computer = dynamic_cast<CPCHAI::CComputerCHAI*> (chai);
    ASSERT_NE (computer, nullptr);
    EXPECT_EQ (computer->GetOptions().port, 40987);
    EXPECT_EQ (computer->GetOptions().frameCheckConstant, CPG::kDefaultFrameCheckConstant);
    EXPECT_EQ (computer->GetOptions().disconnectPauseMs, 500u);
    // Compares addresses: the factory's CHAI must use the one shared object that Get returns, as
    // the first test does.
    EXPECT_EQ (computer->GetOptions().deviceKinds, &CPCHAI::CDeviceKinds::Get());
    chai->Shutdown();
}

} // namespace
