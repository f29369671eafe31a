#pragma once

#include <cstdint>
#include <memory>

namespace CPG
{

// A TCP socket as the message link uses it. Results are 0 or 2 (failure);
// every operation fails on an invalid socket.
class ITCPIPSocket
{
public:
    virtual ~ITCPIPSocket() = default;

    virtual bool Bind (std::uint16_t port) = 0;
    virtual bool Listen() = 0;
    virtual std::unique_ptr<ITCPIPSocket> Accept() = 0;
    virtual bool Connect (const char* dottedAddress, std::uint16_t port) = 0;
    virtual bool Connect (std::uint32_t networkOrderAddress, std::uint16_t port) = 0;
    virtual std::uint32_t Send (const void* bytes, std::uint32_t length) = 0;
    virtual std::uint32_t Receive (void* buffer, std::uint32_t size, std::uint32_t& received) = 0;
    virtual void SetTimeout (std::uint32_t microseconds) = 0;
    virtual void Close() = 0;
    // Ends both directions but keeps the descriptor, so a thread blocked in
    // Receive wakes up without racing a close.
    virtual void Shutdown() = 0;
};

} // namespace CPG
