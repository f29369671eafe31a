/*
 * Keeps one connected UDP socket for the configured host. connect is called before each send and
 * does the setup step by step: a numeric host opens at once, while a name starts a detached lookup
 * and a later connect opens the socket. The socket, lookup progress and alert flag live in a
 * shared State under one lock, and a generation number ties each lookup to the configuration that
 * started it.
 */
#include "engine/OscClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace vimo
{

// Owned through a shared pointer so that a detached lookup can hold it while storing its result,
// even if the client is destroyed meanwhile.
struct OscClient::State
{
    // The client lock; never taken twice by one thread, so the plain shared
    // mutex serves and keeps the per-datagram cost low.
    std::shared_mutex lock;
    std::atomic<bool> ready{false}; // the socket is open; read without the lock
    juce::String host;
    int port = 0;
    int socket = -1;
    bool alertShown = false;

    // Name lookup of the current configuration.
    std::uint64_t generation = 0;
    bool resolving = false;
    bool resolved = false;
    in_addr address{};
    std::int64_t lastLookup = 0;
    bool lookedUp = false;

    AlertHandler alertHandler;
    Resolver resolver{&OscClient::resolveWithSystem};

    void closeSocket()
    {
        // Cleared before the descriptor is closed, so that new connect calls take the locked path.
        // The caller holds the lock exclusively.
        ready = false;
        if (socket >= 0)
            ::close (socket);
        socket = -1;
    }

    // Under the write lock. Returns the alert to raise once the lock is
    // released, empty when there is nothing to say.
    juce::String failed()
    {
        // Later failures of the same configuration stay silent until configure clears the flag.
        if (alertShown)
            return {};
        alertShown = true;
        return "Failed to configure an OSC client for host '" + host + "' and port '" + juce::String (port) +
               "'.\n\nPlease make sure that these are valid and that no other software is already using them.";
    }

    bool openSocket()
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons ((std::uint16_t)port);
        // Already in network byte order, unlike the port, which needs htons.
        target.sin_addr = address;

        const int fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // For UDP this only fixes the peer and exchanges no packets, so success does not mean that
        // anyone is listening.
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&target), sizeof (target)) != 0)
        {
            ::close (fd);
            return false;
        }
        socket = fd;
        ready = true;
        return true;
    }

    // Called after the lock is released: a handler that calls back into the client would otherwise
    // deadlock on the non-recursive mutex.
    void raise (const juce::String& message) const
    {
        if (message.isNotEmpty() && alertHandler)
            alertHandler ("OSC client setup failed", message);
    }
};

OscClient::OscClient() : state (std::make_shared<State>()) {}

OscClient::~OscClient()
{
    const std::unique_lock<std::shared_mutex> sl (state->lock);
    state->closeSocket();
    ++state->generation; // a lookup still running finds nobody waiting
}

void OscClient::setAlertHandler (AlertHandler handler)
{
    const std::unique_lock<std::shared_mutex> sl (state->lock);
    state->alertHandler = std::move (handler);
}

void OscClient::setResolver (Resolver resolver)
{
    const std::unique_lock<std::shared_mutex> sl (state->lock);
    // Calling an empty function object would throw on the lookup thread, so an empty resolver
    // selects the system one.
    state->resolver = resolver ? std::move (resolver) : Resolver (&OscClient::resolveWithSystem);
}

void OscClient::configure (const juce::String& host, int port)
{
    const std::unique_lock<std::shared_mutex> sl (state->lock);
    state->alertShown = false;
    state->host = host == "localhost" ? juce::String ("127.0.0.1") : host;
    state->port = port;
    state->closeSocket();
    // A lookup started under generation 3 finds 4 here and discards its result, so an old host's
    // address cannot reach the new configuration.
    ++state->generation;
    state->resolving = false;
    state->resolved = false;
    state->lookedUp = false;
}

bool OscClient::resolveWithSystem (const juce::String& host, in_addr& address)
{
    addrinfo hints{};
    // IPv4 only, which makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (::getaddrinfo (host.toRawUTF8(), nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    address = reinterpret_cast<const sockaddr_in*> (results->ai_addr)->sin_addr;
    ::freeaddrinfo (results);
    return true;
}

bool OscClient::connect (std::int64_t nowMs)
{
    if (state->ready.load (std::memory_order_acquire))
        return true;

    juce::String alert;
    {
        const std::unique_lock<std::shared_mutex> sl (state->lock);
        auto& s = *state;
        // Nothing configured is not a failure, so no alert is raised.
        if (s.host.isEmpty() || s.port == 0)
            return false;
        // Another thread may have opened the socket between the check of ready and taking the
        // lock.
        if (s.socket >= 0)
            return true;

        if (s.port < 1 || s.port > 65535)
        {
            alert = s.failed();
        }
        else if (! s.resolved && ::inet_pton (AF_INET, s.host.toRawUTF8(), &s.address) == 1)
        {
            // The next block opens the socket in this same call, without a helper thread.
            s.resolved = true;
        }

        if (alert.isEmpty() && s.resolved)
        {
            if (s.openSocket())
                return true;
            // The address stays resolved, so each later connect tries the socket again.
            alert = s.failed();
        }
        else if (alert.isEmpty() && ! s.resolving && (! s.lookedUp || nowMs - s.lastLookup >= resolveRetryMs))
        {
            // Allows one lookup at a time per configuration. The first starts at once; if one
            // started at 10000 ms fails, the next may start from 13000 ms.
            s.resolving = true;
            s.lookedUp = true;
            s.lastLookup = nowMs;
            // The thread works on copies and a weak pointer, so a slow lookup neither holds the
            // lock nor keeps the state alive.
            std::thread (
                [weak = std::weak_ptr<State> (state), host = s.host, generation = s.generation, resolver = s.resolver]
                {
                    in_addr address{};
                    const bool ok = resolver (host, address);
                    auto strong = weak.lock();
                    if (strong == nullptr)
                        return;
                    juce::String message;
                    {
                        const std::unique_lock<std::shared_mutex> sl2 (strong->lock);
                        if (strong->generation != generation)
                            return;
                        strong->resolving = false;
                        // Only the result is stored; the socket is opened by the next connect.
                        strong->resolved = ok;
                        strong->address = address;
                        if (! ok)
                            message = strong->failed();
                    }
                    strong->raise (message);
                })
                .detach();
        }
    }

    state->raise (alert);
    return false;
}

void OscClient::send (const char* data, std::size_t size)
{
    const std::shared_lock<std::shared_mutex> sl (state->lock);
    // The shared lock keeps configure from closing the descriptor during the call. The flags make
    // a full buffer drop the datagram instead of blocking, and prevent a SIGPIPE.
    if (state->socket >= 0)
        (void)::send (state->socket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

juce::String OscClient::getHost() const
{
    const std::shared_lock<std::shared_mutex> sl (state->lock);
    return state->host;
}

bool OscClient::isConnected() const
{
    const std::shared_lock<std::shared_mutex> sl (state->lock);
    return state->socket >= 0;
}

} // namespace vimo
