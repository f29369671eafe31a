#pragma once

#include "chordplex/runtime/WireReader.h"

#include <cstdint>

namespace CPG
{

// The code and size of the message at a reader's position, read without consuming them.
class CCPMessageHeader
{
public:
    std::uint32_t code = 0;
    std::uint16_t size = 0;

    // Any thread; no lock. False when fewer than 6 bytes remain, when the size
    // is below the 6 header bytes or when it runs past the remaining data.
    bool Peek (const CWireReader& reader) noexcept
    {
        CWireReader look = reader;
        if (! (look.ReadU32 (code) && look.ReadU16 (size)))
            return false;
        return size >= 6 && size <= reader.Remaining();
    }
};

} // namespace CPG
