#pragma once

#include "chordplex/core/DeviceRefTable.h"

namespace CPCHAI
{

struct CEndpointRefEntry
{
    CPNS::DeviceID id;
    std::uint16_t references = 0;
};

// The table of remote devices that the source lists of a local device (or of
// one watch list) refer to. API lock held.
class CEndpointRefArray : public CDeviceRefTable<CEndpointRefEntry>
{
public:
    std::uint16_t AddReference (const CPNS::DeviceID& id)
    {
        bool created = false;
        return CDeviceRefTable::AddReference (id, created);
    }
};

} // namespace CPCHAI
