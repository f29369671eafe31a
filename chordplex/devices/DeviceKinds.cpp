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
// What a virtual MIDI link passes to its kind, as its sub-device operations do.
constexpr std::uint32_t kLinkCapabilities = 0x40001;
constexpr std::uint32_t kLinkExtendedCapabilities = 0;
constexpr std::uint16_t kRootModule = 0;
// As for a plain device, the caller owns bits 0 to 7; the others are the stack's.
constexpr std::uint32_t kCallerBits = 0xFF;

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
    static const CDeviceKinds kinds;
    return kinds;
}

CPNS::IMIDI2CPLocalDevice* CDeviceKinds::MakeMIDI2CP (CCHAICore& core, std::uint16_t model,
                                                      std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                      const char* name) const
{
    return MakeRoot<CMIDI2CPLocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                          extendedCapabilities, name);
}

CPNS::ICP2MIDILocalDevice* CDeviceKinds::MakeCP2MIDI (CCHAICore& core, std::uint16_t model,
                                                      std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                      const char* name) const
{
    return MakeRoot<CCP2MIDILocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                          extendedCapabilities, name);
}

CPNS::IHybridMIDILocalDevice* CDeviceKinds::MakeHybridMIDI (CCHAICore& core, std::uint16_t model,
                                                            std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                            std::uint32_t capabilities,
                                                            std::uint32_t extendedCapabilities, const char* name) const
{
    return MakeRoot<CHybridMIDILocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                             extendedCapabilities, name);
}

CPNS::IVMIDILinkOutLocalDevice* CDeviceKinds::MakeVMIDILinkOut (CCHAICore& core, std::uint16_t model,
                                                                std::uint32_t duplicateNumber,
                                                                std::uint32_t duplicateMode, const char* name) const
{
    return MakeRoot<CVMIDILinkOutLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                               kLinkExtendedCapabilities, name);
}

CPNS::IVMIDILinkInLocalDevice* CDeviceKinds::MakeVMIDILinkIn (CCHAICore& core, std::uint16_t model,
                                                              std::uint32_t duplicateNumber,
                                                              std::uint32_t duplicateMode, const char* name) const
{
    return MakeRoot<CVMIDILinkInLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                              kLinkExtendedCapabilities, name);
}

CPNS::IVMIDILinkHybridLocalDevice* CDeviceKinds::MakeVMIDILinkHybrid (CCHAICore& core, std::uint16_t model,
                                                                      std::uint32_t duplicateNumber,
                                                                      std::uint32_t duplicateMode,
                                                                      const char* name) const
{
    return MakeRoot<CVMIDILinkHybridLocalDevice> (core, model, duplicateNumber, duplicateMode, kLinkCapabilities,
                                                  kLinkExtendedCapabilities, name);
}

CPNS::ISharedDisplayLocalDevice*
CDeviceKinds::MakeSharedDisplay (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                 std::uint32_t duplicateMode, std::uint32_t capabilities,
                                 std::uint32_t extendedCapabilities, const char* name) const
{
    return MakeRoot<CSharedDisplayLocalDevice> (core, model, duplicateNumber, duplicateMode, capabilities & kCallerBits,
                                                extendedCapabilities, name);
}

CPNS::ISharedDisplayClientLocalDevice*
CDeviceKinds::MakeSharedDisplayClient (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                       std::uint32_t duplicateMode, std::uint32_t capabilities,
                                       std::uint32_t extendedCapabilities, const char* name) const
{
    return MakeRoot<CSharedDisplayClientLocalDevice> (core, model, duplicateNumber, duplicateMode,
                                                      capabilities & kCallerBits, extendedCapabilities, name);
}

} // namespace CPCHAI

namespace CPNS
{

ICHAI* CreateCHAI()
{
    CPCHAI::CCHAIOptions options;
    options.deviceKinds = &CPCHAI::CDeviceKinds::Get();
    return CPCHAI::CComputerCHAI::Create (options);
}

} // namespace CPNS
