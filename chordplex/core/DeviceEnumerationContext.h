#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IDeviceEnumerationContext.h"
#include "chordplex/runtime/DeviceDeclarationData.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;

// The position a device enumeration reached, handed out with each device
// found and given back to continue. Holds its own copy of the record; the
// record is never changed after creation, so reading it takes no lock.
class CDeviceEnumerationContext : public CCHAIObject, public CPNS::IDeviceEnumerationContext
{
public:
    static constexpr std::uint16_t kObjectType = 0x8002;
    static constexpr std::uint8_t kDestructionLevel = 0;

    // Registered in the core's registry with one reference for the caller; null when that fails.
    static CDeviceEnumerationContext* Create (CCHAICore& core, const CPG::CDeviceDeclarationData& record);

    const CPG::CDeviceDeclarationData& GetRecord() const noexcept { return m_Record; }

private:
    CDeviceEnumerationContext (CCHAICore& core, const CPG::CDeviceDeclarationData& record) noexcept;

    const CPG::CDeviceDeclarationData m_Record;
};

} // namespace CPCHAI
