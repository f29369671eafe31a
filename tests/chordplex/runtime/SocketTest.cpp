/*
 * Runs CMACTCPIPSocket against real loopback connections. LoopbackPeer plays the far end with
 * plain system calls, so most tests don't rely on the class under test for both sides; the last
 * one does, to cover Bind, Listen and Accept. Send and Receive return 0 on success and 2 on the
 * failures tested here. Several tests depend on timing or on a second thread, because a blocking
 * call has to be released from the other side.
 */
#include "chordplex/runtime/MACTCPIPSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

using CPG::CMACTCPIPSocket;

namespace
{
// A bare loopback listener: the far end of the socket under test.
class LoopbackPeer
{
public:
    LoopbackPeer()
    {
        m_Listener = ::socket (AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one. getsockname then reads back
        // which it was, and tests running side by side don't collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind (m_Listener, (const sockaddr*)&address, sizeof address);
        ::listen (m_Listener, 4);
        ::getsockname (m_Listener, (sockaddr*)&address, &size);
        m_Port = ntohs (address.sin_port);
    }

    ~LoopbackPeer()
    {
        CloseConnection();
        ::close (m_Listener);
    }

    std::uint16_t Port() const { return m_Port; }

    void Accept() { m_Connection = ::accept (m_Listener, nullptr, nullptr); }

    // Collects until count bytes have arrived, or stops early when the connection ends or fails,
    // so a short result means lost data. One recv may return less than pieceSize.
    std::vector<std::uint8_t> ReadAll (std::size_t count, std::size_t pieceSize)
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> piece (pieceSize);
        while (bytes.size() < count)
        {
            const ssize_t got = ::recv (m_Connection, piece.data(), piece.size(), 0);
            if (got <= 0)
                break;
            bytes.insert (bytes.end(), piece.begin(), piece.begin() + got);
        }
        return bytes;
    }

