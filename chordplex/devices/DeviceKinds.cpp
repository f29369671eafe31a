/*
 * Creates the special device kinds for the core, which reaches them through a factory interface
 * and so needs no knowledge of the concrete classes. Root devices each have their own method and
 * pass through one template that fixes the module number; sub-devices share one method that
 * chooses the class by kind. The factory is a single constant object, and the function at the end
 * plugs it into the options with which a new CHAI is created.
 */
#include "chordplex/devices/DeviceKinds.h"

#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/devices/CP2MIDILocalDevice.h"
#include "chordplex/devices/HybridMIDILocalDevice.h"
#include "chordplex/devices/MIDI2CPLocalDevice.h"
#include "chordplex/devices/SharedDisplayClientLocalDevice.h"
#include "chordplex/devices/SharedDisplayLocalDevice.h"
#include "chordplex/devices/VMIDILinkHybridLocalDevice.h"
#include "chordplex/devices/VMIDILinkInLocalDevice.h"
#include "chordplex/devices/VMIDILinkOutLocalDevice.h"

namespace CPCHAI
{

namespace
{
// Local names for the factory's constants; the three link kinds use them as their capabilities
// when made as root devices.
constexpr std::uint32_t kLinkCapabilities = CDeviceKindFactory::kLinkCapabilities;
constexpr std::uint32_t kLinkExtendedCapabilities = CDeviceKindFactory::kLinkExtendedCapabilities;
// Root devices get this module number; a sub-device gets the one its caller passes.
constexpr std::uint16_t kRootModule = 0;
// As for a plain device, the caller owns bits 0 to 7; the others are the stack's.
constexpr std::uint32_t kCallerBits = 0xFF;

// The core names the kinds by these object types.
static_assert (CMIDI2CPLocalDevice::kObjectType == CDeviceKindFactory::kMIDI2CP);
// MakeSubDevice chooses a class by the factory's number while the class carries its own. If the
// two ever differ, the build stops here instead of a device appearing under the wrong type. A new
// kind needs a line here and a case in that switch.
static_assert (CCP2MIDILocalDevice::kObjectType == CDeviceKindFactory::kCP2MIDI);
static_assert (CHybridMIDILocalDevice::kObjectType == CDeviceKindFactory::kHybridMIDI);
static_assert (CSharedDisplayLocalDevice::kObjectType == CDeviceKindFactory::kSharedDisplay);
static_assert (CSharedDisplayClientLocalDevice::kObjectType == CDeviceKindFactory::kSharedDisplayClient);
static_assert (CVMIDILinkInLocalDevice::kObjectType == CDeviceKindFactory::kVMIDILinkIn);
static_assert (CVMIDILinkOutLocalDevice::kObjectType == CDeviceKindFactory::kVMIDILinkOut);
static_assert (CVMIDILinkHybridLocalDevice::kObjectType == CDeviceKindFactory::kVMIDILinkHybrid);

// Puts the arguments in the order Create expects, with the module between duplicate number and
// duplicate mode. These are neighbouring integers, so a swap would compile unnoticed. Masking of
// capabilities is left to the callers, because the link kinds pass fixed ones.
template <typename Device>
Device* MakeRoot (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                  std::uint32_t capabilities, std::uint32_t extendedCapabilities, const char* name)
{
    return Device::Create (&core, model, duplicateNumber, kRootModule, duplicateMode, capabilities,
                           extendedCapabilities, name);
}
} // namespace

const CDeviceKinds& CDeviceKinds::Get() noexcept
{
    // Built at the first call, which the language makes safe against concurrent first calls, and
    // kept until the program ends, so its address may be stored in the options.
    static const CDeviceKinds kinds;
    return kinds;
}

CPNS::IMIDI2CPLocalDevice* CDeviceKinds::MakeMIDI2CP (CCHAICore& core, std::uint16_t model,
                                                      std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                      const char* name) const
{
    // Just the low eight capability bits pass: 0x1234 becomes 0x34. The extended capabilities go
    // on unmasked.
    return MakeRoot<CMIDI2CPLocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                          extendedCapabilities, name);
}

CPNS::ICP2MIDILocalDevice* CDeviceKinds::MakeCP2MIDI (CCHAICore& core, std::uint16_t model,
                                                      std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                      const char* name) const
{
    // The result converts from the concrete device to its public interface on return; the pointer
    // may change in value, so it should not be cast back blindly.
    return MakeRoot<CCP2MIDILocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                          extendedCapabilities, name);
}

CPNS::IHybridMIDILocalDevice* CDeviceKinds::MakeHybridMIDI (CCHAICore& core, std::uint16_t model,
                                                            std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                            std::uint32_t capabilities,
                                                            std::uint32_t extendedCapabilities, const char* name) const
{
    // Masked here as well, since MakeRoot would hand any higher bit on to Create.
    return MakeRoot<CHybridMIDILocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                             extendedCapabilities, name);
}

