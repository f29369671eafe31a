/*
 * Frames a message's payload for the container and restores it on receipt, leaving the layout to
 * the virtual WritePayload and ReadPayload of each kind. Outgoing messages pass through
 * SerializeTo, which reserves the reported size and lets the kind fill it. Incoming ones pass
 * through ReadReceived, and copies run the model's writer into the new object's reader. The view
 * methods turn the common object into one interface by its object type.
 */
#include "chordplex/core/BaseAppMessage.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IDataTransferMessage.h"
#include "chordplex/core/IEventMessage.h"
#include "chordplex/core/IMIDISysexMessage.h"
#include "chordplex/core/IModifierMessage.h"
#include "chordplex/core/ISelectorMessage.h"
#include "chordplex/core/ITextMessage.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <memory>
#include <new>

namespace CPCHAI
{

namespace
{
namespace ObjectType
{
// These values have to equal the kObjectType of the message classes, such as 0x8202 for the
// selector; a mismatch would make that view come back null.
constexpr std::uint16_t event = 0x8200;
constexpr std::uint16_t modifier = 0x8201;
constexpr std::uint16_t selector = 0x8202;
constexpr std::uint16_t dataTransfer = 0x8203;
constexpr std::uint16_t sysex = 0x8204;
constexpr std::uint16_t text = 0x8206;
} // namespace ObjectType

template <typename View> View* ViewIf (CBaseAppMessage* message, std::uint16_t objectType)
{
    // The type number is compared first, so the cross-cast between the two base classes runs only
    // for the matching kind.
    return message->GetObjectType() == objectType ? dynamic_cast<View*> (message) : nullptr;
}
} // namespace

CBaseAppMessage::CBaseAppMessage (std::uint16_t objectType, CCHAICore* core, bool toOutput, bool flowCounted)
    : CCHAIObject (objectType, core, kDestructionLevel, this),
      m_MessageFlags ((std::uint8_t) ((flowCounted ? 1 : 0) + (toOutput ? 2 : 0)))
{
}

CPNS::IEventMessage* CBaseAppMessage::ToEventMessage()
{
    return ViewIf<CPNS::IEventMessage> (this, ObjectType::event);
}

CPNS::IModifierMessage* CBaseAppMessage::ToModifierMessage()
{
    return ViewIf<CPNS::IModifierMessage> (this, ObjectType::modifier);
}

CPNS::ISelectorMessage* CBaseAppMessage::ToSelectorMessage()
{
    return ViewIf<CPNS::ISelectorMessage> (this, ObjectType::selector);
}

CPNS::ITextMessage* CBaseAppMessage::ToTextMessage()
{
    return ViewIf<CPNS::ITextMessage> (this, ObjectType::text);
}

CPNS::IMIDISysexMessage* CBaseAppMessage::ToMIDISysexMessage()
{
    return ViewIf<CPNS::IMIDISysexMessage> (this, ObjectType::sysex);
}

CPNS::IDataTransferMessage* CBaseAppMessage::ToDataTransferMessage()
{
    return ViewIf<CPNS::IDataTransferMessage> (this, ObjectType::dataTransfer);
}

CPNS::Endpoint CBaseAppMessage::GetDestination (std::uint16_t index) const
{
    // An index at or past the capacity gives a default endpoint instead of reading outside the
    // list.
    return index < m_Destinations.GetCapacity() ? m_Destinations[index] : CPNS::Endpoint();
}

bool CBaseAppMessage::IsPerformanceType (std::uint16_t objectType) noexcept
{
    return objectType != ObjectType::dataTransfer && objectType != ObjectType::sysex;
}

std::uint8_t CBaseAppMessage::GetKindByte() const noexcept
{
    // A flow-counted selector (kind 3) gives 0x43 towards an input and 0xC3 towards an output.
    return (std::uint8_t) ((GetKind() & kindMask) | (IsFlowCounted() ? flowCountedBit : 0) |
                           (IsToOutput() ? toOutputBit : 0));
}

bool CBaseAppMessage::SerializeTo (CPG::CCPContainerMessage& container, std::uint16_t& size) const
{
    size = GetPayloadSize();
    CPG::CCPMessage_APP_Generic* generic = container.AddAPP_Generic (kClassWord, GetKindByte(), size);
    if (generic == nullptr)
        return false;
    CPG::CWireWriter writer (generic->GetWritablePayload(), size);
    // Our own layouts always fit the size they report.
    return WritePayload (writer);
}

void CBaseAppMessage::SetTimeStamp (std::uint16_t flags, std::uint32_t songPosition, std::uint64_t systemTime) noexcept
{
    m_TimeStampFlags = flags;
    m_SongPosition = songPosition;
    m_SystemTime = systemTime;
}

bool CBaseAppMessage::SetDestinations (const CPG::CDestinationList& destinations)
{
    // Room for every entry is reserved first, so running out of memory shows here and not halfway
    // through the loop.
    if (! m_Destinations.Initialize (destinations.GetCount()))
        return false;
    for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
        m_Destinations.PushBack (destinations[i]);
    return true;
}

void CBaseAppMessage::SetFlowCounted (bool flowCounted) noexcept
{
    // Only bit 0 is replaced; the to-output bit set at construction stays.
    m_MessageFlags = (std::uint8_t) ((m_MessageFlags & ~1u) | (flowCounted ? 1u : 0u));
}

bool CBaseAppMessage::RegisterInCore()
{
    // A message without a core cannot be registered, so the factories delete it and return null.
    return GetCore() != nullptr && RegisterIn (&GetCore()->GetTrashCan());
}

bool CBaseAppMessage::CopyPayloadFrom (const CBaseAppMessage& model)
{
    // Just the payload is carried over; time stamp, source, destinations and flags keep the new
    // object's own values.
    const std::uint16_t size = model.GetPayloadSize();
    // A payload of size 0 still gets one byte, so a null pointer means only that memory ran out.
    std::unique_ptr<std::uint8_t[]> bytes (new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
    if (bytes == nullptr)
        return false;
    CPG::CWireWriter writer (bytes.get(), size);
    if (! model.WritePayload (writer))
        return false;
    CPG::CWireReader reader (bytes.get(), size);
    return ReadPayload (reader) && reader.Ok();
}

bool CBaseAppMessage::ReadReceived (const std::uint8_t* begin, const std::uint8_t* end, bool recordSize)
{
    // Received has already refused a null begin and an end before begin, so the difference is not
    // negative.
    CPG::CWireReader reader (begin, (std::size_t) (end - begin));
    if (! ReadPayload (reader) || ! reader.Ok())
        return false;
    if (recordSize)
        m_ReceivedSize = (std::uint16_t)reader.Position();
    return true;
}

} // namespace CPCHAI
