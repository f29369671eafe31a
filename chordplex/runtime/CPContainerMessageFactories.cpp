// The factories of CCPContainerMessage: the header word each outgoing message
// travels under, its groups, source and target.

#include "chordplex/runtime/CPContainerMessage.h"

#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_Diag_Timing.h"
#include "chordplex/runtime/CPMessage_Generic_Reply.h"
#include "chordplex/runtime/CPMessage_HM_Warning.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoReply.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_NCM.h"
#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"
#include "chordplex/runtime/CPMessages_SM_Machine.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <new>

namespace CPG
{

namespace
{
namespace Word
{
// These words go unchanged through Prepare into m_HeaderWord. A word describes the whole container
// and not a single message, so when factories with different words run on one container, the last
// one decides for all messages in it.
constexpr std::uint16_t diagnostics = 0x5B44;
// AddHM_Warning chooses between this word and the next by its sourceOnlyWord argument; the message
// it builds is the same either way.
constexpr std::uint16_t warning = 0x6354;
constexpr std::uint16_t warningSourceOnly = 0x6358;
// Not kept for requests alone: AddNCM_NetworkModified and AddNCM_Duplicate_DeviceExists travel
// under it too, while ncmReply serves only the NCM factories whose names end in Reply.
constexpr std::uint16_t ncmRequest = 0x10D0;
constexpr std::uint16_t ncmReply = 0x10C0;
// Carries notices about devices, and also both RootDeviceDuplicateResolution messages, so the
// reply of that pair does not use lmReply.
constexpr std::uint16_t lm = 0x42C8;
// The factories that use this word set no source themselves; the container keeps the source it
// already had.
constexpr std::uint16_t lmSourceOnly = 0x42D8;
// Also used for messages that take no transaction id and so give a reply nothing to match, such as
// AddLM_SetFitness and AddLM_VNMTray_SetTCPIPPort.
constexpr std::uint16_t lmRequest = 0x4248;
// Each factory that uses this word also calls AddSingleTarget, so a new LM reply has to do both.
constexpr std::uint16_t lmReply = 0x4244;
// Each factory that uses this word names one target through AddSingleTarget; the source is
// optional and is set only where the factory takes one.
constexpr std::uint16_t smToDevice = 0x2344;
// Used by AddSM_GetDeviceInfoRequest alone. The other SM requests travel under smToDevice,
// smNoTarget or smSourceOnlyNoTime, so the word cannot be picked from the name of the message.
constexpr std::uint16_t smRequest = 0x2384;
// Used both with a target, as in AddSM_D_RecordingControl, and without one, as in
// AddSM_ServiceDevice. The word alone does not tell whether the factory added a target.
constexpr std::uint16_t smListed = 0x23C4;
constexpr std::uint16_t smSourceOnly = 0x23D4;
// Differs from smSourceOnly in one bit: 0x23D4 ^ 0x23D0 = 0x0004. Only
// AddSM_MachineNeighbourhoodRequest uses it.
constexpr std::uint16_t smSourceOnlyNoTime = 0x23D0;
// Differs from smToDevice in one bit: 0x2354 ^ 0x2344 = 0x0010. AddSM_SignalBroadcast uses it and
// adds no target.
constexpr std::uint16_t smBroadcast = 0x2354;
// The factories that use this word never call AddSingleTarget. The device a request is about goes
// into the message instead, as its device argument.
constexpr std::uint16_t smNoTarget = 0x2340;
} // namespace Word
} // namespace

// Overwrites the word and the groups for the whole container, including messages added earlier.
// The factories call it before they allocate, so a factory that later returns null has still
// changed the header. Source and targets are not touched here; a factory that needs them sets them
// afterwards.
void CCPContainerMessage::Prepare (std::uint16_t headerWord, std::uint32_t groups) noexcept
{
    m_HeaderWord = headerWord;
    m_CHAIGroups = groups;
    Changed();
}

// Last step of the factories: hands a new message to the container and gives it back with its
// concrete type, so that the caller can go on filling it in. After success the container holds the
// message and the caller must not delete it. A null result means that nothing was added.
template <typename Message> Message* CCPContainerMessage::Adopt (Message* message)
{
    // The factories pass the result of new (std::nothrow) straight in, so null here means that
    // memory ran out. Testing it once in this place spares each factory its own check.
    if (message == nullptr)
        return nullptr;
    if (AddMessage (message) != ok)
    {
        // Until AddMessage returns ok the message still belongs to this function, so a refused
        // message has to be freed here or it would leak.
        delete message;
        return nullptr;
    }
    return message;
}

// Does not call Prepare, so the container keeps the header word, groups, source and targets it
// has. The caller has to set these by other means. The payload is only sized here; its content has
// to be written through the returned pointer.
CCPMessage_APP_Generic* CCPContainerMessage::AddAPP_Generic (std::uint32_t classWord, std::uint8_t kind,
                                                             std::uint16_t payloadLength)
{
    // An empty payload is refused before anything is allocated, and the container stays as it was.
    if (payloadLength == 0)
        return nullptr;
    // The mask keeps the two middle bytes of classWord and clears the lowest one to make room for
    // kind. With classWord 0x12345678 and kind 0x9A the result is 0x00345600 | 0x9A = 0x0034569A,
    // combined with the marker. The top byte 0x12 is dropped.
    auto* message = new (std::nothrow) CCPMessage_APP_Generic (MessageCode::marker | (classWord & 0x00FFFF00u) | kind);
    // The null test comes first, so a failed allocation skips SetPayloadLength and falls through
    // to Adopt, which returns null. A message that cannot get its payload is freed here because
    // the container has not taken it yet.
    if (message != nullptr && ! message->SetPayloadLength (payloadLength))
    {
        delete message;
        return nullptr;
    }
    return Adopt (message);
}

// Has to be the first message of its container. It takes no arguments, so any values must be
// filled in through the returned pointer.
CCPMessage_Diag_Timing* CCPContainerMessage::AddDiag_Timing()
{
    // Tested before Prepare, so that a refused call does not put the diagnostics word and zero
    // groups over the header of the messages already there.
    if (! m_Messages.IsEmpty())
        return nullptr;
    Prepare (Word::diagnostics, 0);
    return Adopt (new (std::nothrow) CCPMessage_Diag_Timing());
}

// The caller chooses the header word and the groups. The warning's own content, from warningCode
// to text, goes into the message only and has no effect on how the container is addressed.
CCPMessage_HM_Warning* CCPContainerMessage::AddHM_Warning (bool sourceOnlyWord, std::uint32_t groups,
                                                           const CPNS::Endpoint& source, std::uint16_t warningCode,
                                                           std::uint16_t level, const CPNS::UTF8String& title,
                                                           const CPNS::UTF8String& text)
{
    Prepare (sourceOnlyWord ? Word::warningSourceOnly : Word::warning, groups);
    // The source is stored as a complete endpoint, unlike in the SM factories, which pass only a
    // device ID to SetSourceDeviceID.
    m_Source = source;
    return Adopt (new (std::nothrow) CCPMessage_HM_Warning (warningCode, level, title, text));
}

// The NCM factories all send with groups 0 and set neither source nor target. A device given to
// them is content of the message and does not address the container.
CCPMessage_NCM_WhereIsDeviceIDRequest* CCPContainerMessage::AddNCM_WhereIsDeviceIDRequest (std::uint16_t transactionId,
                                                                                           const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_WhereIsDeviceIDRequest (transactionId, device));
}

