#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

class IOutput;

// What an output tells the application; every operation has an empty
// default. Called on the calling or CHAI thread with the API lock held.
class IOutput_NotificationHandler
{
public:
    enum DestinationChange : std::uint32_t
    {
        kAdded = 0,
        kRemoved = 1,
        kUnreachable = 2,
        kReachableAgain = 3,
        kExpired = 4,
        kNoDestinationLeft = 5,
        kConnectReply = 6,
        kRecording = 0x1000
    };

    virtual void OnOutput_FlowControl (IOutput*, bool) {}
    virtual void OnOutput_DataConsumed (IOutput*) {}
    virtual void OnOutput_DestinationChange (IOutput*, const Endpoint&, std::uint32_t) {}

    virtual ~IOutput_NotificationHandler() = default;
};

} // namespace CPNS
