#pragma once

#include "chordplex/runtime/ITCPIPSocket.h"

#include <netinet/in.h>

namespace CPG
{

// POSIX TCP socket. Reads block; a send writes the whole buffer (partial
// writes and interrupts are resumed) but gives up once the time-out has passed,
// so a peer that stops reading cannot hold the sender. Writes never raise
// SIGPIPE.
class CMACTCPIPSocket : public ITCPIPSocket
{
public:
    static constexpr std::uint32_t kDefaultSendTimeoutMicroseconds = 200000;

    CMACTCPIPSocket (int family, int type, int protocol) noexcept;
    // Wraps an accepted connection.
    CMACTCPIPSocket (int descriptor, const sockaddr_in& peer) noexcept;
    ~CMACTCPIPSocket() override;

    CMACTCPIPSocket (const CMACTCPIPSocket&) = delete;
    CMACTCPIPSocket& operator= (const CMACTCPIPSocket&) = delete;

    // Owner's thread; Bind, Listen, Accept and Connect are not thread-safe against each other.
    bool Bind (std::uint16_t port) override;
    bool Listen() override;
    std::unique_ptr<ITCPIPSocket> Accept() override;
    bool Connect (const char* dottedAddress, std::uint16_t port) override;
    bool Connect (std::uint32_t networkOrderAddress, std::uint16_t port) override;

    // One sending thread at a time; may run beside one Receive.
    std::uint32_t Send (const void* bytes, std::uint32_t length) override;
    // One reading thread at a time.
    std::uint32_t Receive (void* buffer, std::uint32_t size, std::uint32_t& received) override;

    // The bound on one Send, 0 for none; reads stay blocking.
    void SetTimeout (std::uint32_t microseconds) override;

    // Only once no other thread uses the socket.
    void Close() override;
    // Any thread, also while another one is blocked in Receive or Send.
    void Shutdown() override;

    bool IsValid() const noexcept { return m_Descriptor != -1; }
    int GetDescriptor() const noexcept { return m_Descriptor; }
    const sockaddr_in& GetPeerAddress() const noexcept { return m_PeerAddress; }

private:
    int m_Descriptor = -1;
    sockaddr_in m_BindAddress{};
    sockaddr_in m_PeerAddress{};
    std::uint32_t m_TimeoutSeconds = 0;
    std::uint32_t m_TimeoutMicroseconds = kDefaultSendTimeoutMicroseconds;
};

} // namespace CPG
