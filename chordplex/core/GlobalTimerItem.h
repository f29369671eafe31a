#pragma once

#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPNS
{
class ICHAI_GlobalTimer_NotificationHandler;
}

namespace CPCHAI
{

// One handler of the global timers and the phase bits it wants.
struct CGlobalTimerItem : CPG::CPListLinks<CGlobalTimerItem>
{
    std::uint16_t mask = 0;
    CPNS::ICHAI_GlobalTimer_NotificationHandler* handler = nullptr;
};

} // namespace CPCHAI
