/*
 * Holds one block of system-exclusive data in a fixed buffer, filled whole by SetBlock, bytewise
 * by AppendByte or from the wire by ReadPayload, and sent as last-block byte, size byte, then
 * data.
 */
#include "chordplex/core/AppMIDISysex.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstring>

namespace CPCHAI
{

CAppMIDISysex::CAppMIDISysex (CCHAICore* core, bool toOutput) : CBaseAppMessage (kObjectType, core, toOutput, true) {}

CAppMIDISysex* CAppMIDISysex::Create (CCHAICore* core)
{
    return Created<CAppMIDISysex> (core);
}

CAppMIDISysex* CAppMIDISysex::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin, const std::uint8_t* end,
                                                 bool toOutput, bool recordSize)
{
    return Received<CAppMIDISysex> (core, begin, end, toOutput, recordSize);
}

std::uint32_t CAppMIDISysex::SetBlock (std::uint8_t lastBlock, std::uint32_t size, const void* data)
{
    // Tested on the full 32-bit size, before narrowing: 256 cast to a byte would become 0 and pass
    // as an empty block. Both refusals leave the old block untouched.
    if (size > kMaxData)
        return kResultTooLarge;
    if (size != 0 && data == nullptr)
        return kResultNoData;
    m_LastBlock = lastBlock;
    m_Size = (std::uint8_t)size;
    if (size != 0)
        std::memcpy (m_Data, data, size);
    return 0;
}

bool CAppMIDISysex::AppendByte (std::uint8_t byte) noexcept
{
    if (m_Size == kMaxData)
        return false;
    m_Data[m_Size++] = byte;
    return true;
}

bool CAppMIDISysex::WritePayload (CPG::CWireWriter& writer) const
{
    return writer.WriteU8 (m_LastBlock) && writer.WriteU8 (m_Size) && writer.WriteBytes (m_Data, m_Size);
}

bool CAppMIDISysex::ReadPayload (CPG::CWireReader& reader)
{
    std::uint8_t last = 0, size = 0;
    // The size byte cannot exceed 255, the length of m_Data, so no separate bound is needed. The
    // order matches WritePayload.
    if (! reader.ReadU8 (last) || ! reader.ReadU8 (size) || ! reader.ReadBytes (m_Data, size))
        return false;
    m_LastBlock = last;
    m_Size = size;
    return true;
}

} // namespace CPCHAI