// Both device IDs have the same type, so the compiler does not notice when they are swapped;
// device comes first and second follows, as in the constructor. The caller passes the
// transactionId that the reply is to carry.
CCPMessage_NCM_WhereIsDeviceIDReply* CCPContainerMessage::AddNCM_WhereIsDeviceIDReply (std::uint16_t transactionId,
                                                                                       const CPNS::DeviceID& device,
                                                                                       const CPNS::DeviceID& second)
{
    Prepare (Word::ncmReply, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_WhereIsDeviceIDReply (transactionId, device, second));
}

// The constructor takes the 64-bit value before the 32-bit one. Swapping them would still compile,
// with the larger value possibly cut to 32 bits.
CCPMessage_NCM_Ping* CCPContainerMessage::AddNCM_Ping (std::uint8_t byteValue, const CTransportAddress& address,
                                                       std::uint64_t value64, std::uint32_t value32)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Ping (byteValue, address, value64, value32));
}

// The three flags are told apart by position alone, so their order must stay the same here, in the
// constructor and at the callers.
CCPMessage_NCM_NetworkModified* CCPContainerMessage::AddNCM_NetworkModified (const CTransportAddress& address,
                                                                             bool flag0, bool flag1, bool flag2)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_NetworkModified (address, flag0, flag1, flag2));
}

CCPMessage_NCM_Duplicate_CheckDeviceExists*
CCPContainerMessage::AddNCM_Duplicate_CheckDeviceExists (const CPNS::DeviceID& device, std::uint8_t flag)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_CheckDeviceExists (device, flag));
}

// Takes no transaction id although it uses the request word. The device and the value are what a
// receiver has to go by.
CCPMessage_NCM_Duplicate_DeviceExists* CCPContainerMessage::AddNCM_Duplicate_DeviceExists (const CPNS::DeviceID& device,
                                                                                           std::uint32_t value)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_DeviceExists (device, value));
}

CCPMessage_NCM_Duplicate_Restart* CCPContainerMessage::AddNCM_Duplicate_Restart (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_Restart (device));
}

CCPMessage_NCM_Duplicate_Fixed_Mismatch*
CCPContainerMessage::AddNCM_Duplicate_Fixed_Mismatch (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_Duplicate_Fixed_Mismatch (device));
}

