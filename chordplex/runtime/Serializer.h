#pragma once

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdint>

namespace CPNS
{
class DeviceID;
class Endpoint;
class UTF8String;

// Wire forms of the value types that messages carry. Every field goes through
// the bounds-checked cursors.
class CSerializer
{
public:
    static constexpr std::uint32_t deviceIDSize = 10;
    static constexpr std::uint32_t endpointSize = 12;

    // Any thread; no lock (all of them).
    static bool SerializeDeviceID (CPG::CWireWriter& writer, const DeviceID& id) noexcept;
    static bool DeserializeDeviceID (CPG::CWireReader& reader, DeviceID& id) noexcept;

    static bool SerializeEndpoint (CPG::CWireWriter& writer, const Endpoint& endpoint) noexcept;
    // The endpoint read is enabled: the disabled flag never travels.
    static bool DeserializeEndpoint (CPG::CWireReader& reader, Endpoint& endpoint) noexcept;

    // A u16 byte count and the bytes, no terminator.
    static std::uint32_t GetUTF8StringSize (const UTF8String& text) noexcept;
    static bool SerializeUTF8String (CPG::CWireWriter& writer, const UTF8String& text) noexcept;
    // Empties the string and fails when the count runs past the data.
    static bool DeserializeUTF8String (CPG::CWireReader& reader, UTF8String& text);

    // A u16 count of UTF-16 units and the units, no terminator.
    static bool SerializeWString (CPG::CWireWriter& writer, const char16_t* units, std::uint16_t count) noexcept;
    // Refuses a count above capacity or past the data; writes no terminator.
    static bool DeserializeWString (char16_t* units, std::uint16_t capacity, std::uint16_t& count,
                                    CPG::CWireReader& reader) noexcept;
};

} // namespace CPNS
