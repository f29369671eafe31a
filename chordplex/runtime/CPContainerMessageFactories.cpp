// The factories of CCPContainerMessage: the header word each outgoing message
// travels under, its groups, source and target.

#include "chordplex/runtime/CPContainerMessage.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Diag_Timing.h"
#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_NCM.h"

#include <new>

namespace CPG
{

namespace
{
namespace Word
{
constexpr std::uint16_t diagnostics = 0x5B44;
constexpr std::uint16_t warning = 0x6354;
constexpr std::uint16_t warningSourceOnly = 0x6358;
constexpr std::uint16_t ncmRequest = 0x10D0;
constexpr std::uint16_t ncmReply = 0x10C0;
constexpr std::uint16_t lm = 0x42C8;
constexpr std::uint16_t lmSourceOnly = 0x42D8;
constexpr std::uint16_t lmRequest = 0x4248;
constexpr std::uint16_t lmReply = 0x4244;
} // namespace Word
} // namespace

void CCPContainerMessage::Prepare (std::uint16_t headerWord, std::uint32_t groups) noexcept
{
    m_HeaderWord = headerWord;
    m_CHAIGroups = groups;
    Changed();
}

template <typename Message>
Message* CCPContainerMessage::Adopt (Message* message)
{
    if (message == nullptr)
        return nullptr;
    if (AddMessage (message) != ok)
    {
        delete message;
        return nullptr;
    }
    return message;
}

CCPMessage_APP_Generic* CCPContainerMessage::AddAPP_Generic (std::uint32_t classWord, std::uint8_t kind, std::uint16_t payloadLength)
{
    if (payloadLength == 0)
        return nullptr;
    auto* message = new (std::nothrow) CCPMessage_APP_Generic (MessageCode::marker | (classWord & 0x00FFFF00u) | kind);
    if (message != nullptr && ! message->SetPayloadLength (payloadLength))
    {
        delete message;
        return nullptr;
    }
    return Adopt (message);
}

CCPMessage_Diag_Timing* CCPContainerMessage::AddDiag_Timing()
{
    if (! m_Messages.IsEmpty())
        return nullptr;
    Prepare (Word::diagnostics, 0);
    return Adopt (new (std::nothrow) CCPMessage_Diag_Timing());
}

CCPMessage_HM_Warning* CCPContainerMessage::AddHM_Warning (bool sourceOnlyWord, std::uint32_t groups, const CPNS::Endpoint& source, std::uint16_t warningCode, std::uint16_t level, const CPNS::UTF8String& title, const CPNS::UTF8String& text)
{
    Prepare (sourceOnlyWord ? Word::warningSourceOnly : Word::warning, groups);
    m_Source = source;
    return Adopt (new (std::nothrow) CCPMessage_HM_Warning (warningCode, level, title, text));
}

CCPMessage_NCM_WhereIsDeviceIDRequest* CCPContainerMessage::AddNCM_WhereIsDeviceIDRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_WhereIsDeviceIDRequest (transactionId, device));
}

CCPMessage_NCM_WhereIsDeviceIDReply* CCPContainerMessage::AddNCM_WhereIsDeviceIDReply (std::uint16_t transactionId, const CPNS::DeviceID& device, const CPNS::DeviceID& second)
{
    Prepare (Word::ncmReply, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_WhereIsDeviceIDReply (transactionId, device, second));
}

CCPMessage_NCM_Ping* CCPContainerMessage::AddNCM_Ping (std::uint8_t byteValue, const CTransportAddress& address, std::uint64_t value64, std::uint32_t value32)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Ping (byteValue, address, value64, value32));
}

CCPMessage_NCM_NetworkModified* CCPContainerMessage::AddNCM_NetworkModified (const CTransportAddress& address, bool flag0, bool flag1, bool flag2)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_NetworkModified (address, flag0, flag1, flag2));
}

CCPMessage_NCM_Duplicate_CheckDeviceExists* CCPContainerMessage::AddNCM_Duplicate_CheckDeviceExists (const CPNS::DeviceID& device, std::uint8_t flag)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_CheckDeviceExists (device, flag));
}