    void CloseConnection()
    {
        if (m_Connection != -1)
            ::close (m_Connection);
        // Marks the connection as gone, so the destructor's call after an explicit close does
        // nothing.
        m_Connection = -1;
    }

private:
    int m_Listener = -1;
    int m_Connection = -1;
    std::uint16_t m_Port = 0;
};

std::unique_ptr<CMACTCPIPSocket> ConnectTo (LoopbackPeer& peer)
{
    auto socket = std::make_unique<CMACTCPIPSocket> (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_TRUE (socket->Connect ("127.0.0.1", peer.Port()));
    // Connect can finish before this runs, because the listening socket queues the connection.
    // That lets a single thread play both ends.
    peer.Accept();
    return socket;
}

std::vector<std::uint8_t> Pattern (std::size_t size)
{
    std::vector<std::uint8_t> bytes (size);
    // i * 7 alone repeats every 256 bytes. The slow term breaks that: index 0 gives 0 and index
    // 256 gives 1, so a lost or repeated piece shows up.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (std::uint8_t) (i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST (Socket, sendWritesTheWholeBufferThoughThePeerReadsInSmallPieces)
{
    LoopbackPeer peer;
    auto socket = ConnectTo (peer);
    const auto data = Pattern (8 * 1024 * 1024); // far more than the kernel buffers hold
    // The reading must happen on another thread, since Send can't finish until the peer has
    // drained most of the data.
    auto reader = std::async (std::launch::async, [&] { return peer.ReadAll (data.size(), 1000); });

    socket->SetTimeout (0); // unbounded: this peer keeps reading
    EXPECT_EQ (socket->Send (data.data(), (std::uint32_t)data.size()), 0u);
    EXPECT_EQ (reader.get(), data);
}

TEST (Socket, sendGivesUpWhenThePeerStopsReading)
{
    LoopbackPeer peer;
    auto socket = ConnectTo (peer);
    // Nobody reads, so the kernel buffers fill up and Send has to run into its default time limit.
    const auto data = Pattern (24 * 1024 * 1024);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ (socket->Send (data.data(), (std::uint32_t)data.size()), 2u);
    // The bound is 200 ms; this only guards against blocking for good.
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (2));
}

TEST (Socket, sendToAClosedPeerFailsWithoutKillingTheProcess)
{
    LoopbackPeer peer;
    auto socket = ConnectTo (peer);
    peer.CloseConnection();

    const auto data = Pattern (4096);
    std::uint32_t result = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    // The first sends may still succeed, because the kernel accepts the bytes before the peer's
    // reset arrives. Hence the repetition, with a deadline so that it ends.
    while (result == 0 && std::chrono::steady_clock::now() < deadline)
    {
        result = socket->Send (data.data(), (std::uint32_t)data.size());
        std::this_thread::sleep_for (std::chrono::milliseconds (1)); // let the reset come back
    }
    EXPECT_EQ (result, 2u); // and no SIGPIPE ended the test binary
}

TEST (Socket, receiveReportsARemoteCloseAsFailure)
{
    LoopbackPeer peer;
    auto socket = ConnectTo (peer);
    peer.CloseConnection();

    std::uint8_t buffer[16];
    // Starts at a value that can't be right, so the check for 0 proves that Receive writes the
    // count on failure too.
    std::uint32_t received = 99;
    EXPECT_EQ (socket->Receive (buffer, sizeof buffer, received), 2u);
    EXPECT_EQ (received, 0u);
}

TEST (Socket, shutdownWakesABlockedReceiveWithoutClosingTheDescriptor)
{
    LoopbackPeer peer;
    auto socket = ConnectTo (peer);

    auto reader = std::async (std::launch::async,
                              [&]
                              {
                                  std::uint8_t buffer[16];
                                  std::uint32_t received = 0;
                                  return socket->Receive (buffer, sizeof buffer, received);
                              });
    // A timeout means the reader has not returned yet. Should its thread not even have reached
    // Receive, the shutdown still makes that call fail, so the result is the same.
    EXPECT_EQ (reader.wait_for (std::chrono::milliseconds (20)), std::future_status::timeout);
    socket->Shutdown();
    EXPECT_EQ (reader.get(), 2u);
    // The descriptor stays open, so its number can't be given to another file while the reader
    // thread may still be using it.
    EXPECT_TRUE (socket->IsValid());
}

TEST (Socket, everyOperationFailsOnAClosedSocketAndConnectFailsWithoutListener)
{
    std::uint16_t unusedPort = 0;
    {
        LoopbackPeer peer;
        unusedPort = peer.Port();
    }
    CMACTCPIPSocket refused (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_FALSE (refused.Connect ("127.0.0.1", unusedPort));
    EXPECT_FALSE (refused.Connect ("not an address", unusedPort));

    CMACTCPIPSocket socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // From here on each call must report failure by its own return value, including a null pointer
    // from Accept.
    socket.Close();
    std::uint8_t byte = 0;
    std::uint32_t received = 0;
    EXPECT_FALSE (socket.IsValid());
    EXPECT_EQ (socket.Send (&byte, 1), 2u);
    EXPECT_EQ (socket.Receive (&byte, 1, received), 2u);
    EXPECT_FALSE (socket.Connect ("127.0.0.1", unusedPort));
    EXPECT_FALSE (socket.Bind (0));
    EXPECT_FALSE (socket.Listen());
    EXPECT_EQ (socket.Accept(), nullptr);
}

TEST (Socket, acceptedConnectionsCarryBytesBothWays)
{
    CMACTCPIPSocket listener (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_TRUE (listener.Bind (0));
    ASSERT_TRUE (listener.Listen());
    sockaddr_in address{};
    socklen_t size = sizeof address;
    ::getsockname (listener.GetDescriptor(), (sockaddr*)&address, &size);

    CMACTCPIPSocket client (AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // This overload takes the address in network byte order but the port in host order. The
    // connection waits in the listener's queue until Accept.
    ASSERT_TRUE (client.Connect (htonl (INADDR_LOOPBACK), ntohs (address.sin_port)));
    auto served = listener.Accept();
    ASSERT_NE (served, nullptr);

    const std::uint8_t hello[] = {'h', 'i'};
    std::uint8_t buffer[8];
    std::uint32_t received = 0;
    EXPECT_EQ (served->Send (hello, sizeof hello), 0u);
    // Receive returns with the 2 bytes that are there and does not wait to fill all 8.
    EXPECT_EQ (client.Receive (buffer, sizeof buffer, received), 0u);
    EXPECT_EQ (received, 2u);
    EXPECT_EQ (client.Send (hello, 1), 0u);
    EXPECT_EQ (served->Receive (buffer, sizeof buffer, received), 0u);
    EXPECT_EQ (received, 1u);
}
