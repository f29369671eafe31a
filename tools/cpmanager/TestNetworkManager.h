#pragma once

#include "chordplex/runtime/FrameFormat.h"
#include "tools/cpmanager/ManagerFrameCodec.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace CPMGR
{

// What a good frame held, read as a container.
struct SContainerSummary
{
    bool headerParsed = false;
    bool messagesParsed = false;
    std::uint16_t headerWord = 0;
    std::vector<std::uint32_t> messageCodes;
};

// One frame the manager received, in arrival order.
struct SReceivedFrame
{
    std::uint64_t connection = 0; // 1 for the first accepted connection, and so on
    SDecodedFrame frame;
    SContainerSummary container; // only for good frames
};

// A stand-in for the local network-manager service: a TCP server on
// 127.0.0.1 that logs what clients send, answers through a script, and can
// misbehave on request. It writes to the most recent connection.
//
// Threads: one accept thread and one reader per connection; every public
// method may be called from any thread. The frame handler runs on a reader
// thread with no lock of the manager held, so it may call back into it.
class CTestNetworkManager
{
public:
    struct Options
    {
        std::uint16_t port = 0; // 0: an ephemeral port, see GetPort
        std::uint32_t checkConstant = CPG::kDefaultFrameCheckConstant;
        bool keepPayloads = true; // false keeps counters only (benchmarks)
    };

    using FrameHandler = std::function<void (CTestNetworkManager&, const SReceivedFrame&)>;
    using Milliseconds = std::chrono::milliseconds;

    CTestNetworkManager();
    explicit CTestNetworkManager (Options options);
    ~CTestNetworkManager();

    CTestNetworkManager (const CTestNetworkManager&) = delete;
    CTestNetworkManager& operator= (const CTestNetworkManager&) = delete;

    bool Start();
    void Stop();
    std::uint16_t GetPort() const noexcept { return m_Port.load(); }

    // Connections.
    std::uint64_t GetAcceptedCount() const;
    bool WaitForAccepted (std::uint64_t count, Milliseconds timeout) const;
    bool IsClientConnected() const;
    bool WaitForClientGone (Milliseconds timeout) const;
    // The ids of the connections still open, in the order they were accepted.
    std::vector<std::uint64_t> GetOpenConnections() const;

    // Writing to the latest connection; false when there is none or the write failed.
    bool SendPayload (const std::vector<std::uint8_t>& payload, const SFrameFaults& faults = {});
    // All frames in one write: the client sees them coalesced.
    bool SendPayloads (const std::vector<std::vector<std::uint8_t>>& payloads, const SFrameFaults& faults = {});
    bool SendRaw (const std::vector<std::uint8_t>& bytes);
    // One good frame to a given connection (replies go where their request came from).
    bool SendPayloadTo (std::uint64_t connection, const std::vector<std::uint8_t>& payload);

    // Fault switches.
    // Writes at most this many bytes per system call (1: byte by byte; 0: whole writes).
    void SetWriteChunkSize (std::size_t bytes);
    // Writes the first `bytes` of the frame, then closes the connection.
    bool SendPartialFrameAndClose (const std::vector<std::uint8_t>& payload, std::size_t bytes);
    void CloseConnection();
    // Closes with a reset (RST) in place of an orderly close.
    void ResetConnection();
    // A manager that stops reading lets the client's socket fill up.
    void SetReading (bool reading);
    // While refusing, nothing listens on the port.
    bool SetRefuseConnections (bool refuse);

    // The script: called for every frame received (good or bad). Outside a
    // handler this returns once no call of the previous handler is running.
    void SetFrameHandler (FrameHandler handler);

    // The log.
    std::vector<SReceivedFrame> GetReceivedFrames() const;
    std::uint64_t GetGoodFrameCount() const;
    std::uint64_t GetBadFrameCount() const;
    bool WaitForGoodFrames (std::uint64_t count, Milliseconds timeout) const;
    void ClearLog();

    std::uint32_t GetCheckConstant() const noexcept { return m_Options.checkConstant; }

private:
    struct Connection;

    bool OpenListener();
    void CloseListener();
    void AcceptLoop();
    void ReadLoop (std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> Latest() const;
    std::shared_ptr<Connection> Find (std::uint64_t id) const;
    bool WriteAll (Connection& connection, const std::uint8_t* bytes, std::size_t count);
    void Wake();

    Options m_Options;
    std::atomic<std::uint16_t> m_Port{0};

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    int m_Listener = -1;
    int m_WakePipe[2] = {-1, -1};
    bool m_Running = false;
    bool m_Stopping = false;
    bool m_WantRefuse = false;
    bool m_Refusing = false;
    std::uint64_t m_Accepted = 0;
    std::vector<std::shared_ptr<Connection>> m_Connections;
    std::vector<SReceivedFrame> m_Log;
    std::uint64_t m_GoodFrames = 0;
    std::uint64_t m_BadFrames = 0;
    std::size_t m_WriteChunk = 0;
    std::shared_ptr<FrameHandler> m_Handler;
    int m_HandlersRunning = 0;
    std::thread m_AcceptThread;
};

} // namespace CPMGR
