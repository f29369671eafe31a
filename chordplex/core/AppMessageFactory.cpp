/*
 * Turns received payloads into typed application messages. CreateReceived takes a message and its
 * container, has CreateFromPayload pick the class from the kind byte, then copies the container's
 * timing, source and destinations onto the result. Both return null when no message can be made,
 * so callers have to test for it. A message from CreateReceived is complete when returned, with
 * its addressing already set.
 */
#include "chordplex/core/AppMessageFactory.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"

namespace CPCHAI
{

CBaseAppMessage* CAppMessageFactory::CreateFromPayload (CCHAICore* core, std::uint8_t kindByte,
                                                        const std::uint8_t* begin, const std::uint8_t* end)
{
    // The kind byte packs three things: the direction bit, the flow-counting bit and the kind
    // itself. Both flags are taken out here because the mask below discards them.
    const bool toOutput = (kindByte & CBaseAppMessage::toOutputBit) != 0;
    const bool recordSize = (kindByte & CBaseAppMessage::flowCountedBit) != 0;
    switch (kindByte & CBaseAppMessage::kindMask)
    {
        case CAppEventMessage::kKind:
            return CAppEventMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppModifierMessage::kKind:
            return CAppModifierMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppSelectorMessage::kKind:
            return CAppSelectorMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppTextMessage::kKind:
            return CAppTextMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppMIDISysex::kKind:
            return CAppMIDISysex::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppDataTransferMessage::kKind:
            return CAppDataTransferMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        case CAppCHAIInformationMessage::kKind:
            return CAppCHAIInformationMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        // Both kinds lead to one class, which reads the control type from the payload.
        case CAppInternalControlMessage::kKind:
        case CAppInternalControlMessage::kSharedDisplayKind:
            return CAppInternalControlMessage::CreateFromPayload (core, begin, end, toOutput, recordSize);
        // An unknown kind yields null, which CreateReceived passes on before touching the
        // container's fields.
        default:
            return nullptr;
    }
}

CBaseAppMessage* CAppMessageFactory::CreateReceived (CCHAICore* core, const CPG::CCPContainerMessage& container,
                                                     const CPG::CCPMessage_APP_Generic& message)
{
    const std::uint8_t* payload = message.GetPayload();
    // An empty payload has no bytes to point at, and no kind has an empty layout.
    if (payload == nullptr)
        return nullptr;
    CBaseAppMessage* received =
        CreateFromPayload (core, message.GetKind(), payload, payload + message.GetPayloadLength());
    if (received == nullptr)
        return nullptr;

    // Container options and message flags are separate sets of constants, so each bit is
    // translated by name rather than copied across.
    const std::uint8_t options = container.GetTimeOptions();
    std::uint16_t flags = 0;
    if ((options & CPG::CCPContainerMessage::timeStampFlag) != 0)
        flags |= CBaseAppMessage::containerTimeFlag;
    if ((options & CPG::CCPContainerMessage::songPositionPresent) != 0)
        flags |= CBaseAppMessage::songPositionPresent;
    if ((options & CPG::CCPContainerMessage::systemTimePresent) != 0)
        flags |= CBaseAppMessage::systemTimePresent;
    // A time whose flag is clear is passed as 0 instead of being read from the container. With
    // only timeStampFlag set, the call receives containerTimeFlag, 0 and 0.
    received->SetTimeStamp (flags,
                            (flags & CBaseAppMessage::songPositionPresent) != 0 ? container.GetSongPosition() : 0,
                            (flags & CBaseAppMessage::systemTimePresent) != 0 ? container.GetSystemTime() : 0);
    received->SetSource (container.GetSource());
    // An empty list skips the call and is no failure; only a non-empty list that cannot be stored
    // drops the message.
    if (container.GetDestinations().GetCount() != 0 && ! received->SetDestinations (container.GetDestinations()))
    {
        // Delivered without its addressees would reach the wrong inputs.
        received->Release();
        return nullptr;
    }
    return received;
}

} // namespace CPCHAI
