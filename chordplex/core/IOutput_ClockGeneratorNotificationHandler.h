#pragma once

#include <cstdint>

namespace CPNS
{

class IOutput;

// What a clock-generating output hears back from its listeners. Called on the
// CHAI thread with the API lock held.
class IOutput_ClockGeneratorNotificationHandler
{
public:
    // A listener's transport command for this clock output.
    virtual void OnOutput_ClockCommand (IOutput*, std::uint32_t) {}

    virtual ~IOutput_ClockGeneratorNotificationHandler() = default;
};

} // namespace CPNS
