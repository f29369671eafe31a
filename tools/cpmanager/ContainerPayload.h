#pragma once

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"

#include <cstdint>
#include <vector>

namespace CPMGR
{

// A frame's payload attached to a container, its header parsed (the messages
// are read by DeserializeMessages); false when it holds no container.
inline bool AttachPayload (CPG::CCPContainerMessage& container, const std::vector<std::uint8_t>& payload)
{
    auto* blob = new CPG::CCPContainerMessageBlob();
    if (! blob->Assign (payload.data(), (std::uint32_t)payload.size()))
    {
        blob->Release();
        return false;
    }
    return container.AttachBlob (blob);
}

} // namespace CPMGR
