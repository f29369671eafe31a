#pragma once

#include "chordplex/runtime/DeviceID.h"

namespace CPNS
{

// Which input or output of a device. `disabled` is local: it is neither
// compared nor sent. Null when the device identity is null. Plain value.
class Endpoint
{
public:
    static constexpr std::size_t kWireSize = 12;

    Endpoint() noexcept = default;
    Endpoint (unsigned short brand, unsigned short model, unsigned int dup, unsigned short module,
              unsigned short inout) noexcept
        : deviceID (brand, model, dup, module), inoutID (inout)
    {
    }
    Endpoint (const DeviceID& device, unsigned short inout) noexcept : deviceID (device), inoutID (inout) {}

    bool operator== (const Endpoint& other) const noexcept
    {
        return deviceID == other.deviceID && inoutID == other.inoutID;
    }
    bool operator!= (const Endpoint& other) const noexcept { return ! (*this == other); }
    bool operator<(const Endpoint& other) const noexcept { return Compare (other) < 0; }
    bool operator> (const Endpoint& other) const noexcept { return Compare (other) > 0; }

    // Device identity, then input/output number; -1, 0 or 1.
    int Compare (const Endpoint& other) const noexcept;
    bool IsNull() const noexcept { return deviceID.IsNull(); }

    // "[0xbbbb,0xmmmm,0xdddddddd,0xuuuu|0xiiii]", then "(Disabled)" if so.
    UTF8String ToText() const;

    bool Serialize (CPG::CWireWriter& writer) const noexcept;
    // An endpoint read from the wire is enabled; unchanged when short.
    bool Deserialize (CPG::CWireReader& reader) noexcept;

    DeviceID deviceID;
    std::uint16_t inoutID = 0;
    bool disabled = false;
};

} // namespace CPNS
