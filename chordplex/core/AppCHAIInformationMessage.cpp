/*
 * Packs and unpacks the payload of one information message: a fixed header, then optional text,
 * block A, block B and a trailing extra block whose layout depends on its kind. Which parts follow
 * is asked through Has and GetExtraKind, so reading fills the header before it tests for any part.
 * The size calculation, the writer and the reader walk the parts in the same order, and a change
 * to one needs the same change in the others. ExtraSize is the table all three share for the extra
 * block.
 */
#include "chordplex/core/AppCHAIInformationMessage.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

namespace CPCHAI
{

namespace
{
constexpr std::size_t kAlignText = 4;

// The element width picks the wire width at compile time. Anything that is not 8 or 4 bytes wide
// goes out as 16 bits, so the arrays passed here must hold 16, 32 or 64-bit values.
template <typename T, std::size_t N> void WriteAll (CPG::CWireWriter& writer, const T (&values)[N])
{
    for (const T& value : values)
    {
        if constexpr (sizeof (T) == 8)
            writer.WriteU64 (value);
        else if constexpr (sizeof (T) == 4)
            writer.WriteU32 (value);
        else
            writer.WriteU16 (value);
    }
}

// Reads only the first count elements and leaves the rest as they were; count must not exceed N.
// Single reads are not checked here, so callers call Require first and look at Ok afterwards.
template <typename T, std::size_t N> void ReadAll (CPG::CWireReader& reader, T (&values)[N], std::size_t count = N)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        if constexpr (sizeof (T) == 8)
            reader.ReadU64 (values[i]);
        else if constexpr (sizeof (T) == 4)
            reader.ReadU32 (values[i]);
        else
            reader.ReadU16 (values[i]);
    }
}
} // namespace

CAppCHAIInformationMessage::CAppCHAIInformationMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, false)
{
}

CAppCHAIInformationMessage* CAppCHAIInformationMessage::Create (CCHAICore* core)
{
    CAppCHAIInformationMessage* message = Created<CAppCHAIInformationMessage> (core);
    if (message != nullptr)
    {
        // Only filled because GetVersions returns both versions; the message carries kStackVersion
        // instead.
        std::uint16_t stack = 0;
        core->GetVersions (stack, message->m_VNMVersion);
        message->m_MachineID = core->GetMachineID();
        message->m_StackVersion = kStackVersion;
    }
    return message;
}

CAppCHAIInformationMessage* CAppCHAIInformationMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                                           const std::uint8_t* end, bool toOutput,
                                                                           bool recordSize)
{
    return Received<CAppCHAIInformationMessage> (core, begin, end, toOutput, recordSize);
}

// The sizes must match what WriteExtra emits: kind 1 is 1 + 3 + 4 + 4 = 12 bytes, kind 2 drops the
// last counter and has 8, kind 3 has 4 bytes and then 24 of values. Zero means that no extra block
// is written or read.
std::uint16_t CAppCHAIInformationMessage::ExtraSize (std::uint16_t kind) noexcept
{
    switch (kind)
    {
        case 1:
            return 12;
        case 2:
            return 8;
        case 3:
            return 28;
        default:
            return 0;
    }
}

std::uint16_t CAppCHAIInformationMessage::GetPayloadSize() const
{
    std::uint32_t size = kHeaderSize;
    // Adds the 2-byte length and the text, then rounds up to a multiple of 4: 16 bytes so far and
    // 5 characters give 23, which becomes 24.
    if (Has (textPresent))
        size = (size + 2 + m_Text.GetLength() + kAlignText - 1) / kAlignText * kAlignText;
    if (Has (blockAPresent))
        size += kBlockASize;
    if (Has (blockBPresent))
        size += kBlockBSize;
    size += ExtraSize (GetExtraKind());
    // Too long for any container: refused there.
    return size > 0xFFFF ? (std::uint16_t)0xFFFF : (std::uint16_t)size;
}

