// Feeds arbitrary bytes to the container parser and to the message readers.
// Whatever parses must write out and parse again to the very same bytes.
// The same bytes, read as the link's stream, go through the frame parser:
// whole and in chunks they must give the same frames, each 1-1500 bytes.
// Read as a kind byte and an application-message payload, whatever becomes a
// message must write out and read back to the very same payload.

#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/FrameParser.h"
#include "chordplex/runtime/MessageRegistry.h"

#include <algorithm>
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
    if (size > 0 && ! blob->Assign (data, (std::uint32_t)size))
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

// The readers whose layout follows presence bits, formats, flags or counts,
// reached directly: the first byte picks one, the rest is its body after the code.
void CheckConditionalLayouts (const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint32_t codes[] = {
        0x10022301, // device-information reply
        0x10022320, // machine-information reply
        0x100242F0, // interfaces reply
        0x10022314, // enumeration reply
    };
    if (size == 0)
        return;
    const std::uint32_t code = codes[data[0] % (sizeof codes / sizeof codes[0])];
    Bytes message{(std::uint8_t)code, (std::uint8_t) (code >> 8), (std::uint8_t) (code >> 16),
                  (std::uint8_t) (code >> 24)};
    message.insert (message.end(), data + 1, data + size);
    CheckMessage (message.data(), message.size());
}
// A core that only registers the messages made from payloads.
class PayloadCore : public CPCHAI::CCHAICore
{
public:
    PayloadCore() : CCHAICore (CPCHAI::CCHAIOptions{}, nullptr) {}
};

bool WritePayload (std::uint8_t kind, const Bytes& payload, Bytes& written)
{
    static PayloadCore* core = new PayloadCore();
    CPCHAI::CBaseAppMessage* message =
        CPCHAI::CAppMessageFactory::CreateFromPayload (core, kind, payload.data(), payload.data() + payload.size());
    if (message == nullptr)
        return false;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x3784);
    std::uint16_t size = 0;
    const bool added = message->SerializeTo (container, size);
    message->Release();
    const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (container.GetMessages().GetFirst());
    if (! added || generic == nullptr || generic->GetPayloadLength() != size)
        return false;
    written.assign (generic->GetPayload(), generic->GetPayload() + size);
    return true;
}

void CheckAppPayload (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // Exactly sized, so that a read past the payload is caught.
    const Bytes payload (data + 1, data + size);
    Bytes once;
    if (! WritePayload (data[0], payload, once))
        return;
    Bytes twice;
    if (! WritePayload (data[0], once, twice) || once != twice)
        std::abort();
}

class FrameCollector : public CPG::CFrameParser::ISink
{
public:
    std::uint8_t* OnFrameStart (std::uint32_t length) override
    {
        if (length == 0 || length > CPG::kMaxReceivedPayload)
            std::abort();
        m_Room.assign (length, 0);
        return m_Room.data();
    }
    void OnFrameEnd (bool checkMatched) override
    {
        if (checkMatched)
            frames.push_back (m_Room);
        m_Room.clear();
    }

    std::vector<Bytes> frames;

private:
    Bytes m_Room;
};

std::vector<Bytes> CutFrames (const std::uint8_t* data, std::size_t size, std::size_t chunk)
{
    FrameCollector collector;
    CPG::CFrameParser parser (collector);
    for (std::size_t at = 0; at < size; at += chunk)
        parser.Feed (data + at, std::min (chunk, size - at));
    return collector.frames;
}

void CheckFrameStream (const std::uint8_t* data, std::size_t size)
{
    const std::vector<Bytes> whole = CutFrames (data, size, size == 0 ? 1 : size);
    for (const Bytes& frame : whole)
        if (frame.empty() || frame.size() > CPG::kMaxReceivedPayload)
            std::abort();
    const std::size_t chunks[] = {1, 3, size == 0 ? std::size_t{1} : std::size_t{1} + data[0] % 97u};
    for (const std::size_t chunk : chunks)
        if (CutFrames (data, size, chunk) != whole)
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    CheckContainer (data, size);
    CheckMessage (data, size);
    CheckConditionalLayouts (data, size);
    CheckFrameStream (data, size);
    CheckAppPayload (data, size);
    return 0;
}
