#pragma once

#include "chordplex/core/DeviceEnumerationTask.h"
#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPG
{

// The first request of a device enumeration, answered by the network manager
// with one device or with the end. CHAI thread or API lock held.
class CTaskFindFirstDevice : public CDeviceEnumerationTask
{
public:
    static constexpr std::uint16_t kType = 0x2000;
    static constexpr std::uint32_t kTimeoutMs = 2000;
    static constexpr std::uint32_t kRetries = 4;
    static constexpr std::uint32_t kAnyParent = 0x1; // of the flags: every device, not the parent's sub-devices

    // What the enumeration looks for, passed on to the network manager unchanged.
    struct Filter
    {
        enum Criterion : std::uint8_t
        {
            kDeviceRequired,
            kDeviceExcluded,
            kInputRequired,
            kInputExcluded,
            kOutputRequired,
            kOutputExcluded,
            kCriterionCount
        };
        std::uint32_t flags = 0;
        CPNS::Endpoint parent;
        // Required -1 means any.
        std::uint32_t criteria[kCriterionCount] = {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0};
        // u16, u16, u32, u32, u16, u16 on the wire; all ones for the plain operations.
        std::uint32_t extended[6] = {0xFFFF, 0xFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFFFF};
    };

    CTaskFindFirstDevice (const char* name = "CTaskFindFirstDevice") noexcept : CDeviceEnumerationTask (kType, name) {}

    // No owner, the null target; resent four times.
    bool Start (const CPNS::DeviceID& source, const Filter& filter, std::uint32_t groups, CTaskManager& manager,
                void* userPointer, CPNS::IAsync* async);

    // The request's record: the filter, the CHAI groups as its seventh word.
    CDeviceDeclarationData GetFilterRecord() const noexcept;

protected:
    void OnTaskSendRequest() override;

private:
    CPNS::DeviceID m_Source;
    std::uint8_t m_Flags[4] = {};
    Filter m_Filter;
    std::uint32_t m_Groups = 0;
};

} // namespace CPG
