#pragma once

#include "chordplex/core/DeviceEnumerationTask.h"
#include "chordplex/runtime/DeviceDeclarationData.h"
#include "chordplex/runtime/DeviceID.h"

#include <cstdint>

namespace CPG
{

// A device enumeration continued forwards or backwards from the position an
// earlier reply gave. CHAI thread or API lock held.
class CTaskFindForeignDevice : public CDeviceEnumerationTask
{
public:
    static constexpr std::uint16_t kType = 0x2001;
    static constexpr std::uint32_t kTimeoutMs = 2000;
    static constexpr std::uint32_t kRetries = 4;

    CTaskFindForeignDevice() noexcept : CDeviceEnumerationTask (kType, "CTaskFindForeignDevice") {}

    // No owner, the null target; resent four times.
    bool Start (const CPNS::DeviceID& source, bool forward, const CDeviceDeclarationData& position,
                CTaskManager& manager, void* userPointer, CPNS::IAsync* async);

protected:
    void OnTaskSendRequest() override;

private:
    CPNS::DeviceID m_Source;
    bool m_Forward = true;
    CDeviceDeclarationData m_Position;
};

} // namespace CPG
