#pragma once

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessageHeader.h"
#include "chordplex/runtime/CPMessage_Generic.h"
#include "chordplex/runtime/MessageRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wiretest
{
using Bytes = std::vector<std::uint8_t>;

// "00 01 d0 10" -> bytes; blanks and line breaks are ignored.
inline Bytes Hex (const std::string& text)
{
    Bytes bytes;
    int high = -1;
    for (const char c : text)
    {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        if (high < 0)
            high = v;
        else
        {
            bytes.push_back ((std::uint8_t) (high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

// A message written alone, as it would stand at a 4-byte boundary of a container.
inline Bytes Serialise (const CPG::CCPMessage_Generic& message)
{
    Bytes bytes (message.GetSize() + 8u, 0xEE);
    CPG::CWireWriter writer (bytes.data(), bytes.size());
    if (! message.Serialize (writer))
        return {};
    bytes.resize (writer.Position());
    return bytes;
}

// Read back as a receiver does: the class chosen by the code, the reader
// limited to exactly these bytes (copied to the heap so overreads show).
inline std::unique_ptr<CPG::CCPMessage_Generic> Parse (const Bytes& bytes)
{
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[bytes.size() + 1]);
    std::copy (bytes.begin(), bytes.end(), copy.get());
    CPG::CWireReader peek (copy.get(), bytes.size());
    std::uint32_t code = 0;
    if (! peek.ReadU32 (code))
        return nullptr;
    std::unique_ptr<CPG::CCPMessage_Generic> message (CPG::CMessageRegistry::Default().Create (code));
    if (message == nullptr)
        return nullptr;
    CPG::CWireReader reader (copy.get(), bytes.size());
    if (! message->Deserialize (reader) || ! reader.Ok())
        return nullptr;
    return message;
}

inline CPG::CCPContainerMessageBlob* MakeBlob (const Bytes& bytes)
{
    auto* blob = new CPG::CCPContainerMessageBlob();
    if (! bytes.empty())
        blob->Assign (bytes.data(), (std::uint32_t)bytes.size());
    return blob;
}

inline Bytes BlobBytes (CPG::CCPContainerMessageBlob* blob)
{
    if (blob == nullptr)
        return {};
    Bytes bytes (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    return bytes;
}

// Distinct identities for the tables.
inline CPNS::DeviceID Dev (std::uint16_t n)
{
    return CPNS::DeviceID ((std::uint16_t) (0x100 + n), (std::uint16_t) (0x200 + n), 0x30000u + n, n);
}

template <typename M> const M& As (const CPG::CCPMessage_Generic& m)
{
    return dynamic_cast<const M&> (m);
}

template <typename M, typename... Args> std::function<std::unique_ptr<CPG::CCPMessage_Generic>()> Make (Args... args)
{
    return [=] { return std::unique_ptr<CPG::CCPMessage_Generic> (new M (args...)); };
}

// One row of a family's round-trip table.
struct MessageCase
{
    const char* name;
    std::function<std::unique_ptr<CPG::CCPMessage_Generic>()> make;
    std::function<void (const CPG::CCPMessage_Generic&)> check;
    std::uint32_t size;
    // Shorter prefixes that a reader still accepts (optional tails); 0: none.
    std::uint32_t shortestAccepted = 0;
};

// Round trip field by field, size field, re-serialised bytes, and every truncation refused.
void CheckMessageCases (const std::vector<MessageCase>& cases);

} // namespace wiretest
