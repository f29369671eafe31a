#pragma once

#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPNS
{
class ICP2MIDILocalDevice;
class IHybridMIDILocalDevice;
class IMIDI2CPLocalDevice;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;
} // namespace CPNS

namespace CPCHAI
{

class CBaseLocalDevice;
class CCHAICore;

// Makes the device kinds that live above the core for the ICHAI operations
// and the sub-device operations that name them; the core knows only this
// hook. A kind it does not make (and a CHAI built without a factory) gives
// null. Called with the API lock held.
class CDeviceKindFactory
{
public:
    // The kinds' object types.
    enum Kind : std::uint16_t
    {
        kMIDI2CP = 0x101,
        kCP2MIDI = 0x102,
        kHybridMIDI = 0x103,
        kSharedDisplay = 0x104,
        kSharedDisplayClient = 0x105,
        kVMIDILinkIn = 0x106,
        kVMIDILinkOut = 0x107,
        kVMIDILinkHybrid = 0x108
    };
    // What a virtual MIDI link's operations pass to its kind.
    static constexpr std::uint32_t kLinkCapabilities = CPNS::Enums::DC_VirtualMIDILink | CPNS::Enums::DC_Bit0;
    static constexpr std::uint32_t kLinkExtendedCapabilities = 0;

    virtual CPNS::IMIDI2CPLocalDevice* MakeMIDI2CP (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                    std::uint32_t, std::uint32_t, const char*) const
    {
        return nullptr;
    }
    virtual CPNS::ICP2MIDILocalDevice* MakeCP2MIDI (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                    std::uint32_t, std::uint32_t, const char*) const
    {
        return nullptr;
    }
    virtual CPNS::IHybridMIDILocalDevice* MakeHybridMIDI (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                          std::uint32_t, std::uint32_t, const char*) const
    {
        return nullptr;
    }
    virtual CPNS::IVMIDILinkOutLocalDevice* MakeVMIDILinkOut (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                              const char*) const
    {
        return nullptr;
    }
    virtual CPNS::IVMIDILinkInLocalDevice* MakeVMIDILinkIn (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                            const char*) const
    {
        return nullptr;
    }
    virtual CPNS::IVMIDILinkHybridLocalDevice* MakeVMIDILinkHybrid (CCHAICore&, std::uint16_t, std::uint32_t,
                                                                    std::uint32_t, const char*) const
    {
        return nullptr;
    }
    virtual CPNS::ISharedDisplayLocalDevice* MakeSharedDisplay (CCHAICore&, std::uint16_t, std::uint32_t, std::uint32_t,
                                                                std::uint32_t, std::uint32_t, const char*) const
    {
        return nullptr;
    }
    virtual CPNS::ISharedDisplayClientLocalDevice* MakeSharedDisplayClient (CCHAICore&, std::uint16_t, std::uint32_t,
                                                                            std::uint32_t, std::uint32_t, std::uint32_t,
                                                                            const char*) const
    {
        return nullptr;
    }

    // A sub-device of that kind, built with the identity (the parent's model and
    // duplicate number, its own module), mode, words and name the device
    // manager prepared, and adopted by the manager; its parent is not set yet.
    virtual CBaseLocalDevice* MakeSubDevice (CCHAICore&, Kind, std::uint16_t, std::uint32_t, std::uint16_t,
                                             std::uint32_t, std::uint32_t, std::uint32_t, const char*) const
    {
        return nullptr;
    }

    virtual ~CDeviceKindFactory() = default;
};

} // namespace CPCHAI