CCPMessage_NCM_DevicePresenceRequest* CCPContainerMessage::AddNCM_DevicePresenceRequest (const CPNS::DeviceID& device)
{
    Prepare (Word::ncmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_DevicePresenceRequest (device));
}

// Unlike the WhereIsDeviceID pair, the presence request and reply carry no transaction id, so the
// device ID is the only argument that ties this answer to its question.
CCPMessage_NCM_DevicePresenceReply* CCPContainerMessage::AddNCM_DevicePresenceReply (const CPNS::DeviceID& device,
                                                                                     bool present)
{
    Prepare (Word::ncmReply, 0);
    return Adopt (new (std::nothrow) CCPMessage_NCM_DevicePresenceReply (device, present));
}

CCPMessage_LM_RootDeviceDuplicateResolutionRequest*
CCPContainerMessage::AddLM_RootDeviceDuplicateResolutionRequest (const CPNS::DeviceID& device, std::uint8_t flag)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_RootDeviceDuplicateResolutionRequest (device, flag));
}

// Travels under the same word as its request and adds no target. Requested and resolved are both
// device IDs, and only their order tells the ID that was asked about from the outcome.
CCPMessage_LM_RootDeviceDuplicateResolutionReply*
CCPContainerMessage::AddLM_RootDeviceDuplicateResolutionReply (const CPNS::DeviceID& requested,
                                                               const CPNS::DeviceID& resolved, std::uint16_t result)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_RootDeviceDuplicateResolutionReply (requested, resolved, result));
}

// Builds the same message class as AddLM_DeviceModified; only the kind constant differs. A change
// to the arguments of that class has to be made in both factories.
CCPMessage_LM_DeviceDeclaredOrModified* CCPContainerMessage::AddLM_DeviceDeclared (const CPNS::DeviceID& device,
                                                                                   const CPNS::DeviceID& parent,
                                                                                   const CDeclarationWords& words,
                                                                                   bool identityChanged,
                                                                                   const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceDeclaredOrModified (
        CCPMessage_LM_DeviceDeclaredOrModified::kindDeclared, device, parent, words, identityChanged, name));
}

// Takes the complete set of words and the name, just as a declaration does, and not only the parts
// that changed.
CCPMessage_LM_DeviceDeclaredOrModified* CCPContainerMessage::AddLM_DeviceModified (const CPNS::DeviceID& device,
                                                                                   const CPNS::DeviceID& parent,
                                                                                   const CDeclarationWords& words,
                                                                                   bool identityChanged,
                                                                                   const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceDeclaredOrModified (
        CCPMessage_LM_DeviceDeclaredOrModified::kindModified, device, parent, words, identityChanged, name));
}

CCPMessage_LM_DeviceRemoved* CCPContainerMessage::AddLM_DeviceRemoved (const CPNS::DeviceID& device)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceRemoved (device));
}

// The previous ID comes first and the next one second, the same order as in
// AddSM_DeviceIdentityChanged. Unlike that factory, this one does not set the container's source.
CCPMessage_LM_DeviceIdentityChanged* CCPContainerMessage::AddLM_DeviceIdentityChanged (const CPNS::DeviceID& previous,
                                                                                       const CPNS::DeviceID& next)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceIdentityChanged (previous, next));
}

// Shares its message class with the SourceOnly variant below. The two differ in the header word
// and in nothing else, so the choice between them is about addressing and not about content.
CCPMessage_LM_DeviceLostOrNotFound* CCPContainerMessage::AddLM_DeviceLostOrNotFound (const CPNS::DeviceID& device,
                                                                                     std::uint16_t reason)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceLostOrNotFound (device, reason));
}

CCPMessage_LM_DeviceLostOrNotFound*
CCPContainerMessage::AddLM_DeviceLostOrNotFoundSourceOnly (const CPNS::DeviceID& device, std::uint16_t reason)
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_DeviceLostOrNotFound (device, reason));
}

// Has a root device in addition to the parent that AddLM_DeviceDeclared takes. The three IDs are
// passed in the order device, parent, root, and mixing them up would compile without a warning.
CCPMessage_LM_SubDeviceDeclared*
CCPContainerMessage::AddLM_SubDeviceDeclared (const CPNS::DeviceID& device, const CPNS::DeviceID& parent,
                                              const CPNS::DeviceID& root, const CDeclarationWords& words,
                                              bool identityChanged, const CPNS::UTF8String& name)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_SubDeviceDeclared (device, parent, root, words, identityChanged, name));
}

// Both times are 64-bit values in a fixed order, followed by the 32-bit clockWord. Restart and
// reset are separate flags and are passed on as given; neither is derived from the other here.
CCPMessage_LM_GlobalSynchronizedClock* CCPContainerMessage::AddLM_GlobalSynchronizedClock (std::uint64_t time,
                                                                                           std::uint64_t secondTime,
                                                                                           std::uint32_t clockWord,
                                                                                           bool restart, bool reset)
{
    Prepare (Word::lmSourceOnly, 0);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_GlobalSynchronizedClock (time, secondTime, clockWord, restart, reset));
}

