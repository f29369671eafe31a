/*
 * Orders, prints and transfers endpoints by letting the device identity do its share first and
 * then handling the input/output number.
 */
#include "chordplex/runtime/Endpoint.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstdio>

namespace CPNS
{

int Endpoint::Compare (const Endpoint& other) const noexcept
{
    const int device = deviceID.Compare (other.deviceID);
    if (device != 0)
        return device;
    return inoutID < other.inoutID ? -1 : (inoutID > other.inoutID ? 1 : 0);
}

UTF8String Endpoint::ToText() const
{
    char text[64];
    // At most 40 characters plus 10 for the disabled mark, so 51 bytes with the terminator.
    std::snprintf (text, sizeof text, "[0x%04x,0x%04x,0x%08x,0x%04x|0x%04x]%s", (unsigned)deviceID.brandID,
                   (unsigned)deviceID.modelID, (unsigned)deviceID.dupNumber, (unsigned)deviceID.moduleID,
                   (unsigned)inoutID, disabled ? "(Disabled)" : "");
    return UTF8String (text);
}

bool Endpoint::Serialize (CPG::CWireWriter& writer) const noexcept
{
    return deviceID.Serialize (writer) && writer.WriteU16 (inoutID);
}

bool Endpoint::Deserialize (CPG::CWireReader& reader) noexcept
{
    // Both parts are read into locals so that a short read changes nothing; the constructor used
    // below leaves the disabled flag false.
    DeviceID device;
    std::uint16_t inout = 0;
    if (! device.Deserialize (reader) || ! reader.ReadU16 (inout))
        return false;
    *this = Endpoint (device, inout);
    return true;
}

} // namespace CPNS