CPNS::IVMIDILinkOutLocalDevice* CDeviceKinds::MakeVMIDILinkOut (CCHAICore& core, std::uint16_t model,
                                                                std::uint32_t duplicateNumber,
                                                                std::uint32_t duplicateMode, const char* name) const
{
    // A link device takes no capabilities from the caller; both words are the factory's constants
    // and skip the caller mask, which would cut off any bit above the low eight.
    return MakeRoot<CVMIDILinkOutLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                               kLinkExtendedCapabilities, name);
}

CPNS::IVMIDILinkInLocalDevice* CDeviceKinds::MakeVMIDILinkIn (CCHAICore& core, std::uint16_t model,
                                                              std::uint32_t duplicateNumber,
                                                              std::uint32_t duplicateMode, const char* name) const
{
    // Same fixed capabilities as the outgoing link, so the two differ in class alone.
    return MakeRoot<CVMIDILinkInLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                              kLinkExtendedCapabilities, name);
}

CPNS::IVMIDILinkHybridLocalDevice* CDeviceKinds::MakeVMIDILinkHybrid (CCHAICore& core, std::uint16_t model,
                                                                      std::uint32_t duplicateNumber,
                                                                      std::uint32_t duplicateMode,
                                                                      const char* name) const
{
    // The hybrid link also gets these same two words, with nothing added for its combined role at
    // this point.
    return MakeRoot<CVMIDILinkHybridLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                                  kLinkExtendedCapabilities, name);
}

CPNS::ISharedDisplayLocalDevice*
CDeviceKinds::MakeSharedDisplay (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                 std::uint32_t duplicateMode, std::uint32_t capabilities,
                                 std::uint32_t extendedCapabilities, const char* name) const
{
    // Follows the rule of the MIDI kinds: low eight bits from the caller, extended word as given.
    return MakeRoot<CSharedDisplayLocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                                extendedCapabilities, name);
}

CPNS::ISharedDisplayClientLocalDevice*
CDeviceKinds::MakeSharedDisplayClient (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                       std::uint32_t duplicateMode, std::uint32_t capabilities,
                                       std::uint32_t extendedCapabilities, const char* name) const
{
    // The client is a class of its own with its own object type, but its capabilities are treated
    // just like those of the shared display.
    return MakeRoot<CSharedDisplayClientLocalDevice> (core, model, duplicateNumber, duplicateMode,
                                                      capabilities & kCallerBits, extendedCapabilities, name);
}

CBaseLocalDevice* CDeviceKinds::MakeSubDevice (CCHAICore& core, Kind kind, std::uint16_t model,
                                               std::uint32_t duplicateNumber, std::uint16_t module,
                                               std::uint32_t duplicateMode, std::uint32_t capabilities,
                                               std::uint32_t extendedCapabilities, const char* name) const
{
    // Each Create returns its own device type, so the lambda names the common base as its return
    // type and converts there. Its parameter is deduced from a function's address, which works
    // while Create is not overloaded. Capabilities go through unmasked here, unlike for root
    // devices, so the caller must pass the final bits.
    const auto make = [&] (auto create) -> CBaseLocalDevice*
    { return create (&core, model, duplicateNumber, module, duplicateMode, capabilities, extendedCapabilities, name); };
    // Without a default case, a compiler that checks switches over enumerations can point out a
    // kind that was added but not handled.
    switch (kind)
    {
        case kMIDI2CP:
            return make (&CMIDI2CPLocalDevice::Create);
        case kCP2MIDI:
            return make (&CCP2MIDILocalDevice::Create);
        case kHybridMIDI:
            return make (&CHybridMIDILocalDevice::Create);
        case kSharedDisplay:
            return make (&CSharedDisplayLocalDevice::Create);
        case kSharedDisplayClient:
            return make (&CSharedDisplayClientLocalDevice::Create);
        // Link kinds made as sub-devices take the caller's capabilities, not the fixed link
        // constants used for root devices.
        case kVMIDILinkIn:
            return make (&CVMIDILinkInLocalDevice::Create);
        case kVMIDILinkOut:
            return make (&CVMIDILinkOutLocalDevice::Create);
        case kVMIDILinkHybrid:
            return make (&CVMIDILinkHybridLocalDevice::Create);
    }
    // Reached for a number that matches no kind, so callers must be ready for null.
    return nullptr;
}

} // namespace CPCHAI

namespace CPNS
{

ICHAI* CreateCHAI()
{
    CPCHAI::CCHAIOptions options;
    // Set before Create, which receives the options. The options object itself is a local that
    // ends with this call, while the factory it points to lives on.
    options.deviceKinds = &CPCHAI::CDeviceKinds::Get();
    return CPCHAI::CComputerCHAI::Create (options);
}

} // namespace CPNS