// The message takes no arguments: its arrival is the whole notice, and a receiver that wants
// details has to get them elsewhere.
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

// Sends the time under the lm word. AddSM_SetGlobalClockTime is the SM counterpart, with a message
// class and a header word of its own.
CCPMessage_LM_SetGlobalClockTime* CCPContainerMessage::AddLM_SetGlobalClockTime (std::uint64_t time)
{
    Prepare (Word::lm, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_SetGlobalClockTime (time));
}

// The device goes into the message only. The container gets no target, in contrast to the matching
// reply.
CCPMessage_LM_GetVNMInfoRequest* CCPContainerMessage::AddLM_GetVNMInfoRequest (std::uint16_t transactionId,
                                                                               const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_GetVNMInfoRequest (transactionId, device));
}

// The transaction id has to be the one from the request. The extra6 pointer comes without a
// length, so how much is read from it is settled by the message class and not by this factory.
CCPMessage_LM_GetVNMInfoReply* CCPContainerMessage::AddLM_GetVNMInfoReply (std::uint16_t transactionId,
                                                                           const CPNS::DeviceID& target,
                                                                           std::uint16_t version,
                                                                           const CPNS::UTF8String& machineName,
                                                                           const std::uint8_t* extra6)
{
    Prepare (Word::lmReply, 0);
    // The target is needed twice: here it addresses the container, and below it becomes part of
    // the message. Both have to name the same device.
    AddSingleTarget (target);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_GetVNMInfoReply (transactionId, target, version, machineName, extra6));
}

CCPMessage_LM_SetFitness* CCPContainerMessage::AddLM_SetFitness (std::uint8_t fitness)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_SetFitness (fitness));
}

CCPMessage_LM_VNMTray_GetInterfacesRequest*
CCPContainerMessage::AddLM_VNMTray_GetInterfacesRequest (std::uint16_t transactionId, const CPNS::DeviceID& device,
                                                         std::uint8_t selector)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetInterfacesRequest (transactionId, device, selector));
}

// The count has to match the array behind interfaces, because it is the only thing that tells the
// message how many entries there are.
CCPMessage_LM_VNMTray_GetInterfacesReply*
CCPContainerMessage::AddLM_VNMTray_GetInterfacesReply (std::uint16_t transactionId, const CPNS::DeviceID& target,
                                                       const CTransportInterface* interfaces, std::uint16_t count)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_VNMTray_GetInterfacesReply (transactionId, target, interfaces, count));
}

CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest* CCPContainerMessage::AddLM_VNMTray_AddEthernetInterfaceRequest (
    std::uint16_t transactionId, const CPNS::DeviceID& device, const CPNS::UTF8String& name, bool flag)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_VNMTray_AddEthernetInterfaceRequest (transactionId, device, name, flag));
}

// Reports the outcome in added. The address6 pointer has no length beside it, so the caller must
// supply what the message class expects.
CCPMessage_LM_VNMTray_AddEthernetInterfaceReply*
CCPContainerMessage::AddLM_VNMTray_AddEthernetInterfaceReply (std::uint16_t transactionId, const CPNS::DeviceID& target,
                                                              bool added, const std::uint8_t* address6)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_VNMTray_AddEthernetInterfaceReply (transactionId, target, added, address6));
}

CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest* CCPContainerMessage::AddLM_VNMTray_RemEthernetInterfaceRequest (
    std::uint16_t transactionId, const CPNS::DeviceID& device, const CPNS::UTF8String& name, bool flag)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow)
                      CCPMessage_LM_VNMTray_RemEthernetInterfaceRequest (transactionId, device, name, flag));
}

// Has no message class of its own, unlike the reply for adding an interface, so callers get the
// general reply type back.
CCPMessage_Generic_Reply* CCPContainerMessage::AddLM_VNMTray_RemEthernetInterfaceReply (std::uint16_t transactionId,
                                                                                        const CPNS::DeviceID& target,
                                                                                        std::uint8_t status)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    // The generic class serves more than one message, so the two codes have to be given here. The
    // other LM factories leave such codes to their message classes.
    return Adopt (new (std::nothrow) CCPMessage_Generic_Reply (0x4200, 0xF2, transactionId, target, status));
}

CCPMessage_LM_VNMTray_ResetStatistics* CCPContainerMessage::AddLM_VNMTray_ResetStatistics()
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_ResetStatistics());
}

CCPMessage_LM_VNMTray_GetStatisticsRequest*
CCPContainerMessage::AddLM_VNMTray_GetStatisticsRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetStatisticsRequest (transactionId, device));
}

