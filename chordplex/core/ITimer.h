#pragma once

#include "chordplex/core/IObject.h"

#include <cstdint>

namespace CPNS
{

// A one-shot or repeating callback on the CHAI thread. Owned by its CHAI; the
// application ends it with ICHAI::ReleaseTimer.
class ITimer : public virtual IObject
{
public:
    ~ITimer() override = default;

    // Any thread; take the CHAI lock.
    virtual void StartTimer (std::uint32_t milliseconds, bool oneShot) = 0;
    // False, and the timer left as it was, for 0 beats per minute.
    virtual bool StartTimerBPM (std::uint32_t beatsPerMinute, bool oneShot) = 0;
    virtual void StopTimer() = 0;
    virtual bool IsRunning() = 0;
};

} // namespace CPNS
