/*
 * Builds, measures, serialises and parses one container of messages. On the sending side the
 * setters fill the header and lists, AddMessage queues messages against the size limit, and
 * GetBlob turns the whole into bytes that are cached until something changes. On the receiving
 * side AttachBlob parses the header at once, while DeserializeMessages creates the message objects
 * later, or MessageIterator walks them raw. HeaderSize, SerializeToBlob and ParseHeader each spell
 * out the same layout and must change together, or sizes and bytes no longer agree.
 */
#include "chordplex/runtime/CPContainerMessage.h"

#include "chordplex/runtime/CPMessageHeader.h"
#include "chordplex/runtime/MessageRegistry.h"
#include "chordplex/runtime/Serializer.h"

#include <memory>
#include <new>

namespace CPG
{

namespace
{
// Computed in 64 bits so that adding 3 cannot wrap for a sum of 32-bit sizes: 13 gives 16, and 16
// stays 16.
constexpr std::uint32_t RoundUp4 (std::uint64_t size) noexcept
{
    return (std::uint32_t) ((size + 3) & ~(std::uint64_t)3);
}

// Both bits are needed. SetTime sets timeBlock on its own, so under a header word without
// mayHaveTime the time is stored but takes no space and is not written.
constexpr bool HasTimeBlock (std::uint16_t header) noexcept
{
    return (header & CCPContainerMessage::mayHaveTime) != 0 && (header & CCPContainerMessage::timeBlock) != 0;
}

constexpr bool HasLists (std::uint16_t header) noexcept
{
    return (header & CCPContainerMessage::hasAddressing) != 0 && (header & CCPContainerMessage::sourceOnly) == 0;
}

// The size of everything before the messages.
std::uint32_t HeaderSize (std::uint16_t header, std::uint8_t timeOptions, std::uint32_t endpoints) noexcept
{
    // Format word and header word. With header word 0x0420 and both time values the sum runs 4 + 4
    // + 4 + 8 + 4 = 24 bytes.
    std::uint64_t size = 4;
    if ((header & CCPContainerMessage::hasGroups) != 0)
        size += 4;
    if ((header & CCPContainerMessage::hasAddressing) != 0)
    {
        size += CPNS::CSerializer::endpointSize;
        if (HasLists (header))
            size += 4 + (std::uint64_t)CPNS::CSerializer::endpointSize * endpoints;
        size = RoundUp4 (size);
    }
    if (HasTimeBlock (header))
    {
        size += 4;
        if ((timeOptions & CCPContainerMessage::songPositionPresent) != 0)
            size += 4;
        if ((timeOptions & CCPContainerMessage::systemTimePresent) != 0)
            size += 8;
    }
    // The last 4 bytes are the message count and its two zero bytes.
    return (std::uint32_t) (size + 4);
}

// The 2 extra bytes in the length test stand for a 16-bit count that has to follow either list:
// the destination count after the recording list, the message count after the destinations.
bool ReadList (CWireReader& reader, CDestinationList& list)
{
    std::uint16_t count = 0;
    if (! reader.ReadU16 (count))
        return false;
    // Checked before anything is reserved: the count comes from the network.
    if ((std::size_t)CPNS::CSerializer::endpointSize * count + 2 > reader.Remaining())
        return false;
    if (! list.Initialize (count))
        return false;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        CPNS::Endpoint endpoint;
        if (! CPNS::CSerializer::DeserializeEndpoint (reader, endpoint) || ! list.PushBack (endpoint))
            return false;
    }
    return true;
}

void WriteList (CWireWriter& writer, const CDestinationList& list)
{
    writer.WriteU16 (list.GetCount());
    for (std::uint16_t i = 0; i < list.GetCount(); ++i)
        CPNS::CSerializer::SerializeEndpoint (writer, list[i]);
}
} // namespace

CCPContainerMessage::CCPContainerMessage()
{
    Clear();
}

CCPContainerMessage::~CCPContainerMessage()
{
    Clear();
}

