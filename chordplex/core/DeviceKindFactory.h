#pragma once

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

class CCHAICore;

// Makes the device kinds that live above the core for the ICHAI operations
// that name them; the core knows only this hook. A kind it does not make (and
// a CHAI built without a factory) gives null. Called with the API lock held.
class CDeviceKindFactory
{
public:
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

    virtual ~CDeviceKindFactory() = default;
};

} // namespace CPCHAI
