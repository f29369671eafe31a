#pragma once

#include <juce_core/juce_core.h>

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace vimo
{

// The UDP side of the OSC port: one socket connected to the document's host
// and port. Numeric hosts connect on the spot; names are looked up once per
// configuration on a helper thread (retried at most every few seconds), so a
// slow or failing lookup never holds up the thread that sends values. Each
// configuration reports its failure once.
class OscClient
{
public:
    static constexpr int resolveRetryMs = 3000;

    // (title, message); called on any thread, with no lock held.
    using AlertHandler = std::function<void (const juce::String&, const juce::String&)>;

    // Host name to IPv4 address; may block. Tests inject their own.
    using Resolver = std::function<bool (const juce::String& host, in_addr& address)>;

    // Message thread; no host yet, so nothing is sent.
    OscClient();
    // Message thread; takes the client lock. A lookup still running finishes
    // on its own and finds nobody waiting.
    ~OscClient();

    // Message thread; takes the client lock exclusively. Re-arms the alert,
    // closes the socket; "localhost" becomes 127.0.0.1.
    void configure (const juce::String& host, int port);

    // Gesture, ramp and message threads; once the socket is open it takes no
    // lock, otherwise the client lock exclusively. True when the socket is
    // ready to send.
    bool connect (std::int64_t nowMs);

    // Gesture and ramp threads; takes the client lock shared. A datagram the
    // system refuses is dropped; the socket stays open.
    void send (const char* data, std::size_t size);

    // Any thread; takes the client lock shared.
    juce::String getHost() const;
    bool isConnected() const;

    // Message thread, before the first connect; takes the client lock.
    void setAlertHandler (AlertHandler handler);
    void setResolver (Resolver resolver);

    // Any thread; blocks for the system's name lookup.
    static bool resolveWithSystem (const juce::String& host, in_addr& address);

private:
    struct State;
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (OscClient)
};

} // namespace vimo
