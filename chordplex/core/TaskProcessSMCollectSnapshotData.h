#pragma once

#include "chordplex/core/BaseTaskProcess.h"

namespace CPG
{
class CCPMessage_SM_D_CollectSetupDataRequest;
}

namespace CPCHAI
{

// A collect-setup-data request served by a local device: answered with one
// block, or status 1 when the device does not serve it, 2 when cut off.
class CTaskProcessSMCollectSnapshotData : public CBaseTaskProcess
{
public:
    static constexpr std::uint16_t kType = 0x3102;
    static constexpr std::uint16_t kLongestBlock = 1024;

    // The task while it waits for its answer, else null (answered at once or not made).
    static CTaskProcessSMCollectSnapshotData* Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                                      const CPG::CCPMessage_SM_D_CollectSetupDataRequest& request);
    // Status 0 with the block; 0.
    std::uint32_t Reply (std::uint8_t blockFormat, std::uint32_t nextOffset, std::uint16_t length, bool lastBlock,
                         const std::uint8_t* bytes);

protected:
    void OnTaskCancel (bool notify) override;

private:
    CTaskProcessSMCollectSnapshotData (CBaseLocalDevice& device, const CPNS::DeviceID& requester,
                                       const CPG::CCPMessage_SM_D_CollectSetupDataRequest& request) noexcept;
    void Answer (std::uint8_t status, std::uint8_t blockFormat, std::uint32_t nextOffset, std::uint16_t length,
                 bool lastBlock, const std::uint8_t* bytes);

    std::uint16_t m_Kind;
    std::uint32_t m_Reference;
};

} // namespace CPCHAI
