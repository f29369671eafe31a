#pragma once

#include "chordplex/runtime/CPMessage_Generic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>

namespace CPG
{

// Which message class a received code names. A family adds itself with one
// Register call per class and kind; codes nobody registered are unknown.
class CMessageRegistry
{
public:
    // Makes an empty message for the code (the code as read replaces the built one).
    using Creator = CCPMessage_Generic* (*)(std::uint32_t code);

    // Request: the code's request bit is set. Reply: it is clear and the reply
    // bit is set. Any: both bits ignored.
    enum class Bits
    {
        any,
        request,
        reply
    };

    CMessageRegistry() = default;
    CMessageRegistry (const CMessageRegistry&) = delete;
    CMessageRegistry& operator= (const CMessageRegistry&) = delete;

    // Set-up only, before the registry is shared; no lock.
    void Register (std::uint8_t classByte, std::uint8_t kind, Bits bits, Creator creator);
    void RegisterAllKinds (std::uint8_t classByte, Creator creator);

    // Any thread; no lock (read-only once built). Null for unknown codes or when memory is exhausted.
    CCPMessage_Generic* Create (std::uint32_t code) const;
    bool IsKnown (std::uint32_t code) const noexcept;

    // Every family of the stack, built once.
    static const CMessageRegistry& Default();

    template <typename Message> static CCPMessage_Generic* Make (std::uint32_t code);

private:
    struct Entry
    {
        Creator any = nullptr;
        Creator request = nullptr;
        Creator reply = nullptr;
    };
    using ClassTable = std::array<Entry, 256>;

    Creator Find (std::uint32_t code) const noexcept;

    std::array<std::unique_ptr<ClassTable>, 256> m_Classes;
};

template <typename Message> CCPMessage_Generic* CMessageRegistry::Make (std::uint32_t code)
{
    auto* message = new (std::nothrow) Message();
    if (message != nullptr)
        message->SetCode (code);
    return message;
}

} // namespace CPG
