#pragma once

#include "chordplex/runtime/CPContainerMessage.h"

#include <cstdint>
#include <vector>

namespace CPBench
{

// The bytes of a container with one health warning: cheap work the manager
// can pour in for the CHAI thread to dispatch.
inline std::vector<std::uint8_t> WarningPayload (std::uint16_t code)
{
    CPG::CCPContainerMessage container;
    container.AddHM_Warning (false, 0, CPNS::Endpoint (CPNS::DeviceID (0x33, 7, 1, 0), 0), code, 1, "title", "text");
    CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
    std::vector<std::uint8_t> bytes (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    return bytes;
}

} // namespace CPBench