// Takes no figures. The message starts with the transaction id and the target, and the statistics
// have to be put in through the returned pointer before the container is sent.
CCPMessage_LM_VNMTray_GetStatisticsReply*
CCPContainerMessage::AddLM_VNMTray_GetStatisticsReply (std::uint16_t transactionId, const CPNS::DeviceID& target)
{
    Prepare (Word::lmReply, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetStatisticsReply (transactionId, target));
}

CCPMessage_LM_VNMTray_GetFitnessRequest*
CCPContainerMessage::AddLM_VNMTray_GetFitnessRequest (std::uint16_t transactionId, const CPNS::DeviceID& device)
{
    Prepare (Word::lmRequest, 0);
    return Adopt (new (std::nothrow) CCPMessage_LM_VNMTray_GetFitnessRequest (transactionId, device));
}

// Carries the fitness as one byte, the same width that AddLM_SetFitness takes, so a value can be
// set and read back without conversion.
CCPMessage_LM_VNMTray_GetFitnessReply* CCPContainerMessage::AddLM_VNMTray_GetFitnessReply (std::uint16_t transactionId,
                                                                                           const CPNS::DeviceID& target,
                                                                                           std::uint8_t fitness)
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

// Addressed by groups and source alone; no target is added although the word is smListed.
CCPMessage_SM_ServiceDevice*
CCPContainerMessage::AddSM_ServiceDevice (std::uint32_t groups, const CPNS::DeviceID& source, std::uint16_t service)
{
    Prepare (Word::smListed, groups);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_ServiceDevice (service));
}

CCPMessage_SM_DeviceDeclarationXXX*
CCPContainerMessage::AddSM_DeviceDeclaration (std::uint8_t kind, const CPNS::DeviceID& device,
                                              const CPNS::DeviceID& parent, const CDeclarationWords& words,
                                              const CPNS::UTF8String& name, const CPNS::UTF8String& machineName)
{
    // The groups come from the declaration itself, so the container's header always agrees with
    // the chaiGroups word inside the message. There is no separate groups argument that could
    // differ from it.
    Prepare (Word::smSourceOnly, words[DeclarationWord::chaiGroups]);
    SetSourceDeviceID (device);
    return Adopt (new (std::nothrow)
                      CCPMessage_SM_DeviceDeclarationXXX (kind, device, parent, words, name, machineName));
}

CCPMessage_SM_DeviceIdentityChanged* CCPContainerMessage::AddSM_DeviceIdentityChanged (const CPNS::DeviceID& previous,
                                                                                       const CPNS::DeviceID& next)
{
    Prepare (Word::smSourceOnly, 0);
    // The container is sent in the name of the new ID, not of the one being given up. The old ID
    // is found only inside the message.
    SetSourceDeviceID (next);
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceIdentityChanged (previous, next));
}

CCPMessage_SM_DeviceDiscarded* CCPContainerMessage::AddSM_DeviceDiscarded (const CPNS::DeviceID& device,
                                                                           std::uint16_t reason)
{
    Prepare (Word::smSourceOnly, 0);
    // The discarded device itself is named as the source, and the same ID is repeated in the
    // message together with the reason.
    SetSourceDeviceID (device);
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceDiscarded (device, reason));
}

// The arguments a1 to a4 are passed through in order without being interpreted. Section, parameter
// and controller must be given for each kind, since they are references and have no defaults here.
CCPMessage_SM_GetDeviceInfoRequest* CCPContainerMessage::AddSM_GetDeviceInfoRequest (
    const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId, std::uint16_t kind,
    std::uint16_t a1, std::uint16_t a2, std::uint16_t a3, std::uint16_t a4, const CPNS::SectionID& section,
    const CPNS::ParameterID& parameter, const CPNS::ControllerID& controller)
{
    Prepare (Word::smRequest, 0);
    SetSourceDeviceID (source);
    // The target addresses the container and is also the device that the message carries, unlike
    // in the reply, which carries the source.
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_GetDeviceInfoRequest (transactionId, target, kind, a1, a2, a3, a4,
                                                                         section, parameter, controller));
}

CCPMessage_SM_GetDeviceInfoReply* CCPContainerMessage::AddSM_GetDeviceInfoReply (const CPNS::DeviceID& source,
                                                                                 const CPNS::DeviceID& target,
                                                                                 std::uint16_t transactionId)
{
    Prepare (Word::smToDevice, 0);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    // The message gets the source, meaning the device that answers, while the target is used for
    // the container only. Passing the target here would compile just as well, since both are
    // device IDs. The information itself is added later through the returned pointer.
    return Adopt (new (std::nothrow) CCPMessage_SM_GetDeviceInfoReply (transactionId, source));
}

