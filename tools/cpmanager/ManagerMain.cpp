// cpmanager: the test network manager on its own, for manual runs.
//   cpmanager [--port N] [--check-constant C] [--peer BRAND:MODEL:DUP]
//     --port: default the stack's port, 40987
//     --check-constant: the frame check constant (decimal or 0x hex) of the build it serves
//     --peer: a remote device behind the manager that answers reachability
//             probes (numbers decimal or 0x hex), so outputs sending to it send
// Answers version and duplicate-resolution requests, prints one line per frame
// received; stops on Ctrl-C.

#include "chordplex/runtime/MachineIdentity.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/RemotePeer.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
// Set by the handler and polled by main's wait loop. volatile sig_atomic_t is the type the C and
// C++ standards let a signal handler write.
volatile std::sig_atomic_t g_Stop = 0;

void OnSignal (int)
{
    g_Stop = 1;
}
} // namespace

int main (int argc, char** argv)
{
    CPMGR::CTestNetworkManager::Options options;
    std::vector<CPNS::DeviceID> peers;
    // The default goes in before the arguments are read, so a --port on the command line replaces
    // it.
    CPG::GetTCPIPPort (options.port); // where the stack looks for the service
    for (int i = 1; i < argc; ++i)
    {
        // An option given last, without its value, fails the i + 1 test here and in the other
        // branches, so it ends in the usage text and exit code 2.
        if (std::strcmp (argv[i], "--port") == 0 && i + 1 < argc)
        {
            const long port = std::strtol (argv[++i], nullptr, 10);
            if (port <= 0 || port > 65535)
            {
                std::fprintf (stderr, "cpmanager: bad port %s\n", argv[i]);
                return 2;
            }
            options.port = (std::uint16_t)port;
        }
        else if (std::strcmp (argv[i], "--check-constant") == 0 && i + 1 < argc)
        {
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            // Base 0 lets the prefix choose: 0x10 is sixteen, 10 is ten and 010 is eight. errno is
            // cleared first because strtoull sets it on overflow but leaves it alone on success.
            const unsigned long long constant = std::strtoull (text, &end, 0);
            // Parsed wider than 32 bits so that 0x100000000 is refused instead of being cut to 0
            // by the cast. A leading '-' is tested because strtoull accepts it and negates in
            // unsigned arithmetic.
            if (errno != 0 || end == text || *end != '\0' || constant > 0xFFFFFFFFull || text[0] == '-')
            {
                std::fprintf (stderr, "cpmanager: bad check constant %s\n", text);
                return 2;
            }
            options.checkConstant = (std::uint32_t)constant;
        }
        else if (std::strcmp (argv[i], "--peer") == 0 && i + 1 < argc)
        {
            const char* text = argv[++i];
            unsigned long parts[3] = {};
            char* at = const_cast<char*> (text);
            bool good = true;
            // Each number must end exactly at its separator. 1:2:0x10 stops at ':' twice and then
            // at the terminator, giving 1, 2 and 16; 1:2 meets the terminator where the second ':'
            // is due and is refused.
            for (int part = 0; part < 3 && good; ++part)
            {
                char* end = nullptr;
                errno = 0;
                parts[part] = std::strtoul (at, &end, 0);
                good = errno == 0 && end != at && *at != '-' && (part == 2 ? *end == '\0' : *end == ':');
                at = end + 1;
            }
            if (! good || parts[0] > 0xFFFF || parts[1] > 0xFFFF || parts[2] > 0xFFFFFFFFul)
            {
                std::fprintf (stderr, "cpmanager: bad peer %s\n", text);
                return 2;
            }
            peers.emplace_back ((unsigned short)parts[0], (unsigned short)parts[1], (unsigned int)parts[2], 0);
        }
        else
        {
            std::fprintf (stderr, "usage: cpmanager [--port N] [--check-constant C] [--peer BRAND:MODEL:DUP]\n");
            return 2;
        }
    }

    CPMGR::CTestNetworkManager manager (options);
    CPMGR::CLocalManagerScript script (manager);
    std::unique_ptr<CPMGR::CRemotePeer> peer;
    if (! peers.empty())
        peer = std::make_unique<CPMGR::CRemotePeer> (script, peers);
    // The peer took the observer slot in its constructor, so it has to exist before this call: the
    // capture copies the peer's observer and the printing one then calls it. Built later, the peer
    // would push the printing out. Without --peer the captured function may be empty, hence the
    // test inside.
    script.SetFrameObserver (
        [peerObserver = script.GetFrameObserver()] (const CPMGR::SReceivedFrame& received)
        {
            if (peerObserver)
                peerObserver (received);
            const auto& frame = received.frame;
            // The length is judged first, so a frame with a refused length prints as "bad length"
            // whatever its check value did.
            std::printf ("[%llu] frame length %u %s", (unsigned long long)received.connection, frame.lengthField,
                         ! frame.lengthAccepted ? "bad length"
                         : frame.checkMatched   ? "ok"
                                                : "bad check");
            if (received.container.headerParsed)
            {
                std::printf (", container 0x%04x:", received.container.headerWord);
                for (const std::uint32_t code : received.container.messageCodes)
                    std::printf (" 0x%08x", code);
                if (! received.container.messagesParsed)
                    std::printf (" (unreadable)");
            }
            std::printf ("\n");
            // Output to a pipe or file is block-buffered, so without the flush a frame's line
            // would show up late.
            std::fflush (stdout);
        });
    if (! manager.Start())
    {
        std::fprintf (stderr, "cpmanager: cannot listen on 127.0.0.1:%u\n", options.port);
        return 1;
    }

    std::signal (SIGINT, OnSignal);
    std::signal (SIGTERM, OnSignal);
    std::printf ("cpmanager listening on 127.0.0.1:%u, check constant 0x%08x\n", manager.GetPort(),
                 manager.GetCheckConstant());
    std::fflush (stdout);
    while (! g_Stop)
        ::pause();
    manager.Stop();
    // The printing observer carries a copy that points at the peer, so it is dropped while the
    // peer still exists; on return the peer, declared last of the three, is destroyed first.
    script.SetFrameObserver ({}); // it holds the peer's
    return 0;
}
