/*
 * Stores a text in the form it travels in, mirrored bit by bit when the password flag is set and
 * plain otherwise. SetValue converts on the way in and GetValue on the way out, both asking the
 * flag at the moment of the call. The flag therefore has to be set before the text, since changing
 * it later does not convert what is stored. The payload is the option words, a length and the
 * stored bytes.
 */
#include "chordplex/core/AppTextMessage.h"

#include "chordplex/runtime/WireReader.h"
#include "chordplex/runtime/WireWriter.h"

#include <memory>
#include <new>

namespace CPCHAI
{

namespace
{
// Bit i moves to bit 6 - i: 'a' is 0x61 with bits 0, 5 and 6, which become 6, 1 and 0, giving
// 0x43. 0x80 gives 0.
std::uint8_t Mirrored (std::uint8_t byte) noexcept
{
    std::uint8_t out = 0;
    for (int i = 0; i < 7; ++i)
        if ((byte & (1u << i)) != 0)
            out = (std::uint8_t) (out | (1u << (6 - i)));
    return out;
}
} // namespace

void ReverseTextBitsInto (const CPNS::UTF8String& text, CPNS::UTF8String& result)
{
    const std::uint16_t length = text.GetLength();
    // The extra byte keeps the allocation non-empty for an empty text.
    std::unique_ptr<char[]> buffer (new (std::nothrow) char[(std::size_t)length + 1]);
    if (buffer == nullptr)
    {
        result.Clear();
        return;
    }
    const char* bytes = text.GetText();
    std::uint16_t kept = 0;
    // A byte that mirrors to zero ends the text, as the terminator would.
    while (kept < length && (buffer[kept] = (char)Mirrored ((std::uint8_t)bytes[kept])) != 0)
        ++kept;
    result.Assign (buffer.get(), kept);
}

CPNS::UTF8String ReverseTextBits (const CPNS::UTF8String& text)
{
    CPNS::UTF8String result;
    ReverseTextBitsInto (text, result);
    return result;
}

CAppTextMessage::CAppTextMessage (CCHAICore* core, bool toOutput) : CBaseAppMessage (kObjectType, core, toOutput, true)
{
}

CAppTextMessage* CAppTextMessage::Create (CCHAICore* core)
{
    return Created<CAppTextMessage> (core);
}

CAppTextMessage* CAppTextMessage::CreateFromPayload (CCHAICore* core, const std::uint8_t* begin,
                                                     const std::uint8_t* end, bool toOutput, bool recordSize)
{
    return Received<CAppTextMessage> (core, begin, end, toOutput, recordSize);
}

void CAppTextMessage::SetValue (const char* text)
{
    const CPNS::UTF8String plain (text != nullptr ? text : "");
    // The mirrored form goes straight into m_Text, so the plain password is held only in the local
    // copy.
    if (GetPassword())
        ReverseTextBitsInto (plain, m_Text);
    else
        m_Text = plain;
}

CPNS::UTF8String CAppTextMessage::GetValue() const
{
    return GetPassword() ? ReverseTextBits (m_Text) : m_Text;
}

std::uint16_t CAppTextMessage::GetPayloadSize() const
{
    // A text too long for any container is refused by it, not cut short here.
    const std::uint32_t size = (std::uint32_t)kFixedSize + m_Text.GetLength();
    // The length can reach 65535, and 22 more would wrap in 16 bits to 21; the cap keeps the size
    // large instead.
    return size > 0xFFFF ? (std::uint16_t)0xFFFF : (std::uint16_t)size;
}

bool CAppTextMessage::WritePayload (CPG::CWireWriter& writer) const
{
    return m_Words.Serialize (writer) && writer.WriteU16 (m_Text.GetLength()) &&
           writer.WriteBytes (m_Text.GetText(), m_Text.GetLength());
}

bool CAppTextMessage::ReadPayload (CPG::CWireReader& reader)
{
    std::uint16_t length = 0;
    const std::uint8_t* bytes = nullptr;
    if (! reader.Require (kFixedSize) || ! m_Words.Deserialize (reader) || ! reader.ReadU16 (length) ||
        ! reader.ReferBytes (bytes, length))
        return false;
    // The bytes still belong to the reader's buffer, so they are copied before the read ends.
    m_Text.Assign (reinterpret_cast<const char*> (bytes), length);
    return true;
}

} // namespace CPCHAI