bool CAppCHAIInformationMessage::WritePayload (CPG::CWireWriter& writer) const
{
    writer.WriteU32 (m_MachineID);
    writer.WriteU8 (m_CHAIKind);
    writer.WriteU8 (m_Reserved);
    writer.WriteU16 (m_StackVersion);
    writer.WriteU16 (m_VNMVersion);
    writer.WriteU16 (m_TypeAndParts);
    writer.WriteU16 (m_Index);
    writer.WriteU16 (m_RequestID);
    if (Has (textPresent))
    {
        // The length counts the text alone, without the padding that follows it.
        writer.WriteU16 (m_Text.GetLength());
        writer.WriteBytes (m_Text.GetText(), m_Text.GetLength());
        writer.Align (kAlignText);
    }
    if (Has (blockAPresent))
    {
        WriteAll (writer, m_BlockA.counters);
        WriteAll (writer, m_BlockA.figures);
        WriteAll (writer, m_BlockA.counts);
    }
    if (Has (blockBPresent))
        WriteAll (writer, m_BlockB.statistics);
    return WriteExtra (writer);
}

bool CAppCHAIInformationMessage::WriteExtra (CPG::CWireWriter& writer) const
{
    const std::uint16_t kind = GetExtraKind();
    // Single writes are not checked on the way, so Ok reports a failure from any earlier part too.
    if (ExtraSize (kind) == 0)
        return writer.Ok();
    writer.WriteU8 (m_Extra.lastEntry);
    writer.WriteBytes (m_Extra.reserved, 3);
    if (kind == 3)
    {
        WriteAll (writer, m_Extra.values);
        return writer.Ok();
    }
    writer.WriteU32 (m_Extra.age);
    if (kind == 1)
        writer.WriteU32 (m_Extra.hookCounter);
    return writer.Ok();
}

bool CAppCHAIInformationMessage::ReadPayload (CPG::CWireReader& reader)
{
    // One check covers the whole header, which is why the reads below ignore their results.
    if (! reader.Require (kHeaderSize))
        return false;
    reader.ReadU32 (m_MachineID);
    reader.ReadU8 (m_CHAIKind);
    reader.ReadU8 (m_Reserved);
    reader.ReadU16 (m_StackVersion);
    reader.ReadU16 (m_VNMVersion);
    reader.ReadU16 (m_TypeAndParts);
    reader.ReadU16 (m_Index);
    reader.ReadU16 (m_RequestID);
    if (Has (textPresent))
    {
        std::uint16_t length = 0;
        const std::uint8_t* bytes = nullptr;
        if (! reader.ReadU16 (length) || ! reader.ReferBytes (bytes, length))
            return false;
        m_Text.Assign (reinterpret_cast<const char*> (bytes), length);
        // A sender may end the payload right after the text.
        if (reader.Remaining() != 0 && ! reader.Align (kAlignText))
            return false;
    }
    // A short block A (older managers send 40 bytes) is refused, never read past.
    if (Has (blockAPresent))
    {
        if (! reader.Require (kBlockASize))
            return false;
        ReadAll (reader, m_BlockA.counters);
        ReadAll (reader, m_BlockA.figures);
        ReadAll (reader, m_BlockA.counts);
    }
    if (Has (blockBPresent))
    {
        if (! reader.Require (kBlockBRequired))
            return false;
        // Block B comes in two lengths: all 20 statistics when enough bytes remain, otherwise just
        // the required leading ones. Statistics that were not sent keep their previous values.
        const std::size_t present = reader.Remaining() >= kBlockBSize ? 20 : kBlockBRequired / 8;
        ReadAll (reader, m_BlockB.statistics, present);
    }
    return reader.Ok() && ReadExtra (reader);
}

bool CAppCHAIInformationMessage::ReadExtra (CPG::CWireReader& reader)
{
    const std::uint16_t kind = GetExtraKind();
    // An unknown kind is accepted as having no extra block, not refused.
    if (ExtraSize (kind) == 0)
        return true;
    if (! reader.Require (ExtraSize (kind)))
        return false;
    reader.ReadU8 (m_Extra.lastEntry);
    reader.ReadBytes (m_Extra.reserved, 3);
    if (kind == 3)
        ReadAll (reader, m_Extra.values);
    else
        reader.ReadU32 (m_Extra.age);
    if (kind == 1)
        reader.ReadU32 (m_Extra.hookCounter);
    return reader.Ok();
}

} // namespace CPCHAI
