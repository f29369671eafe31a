#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int connectTo (std::uint16_t port)
{
    const int descriptor = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ::connect (descriptor, (const sockaddr*)&address, sizeof address);
    return descriptor;
}
} // namespace

// A client arriving while the manager stops used to get a reader that nobody
// joined, and the process ended in std::terminate when that reader finished.
TEST (TestNetworkManager, stopWhileAClientConnectsJoinsEveryReader)
{
    CPMGR::CTestNetworkManager manager;
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (manager.Start());
        const int client = connectTo (manager.GetPort());
        manager.Stop();
        ::close (client);
    }
}
