#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPNS
{

// Which controller: its kind, the number of the output that owns it and its
// index among that output's controllers. On the wire and packed the output
// number comes first. Plain value: no locks.
class ControllerID
{
public:
    static constexpr std::size_t kWireSize = 6;

    ControllerID() noexcept = default;
    ControllerID (std::uint16_t controllerKind, std::uint16_t output, std::uint16_t controllerIndex) noexcept
        : kind (controllerKind), outputNumber (output), index (controllerIndex)
    {
    }

    // Shared null controller for functions that return a reference.
    static const ControllerID& Null() noexcept;

    void SetFromWireOrder (std::uint16_t output, std::uint16_t controllerKind, std::uint16_t controllerIndex) noexcept
    {
        outputNumber = output;
        kind = controllerKind;
        index = controllerIndex;
    }
    // outputNumber | kind << 16 | index << 32 (48 bits).
    std::uint64_t GetPacked() const noexcept
    {
        return (std::uint64_t)outputNumber | ((std::uint64_t)kind << 16) | ((std::uint64_t)index << 32);
    }

    bool operator== (const ControllerID& other) const noexcept { return GetPacked() == other.GetPacked(); }
    bool operator!= (const ControllerID& other) const noexcept { return ! (*this == other); }

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    // "[0xoutput,0xkind,0xindex]"
    UTF8String ToText() const;

    std::uint16_t kind = 0;
    std::uint16_t outputNumber = 0;
    std::uint16_t index = 0;
};

} // namespace CPNS
