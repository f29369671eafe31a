#pragma once

#include <cstdint>

namespace CPG
{
class CCPContainerMessage;
class CCPMessage_APP_Generic;
} // namespace CPG

namespace CPCHAI
{

class CBaseAppMessage;
class CCHAICore;

// The receive side's one step from an APP_Generic payload to its message
// object. CHAI thread, API lock held.
class CAppMessageFactory
{
public:
    // The object for the kind in the kind byte's low six bits, to-output from
    // bit 7, the received size recorded when bit 6 is set. Null for a kind
    // outside 1 to 9 and for a payload too short for its layout.
    static CBaseAppMessage* CreateFromPayload (CCHAICore* core, std::uint8_t kindByte, const std::uint8_t* begin,
                                               const std::uint8_t* end);

    // The same for a message of a received container, with the container's
    // time stamp, source and destinations. The caller releases the object.
    static CBaseAppMessage* CreateReceived (CCHAICore* core, const CPG::CCPContainerMessage& container,
                                            const CPG::CCPMessage_APP_Generic& message);
};

} // namespace CPCHAI
