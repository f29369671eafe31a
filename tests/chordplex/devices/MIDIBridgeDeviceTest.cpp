/*
 * Creates the three MIDI bridge devices on a connected test manager and checks their types, ports,
 * identity rules and error results through their public calls. The fixture adds a recording sink,
 * which sees a device's MIDI only between its registration and unregistration. Port and capability
 * reads happen under the CHAI lock, while creation and removal are called without it.
 */
#include "chordplex/devices/CP2MIDILocalDevice.h"
#include "chordplex/devices/HybridMIDILocalDevice.h"
#include "chordplex/devices/MIDI2CPLocalDevice.h"
#include "tests/chordplex/devices/DeviceTestSupport.h"
#include "tests/chordplex/devices/MIDITestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace CHAITest;

class MIDIBridgeDevice : public DeviceTest::ConnectedCHAI
{
protected:
    MIDITest::RecordingSink sink;
};

TEST_F (MIDIBridgeDevice, eachKindHasItsTypeCapabilitiesAndPorts)
{
    auto* in = CPCHAI::CMIDI2CPLocalDevice::Create (chai, 0x40, 1, 0, 1, 0x3, 0x10, "From MIDI");
    auto* out = CPCHAI::CCP2MIDILocalDevice::Create (chai, 0x41, 1, 0, 1, 0, 0, "To MIDI");
    auto* both = CPCHAI::CHybridMIDILocalDevice::Create (chai, 0x42, 1, 0, 1, 0, 0, "MIDI");
    ASSERT_NE (in, nullptr);
    ASSERT_NE (out, nullptr);
    ASSERT_NE (both, nullptr);
    chai->CHAILock();
    EXPECT_EQ (in->GetObjectType(), 257u);
    EXPECT_EQ (out->GetObjectType(), 258u);
    EXPECT_EQ (both->GetObjectType(), 259u);
    // Masking first lets the check pass when further capability bits are set; only the listed ones
    // are required.
    EXPECT_EQ (in->GetOwnDeviceCapabilities() & 0x20000003u, 0x20000003u);
    EXPECT_EQ (in->GetExtendedDeviceCapabilities() & 0x800010u, 0x800010u);
    EXPECT_EQ (out->GetOwnDeviceCapabilities() & 0x40000000u, 0x40000000u);
    EXPECT_EQ (both->GetExtendedDeviceCapabilities() & 0x1800000u, 0x1800000u);
    // The 18 outputs are clock, system and 16 channels; the 17 inputs checked below have no
    // separate clock port.
    EXPECT_EQ (in->GetOutputs().GetCount(), 18u);
    EXPECT_EQ (in->GetInputs().GetCount(), 0u);
    EXPECT_EQ (out->GetOutputs().GetCount(), 0u);
    EXPECT_EQ (out->GetInputs().GetCount(), 17u);
    EXPECT_EQ (both->GetOutputs().GetCount(), 18u);
    EXPECT_EQ (both->GetInputs().GetCount(), 17u);
    EXPECT_EQ (static_cast<CPNS::IBaseLocalDevice*> (*in), static_cast<CPNS::IBaseLocalDevice*> (in));
    chai->CHAIUnlock();
    EXPECT_TRUE (chai->RemoveLocalDevice (*in));
}

TEST_F (MIDIBridgeDevice, sameIdentityWithoutDuplicateModeIsRefused)
{
    ASSERT_NE (CPCHAI::CMIDI2CPLocalDevice::Create (chai, 0x40, 1, 0, 0, 0, 0, "A"), nullptr);
    EXPECT_EQ (CPCHAI::CMIDI2CPLocalDevice::Create (chai, 0x40, 1, 0, 0, 0, 0, "B"), nullptr);
    // Identity is shared across device classes: with 1 as the duplicate argument this other class
    // may reuse 0x40, 1, 0 and gets duplicate number 2 instead of null.
    auto* raised = CPCHAI::CCP2MIDILocalDevice::Create (chai, 0x40, 1, 0, 1, 0, 0, "C");
    ASSERT_NE (raised, nullptr);
    EXPECT_EQ (raised->GetDeviceID().dupNumber, 2u);
}

TEST_F (MIDIBridgeDevice, sendMIDIWithoutBytes)
{
    auto* in = CPCHAI::CMIDI2CPLocalDevice::Create (chai, 0x40, 1, 0, 1, 0, 0, "From MIDI");
    ASSERT_NE (in, nullptr);
    const std::uint8_t note[] = {0x90, 0x3C, 0x40};
    // Starts at 7 so that the 0 expected below proves the call wrote it.
    std::uint16_t consumed = 7;
    EXPECT_EQ (in->SendMIDI (0, note, true, &consumed), 0u);
    EXPECT_EQ (consumed, 0u);
    EXPECT_EQ (in->SendMIDI (5, nullptr, true, &consumed), 6u);
}

TEST_F (MIDIBridgeDevice, panicSilencesTheSinksAndDataConsumedNeedsASource)
{
    auto* out = CPCHAI::CCP2MIDILocalDevice::Create (chai, 0x41, 1, 0, 1, 0, 0, "To MIDI");
    ASSERT_NE (out, nullptr);
    out->RegisterNotificationHandler (&sink);
    out->Panic();
    const auto log = Locked (sink.log);
    ASSERT_EQ (log.size(), 16u);
    // Entry 3 is the fourth channel: on status B3, controller 7B turns all notes off and 79 resets
    // the controllers.
    EXPECT_EQ (log[3], "B3 7B 00 B3 79 00");
    EXPECT_EQ (out->DataConsumed(), 21u);
    out->EnableActiveSensing (false);
    EXPECT_FALSE (out->IsActiveSensingEnabled());
    out->UnregisterNotificationHandler (&sink);
    out->Panic();
    EXPECT_EQ (Locked (sink.log).size(), 16u);
}

} // namespace