// Starts an enumeration. The groups narrow the container's header and the filter goes into the
// message. The flags f0 to f4 are told apart by position only and have to reach the constructor in
// the same order.
CCPMessage_SM_DeviceEnumerationFindFirstRequest* CCPContainerMessage::AddSM_DeviceEnumerationFindFirstRequest (
    std::uint32_t groups, const CPNS::DeviceID& source, std::uint16_t transactionId, const CPNS::DeviceID& device,
    const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2, bool f3, bool f4)
{
    Prepare (Word::smNoTarget, groups);
    SetSourceDeviceID (source);
    // The final 1 is fixed here and in the other three enumeration requests; callers have no way
    // to change it.
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceEnumerationFindFirstRequest (transactionId, device, filter, f0,
                                                                                      f1, f2, f3, f4, 1));
}

// Same arguments and header as the FindFirst request; only the message class differs, so the two
// have to be changed together.
CCPMessage_SM_DeviceEnumerationFindLastRequest* CCPContainerMessage::AddSM_DeviceEnumerationFindLastRequest (
    std::uint32_t groups, const CPNS::DeviceID& source, std::uint16_t transactionId, const CPNS::DeviceID& device,
    const CDeviceDeclarationData& filter, bool f0, bool f1, bool f2, bool f3, bool f4)
{
    Prepare (Word::smNoTarget, groups);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceEnumerationFindLastRequest (transactionId, device, filter, f0,
                                                                                     f1, f2, f3, f4, 1));
}

// Continues from a known place: it takes a record where FindFirst takes a filter. There are no
// flags, and the groups are set to 0, so groups from an earlier request in the same container
// would be lost.
CCPMessage_SM_DeviceEnumerationFindNextRequest*
CCPContainerMessage::AddSM_DeviceEnumerationFindNextRequest (const CPNS::DeviceID& source, std::uint16_t transactionId,
                                                             const CPNS::DeviceID& device,
                                                             const CDeviceDeclarationData& record)
{
    Prepare (Word::smNoTarget, 0);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceEnumerationFindNextRequest (transactionId, device, record, 1));
}

// The counterpart of the FindNext request, with the same header and arguments. Only the class
// tells the direction.
CCPMessage_SM_DeviceEnumerationFindPreviousRequest* CCPContainerMessage::AddSM_DeviceEnumerationFindPreviousRequest (
    const CPNS::DeviceID& source, std::uint16_t transactionId, const CPNS::DeviceID& device,
    const CDeviceDeclarationData& record)
{
    Prepare (Word::smNoTarget, 0);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow)
                      CCPMessage_SM_DeviceEnumerationFindPreviousRequest (transactionId, device, record, 1));
}

// Carries one device that was found. The words, IDs and names describe that device, while source
// and target concern the two ends of the exchange. The record has the type that the FindNext and
// FindPrevious requests take.
CCPMessage_SM_DeviceEnumerationReply* CCPContainerMessage::AddSM_DeviceEnumerationReply (
    const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId,
    const CDeclarationWords& words, const CPNS::DeviceID& found, const CPNS::DeviceID& parent,
    const CPNS::UTF8String& name, const CPNS::UTF8String& machineName, const CDeviceDeclarationData& record)
{
    Prepare (Word::smToDevice, 0);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    // After the source come the words and then found and parent. Four device IDs of one type meet
    // in this factory, so the order deserves care when it is edited.
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceEnumerationReply (transactionId, source, words, found, parent,
                                                                           name, machineName, record));
}

// Answers with a result byte instead of a device. It sets no source, and the message carries the
// target, whereas AddSM_DeviceEnumerationReply sets a source and puts that into the message.
CCPMessage_SM_DeviceEnumerationDoneReply*
CCPContainerMessage::AddSM_DeviceEnumerationDoneReply (const CPNS::DeviceID& target, std::uint16_t transactionId,
                                                       std::uint8_t result)
{
    Prepare (Word::smToDevice, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_DeviceEnumerationDoneReply (transactionId, target, result));
}

// The device IDs address the container; the two endpoints are content and go into the message with
// the command and the port.
CCPMessage_SM_Remote_Destination*
CCPContainerMessage::AddSM_Remote_Destination (std::uint32_t groups, const CPNS::DeviceID& source,
                                               const CPNS::DeviceID& target, std::uint16_t command, std::uint16_t port,
                                               const CPNS::Endpoint& first, const CPNS::Endpoint& second)
{
    Prepare (Word::smToDevice, groups);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_Remote_Destination (command, port, first, second));
}

// There are two group values with different uses: groups goes into the container's header, and
// chaiGroups travels inside the message. Both are 32-bit numbers, so a mix-up would compile.
CCPMessage_SM_Remote_GenericChange*
CCPContainerMessage::AddSM_Remote_GenericChange (std::uint32_t groups, const CPNS::DeviceID& target,
                                                 const CPNS::UTF8String& name, std::uint8_t flag, std::uint32_t value,
                                                 std::uint32_t chaiGroups)
{
    Prepare (Word::smToDevice, groups);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_Remote_GenericChange (name, flag, value, chaiGroups));
}

