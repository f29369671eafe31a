// Feeds arbitrary bytes to the container parser and to the message readers.
// Whatever parses must write out and parse again to the very same bytes.

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/MessageRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

bool ParseContainer (const std::uint8_t* data, std::size_t size, CPG::CCPContainerMessage& container)
{
    auto* blob = new CPG::CCPContainerMessageBlob();
    if (size > 0 && ! blob->Assign (data, (std::uint32_t) size))
    {
        blob->Release();
        return false;
    }
    return container.AttachBlob (blob) && container.DeserializeMessages();
}

bool Write (const CPG::CCPContainerMessage& container, Bytes& bytes)
{
    CPG::CCPContainerMessageBlob* blob = container.SerializeToBlob();
    if (blob == nullptr)
        return false;
    bytes.assign (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    return true;
}

void CheckContainer (const std::uint8_t* data, std::size_t size)
{
    CPG::CCPContainerMessage first;
    Bytes once;
    if (! ParseContainer (data, size, first) || ! Write (first, once))
        return;

    CPG::CCPContainerMessage second;
    Bytes twice;
    if (! ParseContainer (once.data(), once.size(), second) || ! Write (second, twice) || once != twice)
        std::abort();
}

std::unique_ptr<CPG::CCPMessage_Generic> ParseMessage (const std::uint8_t* data, std::size_t size)
{
    CPG::CWireReader peek (data, size);
    std::uint32_t code = 0;
    if (! peek.ReadU32 (code))
        return nullptr;
    std::unique_ptr<CPG::CCPMessage_Generic> message (CPG::CMessageRegistry::Default().Create (code));
    if (message == nullptr)
        return nullptr;
    CPG::CWireReader reader (data, size);
    if (! message->Deserialize (reader) || ! reader.Ok())
        return nullptr;
    return message;
}

bool WriteMessage (const CPG::CCPMessage_Generic& message, Bytes& bytes)
{
    bytes.assign (message.GetSize(), 0);
    CPG::CWireWriter writer (bytes.data(), bytes.size());
    return message.Serialize (writer) && writer.Position() == bytes.size();
}

void CheckMessage (const std::uint8_t* data, std::size_t size)
{
    // Copied so that the payload a received message refers to outlives it.
    const Bytes input (data, data + size);
    auto first = ParseMessage (input.data(), input.size());
    Bytes once;
    if (first == nullptr || ! WriteMessage (*first, once))
        return;
    auto second = ParseMessage (once.data(), once.size());
    Bytes twice;
    if (second == nullptr || ! WriteMessage (*second, twice) || once != twice)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    CheckContainer (data, size);
    CheckMessage (data, size);
    return 0;
}
