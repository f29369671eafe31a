/*
 * Carries one question about a machine at a given transport address to the network manager, and
 * the reply or failure to one handler. The question is kept in fields because the request is built
 * anew at each send. A reply or a cancel ends the exchange, and the handler field is emptied in
 * either case.
 */
#pragma once

#include "chordplex/core/IAsync.h"
#include "chordplex/core/SMTask.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/TransportAddress.h"

#include <cstdint>

namespace CPNS
{
class ICHAI_MachineInformationNotificationHandler;
}

namespace CPG
{
class CCPMessage_SM_MachineInformationReply;
}

namespace CPCHAI
{

class CCHAICore;

// Asks the network manager about a machine; resent four times. CHAI thread or API lock held.
class CTaskCollectMachineInformation : public CPG::CSMTask, public CPNS::IAsync
{
public:
    static constexpr std::uint16_t kType = 0x200A;
    static constexpr std::uint32_t kTimeoutMs = 2000;
    // Counted without the first send, so at most five requests go out.
    static constexpr std::uint32_t kRetries = 4;

    static CTaskCollectMachineInformation* Create (const CPNS::DeviceID& chaiDevice,
                                                   const CPG::CTransportAddress& address, std::uint16_t kind,
                                                   std::uint16_t secondWord,
                                                   CPNS::ICHAI_MachineInformationNotificationHandler* handler,
                                                   CCHAICore& core, void* userPointer);
    // False when the reply is not machine information; the task completes all the same.
    bool OnTaskReply (const CPG::CCPMessage_Generic_Reply_Request& reply) override;
    void* GetUserPointer() override { return GetTaskUserPointer(); }

protected:
    void OnTaskSendRequest() override;
    void OnTaskCancel (bool notify) override;

private:
    explicit CTaskCollectMachineInformation (CCHAICore& core) noexcept;
    void Tell (bool ok, const CPG::CCPMessage_SM_MachineInformationReply* reply);

    CCHAICore& m_Core;
    CPNS::DeviceID m_CHAIDevice;
    CPG::CTransportAddress m_Address;
    std::uint16_t m_Kind = 0;
    std::uint16_t m_SecondWord = 0;
    // Null once it has been told or the task was cancelled.
    CPNS::ICHAI_MachineInformationNotificationHandler* m_Handler = nullptr;
};

} // namespace CPCHAI