// Has no target, so groups and source are all the addressing it gets. AddSM_D_RecordingControl is
// the variant for one device and takes an extra argument word.
CCPMessage_SM_B_RecordingControl* CCPContainerMessage::AddSM_B_RecordingControl (std::uint32_t groups,
                                                                                 const CPNS::DeviceID& source,
                                                                                 std::uint16_t command)
{
    Prepare (Word::smSourceOnly, groups);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_B_RecordingControl (command));
}

CCPMessage_SM_D_RecordingControl* CCPContainerMessage::AddSM_D_RecordingControl (std::uint32_t groups,
                                                                                 const CPNS::DeviceID& source,
                                                                                 const CPNS::DeviceID& target,
                                                                                 std::uint16_t command,
                                                                                 std::uint16_t argument)
{
    Prepare (Word::smListed, groups);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_D_RecordingControl (command, argument));
}

// Asks for one block: offset says where to start and longest limits its size. The reply carries a
// nextOffset, which gives the caller the start of the following request until a reply has
// lastBlock set.
CCPMessage_SM_D_CollectSetupDataRequest* CCPContainerMessage::AddSM_D_CollectSetupDataRequest (
    std::uint32_t groups, const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId,
    std::uint16_t kind, std::uint32_t reference, std::uint32_t offset, std::uint16_t longest)
{
    Prepare (Word::smToDevice, groups);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_D_CollectSetupDataRequest (transactionId, target, kind, reference,
                                                                              offset, longest));
}

// Built in two steps, because SetData can fail and a constructor could not report that without an
// exception. The message is constructed with the source, the device that answers, whereas the
// request carries the target.
CCPMessage_SM_D_CollectSetupDataReply* CCPContainerMessage::AddSM_D_CollectSetupDataReply (
    const CPNS::DeviceID& source, const CPNS::DeviceID& target, std::uint16_t transactionId, std::uint8_t status,
    std::uint8_t format, std::uint8_t kind, std::uint32_t reference, std::uint32_t nextOffset, std::uint16_t length,
    bool lastBlock, const std::uint8_t* bytes)
{
    Prepare (Word::smToDevice, 0);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    auto* reply = new (std::nothrow) CCPMessage_SM_D_CollectSetupDataReply (transactionId, source);
    // On failure the reply is freed here since the container does not hold it yet. The header,
    // source and target set above remain in the container even though null is returned.
    if (reply != nullptr && ! reply->SetData (status, format, kind, reference, nextOffset, length, lastBlock, bytes))
    {
        delete reply;
        return nullptr;
    }
    return Adopt (reply);
}

// Sends one block in the other direction, with the same two steps as the collect reply. Here the
// message carries the target, as requests in this exchange do. The caller advances offset from
// block to block and sets lastBlock on the final one.
CCPMessage_SM_D_RestoreSetupDataRequest*
CCPContainerMessage::AddSM_D_RestoreSetupDataRequest (std::uint32_t groups, const CPNS::DeviceID& source,
                                                      const CPNS::DeviceID& target, std::uint16_t transactionId,
                                                      std::uint8_t kind, std::uint32_t reference, std::uint32_t offset,
                                                      std::uint16_t length, bool lastBlock, const std::uint8_t* bytes)
{
    Prepare (Word::smToDevice, groups);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    auto* request = new (std::nothrow) CCPMessage_SM_D_RestoreSetupDataRequest (transactionId, target);
    if (request != nullptr && ! request->SetData (kind, reference, offset, length, lastBlock, bytes))
    {
        delete request;
        return nullptr;
    }
    return Adopt (request);
}

CCPMessage_SM_D_RestoreSetupDataReply*
CCPContainerMessage::AddSM_D_RestoreSetupDataReply (const CPNS::DeviceID& source, const CPNS::DeviceID& target,
                                                    std::uint16_t transactionId, std::uint8_t status,
                                                    std::uint32_t reference, std::uint32_t offset)
{
    Prepare (Word::smToDevice, 0);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    auto* reply = new (std::nothrow) CCPMessage_SM_D_RestoreSetupDataReply (transactionId, source);
    // SetResult returns nothing that is checked, so the test is only there to avoid calling it on
    // null. Adopt then turns a failed allocation into a null result.
    if (reply != nullptr)
        reply->SetResult (status, reference, offset);
    return Adopt (reply);
}

// Adds a signal without touching the header, source or targets, so the container must be addressed
// already. After AddSM_SignalToDevice, for example, a second signal added this way goes to the
// same device under the same word.
CCPMessage_SM_Signal* CCPContainerMessage::AddSM_Signal (std::uint16_t signal, std::uint16_t a1, std::uint16_t a2,
                                                         std::uint16_t a3, std::uint16_t a4,
                                                         const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint)
{
    return Adopt (new (std::nothrow) CCPMessage_SM_Signal (true, signal, a1, a2, a3, a4, text, endpoint));
}