void CCPContainerMessage::Clear()
{
    m_HeaderWord = 0;
    m_CHAIGroups = 0;
    m_MessageCount = 0;
    m_TimeOptions = 0;
    m_SongPosition = 0;
    m_SystemTime = 0;
    m_Destinations.Initialize (0);
    m_RecordingDestinations.Initialize (0);
    // Messages go before the blobs, because parsed ones may point into the attached bytes.
    DeleteMessages();
    ReleaseBlobs();
    m_MessagesStart = 0;
    m_ReadState = ReadState::notRead;
    m_SizeStale = true;
}

void CCPContainerMessage::DeleteMessages() noexcept
{
    while (CCPMessage_Generic* message = m_Messages.PopFront())
        delete message;
}

// Each pointer holds a reference of its own, so after AttachBlob, when both name the same blob, it
// is released twice.
void CCPContainerMessage::ReleaseBlobs() noexcept
{
    if (m_Blob != nullptr)
        m_Blob->Release();
    if (m_Attached != nullptr)
        m_Attached->Release();
    m_Blob = nullptr;
    m_Attached = nullptr;
}

void CCPContainerMessage::Changed() noexcept
{
    // A cached blob no longer matches what the container holds.
    if (m_Blob != nullptr)
    {
        m_Blob->Release();
        m_Blob = nullptr;
    }
    m_SizeStale = true;
}

void CCPContainerMessage::SetHeaderWord (std::uint16_t word) noexcept
{
    m_HeaderWord = word;
    Changed();
}

void CCPContainerMessage::SetCHAIGroups (std::uint32_t groups) noexcept
{
    m_CHAIGroups = groups;
    Changed();
}

void CCPContainerMessage::SetSource (const CPNS::Endpoint& source) noexcept
{
    m_Source = source;
    Changed();
}

void CCPContainerMessage::SetSourceDeviceID (const CPNS::DeviceID& id) noexcept
{
    m_Source = CPNS::Endpoint (id, m_Source.inoutID);
    Changed();
}

std::uint32_t CCPContainerMessage::ReserveList (CDestinationList& list, std::uint16_t count)
{
    // A reservation that would bring the total to maxSize or beyond is refused before the list is
    // touched.
    if ((std::uint64_t)CPNS::CSerializer::endpointSize * count + GetConsolidatedSize() >= maxSize)
        return full;
    if (m_HeaderWord == 0)
        return headerNotSet;
    // Addressing and toDestinations must be set, sourceOnly and noReservation clear; other bits do
    // not matter. 0x304 & 0x21C is 0x204 and passes, 0x214 keeps its 0x10 and is refused.
    if ((m_HeaderWord & 0x21C) != 0x204)
        return destinationsNotAllowed;
    const bool reserved = list.Initialize (count);
    Changed();
    return reserved ? ok : outOfMemory;
}

std::uint32_t CCPContainerMessage::AddToList (CDestinationList& list, const CPNS::Endpoint& endpoint)
{
    // Messages may already be in: the container must still fit its limit.
    if (GetConsolidatedSize() + CPNS::CSerializer::endpointSize > maxSize)
        return full;
    if (! list.PushBack (endpoint))
        return full;
    Changed();
    return ok;
}

std::uint32_t CCPContainerMessage::InitializeDestinations (std::uint16_t count)
{
    return ReserveList (m_Destinations, count);
}

std::uint32_t CCPContainerMessage::AddDestination (const CPNS::Endpoint& endpoint)
{
    return AddToList (m_Destinations, endpoint);
}

std::uint32_t CCPContainerMessage::InitializeRecordingDestinations (std::uint16_t count)
{
    return ReserveList (m_RecordingDestinations, count);
}

std::uint32_t CCPContainerMessage::AddRecordingDestination (const CPNS::Endpoint& endpoint)
{
    return AddToList (m_RecordingDestinations, endpoint);
}

std::uint32_t CCPContainerMessage::AddSingleTarget (const CPNS::DeviceID& id)
{
    return AddSingleTarget (CPNS::Endpoint (id, 0));
}