CCPMessage_NCM_Duplicate_DeviceExists* CCPContainerMessage::AddNCM_Duplicate_DeviceExists (const CPNS::DeviceID& device, std::uint32_t value)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_DeviceExists (device, value));
}

CCPMessage_NCM_Duplicate_Restart* CCPContainerMessage::AddNCM_Duplicate_Restart (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_Restart (device));
}

CCPMessage_NCM_Duplicate_Fixed_Mismatch* CCPContainerMessage::AddNCM_Duplicate_Fixed_Mismatch (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_Fixed_Mismatch (device));
}

CCPMessage_NCM_DevicePresenceRequest* CCPContainerMessage::AddNCM_DevicePresenceRequest (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_DevicePresenceRequest (device));
}

CCPMessage_NCM_DevicePresenceReply* CCPContainerMessage::AddNCM_DevicePresenceReply (const CPNS::DeviceID& device, bool present)
{
    Prepare (Word::ncmReply, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_DevicePresenceReply (device, present));
}

CCPMessage_LM_RootDeviceDuplicateResolutionRequest* CCPContainerMessage::AddLM_RootDeviceDuplicateResolutionRequest (const CPNS::DeviceID& device, std::uint8_t flag)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_RootDeviceDuplicateResolutionRequest (device, flag));
}

CCPMessage_LM_RootDeviceDuplicateResolutionReply* CCPContainerMessage::AddLM_RootDeviceDuplicateResolutionReply (const CPNS::DeviceID& requested, const CPNS::DeviceID& resolved, std::uint16_t result)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_RootDeviceDuplicateResolutionReply (requested, resolved, result));
}

CCPMessage_LM_DeviceDeclaredOrModified* CCPContainerMessage::AddLM_DeviceDeclared (const CPNS::DeviceID& device, const CPNS::DeviceID& parent, const CDeclarationWords& words, bool identityChanged, const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceDeclaredOrModified (CCPMessage_LM_DeviceDeclaredOrModified::kindDeclared, device, parent, words, identityChanged, name));
}

CCPMessage_LM_DeviceDeclaredOrModified* CCPContainerMessage::AddLM_DeviceModified (const CPNS::DeviceID& device, const CPNS::DeviceID& parent, const CDeclarationWords& words, bool identityChanged, const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceDeclaredOrModified (CCPMessage_LM_DeviceDeclaredOrModified::kindModified, device, parent, words, identityChanged, name));
}

CCPMessage_LM_DeviceRemoved* CCPContainerMessage::AddLM_DeviceRemoved (const CPNS::DeviceID& device)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceRemoved (device));
}

CCPMessage_LM_DeviceIdentityChanged* CCPContainerMessage::AddLM_DeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceIdentityChanged (previous, next));
}

CCPMessage_LM_DeviceLostOrNotFound* CCPContainerMessage::AddLM_DeviceLostOrNotFound (const CPNS::DeviceID& device, std::uint16_t reason)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceLostOrNotFound (device, reason));
}

CCPMessage_LM_DeviceLostOrNotFound* CCPContainerMessage::AddLM_DeviceLostOrNotFoundSourceOnly (const CPNS::DeviceID& device, std::uint16_t reason)
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceLostOrNotFound (device, reason));
}

CCPMessage_LM_SubDeviceDeclared* CCPContainerMessage::AddLM_SubDeviceDeclared (const CPNS::DeviceID& device, const CPNS::DeviceID& parent, const CPNS::DeviceID& root, const CDeclarationWords& words, bool identityChanged, const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_SubDeviceDeclared (device, parent, root, words, identityChanged, name));
}

CCPMessage_LM_GlobalSynchronizedClock* CCPContainerMessage::AddLM_GlobalSynchronizedClock (std::uint64_t time, std::uint64_t secondTime, std::uint32_t clockWord, bool restart, bool reset)
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_GlobalSynchronizedClock (time, secondTime, clockWord, restart, reset));
}

CCPMessage_LM_NetworkModified* CCPContainerMessage::AddLM_NetworkModified()
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_NetworkModified());
}