// Addresses the container and then builds the same message as AddSM_Signal, with true as its first
// argument.
CCPMessage_SM_Signal* CCPContainerMessage::AddSM_SignalToDevice (std::uint32_t groups, const CPNS::DeviceID& source,
                                                                 const CPNS::DeviceID& target, std::uint16_t signal,
                                                                 std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
                                                                 std::uint16_t a4, const CPNS::UTF8String& text,
                                                                 const CPNS::Endpoint& endpoint)
{
    Prepare (Word::smToDevice, groups);
    SetSourceDeviceID (source);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_Signal (true, signal, a1, a2, a3, a4, text, endpoint));
}

CCPMessage_SM_Signal* CCPContainerMessage::AddSM_SignalBroadcast (std::uint32_t groups, const CPNS::DeviceID& source,
                                                                  std::uint16_t signal, std::uint16_t a1,
                                                                  std::uint16_t a2, std::uint16_t a3, std::uint16_t a4,
                                                                  const CPNS::UTF8String& text,
                                                                  const CPNS::Endpoint& endpoint)
{
    Prepare (Word::smBroadcast, groups);
    SetSourceDeviceID (source);
    // The first argument is false here and true in the other two signal factories. It has to
    // change together with the smBroadcast word and the absence of a target.
    return Adopt (new (std::nothrow) CCPMessage_SM_Signal (false, signal, a1, a2, a3, a4, text, endpoint));
}

// Sets a target but no source, so the container keeps whatever source it had. The assignment and
// the name go to the message as given.
CCPMessage_SM_AssignController*
CCPContainerMessage::AddSM_AssignController (const CPNS::DeviceID& target, const CPNS::ControllerID& controller,
                                             const CPCHAI::CControllerAssignment& assignment,
                                             const CPNS::UTF8String& name)
{
    Prepare (Word::smToDevice, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_AssignController (controller, assignment, name));
}

// The request has a source and no target; the device it concerns is only in the message. A reply
// can use that source as its target.
CCPMessage_SM_MachineInformationRequest*
CCPContainerMessage::AddSM_MachineInformationRequest (const CPNS::DeviceID& source, std::uint16_t transactionId,
                                                      const CPNS::DeviceID& device, std::uint16_t kind)
{
    Prepare (Word::smNoTarget, 0);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_MachineInformationRequest (transactionId, device, kind));
}

// The target serves both as the container's address and as part of the message. No source is set
// here.
CCPMessage_SM_MachineInformationReply*
CCPContainerMessage::AddSM_MachineInformationReply (const CPNS::DeviceID& target, std::uint16_t transactionId,
                                                    std::uint16_t format, const CTransportAddress& first)
{
    Prepare (Word::smToDevice, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_MachineInformationReply (transactionId, target, format, first));
}

// Differs from the machine information request in its word, and its request argument is one byte
// where the other takes a 16-bit kind.
CCPMessage_SM_MachineNeighbourhoodRequest*
CCPContainerMessage::AddSM_MachineNeighbourhoodRequest (const CPNS::DeviceID& source, std::uint16_t transactionId,
                                                        const CPNS::DeviceID& device, std::uint8_t request)
{
    Prepare (Word::smSourceOnlyNoTime, 0);
    SetSourceDeviceID (source);
    return Adopt (new (std::nothrow) CCPMessage_SM_MachineNeighbourhoodRequest (transactionId, device, request));
}

// Uses smListed where the machine information reply uses smToDevice, although both add one target
// and carry it in the message.
CCPMessage_SM_MachineNeighbourhoodReply*
CCPContainerMessage::AddSM_MachineNeighbourhoodReply (const CPNS::DeviceID& target, std::uint16_t transactionId,
                                                      const CTransportAddress& own)
{
    Prepare (Word::smListed, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_MachineNeighbourhoodReply (transactionId, target, own));
}

// The target addresses the container only; the message has just the command and the controller.
CCPMessage_SM_Learn* CCPContainerMessage::AddSM_Learn (const CPNS::DeviceID& target, std::uint16_t command,
                                                       const CPNS::ControllerID& controller)
{
    Prepare (Word::smToDevice, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_Learn (command, controller));
}

// Two device IDs with different roles: target receives the container, device is what the message
// is about. Swapping them would compile.
CCPMessage_SM_SmartConnectWire* CCPContainerMessage::AddSM_SmartConnectWire (const CPNS::DeviceID& target,
                                                                             const CPNS::DeviceID& device)
{
    Prepare (Word::smToDevice, 0);
    AddSingleTarget (target);
    return Adopt (new (std::nothrow) CCPMessage_SM_SmartConnectWire (device));
}

// Sets neither source nor target and puts the groups to 0, so the time is the only thing the
// caller decides.
CCPMessage_SM_SetGlobalClockTime* CCPContainerMessage::AddSM_SetGlobalClockTime (std::uint64_t time)
{
    Prepare (Word::smListed, 0);
    return Adopt (new (std::nothrow) CCPMessage_SM_SetGlobalClockTime (time));
}

} // namespace CPG
