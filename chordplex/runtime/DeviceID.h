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

// Which device: brand, model, duplicate number and module (0 for a root
// device). All zero is the null identity. Plain value: no locks.
class DeviceID
{
public:
    static constexpr std::size_t kWireSize = 10;

    DeviceID() noexcept = default;
    DeviceID (unsigned short brand, unsigned short model, unsigned int dup, unsigned short module) noexcept
        : brandID (brand), modelID (model), dupNumber (dup), moduleID (module)
    {
    }

    bool operator== (const DeviceID& other) const noexcept
    {
        return brandID == other.brandID && modelID == other.modelID && dupNumber == other.dupNumber &&
               moduleID == other.moduleID;
    }
    bool operator!= (const DeviceID& other) const noexcept { return ! (*this == other); }
    bool operator<(const DeviceID& other) const noexcept { return Compare (other) < 0; }
    bool operator> (const DeviceID& other) const noexcept { return Compare (other) > 0; }

    // Brand, model, duplicate number, module; -1, 0 or 1.
    int Compare (const DeviceID& other) const noexcept;
    // The same without the module.
    int CompareRoot (const DeviceID& other) const noexcept;

    bool IsSameRoot (const DeviceID& other) const noexcept { return CompareRoot (other) == 0; }
    bool HasRootPart (unsigned short brand, unsigned short model, unsigned int dup) const noexcept
    {
        return brandID == brand && modelID == model && dupNumber == dup;
    }
    bool IsSameBrandModel (const DeviceID& other) const noexcept
    {
        return brandID == other.brandID && modelID == other.modelID;
    }
    bool IsBrandModel (unsigned short brand, unsigned short model) const noexcept
    {
        return brandID == brand && modelID == model;
    }
    bool HasBrandModelModule (unsigned short brand, unsigned short model, unsigned short module) const noexcept
    {
        return brandID == brand && modelID == model && moduleID == module;
    }
    bool IsRoot() const noexcept { return moduleID == 0; }
    bool IsNull() const noexcept { return brandID == 0 && modelID == 0 && dupNumber == 0 && moduleID == 0; }
    std::uint32_t GetBrandModel() const noexcept { return ((std::uint32_t)brandID << 16) | modelID; }

    // Root part of another identity with module 0.
    void AssignRoot (const DeviceID& other) noexcept;
    // Root part of another identity, own module kept.
    void SetRootPart (const DeviceID& other) noexcept;

    // "[0xbbbb,0xmmmm,0xdddddddd,0xuuuu]"
    UTF8String ToText() const;

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    // Leaves the identity unchanged when the bytes are short.
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    std::uint16_t brandID = 0;
    std::uint16_t modelID = 0;
    std::uint32_t dupNumber = 0;
    std::uint16_t moduleID = 0;
};

} // namespace CPNS
