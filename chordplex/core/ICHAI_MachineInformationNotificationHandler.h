#pragma once

namespace CPG
{
class CCPMessage_SM_MachineInformationReply;
}

namespace CPNS
{

class IAsync;

// What the network manager said about a machine, or ok false and null. CHAI thread, API lock held.
class ICHAI_MachineInformationNotificationHandler
{
public:
    virtual ~ICHAI_MachineInformationNotificationHandler() = default;
    virtual void OnCHAI_MachineInformation (IAsync* async, bool ok,
                                            const CPG::CCPMessage_SM_MachineInformationReply* reply) = 0;
};

} // namespace CPNS
