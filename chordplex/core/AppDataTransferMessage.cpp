/*
 * Gathers bulk data in a fixed buffer on the sending side and hands it out piecewise on the
 * receiving side. Both share m_Data and m_Length: WriteSendBuffer extends the length, ReadPayload
 * replaces it, and WritePayload and ReadReceiveBuffer go no further than it.
 */
#include "chordplex/core/AppDataTransferMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <cstring>

namespace CPCHAI
{

CAppDataTransferMessage::CAppDataTransferMessage (CCHAICore* core, bool toOutput)
    : CBaseAppMessage (kObjectType, core, toOutput, true)
{
}

CAppDataTransferMessage* CAppDataTransferMessage::Create (CCHAICore* core)
{
    return Created<CAppDataTransferMessage> (core);
}

CAppDataTransferMessage* CAppDataTransferMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                                     const std::uint8_t* end, bool toOutput,
                                                                     bool recordSize)
{
    return Received<CAppDataTransferMessage> (core, begin, end, toOutput, recordSize);
}

std::uint32_t CAppDataTransferMessage::WriteSendBuffer (std::uint32_t offset, std::uint32_t size, const void* data)
{
    // The sum is taken in 64 bits: offset 0xFFFFFFFF with size 2 would wrap to 1 in 32 bits and
    // pass the test.
    if ((std::uint64_t)offset + size > kBufferSize)
        return kResultTooLarge;
    if (size != 0 && data == nullptr)
        return kResultNoData;
    if (size != 0)
        std::memcpy (m_Data + offset, data, size);
    // Rewriting an earlier block keeps the length: 100 bytes at 200 and then 50 at 0 leave it at
    // 300.
    if (offset + size > m_Length)
        m_Length = (std::uint16_t) (offset + size);
    return 0;
}

std::uint16_t CAppDataTransferMessage::ReadReceiveBuffer (std::uint16_t offset, std::uint16_t size, void* buffer) const
{
    if (offset >= m_Length || buffer == nullptr)
        return 0;
    const std::uint16_t count = size < m_Length - offset ? size : (std::uint16_t) (m_Length - offset);
    std::memcpy (buffer, m_Data + offset, count);
    return count;
}

bool CAppDataTransferMessage::WritePayload (CPG::CWireWriter& writer) const
{
    return writer.WriteU16 (m_Number) && writer.WriteU16 (m_Length) && writer.WriteBytes (m_Data, m_Length);
}

bool CAppDataTransferMessage::ReadPayload (CPG::CWireReader& reader)
{
    std::uint16_t number = 0, length = 0;
    // The length is checked before ReadBytes, since m_Data has room for kBufferSize bytes; number
    // and length are stored only after the whole read has worked.
    if (! reader.ReadU16 (number) || ! reader.ReadU16 (length) || length > kBufferSize ||
        ! reader.ReadBytes (m_Data, length))
        return false;
    m_Number = number;
    m_Length = length;
    return true;
}

} // namespace CPCHAI