std::uint32_t CCPContainerMessage::AddSingleTarget (const CPNS::Endpoint& endpoint)
{
    const std::uint32_t reserved = InitializeDestinations (1);
    return reserved != ok ? reserved : AddDestination (endpoint);
}

std::uint32_t CCPContainerMessage::InsertTarget (const CPNS::DeviceID& id)
{
    // Reserves nothing itself, unlike AddSingleTarget, so InitializeDestinations comes first.
    return AddDestination (CPNS::Endpoint (id, 0));
}

std::uint32_t CCPContainerMessage::SetTime (std::uint8_t option, std::uint32_t position, std::uint64_t time,
                                            bool setFlag, bool flag)
{
    if (m_HeaderWord == 0)
        return headerNotSet;

    // Worked out on copies, so that a refusal below leaves the container as it was.
    const std::uint16_t header = (std::uint16_t) (m_HeaderWord | timeBlock);
    std::uint8_t options = (std::uint8_t) (m_TimeOptions | option);
    if (setFlag)
        options = flag ? (std::uint8_t) (options | timeStampFlag) : (std::uint8_t) (options & ~timeStampFlag);

    // The endpoint count is 0 on both sides because only the growth matters: with header word
    // 0x0400, a first song position takes the header from 8 to 16 bytes, and a system time after
    // it adds 8 more.
    const std::uint32_t before = HeaderSize (m_HeaderWord, m_TimeOptions, 0u);
    const std::uint32_t after = HeaderSize (header, options, 0u);
    if (after > before && GetConsolidatedSize() + (after - before) > maxSize)
        return full;

    m_HeaderWord = header;
    m_TimeOptions = options;
    // Each value is stored only when its option is named; SetTimeStampSystemTime passes position
    // 0, which must not overwrite an earlier song position.
    if ((option & songPositionPresent) != 0)
        m_SongPosition = position;
    if ((option & systemTimePresent) != 0)
        m_SystemTime = time;
    Changed();
    return ok;
}

std::uint32_t CCPContainerMessage::SetTimeStampSongPosition (std::uint32_t position)
{
    return SetTime (songPositionPresent, position, 0, false, false);
}

std::uint32_t CCPContainerMessage::SetTimeStampSystemTime (std::uint64_t time)
{
    return SetTime (systemTimePresent, 0, time, false, false);
}

std::uint32_t CCPContainerMessage::SetTimeStampFlag (bool flag)
{
    return SetTime (0, 0, 0, true, flag);
}

std::uint32_t CCPContainerMessage::AddMessage (CCPMessage_Generic* message)
{
    if (message == nullptr)
        return noData;
    if (m_HeaderWord == 0)
        return headerNotSet;
    // The sum may reach 1419 at most, which rounding then brings to 1420. At 1400 bytes a message
    // of 17 is taken (1417, padded to 1420) and one of 20 is refused.
    if ((std::uint64_t)message->GetSize() + GetConsolidatedSize() > maxSize - 1)
        return full;
    m_Messages.PushBack (message);
    ++m_MessageCount;
    Changed();
    return ok;
}

std::uint32_t CCPContainerMessage::GetConsolidatedSize() const
{
    if (! m_SizeStale)
        return m_Size;
    std::uint64_t size = HeaderSize (m_HeaderWord, m_TimeOptions,
                                     (std::uint32_t)m_Destinations.GetCount() + m_RecordingDestinations.GetCount());
    // Padding is added after each message, the last included: from a header of 8, messages of 5
    // and 10 bytes give 16 and then 28.
    for (const CCPMessage_Generic* m = m_Messages.GetFirst(); m != nullptr; m = CPList<CCPMessage_Generic>::GetNext (m))
        size = RoundUp4 (size + m->GetSize());
    m_Size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (std::uint32_t)size;
    m_SizeStale = false;
    return m_Size;
}

