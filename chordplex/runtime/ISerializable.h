#pragma once

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstddef>
#include <cstdint>

namespace CPNS
{

// Anything with a wire form: its size, a writer and a reader on the shared
// bounds-checked cursors. The reader gets a cursor limited to its own bytes.
class ISerializable
{
public:
    virtual ~ISerializable() = default;

    // Any thread; no lock. Computed in 32 bits so that large texts cannot wrap.
    virtual std::uint32_t GetSize() const = 0;

    // Any thread; no lock. Writes exactly GetSize() bytes; false when they do not fit.
    virtual bool Serialize (CPG::CWireWriter& writer) const = 0;

    // Any thread; no lock. False when the bytes are short or malformed.
    virtual bool Deserialize (CPG::CWireReader& reader) = 0;

    // Any thread; no lock.
    bool DeserializeFrom (const std::uint8_t* bytes, std::size_t length)
    {
        CPG::CWireReader reader (bytes, length);
        return Deserialize (reader) && reader.Ok();
    }
};

} // namespace CPNS
