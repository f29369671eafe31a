/*
 * Runs a TCP descriptor with IPv4 addresses in both roles: a listener goes through Bind, Listen
 * and Accept, a client through Connect, and connected sockets then use Send and Receive. Send does
 * its waiting in poll rather than in the send call, which lets it keep one deadline over the whole
 * buffer. Without a valid descriptor, after Close or a failed socket call, these operations fail.
 * Shutdown ends the traffic but leaves the descriptor open, so a thread blocked in Receive wakes
 * while the number cannot yet be reused.
 */
#include "chordplex/runtime/MACTCPIPSocket.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace CPG
{

namespace
{
// The one failure result of Send and Receive, so a caller cannot tell a time-out from a lost
// connection.
constexpr std::uint32_t kFailed = 2;

using Clock = std::chrono::steady_clock;

// Waits for the socket to become writable until the deadline; false on time-out or error.
bool WaitWritable (int descriptor, bool bounded, Clock::time_point deadline)
{
    for (;;)
    {
        int timeoutMs = -1;
        if (bounded)
        {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            // Rounded up to whole milliseconds: 300 microseconds left give 1, where rounding down
            // would give 0 and make poll spin until the deadline.
            timeoutMs = (int)((left + 999) / 1000);
        }

        pollfd entry{descriptor, POLLOUT, 0};
        const int ready = ::poll (&entry, 1, timeoutMs);
        if (ready > 0)
            return true; // an error shows up in the next send
        if (ready == 0)
        {
            if (bounded && Clock::now() >= deadline)
                return false;
            continue;
        }
        // An interrupted poll goes round again with the remaining time worked out afresh, so
        // signals cannot stretch the wait.
        if (errno != EINTR)
            return false;
    }
}
} // namespace

CMACTCPIPSocket::CMACTCPIPSocket (int family, int type, int protocol) noexcept
{
    // Close-on-exec keeps programs started by this process from inheriting the socket. A failure
    // leaves -1, which IsValid reports.
    m_Descriptor = ::socket (family, type | SOCK_CLOEXEC, protocol);
    m_BindAddress.sin_family = (sa_family_t)family;
}

CMACTCPIPSocket::CMACTCPIPSocket (int descriptor, const sockaddr_in& peer) noexcept
    : m_Descriptor (descriptor), m_PeerAddress (peer)
{
}

CMACTCPIPSocket::~CMACTCPIPSocket()
{
    Close();
}

bool CMACTCPIPSocket::Bind (std::uint16_t port)
{
    if (! IsValid())
        return false;

    // Address reuse lets a restarted listener take the port while old connections are still in
    // TIME_WAIT; it must be set before bind.
    const int on = 1;
    ::setsockopt (m_Descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt (m_Descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);

    m_BindAddress.sin_family = AF_INET;
    m_BindAddress.sin_port = htons (port);
    m_BindAddress.sin_addr.s_addr = htonl (INADDR_ANY);
    return ::bind (m_Descriptor, (const sockaddr*)&m_BindAddress, sizeof m_BindAddress) == 0;
}

bool CMACTCPIPSocket::Listen()
{
    return IsValid() && ::listen (m_Descriptor, 128) == 0;
}

std::unique_ptr<ITCPIPSocket> CMACTCPIPSocket::Accept()
{
    if (! IsValid())
        return nullptr;

    for (;;)
    {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        // The new descriptor does not inherit close-on-exec from the listener, so it is asked for
        // again.
        const int descriptor = ::accept4 (m_Descriptor, (sockaddr*)&peer, &size, SOCK_CLOEXEC);
        if (descriptor >= 0)
            return std::make_unique<CMACTCPIPSocket> (descriptor, peer);
        if (errno != EINTR)
            return nullptr;
    }
}

bool CMACTCPIPSocket::Connect (const char* dottedAddress, std::uint16_t port)
{
    in_addr address{};
    if (dottedAddress == nullptr || ::inet_pton (AF_INET, dottedAddress, &address) != 1)
        return false;
    return Connect ((std::uint32_t)address.s_addr, port);
}

bool CMACTCPIPSocket::Connect (std::uint32_t networkOrderAddress, std::uint16_t port)
{
    if (! IsValid())
        return false;

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons (port);
    peer.sin_addr.s_addr = networkOrderAddress;

    if (::connect (m_Descriptor, (const sockaddr*)&peer, sizeof peer) != 0)
    {
        if (errno != EINTR)
            return false;

        // An interrupted connect goes on in the background; wait for its outcome.
        if (! WaitWritable (m_Descriptor, false, Clock::now()))
            return false;
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt (m_Descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }

    m_PeerAddress = peer;
    // Frames go out in one write each; waiting to coalesce them only adds latency.
    const int on = 1;
    ::setsockopt (m_Descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

std::uint32_t CMACTCPIPSocket::Send (const void* bytes, std::uint32_t length)
{
    if (! IsValid() || (bytes == nullptr && length != 0))
        return kFailed;

    // The limit covers the whole buffer, not each write: the default of 0 s and 200000
    // microseconds ends 0.2 s from now. A total of 0 means no deadline.
    const std::uint64_t timeout = (std::uint64_t)m_TimeoutSeconds * 1000000u + m_TimeoutMicroseconds;
    const bool bounded = timeout != 0;
    const auto deadline = Clock::now() + std::chrono::microseconds (timeout);

    const auto* next = static_cast<const std::uint8_t*> (bytes);
    std::uint32_t left = length;
    while (left > 0)
    {
        // MSG_DONTWAIT makes a full send buffer return EAGAIN at once although the descriptor
        // blocks, so the wait happens in WaitWritable under the deadline.
        const ssize_t written = ::send (m_Descriptor, next, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0)
        {
            next += written;
            left -= (std::uint32_t)written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // Giving up here can leave the front of the buffer already sent, and the result does
            // not say how much.
            if (! WaitWritable (m_Descriptor, bounded, deadline))
                return kFailed;
            continue;
        }
        return kFailed;
    }
    return 0;
}

std::uint32_t CMACTCPIPSocket::Receive (void* buffer, std::uint32_t size, std::uint32_t& received)
{
    received = 0;
    if (! IsValid() || buffer == nullptr || size == 0)
        return kFailed;

    for (;;)
    {
        // TCP keeps no message borders, so this may return fewer bytes than size; a caller that
        // needs a fixed count calls again.
        const ssize_t count = ::recv (m_Descriptor, buffer, size, 0);
        if (count > 0)
        {
            received = (std::uint32_t)count;
            return 0;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return kFailed; // closed by the peer, shut down here, or failed
    }
}

void CMACTCPIPSocket::SetTimeout (std::uint32_t microseconds)
{
    // For example, 2500000 is kept as 2 s and 500000 microseconds.
    m_TimeoutSeconds = microseconds / 1000000u;
    m_TimeoutMicroseconds = microseconds % 1000000u;
}

void CMACTCPIPSocket::Shutdown()
{
    if (IsValid())
        ::shutdown (m_Descriptor, SHUT_RDWR);
}

void CMACTCPIPSocket::Close()
{
    if (! IsValid())
        return;
    ::shutdown (m_Descriptor, SHUT_RDWR);
    ::close (m_Descriptor);
    // Makes a second Close, such as the destructor's, do nothing instead of closing a number that
    // has since been reused.
    m_Descriptor = -1;
}

} // namespace CPG