CCPContainerMessageBlob* CCPContainerMessage::SerializeToBlob() const
{
    const std::uint32_t size = GetConsolidatedSize();
    auto* blob = new (std::nothrow) CCPContainerMessageBlob();
    if (blob == nullptr)
        return nullptr;
    if (! blob->Allocate (size))
    {
        blob->Release();
        return nullptr;
    }

    // The writer gets exactly the computed size, so a difference between the layout written here
    // and HeaderSize shows up in the final check.
    CWireWriter writer (blob->GetBytes(), size);
    writer.WriteU16 (formatWord);
    writer.WriteU16 (m_HeaderWord);
    if ((m_HeaderWord & hasGroups) != 0)
        writer.WriteU32 (m_CHAIGroups);
    if ((m_HeaderWord & hasAddressing) != 0)
    {
        CPNS::CSerializer::SerializeEndpoint (writer, m_Source);
        if (HasLists (m_HeaderWord))
        {
            WriteList (writer, m_RecordingDestinations);
            WriteList (writer, m_Destinations);
        }
        writer.Align (4);
    }
    if (HasTimeBlock (m_HeaderWord))
    {
        writer.WriteU8 (m_TimeOptions);
        writer.WriteZeros (3);
        if ((m_TimeOptions & songPositionPresent) != 0)
            writer.WriteU32 (m_SongPosition);
        if ((m_TimeOptions & systemTimePresent) != 0)
            writer.WriteU64 (m_SystemTime);
    }
    // Counts the list itself rather than m_MessageCount, which for a received container comes from
    // its header.
    writer.WriteU16 ((std::uint16_t)m_Messages.GetCount());
    writer.WriteU16 (0);

    for (const CCPMessage_Generic* m = m_Messages.GetFirst(); m != nullptr && writer.Ok();
         m = CPList<CCPMessage_Generic>::GetNext (m))
    {
        const std::size_t start = writer.Position();
        // A message that writes other than its own size would shift everything after it.
        if (! m->Serialize (writer) || writer.Position() - start != m->GetSize())
        {
            blob->Release();
            return nullptr;
        }
        writer.Align (4);
    }

    if (! writer.Ok() || writer.Position() != size)
    {
        blob->Release();
        return nullptr;
    }
    return blob;
}

CCPContainerMessageBlob* CCPContainerMessage::GetBlob()
{
    if (m_Blob != nullptr)
        return m_Blob->Clone();
    m_Blob = SerializeToBlob();
    if (m_Blob == nullptr)
        return nullptr;
    // One reference stays with the cache, the other goes to the caller.
    m_Blob->AddRef();
    return m_Blob;
}

void CCPContainerMessage::InvalidateBlob()
{
    Changed();
    // A start of 0 means no raw messages: a later DeserializeMessages does not read the attached
    // bytes, and a new MessageIterator is not valid.
    m_MessagesStart = 0;
}

bool CCPContainerMessage::AttachBlob (CCPContainerMessageBlob* blob)
{
    Clear();
    // A received container has only the source its bytes carry, never the previous one's.
    m_Source = CPNS::Endpoint();
    if (blob == nullptr)
        return false;
    // Takes over the caller's reference; the AddRef below adds the one m_Blob needs.
    m_Attached = blob;
    // The received bytes are also what this container serialises to until it changes.
    blob->AddRef();
    m_Blob = blob;

    if (! ParseHeader (blob->GetBytes(), blob->GetLength()))
    {
        Clear();
        return false;
    }
    // Set directly instead of through Changed, which would drop the blob just cached.
    m_SizeStale = true;
    return true;
}

