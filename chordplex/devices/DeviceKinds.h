/*
 * Declares how the device kinds of this layer are made: a caller takes the shared instance from
 * Get and calls the override for the kind it wants. The named makers hand back the kind's own
 * interface, while MakeSubDevice takes the kind as a value and hands back the common base.
 * Identity comes as a model and a duplicate number, and only a sub-device also brings a module
 * number.
 */
#pragma once

#include "chordplex/core/DeviceKindFactory.h"

namespace CPCHAI
{

// The device kinds of this layer, made for the ICHAI operations and the
// sub-device operations that name them: the MIDI bridges, the virtual MIDI
// links and the shared displays. Stateless; one instance serves every CHAI.
// Called with the API lock held.
class CDeviceKinds : public CDeviceKindFactory
{
public:
    // Gives a reference to const, so a maker added to this class must be const to be callable
    // through it.
    static const CDeviceKinds& Get() noexcept;

    // CMIDI2CPLocalDevice, which implements this interface, ORs its direction bits into both
    // capability words, so a caller can add bits but cannot leave those out.
    CPNS::IMIDI2CPLocalDevice* MakeMIDI2CP (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                            std::uint32_t duplicateMode, std::uint32_t capabilities,
                                            std::uint32_t extendedCapabilities, const char* name) const override;
    CPNS::ICP2MIDILocalDevice* MakeCP2MIDI (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                            std::uint32_t duplicateMode, std::uint32_t capabilities,
                                            std::uint32_t extendedCapabilities, const char* name) const override;
    // A hybrid cannot stand in for the one-way kinds: CHybridMIDILocalDevice answers null to
    // ToMIDI2CPLocalDevice and ToCP2MIDILocalDevice.
    CPNS::IHybridMIDILocalDevice* MakeHybridMIDI (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                                  std::uint32_t duplicateMode, std::uint32_t capabilities,
                                                  std::uint32_t extendedCapabilities, const char* name) const override;
    // The links take no capabilities from the caller: theirs are fixed.
    CPNS::IVMIDILinkOutLocalDevice* MakeVMIDILinkOut (CCHAICore& core, std::uint16_t model,
                                                      std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                      const char* name) const override;
    CPNS::IVMIDILinkInLocalDevice* MakeVMIDILinkIn (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                                                    std::uint32_t duplicateMode, const char* name) const override;
    CPNS::IVMIDILinkHybridLocalDevice* MakeVMIDILinkHybrid (CCHAICore& core, std::uint16_t model,
                                                            std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                            const char* name) const override;
    CPNS::ISharedDisplayLocalDevice* MakeSharedDisplay (CCHAICore& core, std::uint16_t model,
                                                        std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                                        std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                        const char* name) const override;
    CPNS::ISharedDisplayClientLocalDevice*
    MakeSharedDisplayClient (CCHAICore& core, std::uint16_t model, std::uint32_t duplicateNumber,
                             std::uint32_t duplicateMode, std::uint32_t capabilities,
                             std::uint32_t extendedCapabilities, const char* name) const override;
    // In MakeLocalDevice a nonzero module skips ResolveRootIdentity, so duplicate number 5 with
    // module 2 is initialised as 5, while a root takes whatever number that step leaves in the
    // identity.
    CBaseLocalDevice* MakeSubDevice (CCHAICore& core, Kind kind, std::uint16_t model, std::uint32_t duplicateNumber,
                                     std::uint16_t module, std::uint32_t duplicateMode, std::uint32_t capabilities,
                                     std::uint32_t extendedCapabilities, const char* name) const override;
};

} // namespace CPCHAI
