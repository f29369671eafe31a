/*
 * Writes a payload as one frame that CFrameParser can read back, checking for room once at the
 * end.
 */
#include "chordplex/runtime/FrameEncoder.h"

#include "chordplex/runtime/WireWriter.h"

namespace CPG
{

std::size_t CFrameEncoder::Encode (const std::uint8_t* payload, std::uint32_t length, std::uint8_t* buffer,
                                   std::size_t capacity, std::uint32_t checkConstant) noexcept
{
    if (payload == nullptr && length != 0)
        return 0;

    CWireWriter writer (buffer, capacity);
    writer.WriteBytes (kFrameTag, sizeof kFrameTag);
    writer.WriteU32 (length);
    if (length != 0)
        writer.WriteBytes (payload, length);
    // For payload bytes 01 02 and the default constant this is 3 ^ 0x5C3A96E1 = 0x5C3A96E2.
    writer.WriteU32 (SumFrameBytes (payload, length) ^ checkConstant);
    return writer.Ok() ? writer.Position() : 0;
}

} // namespace CPG
