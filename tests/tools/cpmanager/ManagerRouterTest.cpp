/*
 * Runs the router against real loopback connections and checks which client receives which
 * container. Clients declare devices, then send signals that the manager's reader threads hand to
 * the router, and each client lists the signal codes that come back. Sending only proves that the
 * bytes left the client, so the tests wait for a declaration or a closed connection to be noticed
 * before they rely on it. Messages on one connection keep their order, while those on different
 * connections have none between them.
 */
#include "tools/cpmanager/ManagerRouter.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "tools/cpmanager/ContainerPayload.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Payload = std::vector<std::uint8_t>;

// A client speaking the link's framing over a plain socket.
class RawClient
{
public:
    // A constructor can't use the fatal assertions, so the outcome is kept in connected for the
    // test to check.
    explicit RawClient (std::uint16_t port)
    {
        m_Socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons (port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        connected = ::connect (m_Socket, (const sockaddr*)&address, sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    // Resetting the descriptor makes a second call harmless. Without it the destructor could close
    // a number that the system has since given to another socket.
    void Close()
    {
        if (m_Socket != -1)
            ::close (m_Socket);
        m_Socket = -1;
    }

    // The bytes are copied out before the blob is released. A partial send counts as failure, and
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would end the
    // test process.
    bool Send (CPG::CCPContainerMessage& container)
    {
        CPG::CCPContainerMessageBlob* blob = container.GetBlob();
        if (blob == nullptr)
            return false;
        const Payload payload (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
        blob->Release();
        const Payload frame = m_Codec.Encode (payload);
        return ::send (m_Socket, frame.data(), frame.size(), MSG_NOSIGNAL) == (ssize_t)frame.size();
    }

    // The signal codes of the containers that arrive within the time given.
    std::vector<std::uint16_t> SignalsWithin (std::chrono::milliseconds patience)
    {
        std::vector<std::uint16_t> codes;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        // Complete frames are taken out before the time is checked, so the last bytes received
        // still count. Unless the connection ends, the loop uses up the whole time, which lets a
        // test conclude that nothing further arrived.
        for (;;)
        {
            CPMGR::SDecodedFrame frame;
            while (m_Codec.Next (frame))
                codes.push_back (SignalOf (frame.payload));
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return codes;
            pollfd entry{m_Socket, POLLIN, 0};
            // A timeout or an interrupted poll goes round again, and the deadline check above ends
            // the loop.
            if (::poll (&entry, 1, (int)left.count()) <= 0)
                continue;
            std::uint8_t bytes[2048];
            const ssize_t count = ::recv (m_Socket, bytes, sizeof bytes, 0);
            if (count <= 0)
                return codes;
            m_Codec.Append (bytes, (std::size_t)count);
        }
    }

    bool connected = false;

private:
    // Gives 0 for a payload that can't be read or whose first message isn't a signal. An
    // unexpected container therefore still adds an entry and makes the comparison of the lists
    // fail.
    static std::uint16_t SignalOf (const Payload& payload)
    {
        CPG::CCPContainerMessage container;
        if (! CPMGR::AttachPayload (container, payload) || ! container.DeserializeMessages())
            return 0;
        const auto* signal = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (container.GetMessages().GetFirst());
        return signal != nullptr ? signal->GetSignal() : 0;
    }

    int m_Socket = -1;
    // One codec serves both directions and outlives each call, so a frame cut off at one deadline
    // is completed by the next read.
    CPMGR::CManagerFrameCodec m_Codec{CPG::kDefaultFrameCheckConstant};
};

const CPNS::DeviceID kFirst (0x4956, 2, 1, 0);
const CPNS::DeviceID kSecond (0x4956, 3, 1, 0);
// No test declares this device, so a container sent to it has no connection to go to.
const CPNS::DeviceID kNobody (0x4956, 4, 1, 0);

bool Declare (RawClient& client, const CPNS::DeviceID& device)
{
    CPG::CCPContainerMessage container;
    return container.AddLM_DeviceDeclared (device, {}, {}, false, "device") != nullptr && client.Send (container);
}

// The sender is kFirst whichever client is passed in.
bool SignalTo (RawClient& client, const CPNS::DeviceID& target, std::uint16_t code)
{
    CPG::CCPContainerMessage container;
    return container.AddSM_SignalToDevice (0, kFirst, target, code, 0, 0, 0, 0, {}, {}) != nullptr &&
           client.Send (container);
}

bool Broadcast (RawClient& client, std::uint16_t code)
{
    CPG::CCPContainerMessage container;
    return container.AddSM_SignalBroadcast (0, kFirst, code, 0, 0, 0, 0, {}, {}) != nullptr && client.Send (container);
}

class ManagerRouter : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (manager.Start()); }

    // The router is built from the manager and the script, so they are declared before it and
    // destroyed after it.
    CPMGR::CTestNetworkManager manager;
    CPMGR::CLocalManagerScript script{manager};
    CPMGR::CManagerRouter router{manager, script};
};

TEST_F (ManagerRouter, containersGoToTheDeclaringConnectionAndBroadcastsToEveryoneTheSenderIncluded)
{
    RawClient first (manager.GetPort()), second (manager.GetPort());
    ASSERT_TRUE (first.connected && second.connected);
    ASSERT_TRUE (Declare (first, kFirst));
    ASSERT_TRUE (Declare (second, kSecond));
    // The declarations travel on separate connections, so seeing one says nothing about the other.
    ASSERT_TRUE (router.WaitForDeclared (kFirst, 5s));
    ASSERT_TRUE (router.WaitForDeclared (kSecond, 5s));
    EXPECT_NE (router.FindConnection (kFirst), router.FindConnection (kSecond));

    ASSERT_TRUE (SignalTo (first, kSecond, 0x1001));
    ASSERT_TRUE (SignalTo (first, kNobody, 0x1002));
    ASSERT_TRUE (Broadcast (first, 0x2003));
    EXPECT_EQ (second.SignalsWithin (300ms), (std::vector<std::uint16_t>{0x1001, 0x2003}))
        << "neither the declaration nor the container to nobody reaches it";
    // The broadcast has had the 300 ms above to arrive, so a shorter wait is enough here.
    EXPECT_EQ (first.SignalsWithin (100ms), (std::vector<std::uint16_t>{0x2003}));
    // Only 0x1002, addressed to kNobody, is counted.
    EXPECT_EQ (router.GetUndeliveredCount(), 1u);
}

TEST_F (ManagerRouter, aRemovedDeviceOrAClosedConnectionIsNoLongerRoutedTo)
{
    RawClient first (manager.GetPort()), second (manager.GetPort());
    ASSERT_TRUE (Declare (first, kFirst));
    ASSERT_TRUE (Declare (second, kSecond));
    // kFirst needs no wait: its declaration, removal and broadcast follow each other on one
    // connection.
    ASSERT_TRUE (router.WaitForDeclared (kSecond, 5s));

    CPG::CCPContainerMessage removal;
    ASSERT_NE (removal.AddLM_DeviceRemoved (kFirst), nullptr);
    ASSERT_TRUE (second.Send (removal)) << "another connection's removal is not taken";
    ASSERT_TRUE (first.Send (removal));
    ASSERT_TRUE (Broadcast (first, 0x2001)); // arrives after the removal on the same connection
    EXPECT_EQ (second.SignalsWithin (300ms), (std::vector<std::uint16_t>{0x2001}));
    // 0 stands for no connection. The connection itself is still open, and its own broadcast comes
    // back to it below.
    EXPECT_EQ (router.FindConnection (kFirst), 0u);

    second.Close();
    // The manager notices the closed socket on its own thread, so the test polls until one
    // connection is left.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (manager.GetOpenConnections().size() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);
    EXPECT_EQ (router.FindConnection (kSecond), 0u);
    // The target's connection is gone, so this counts as undelivered and nothing is returned to
    // the sender.
    ASSERT_TRUE (SignalTo (first, kSecond, 0x1003));
    EXPECT_EQ (first.SignalsWithin (200ms), (std::vector<std::uint16_t>{0x2001})) << "its own broadcast alone";
    EXPECT_EQ (router.GetUndeliveredCount(), 1u);
}

} // namespace
