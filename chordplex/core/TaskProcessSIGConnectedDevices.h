#pragma once

#include "chordplex/core/BaseTaskProcess.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>
#include <set>

namespace CPCHAI
{

// Answers a connected-devices query: one signal 0x9209 with value 1 per
// reachable remote device the asked device (and, when asked, its
// sub-devices) sends to, one a pass, then a 0x9209 with value 0. CHAI thread
// or API lock held throughout.
class CTaskProcessSIGConnectedDevices : public CBaseTaskProcess
{
public:
    static constexpr std::uint16_t kType = 0x3103;
    static constexpr std::uint16_t kAnswer = 0x9209;

    // Starts the walk on the next pass; the task, or null without memory.
    static CTaskProcessSIGConnectedDevices* Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                                    bool withSubDevices);

protected:
    void OnTaskProcess (std::uint32_t elapsedMs) override;
    // A walk cut off by its time-out ends without its last answer.
    void OnTaskCancel (bool) override {}

private:
    CTaskProcessSIGConnectedDevices (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                     bool withSubDevices) noexcept;
    // The next device of a depth-first walk below the start device, null back at the start.
    CBaseLocalDevice* NextInWalk (CBaseLocalDevice* device) const;
    bool IsInWalk (const CBaseLocalDevice* device) const;
    // Reports the next reachable device of the current one's table; false at the end of the table.
    bool ReportNext();

    const bool m_WithSubDevices;
    CBaseLocalDevice* m_Current;
    std::uint16_t m_Position = 0;
    std::set<CPNS::DeviceID> m_Reported;
};

} // namespace CPCHAI