CCPMessage_LM_TransportFlowControl* CCPContainerMessage::AddLM_TransportFlowControl (std::uint8_t state)
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_TransportFlowControl (state));
}

CCPMessage_LM_SetGlobalClockTime* CCPContainerMessage::AddLM_SetGlobalClockTime (std::uint64_t time)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_SetGlobalClockTime (time));
}

CCPMessage_LM_GetVNMInfoRequest* CCPContainerMessage::AddLM_GetVNMInfoRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_GetVNMInfoRequest (transactionId, device));
}

CCPMessage_LM_GetVNMInfoReply* CCPContainerMessage::AddLM_GetVNMInfoReply (std::uint16_t transactionId, const CPNS::DeviceID& target, std::uint16_t version, const CPNS::UTF8String& machineName, const std::uint8_t* extra6)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_GetVNMInfoReply (transactionId, target, version, machineName, extra6));
}

CCPMessage_LM_SetFitness* CCPContainerMessage::AddLM_SetFitness (std::uint8_t fitness)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_SetFitness (fitness));
}

CCPMessage_LM_VNMTray_GetInterfacesRequest* CCPContainerMessage::AddLM_VNMTray_GetInterfacesRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, std::uint8_t selector)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetInterfacesRequest (transactionId, device, selector));
}

CCPMessage_LM_VNMTray_GetInterfacesReply* CCPContainerMessage::AddLM_VNMTray_GetInterfacesReply (std::uint16_t transactionId, const CPNS::DeviceID& target, const CTransportInterface* interfaces, std::uint16_t count)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetInterfacesReply (transactionId, target, interfaces, count));
}

CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest* CCPContainerMessage::AddLM_VNMTray_AddEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CPNS::UTF8String& name, bool flag)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest (transactionId, device, name, flag));
}

CCPMessage_LM_VNMTray_AddEthernetInterfaceReply* CCPContainerMessage::AddLM_VNMTray_AddEthernetInterfaceReply (std::uint16_t transactionId, const CPNS::DeviceID& target, bool added, const std::uint8_t* address6)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_AddEthernetInterfaceReply (transactionId, target, added, address6));
}

CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest* CCPContainerMessage::AddLM_VNMTray_RemEthernetInterfaceRequest (std::uint16_t transactionId, const CPNS::DeviceID& device, const CPNS::UTF8String& name, bool flag)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest (transactionId, device, name, flag));
}

CCPMessage_Generic_Reply* CCPContainerMessage::AddLM_VNMTray_RemEthernetInterfaceReply (std::uint16_t transactionId, const CPNS::DeviceID& target, std::uint8_t status)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_Generic_Reply (0x4200, 0xF2, transactionId, target, status));
}

CCPMessage_LM_VNMTray_ResetStatistics* CCPContainerMessage::AddLM_VNMTray_ResetStatistics()
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_ResetStatistics());
}

CCPMessage_LM_VNMTray_GetStatisticsRequest* CCPContainerMessage::AddLM_VNMTray_GetStatisticsRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetStatisticsRequest (transactionId, device));
}

CCPMessage_LM_VNMTray_GetStatisticsReply* CCPContainerMessage::AddLM_VNMTray_GetStatisticsReply (std::uint16_t transactionId, const CPNS::DeviceID& target)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetStatisticsReply (transactionId, target));
}

CCPMessage_LM_VNMTray_GetFitnessRequest* CCPContainerMessage::AddLM_VNMTray_GetFitnessRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetFitnessRequest (transactionId, device));
}

CCPMessage_LM_VNMTray_GetFitnessReply* CCPContainerMessage::AddLM_VNMTray_GetFitnessReply (std::uint16_t transactionId, const CPNS::DeviceID& target, std::uint8_t fitness)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetFitnessReply (transactionId, target, fitness));
}

CCPMessage_LM_VNMTray_SetTCPIPPort* CCPContainerMessage::AddLM_VNMTray_SetTCPIPPort (std::uint16_t port)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_SetTCPIPPort (port));
}

} // namespace CPG
