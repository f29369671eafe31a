#pragma once

#include "chordplex/core/BaseTaskProcess.h"

namespace CPG
{
class CCPMessage_SM_D_RestoreSetupDataRequest;
}

namespace CPCHAI
{

// A restore-setup-data request served by a local device: answered with the
// restore's status, 7 when the device refuses it, 28 when cut off.
class CTaskProcessSMRestoreSnapshotData : public CBaseTaskProcess
{
public:
    static constexpr std::uint16_t kType = 0x3100;
    static constexpr std::uint8_t kRefused = 7;
    static constexpr std::uint8_t kTimedOut = 28;

    // The task while it waits for its answer, else null.
    static CTaskProcessSMRestoreSnapshotData* Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                                      const CPG::CCPMessage_SM_D_RestoreSetupDataRequest& request);
    std::uint32_t Reply (std::uint8_t status, std::uint32_t offset);

protected:
    void OnTaskCancel (bool notify) override;

private:
    CTaskProcessSMRestoreSnapshotData (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                       const CPG::CCPMessage_SM_D_RestoreSetupDataRequest& request) noexcept;
    bool Fill (std::uint8_t status, std::uint32_t reference, std::uint32_t offset);

    std::uint32_t m_Reference;
};

} // namespace CPCHAI
