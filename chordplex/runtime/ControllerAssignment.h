#pragma once

#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPG
{
class CWireReader;
class CWireWriter;
} // namespace CPG

namespace CPCHAI
{

// What a controller is assigned to: kind (0 none, 1 modifier, 2 selector),
// the parameter number and index, the available values and the values sent
// for down and up. Plain value: no locks.
class CControllerAssignment
{
public:
    static constexpr std::size_t kWireSize = 12;

    CControllerAssignment() noexcept = default;
    CControllerAssignment (std::uint32_t assignmentKind, std::uint16_t parameterNumber, std::uint16_t parameterIndex,
                           std::uint32_t available, std::uint16_t down, std::uint16_t up) noexcept
        : kind (assignmentKind), number (parameterNumber), index (parameterIndex), availableValues (available),
          valueDown (down), valueUp (up)
    {
    }

    // From six words in wire order (the two 32-bit fields get their low half).
    void SetFromWireOrder (const std::uint16_t words[6]) noexcept;

    // kind | number << 16 | index << 32 | available values << 48, and
    // value down | value up << 16 (each field cut to 16 bits).
    void GetPacked (std::uint64_t& packed, std::uint32_t& values) const noexcept;

    bool operator== (const CControllerAssignment& other) const noexcept
    {
        return kind == other.kind && number == other.number && index == other.index &&
               availableValues == other.availableValues && valueDown == other.valueDown && valueUp == other.valueUp;
    }
    bool operator!= (const CControllerAssignment& other) const noexcept { return ! (*this == other); }

    // Six u16 in declaration order, the 32-bit fields cut to 16 bits.
    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    // The six words as "0x%04x", comma separated in brackets.
    CPNS::UTF8String ToText() const;

    std::uint32_t kind = 0;
    std::uint16_t number = 0;
    std::uint16_t index = 0;
    std::uint32_t availableValues = 0;
    std::uint16_t valueDown = 0;
    std::uint16_t valueUp = 0;
};

} // namespace CPCHAI
