/*
 * Runs a loopback TCP server whose behaviour a test can steer while clients are connected. Start
 * opens the listener and an accept thread, which gives each connection its own reader thread; that
 * reader decodes frames, counts and logs them, then calls the handler. Other threads don't close a
 * connection themselves: they set a flag and write to its wake pipe, and the reader acts on it.
 * m_Mutex guards the shared lists and counters, m_Changed announces their changes, and a
 * per-connection write mutex keeps frames whole. Stop ends the accept thread first, then the
 * readers.
 */
#include "tools/cpmanager/TestNetworkManager.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_Generic.h"
#include "tools/cpmanager/ContainerPayload.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace CPMGR
{

namespace
{
// Reads until the non-blocking pipe is empty, so several pokes fold into one wake-up. On a
// blocking pipe the last read would hang.
void DrainPipe (int descriptor)
{
    std::uint8_t sink[64];
    while (::read (descriptor, sink, sizeof sink) > 0)
    {
    }
}

// Non-blocking at both ends: DrainPipe relies on it for reading, and Poke must not stall on a full
// pipe.
bool MakePipe (int (&ends)[2])
{
    return ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

// Resetting each end to -1 makes a second call harmless and lets Wake see that the pipe is gone.
void ClosePipe (int (&ends)[2])
{
    for (int& end : ends)
    {
        if (end != -1)
            ::close (end);
        end = -1;
    }
}

// A payload whose header doesn't parse gives a summary with default values.
SContainerSummary Summarise (const std::vector<std::uint8_t>& payload)
{
    SContainerSummary summary;
    CPG::CCPContainerMessage container;
    summary.headerParsed = AttachPayload (container, payload);
    if (! summary.headerParsed)
        return summary;
    summary.headerWord = container.GetHeaderWord();
    // Codes are gathered before the messages are deserialized, so they are listed even when
    // messagesParsed ends up false.
    for (CPG::CCPContainerMessage::MessageIterator it (container); it.IsValid(); it.Next())
        summary.messageCodes.push_back (it.GetCode());
    summary.messagesParsed = container.DeserializeMessages();
    return summary;
}

// True while this thread is inside a frame handler, so that SetFrameHandler doesn't wait for its
// own caller.
thread_local bool t_InFrameHandler = false;

// A failed write to a full pipe can be ignored: unread bytes there already guarantee a wake-up.
void Poke (int descriptor)
{
    const std::uint8_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write (descriptor, &one, 1);
}
} // namespace

// Shared by the manager's list, the reader thread and callers that hold a pointer from Latest or
// Find. The reader alone closes `descriptor`.
struct CTestNetworkManager::Connection
{
    enum class Ending
    {
        None,
        Close,
        Reset
    };

    std::uint64_t id = 0;
    int descriptor = -1;
    int wake[2] = {-1, -1};
    std::mutex writeMutex; // also guards `descriptor` against the reader closing it
    std::atomic<bool> reading{true};
    std::atomic<bool> open{true};
    std::atomic<Ending> ending{Ending::None};
    std::thread reader;

    // The wake pipe lives as long as the object, so a caller holding a pointer can still poke it
    // after the reader has ended.
    ~Connection() { ClosePipe (wake); }
};

CTestNetworkManager::CTestNetworkManager() : CTestNetworkManager (Options{}) {}

CTestNetworkManager::CTestNetworkManager (Options options) : m_Options (options) {}

CTestNetworkManager::~CTestNetworkManager()
{
    // The threads must be joined before the members go: destroying a joinable std::thread
    // terminates the process.
    Stop();
}

// Binds to m_Port and stores the port actually obtained. With port 0 the system picks one, say
// 40000, and a reopen after refusing then asks for 40000 again. Callers hold m_Mutex.
bool CTestNetworkManager::OpenListener()
{
    const int descriptor = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (descriptor < 0)
        return false;

    // Lets the port be bound again while earlier connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt (descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons (m_Port.load());
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind (descriptor, (const sockaddr*)&address, sizeof address) != 0 || ::listen (descriptor, 16) != 0 ||
        ::getsockname (descriptor, (sockaddr*)&address, &size) != 0)
    {
        ::close (descriptor);
        return false;
    }

    m_Port = ntohs (address.sin_port);
    m_Listener = descriptor;
    return true;
}

void CTestNetworkManager::CloseListener()
{
    if (m_Listener != -1)
        ::close (m_Listener);
    m_Listener = -1;
}

bool CTestNetworkManager::Start()
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    if (m_Running)
        return true;

    // Back to the configured value, so a restart with port 0 may get a different port.
    m_Port = m_Options.port;
    if (! MakePipe (m_WakePipe))
        return false;
    if (! OpenListener())
    {
        ClosePipe (m_WakePipe);
        return false;
    }

    // The flags are set before the thread starts, and the lock keeps AcceptLoop from reading them
    // until Start is done. The log and the accepted count carry over from an earlier run.
    m_Running = true;
    m_Stopping = false;
    m_WantRefuse = m_Refusing = false;
    m_AcceptThread = std::thread ([this] { AcceptLoop(); });
    return true;
}

void CTestNetworkManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        if (! m_Running)
            return;
        m_Stopping = true;
    }
    m_Changed.notify_all();
    // Called without the lock, because Wake takes m_Mutex itself.
    Wake();
    if (m_AcceptThread.joinable())
        m_AcceptThread.join();

    // Taken only now: a connection accepted while the stop was on its way
    // must have its reader joined too, or its last owner is that reader.
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        connections = m_Connections;
    }
    for (auto& connection : connections)
    {
        // Set before the poke, so the reader finds it when it wakes.
        connection->ending = Connection::Ending::Close;
        Poke (connection->wake[1]);
        if (connection->reader.joinable())
            connection->reader.join();
    }

    // The descriptors are closed after the joins, so no thread can still be polling a number that
    // the system may hand out again.
    std::lock_guard<std::mutex> lock (m_Mutex);
    CloseListener();
    ClosePipe (m_WakePipe);
    m_Connections.clear();
    m_Running = false;
}

void CTestNetworkManager::Wake()
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    if (m_WakePipe[1] != -1)
        Poke (m_WakePipe[1]);
}

void CTestNetworkManager::AcceptLoop()
{
    for (;;)
    {
        int listener = -1;
        {
            std::unique_lock<std::mutex> lock (m_Mutex);
            if (m_Stopping)
                return;
            // The accept thread switches the listener itself, so it isn't closed while this thread
            // polls it.
            if (m_WantRefuse != m_Refusing)
            {
                if (m_WantRefuse)
                    CloseListener();
                else
                    OpenListener();
                // Taken from the real listener: if reopening fails, m_Refusing stays true and the
                // next wake-up tries again.
                m_Refusing = m_Listener == -1;
                m_Changed.notify_all();
            }
            listener = m_Listener;
        }

        // poll skips a negative descriptor, so while refusing just the wake pipe can end the wait.
        pollfd entries[2] = {{listener, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
        if (::poll (entries, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents != 0)
            DrainPipe (m_WakePipe[0]);
        if ((entries[0].revents & POLLIN) == 0)
            continue;

        const int descriptor = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0)
            continue;

        // Without Nagle's delay, small writes go out at once and aren't held back to be merged.
        const int on = 1;
        ::setsockopt (descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A client that stops reading must not wedge the script for long.
        const timeval sendLimit{2, 0};
        ::setsockopt (descriptor, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

        auto connection = std::make_shared<Connection>();
        connection->descriptor = descriptor;
        if (! MakePipe (connection->wake))
        {
            ::close (descriptor);
            continue;
        }

        // Numbering, listing and starting the reader happen under one lock, so list order matches
        // id order. The first id is 1.
        std::lock_guard<std::mutex> lock (m_Mutex);
        connection->id = ++m_Accepted;
        m_Connections.push_back (connection);
        // The lambda's own pointer keeps the connection alive until its reader ends.
        connection->reader = std::thread ([this, connection] { ReadLoop (connection); });
        m_Changed.notify_all();
    }
}

void CTestNetworkManager::ReadLoop (std::shared_ptr<Connection> connection)
{
    // One codec per connection, so a partial frame from one client can't mix with bytes from
    // another.
    CManagerFrameCodec codec (m_Options.checkConstant);
    std::vector<std::uint8_t> buffer (65536);

    for (;;)
    {
        if (connection->ending != Connection::Ending::None)
            break;

        // With reading off the socket is hidden from poll; arriving data and a hang-up then go
        // unnoticed until a poke.
        const bool reading = connection->reading;
        pollfd entries[2] = {{reading ? connection->descriptor : -1, POLLIN, 0}, {connection->wake[0], POLLIN, 0}};
        if (::poll (entries, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (entries[1].revents != 0)
            DrainPipe (connection->wake[0]);
        // Woken by the pipe alone: go round again to read `ending` and `reading` afresh.
        if (entries[0].revents == 0)
            continue;

        const ssize_t count = ::recv (connection->descriptor, buffer.data(), buffer.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the client closed its side; a negative count is an error. Both end the
        // connection.
        if (count <= 0)
            break;

        // TCP keeps no frame boundaries: one read may hold part of a frame or several, so the loop
        // below takes out what is complete.
        codec.Append (buffer.data(), (std::size_t)count);
        SReceivedFrame received;
        received.connection = connection->id;
        while (codec.Next (received.frame))
        {
            const bool good = received.frame.lengthAccepted && received.frame.checkMatched;
            received.container =
                good && m_Options.keepPayloads ? Summarise (received.frame.payload) : SContainerSummary{};
            std::shared_ptr<FrameHandler> handler;
            {
                // The handler is picked and m_HandlersRunning raised under one lock, so
                // SetFrameHandler can't miss a call that is about to begin.
                std::lock_guard<std::mutex> lock (m_Mutex);
                ++(good ? m_GoodFrames : m_BadFrames);
                if (m_Options.keepPayloads)
                    m_Log.push_back (received);
                handler = m_Handler;
                if (handler)
                    ++m_HandlersRunning;
            }
            // Announced before the handler runs, so those waiting for frames don't depend on how
            // long it takes.
            m_Changed.notify_all();
            if (handler)
            {
                // SetFrameHandler wraps even an empty function in a non-null pointer, and calling
                // an empty one would throw.
                if (*handler)
                {
                    t_InFrameHandler = true;
                    (*handler) (*this, received);
                    t_InFrameHandler = false;
                }
                std::lock_guard<std::mutex> lock (m_Mutex);
                --m_HandlersRunning;
            }
            m_Changed.notify_all();
        }
    }

    {
        // Waits for a write in progress; later writers find -1 and don't send to a reused number.
        std::lock_guard<std::mutex> lock (connection->writeMutex);
        // Lingering for zero seconds makes close send a reset.
        if (connection->ending == Connection::Ending::Reset)
        {
            const linger abortive{1, 0};
            ::setsockopt (connection->descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close (connection->descriptor);
        connection->descriptor = -1;
    }
    {
        // Changed under m_Mutex so that a waiter between its check and its sleep can't miss the
        // notification.
        std::lock_guard<std::mutex> lock (m_Mutex);
        connection->open = false;
    }
    m_Changed.notify_all();
}

// The newest accepted connection, even if it has closed; writing to it then fails on its -1
// descriptor.
std::shared_ptr<CTestNetworkManager::Connection> CTestNetworkManager::Latest() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Connections.empty() ? nullptr : m_Connections.back();
}

std::shared_ptr<CTestNetworkManager::Connection> CTestNetworkManager::Find (std::uint64_t id) const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    for (const auto& connection : m_Connections)
        if (connection->id == id)
            return connection;
    return nullptr;
}

std::uint64_t CTestNetworkManager::GetAcceptedCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Accepted;
}

// Counts connections ever accepted, including closed ones.
bool CTestNetworkManager::WaitForAccepted (std::uint64_t count, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    return m_Changed.wait_for (lock, timeout, [&] { return m_Accepted >= count; });
}

bool CTestNetworkManager::IsClientConnected() const
{
    const auto connection = Latest();
    return connection && connection->open;
}

std::vector<std::uint64_t> CTestNetworkManager::GetOpenConnections() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    std::vector<std::uint64_t> open;
    for (const auto& connection : m_Connections)
        if (connection->open)
            open.push_back (connection->id);
    return open;
}

bool CTestNetworkManager::WaitForClientGone (Milliseconds timeout) const
{
    // Latest locks m_Mutex, so it must run before the lock below. The wait stays with this
    // connection even if a newer one arrives.
    const auto connection = Latest();
    if (! connection)
        return true;
    std::unique_lock<std::mutex> lock (m_Mutex);
    return m_Changed.wait_for (lock, timeout, [&] { return ! connection->open; });
}

// The chunk size is copied first and m_Mutex released, so a slow send doesn't block the rest of
// the manager. A false result may still leave part of the bytes sent.
bool CTestNetworkManager::WriteAll (Connection& connection, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t chunk = 0;
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        chunk = m_WriteChunk;
    }

    // Held for the whole loop, so frames from two threads don't interleave.
    std::lock_guard<std::mutex> lock (connection.writeMutex);
    if (connection.descriptor == -1)
        return false;
    while (count > 0)
    {
        // Ten bytes with a chunk of 4 go out as 4, 4 and 2.
        const std::size_t step = chunk == 0 ? count : std::min (chunk, count);
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE could
        // end the process.
        const ssize_t written = ::send (connection.descriptor, bytes, step, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= (std::size_t)written;
    }
    return true;
}

bool CTestNetworkManager::SendPayload (const std::vector<std::uint8_t>& payload, const SFrameFaults& faults)
{
    const auto connection = Latest();
    if (! connection)
        return false;
    const auto frame = CManagerFrameCodec (m_Options.checkConstant).Encode (payload, faults);
    return WriteAll (*connection, frame.data(), frame.size());
}

bool CTestNetworkManager::SendPayloads (const std::vector<std::vector<std::uint8_t>>& payloads,
                                        const SFrameFaults& faults)
{
    const auto connection = Latest();
    if (! connection)
        return false;
    const CManagerFrameCodec codec (m_Options.checkConstant);
    std::vector<std::uint8_t> bytes;
    for (const auto& payload : payloads)
    {
        const auto frame = codec.Encode (payload, faults);
        bytes.insert (bytes.end(), frame.begin(), frame.end());
    }
    return WriteAll (*connection, bytes.data(), bytes.size());
}

bool CTestNetworkManager::SendPayloadTo (std::uint64_t connection, const std::vector<std::uint8_t>& payload)
{
    const auto target = Find (connection);
    if (! target)
        return false;
    const auto frame = CManagerFrameCodec (m_Options.checkConstant).Encode (payload);
    return WriteAll (*target, frame.data(), frame.size());
}

bool CTestNetworkManager::SendRaw (const std::vector<std::uint8_t>& bytes)
{
    const auto connection = Latest();
    return connection && WriteAll (*connection, bytes.data(), bytes.size());
}

void CTestNetworkManager::SetWriteChunkSize (std::size_t bytes)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_WriteChunk = bytes;
}

bool CTestNetworkManager::SendPartialFrameAndClose (const std::vector<std::uint8_t>& payload, std::size_t bytes)
{
    const auto connection = Latest();
    if (! connection)
        return false;
    auto frame = CManagerFrameCodec (m_Options.checkConstant).Encode (payload);
    // A count beyond the frame's size sends the whole frame.
    frame.resize (std::min (bytes, frame.size()));
    const bool written = WriteAll (*connection, frame.data(), frame.size());
    // Closes even when the write failed.
    CloseConnection();
    return written;
}

void CTestNetworkManager::CloseConnection()
{
    if (const auto connection = Latest())
    {
        // The reader does the closing; this waits up to two seconds for it.
        connection->ending = Connection::Ending::Close;
        Poke (connection->wake[1]);
        WaitForClientGone (Milliseconds (2000));
    }
}

void CTestNetworkManager::ResetConnection()
{
    if (const auto connection = Latest())
    {
        connection->ending = Connection::Ending::Reset;
        Poke (connection->wake[1]);
        WaitForClientGone (Milliseconds (2000));
    }
}

void CTestNetworkManager::SetReading (bool reading)
{
    if (const auto connection = Latest())
    {
        connection->reading = reading;
        // Without the poke, a reader already in poll would keep using the old setting.
        Poke (connection->wake[1]);
    }
}

bool CTestNetworkManager::SetRefuseConnections (bool refuse)
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    if (! m_Running)
        return false;
    m_WantRefuse = refuse;
    // Poked directly, since Wake would lock m_Mutex a second time.
    Poke (m_WakePipe[1]);
    // The accept thread does the switch; a stop also ends the wait, as that thread then leaves
    // without switching.
    m_Changed.wait_for (lock, Milliseconds (2000), [&] { return m_Refusing == m_WantRefuse || m_Stopping; });
    return m_Refusing == refuse;
}

void CTestNetworkManager::SetFrameHandler (FrameHandler handler)
{
    // A reader holds its own pointer during a call, so replacing the handler doesn't destroy one
    // that is running.
    auto shared = std::make_shared<FrameHandler> (std::move (handler));
    std::unique_lock<std::mutex> lock (m_Mutex);
    m_Handler = std::move (shared);
    // From inside a handler the count includes the caller's own call, so waiting for zero would
    // not end.
    if (! t_InFrameHandler)
        m_Changed.wait (lock, [this] { return m_HandlersRunning == 0; });
}

std::vector<SReceivedFrame> CTestNetworkManager::GetReceivedFrames() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Log;
}

std::uint64_t CTestNetworkManager::GetGoodFrameCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_GoodFrames;
}

std::uint64_t CTestNetworkManager::GetBadFrameCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_BadFrames;
}

bool CTestNetworkManager::WaitForGoodFrames (std::uint64_t count, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    // Counts from the last ClearLog, not from Start.
    return m_Changed.wait_for (lock, timeout, [&] { return m_GoodFrames >= count; });
}

void CTestNetworkManager::ClearLog()
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Log.clear();
    // Log and counters are reset under one lock; accepted connections keep their numbering.
    m_GoodFrames = m_BadFrames = 0;
}

} // namespace CPMGR
