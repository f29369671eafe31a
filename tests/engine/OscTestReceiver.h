/*
 * Gives a test the OSC messages that a sender put on the wire. The constructor opens a UDP server
 * on a free port that liblo picks, and getPort() tells the sender where to aim. The liblo
 * callbacks run inside receive(), on the caller's thread, so the message list and the bundle flags
 * need no lock.
 */
#pragma once

#include <lo/lo.h>

#include <string>
#include <vector>

namespace vimo::test
{

// A loopback OSC server of an independent implementation: every datagram it
// receives is decoded by liblo, not by the code under test.
class OscTestReceiver
{
public:
    struct Message
    {
        std::string path;
        std::string types;
        float value = 0.0f;
        bool inImmediateBundle = false;
    };

    OscTestReceiver()
    {
        server = lo_server_new_with_proto (nullptr, LO_UDP, nullptr);
        // A null path and a null type string match every message. liblo keeps the this pointer, so
        // the object must stay at its address while the server lives.
        lo_server_add_method (server, nullptr, nullptr, &OscTestReceiver::onMessage, this);
        lo_server_add_bundle_handlers (server, &OscTestReceiver::onBundleStart, &OscTestReceiver::onBundleEnd, this);
    }

    ~OscTestReceiver() { lo_server_free (server); }

    int getPort() const { return lo_server_get_port (server); }

    // Everything that arrives within timeoutMs of the last datagram.
    std::vector<Message> receive (int timeoutMs = 20)
    {
        while (lo_server_recv_noblock (server, timeoutMs) > 0)
        {
        }
        auto result = std::move (messages);
        messages.clear();
        return result;
    }

private:
    static int onMessage (const char* path, const char* types, lo_arg** argv, int argc, lo_message, void* user)
    {
        auto* self = static_cast<OscTestReceiver*> (user);
        Message m;
        m.path = path;
        m.types = types;
        if (argc == 1 && types[0] == 'f')
            m.value = argv[0]->f;
        // bundleImmediate keeps its value after a bundle ends, so it counts only together with
        // inBundle.
        m.inImmediateBundle = self->inBundle && self->bundleImmediate;
        self->messages.push_back (m);
        return 0;
    }

    static int onBundleStart (lo_timetag time, void* user)
    {
        auto* self = static_cast<OscTestReceiver*> (user);
        self->inBundle = true;
        // Seconds 0 with fraction 1 is the OSC time tag for "immediately".
        self->bundleImmediate = time.sec == 0 && time.frac == 1;
        return 0;
    }

    static int onBundleEnd (void* user)
    {
        static_cast<OscTestReceiver*> (user)->inBundle = false;
        return 0;
    }

    lo_server server = nullptr;
    std::vector<Message> messages;
    bool inBundle = false;
    bool bundleImmediate = false;
};

} // namespace vimo::test
