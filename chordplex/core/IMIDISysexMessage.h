#pragma once

#include "chordplex/core/IBaseMessage.h"

#include <cstdint>

namespace CPNS
{

// One block of a MIDI system-exclusive message. Accessors take no lock.
class IMIDISysexMessage : public virtual IBaseMessage
{
public:
    ~IMIDISysexMessage() override = default;

    virtual bool IsLastBlock() const = 0;
    virtual std::uint8_t GetDataSize() const = 0;
    virtual const std::uint8_t* GetData() const = 0;
    // 0; 11 with nothing changed for more than 255 bytes; 6 without data.
    virtual std::uint32_t SetBlock (std::uint8_t lastBlock, std::uint32_t size, const void* data) = 0;
};

} // namespace CPNS
