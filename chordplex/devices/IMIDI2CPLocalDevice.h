#pragma once

#include "chordplex/core/IBaseLocalDevice.h"

#include <cstdint>

namespace CPNS
{

// A MIDI input of the host published as ChordPlex outputs. Every operation
// takes the CHAI lock.
class IMIDI2CPLocalDevice : public virtual IBaseLocalDevice
{
public:
    ~IMIDI2CPLocalDevice() override = default;

    virtual operator IBaseLocalDevice*() = 0;
    virtual void Panic() = 0;
    // 30: an output is blocked; call again with the bytes not consumed.
    virtual std::uint32_t SendMIDI (std::uint16_t size, const std::uint8_t* bytes, bool immediate,
                                    std::uint16_t* consumed) = 0;
};

} // namespace CPNS
