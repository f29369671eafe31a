#pragma once

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace AppMessageTest
{

using Bytes = std::vector<std::uint8_t>;

// A core that never runs its thread or connects: enough to register and
// release messages in its handle registry.
class BareCore : public CPCHAI::CCHAICore
{
public:
    BareCore() : CCHAICore (CPCHAI::CCHAIOptions{}, nullptr) {}
    ~BareCore() override = default;
};

// Releases a message at the end of a scope.
template <typename Message> class Ref
{
public:
    explicit Ref (Message* message = nullptr) noexcept : m_Message (message) {}
    ~Ref()
    {
        if (m_Message != nullptr)
            m_Message->Release();
    }
    Ref (Ref&& other) noexcept : m_Message (other.m_Message) { other.m_Message = nullptr; }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;

    Message* get() const noexcept { return m_Message; }
    Message* operator->() const noexcept { return m_Message; }
    explicit operator bool() const noexcept { return m_Message != nullptr; }

private:
    Message* m_Message;
};

// What a message puts into a container: its kind byte and payload.
struct Framed
{
    bool added = false;
    std::uint8_t kindByte = 0;
    std::uint16_t reportedSize = 0;
    Bytes payload;
};

inline Framed Frame (const CPCHAI::CBaseAppMessage& message)
{
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x3784);
    Framed framed;
    framed.added = message.SerializeTo (container, framed.reportedSize);
    const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (container.GetMessages().GetFirst());
    if (framed.added && generic != nullptr)
    {
        framed.kindByte = generic->GetKind();
        framed.payload.assign (generic->GetPayload(), generic->GetPayload() + generic->GetPayloadLength());
    }
    return framed;
}

// The payload as it would arrive: in a buffer of exactly its size, so that a
// read past its end is a fault the sanitizers see.
template <typename Message>
Ref<Message> Receive (CPCHAI::CCHAICore* core, const Bytes& payload, bool toOutput = false, bool recordSize = false)
{
    std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[payload.empty() ? 1 : payload.size()]);
    if (! payload.empty())
        std::memcpy (exact.get(), payload.data(), payload.size());
    return Ref<Message> (
        Message::CreateFromPayload (core, exact.get(), exact.get() + payload.size(), toOutput, recordSize));
}

inline Bytes Prefix (const Bytes& bytes, std::size_t length)
{
    return Bytes (bytes.begin(), bytes.begin() + (std::ptrdiff_t)length);
}

inline Bytes Concat (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// Every cut of a payload shorter than `minimum` is refused; every longer
// one, up to the whole, is taken.
template <typename Message>
void ExpectCutsRefusedBelow (CPCHAI::CCHAICore* core, const Bytes& payload, std::size_t minimum)
{
    for (std::size_t length = 0; length <= payload.size(); ++length)
    {
        Ref<Message> message = Receive<Message> (core, Prefix (payload, length));
        EXPECT_EQ (message.get() != nullptr, length >= minimum) << "payload cut to " << length << " bytes";
    }
}

class WithCore : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Every message a test made has been released.
        EXPECT_EQ (core->GetTrashCan().GetCount(), 0u);
        delete core;
    }

    // The core as the application sees it.
    CPNS::ICHAI& chai() { return *core; }

    BareCore* core = new BareCore();
};

} // namespace AppMessageTest