bool CCPContainerMessage::ParseHeader (const std::uint8_t* bytes, std::size_t length)
{
    // Guarantees the format word and header word, so the two steps below need no check of their
    // own.
    if (bytes == nullptr || length < 4)
        return false;

    CWireReader reader (bytes, length);
    reader.Skip (2);
    reader.ReadU16 (m_HeaderWord);
    if ((m_HeaderWord & hasGroups) != 0 && ! reader.ReadU32 (m_CHAIGroups))
        return false;
    if ((m_HeaderWord & hasAddressing) != 0)
    {
        if (! CPNS::CSerializer::DeserializeEndpoint (reader, m_Source))
            return false;
        if (HasLists (m_HeaderWord) &&
            ! (ReadList (reader, m_RecordingDestinations) && ReadList (reader, m_Destinations)))
            return false;
        if (! reader.Align (4))
            return false;
    }
    if (HasTimeBlock (m_HeaderWord))
    {
        reader.ReadU8 (m_TimeOptions);
        reader.Skip (3);
        if ((m_TimeOptions & songPositionPresent) != 0)
            reader.ReadU32 (m_SongPosition);
        if ((m_TimeOptions & systemTimePresent) != 0)
            reader.ReadU64 (m_SystemTime);
    }
    if (! reader.ReadU16 (m_MessageCount) || ! reader.Skip (2))
        return false;
    // Cannot be 0 after a successful parse, as the two leading words and the count precede it; 0
    // can thus stand for no attached messages.
    m_MessagesStart = reader.Position();
    return true;
}

bool CCPContainerMessage::DeserializeMessages()
{
    // A second call returns the first outcome; a failed read is not retried, and the messages read
    // before the failure stay in the list until Clear.
    if (m_ReadState != ReadState::notRead)
        return m_ReadState == ReadState::read;
    // A container built locally already holds its messages.
    if (! m_Messages.IsEmpty())
        return true;
    if (m_Attached == nullptr || m_MessagesStart == 0)
        return false;
    m_ReadState = ReadMessages() ? ReadState::read : ReadState::failed;
    // Parsed messages are the blob's content: the cached bytes stay valid.
    m_SizeStale = true;
    return m_ReadState == ReadState::read;
}

bool CCPContainerMessage::ReadMessages()
{
    const CMessageRegistry& registry = CMessageRegistry::Default();
    CWireReader reader (m_Attached->GetBytes(), m_Attached->GetLength());
    reader.Skip (m_MessagesStart);

    for (std::uint16_t read = 0; read < m_MessageCount; ++read)
    {
        // Aligned before each message but the first, so a last message without padding is
        // accepted.
        if (read > 0 && ! reader.Align (4))
            return false;

        CCPMessageHeader header;
        if (! header.Peek (reader))
            return false;

        // A code for which the registry creates nothing ends the whole read; the smart pointer
        // deletes the message on a later failure.
        std::unique_ptr<CCPMessage_Generic> message (registry.Create (header.code));
        if (message == nullptr)
            return false;

        // The message reads only inside its own size; the next one starts after it.
        CWireReader part (nullptr, 0);
        if (! reader.Split (header.size, part) || ! message->Deserialize (part) || ! part.Ok())
            return false;
        m_Messages.PushBack (message.release());
    }
    return true;
}

CCPContainerMessage::MessageIterator::MessageIterator (const CCPContainerMessage& container) noexcept
{
    // Only attached bytes can be walked; a container built from message objects leaves the
    // iterator not valid.
    if (container.m_Attached == nullptr || container.m_MessagesStart == 0)
        return;
    m_Data = container.m_Attached->GetBytes();
    m_Length = container.m_Attached->GetLength();
    m_Position = container.m_MessagesStart;
    m_Count = container.m_MessageCount;
    Load();
}

void CCPContainerMessage::MessageIterator::Load() noexcept
{
    m_Valid = false;
    // Padding after the last message can carry the position past the end, and the subtraction
    // below would then wrap.
    if (m_Visited >= m_Count || m_Position > m_Length)
        return;
    CWireReader reader (m_Data + m_Position, m_Length - m_Position, m_Position);
    CCPMessageHeader header;
    if (! header.Peek (reader))
        return;
    m_Code = header.code;
    m_Size = header.size;
    m_Valid = true;
}

void CCPContainerMessage::MessageIterator::Next() noexcept
{
    if (! m_Valid)
        return;
    ++m_Visited;
    // A message of 10 bytes at 24 moves on to 36. Should a size be 0 the position stands still,
    // but m_Visited still ends the walk at the count.
    m_Position += RoundUp4 (m_Size);
    Load();
}

} // namespace CPG
