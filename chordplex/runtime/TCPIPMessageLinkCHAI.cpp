/*
 * Carries message blobs over a loopback TCP connection, sending on the caller's thread and
 * receiving on a reader thread. Connect opens the socket and then starts the reader, whose idle
 * call loops on the socket and feeds the parser. The parser calls back OnFrameStart and
 * OnFrameEnd, which fill a blob, queue it and signal the owner's event. When a read fails or a
 * stop is asked for, OnReaderStopped drops the socket, tells the handler and lets go whoever sits
 * in WaitForReader. Init has to succeed before the other calls do anything.
 */
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"

#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/FrameEncoder.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/MACTCPIPSocket.h"
#include "chordplex/runtime/MessageLinkCHAINotificationHandler.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <new>

namespace CPG
{

namespace
{
constexpr const char* kManagerAddress = "127.0.0.1";
} // namespace

CTCPIPMessageLinkCHAI::CTCPIPMessageLinkCHAI() = default;

CTCPIPMessageLinkCHAI::~CTCPIPMessageLinkCHAI()
{
    // Done here, while the queue, the parser and the mutexes still exist, because the reader's
    // clean-up uses them.
    Disconnect();
}

std::uint32_t CTCPIPMessageLinkCHAI::Init (CMACEvent* ownerEvent, std::uint16_t port, const char* threadName,
                                           CThreadManager* manager)
{
    if (! m_Reader.Initialize (this, 1, threadName != nullptr ? threadName : "CHAI TCPIPLink", manager))
        return kLinkResult_NotInitialised;
    // No period and no event: the reader blocks in its idle call.
    m_Reader.SetPeriod (0);
    if (ownerEvent == nullptr)
        return kLinkResult_NoEvent;

    m_OwnerEvent = ownerEvent;
    m_Port = port;
    // Set after both checks, so a failed Init leaves Connect, Send and Receive refusing and
    // Disconnect with nothing to do.
    m_Initialised = true;
    return kLinkResult_Done;
}

void CTCPIPMessageLinkCHAI::WaitForReader()
{
    // Must not run on the reader, which would wait for a flag only it can clear; both callers
    // compare m_ReaderId first.
    std::unique_lock<std::mutex> lock (m_ReaderMutex);
    m_ReaderDone.wait (lock, [this] { return ! m_ReaderBusy; });
}

std::uint32_t CTCPIPMessageLinkCHAI::Connect()
{
    // The reader cannot start its own next run (from OnLinkClosed, say).
    if (! m_Initialised || m_ReaderId.load() == std::this_thread::get_id())
        return kLinkResult_NotInitialised;
    if (m_HasSocket.load())
        return kLinkResult_AlreadyConnected;
    // A reader that ended by itself may still be telling the owner; the next
    // run's flags are set only once that clean-up is over (Start would wait
    // for that thread all the same).
    WaitForReader();

    {
        std::lock_guard<std::mutex> lock (m_SocketMutex);
        if (m_Socket != nullptr)
            return kLinkResult_AlreadyConnected;

        auto socket =
            std::unique_ptr<CMACTCPIPSocket> (new (std::nothrow) CMACTCPIPSocket (AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (socket == nullptr || ! socket->IsValid())
            return kLinkResult_NoSocket;
        if (! socket->Connect (kManagerAddress, m_Port))
            return kLinkResult_ConnectFailed;

        m_Socket = std::move (socket);
        m_HasSocket = true;
    }

    {
        std::lock_guard<std::mutex> lock (m_ReaderMutex);
        // Set before Start, because a short run can finish and clear the flag before Start
        // returns; setting it afterwards would leave the next WaitForReader hanging.
        m_ReaderBusy = true;
        m_ReaderRan = false;
    }
    // Start also joins a reader that ended by itself.
    m_Reader.Start();
    {
        std::lock_guard<std::mutex> lock (m_ReaderMutex);
        // m_ReaderRan covers a run that has already ended by now, which must not be taken for a
        // thread that was never made.
        if (m_ReaderRan || m_Reader.IsRunning())
            return kLinkResult_Done;
        // No reader will clear the flag in this case, and a later Disconnect would otherwise wait
        // forever.
        m_ReaderBusy = false;
    }

    // The thread could not be made: a socket nobody reads would look connected
    // while every reply piled up unseen.
    {
        std::lock_guard<std::mutex> lock (m_SocketMutex);
        m_Socket.reset();
        m_HasSocket = false;
    }
    return kLinkResult_NotInitialised;
}

std::uint32_t CTCPIPMessageLinkCHAI::Disconnect()
{
    if (! m_Initialised)
        return kLinkResult_Done;

    // Inside OnLinkClosed the reader is still busy until the handler returns, so waiting for it
    // here would deadlock.
    const bool onReader = m_ReaderId.load() == std::this_thread::get_id();
    if (! onReader)
    {
        // Stops a running reader; its clean-up takes the socket and tells the
        // owner. A reader that stopped itself may still be cleaning up: wait for it.
        m_Reader.Stop();
        WaitForReader();

        // Moved out under the lock but destroyed and reported outside it, so the handler can call
        // back into methods that take m_SocketMutex.
        std::shared_ptr<ITCPIPSocket> orphan;
        {
            std::lock_guard<std::mutex> lock (m_SocketMutex);
            orphan = std::move (m_Socket); // only there when the reader never ran
            m_HasSocket = false;
        }
        if (orphan != nullptr)
        {
            orphan.reset();
            if (auto* handler = GetNotificationHandler())
                handler->OnLinkClosed (this);
        }
    }
    // On the reader (from OnLinkClosed) the run is joined by the next Connect or Disconnect.

    FlushQueue();
    return kLinkResult_Done;
}

std::shared_ptr<ITCPIPSocket> CTCPIPMessageLinkCHAI::CurrentSocket() const
{
    std::lock_guard<std::mutex> lock (m_SocketMutex);
    return m_Socket;
}

bool CTCPIPMessageLinkCHAI::IsConnected() const
{
    return m_HasSocket.load();
}

std::uint32_t CTCPIPMessageLinkCHAI::Send (const CCPContainerMessageBlob* blob)
{
    if (! m_Initialised)
        return kLinkResult_NotInitialised;

    const auto socket = CurrentSocket();
    if (socket == nullptr)
        return kLinkResult_NotConnected;
    if (blob == nullptr)
        return kLinkResult_NoBlob;
    const std::uint32_t length = blob->GetLength();
    if (length > kMaxSentPayload)
        return kLinkResult_PayloadTooLong;

    // Sized for the largest payload let through above, so the length check has to stay ahead of
    // the encoding.
    std::uint8_t frame[kMaxSentPayload + kFrameOverhead];
    const std::size_t size = CFrameEncoder::Encode (blob->GetBytes(), length, frame, sizeof frame, m_CheckConstant);
    if (size == 0)
        return kLinkResult_NoBlob;

    if (socket->Send (frame, (std::uint32_t)size) != 0)
    {
        // The reader wakes up, ends the connection and tells the owner.
        socket->Shutdown();
        return kLinkResult_WriteFailed;
    }

    m_FramesSent.fetch_add (1);
    m_FrameBytesSent.fetch_add ((std::uint32_t)size);
    return kLinkResult_Done;
}

std::uint32_t CTCPIPMessageLinkCHAI::Receive (CCPContainerMessageBlob*& blob)
{
    blob = nullptr;
    if (! m_Initialised)
        return kLinkResult_NotInitialised;

    CMACMutexLock lock (m_QueueMutex);
    // The queue's reference passes to the caller, who has to Release the blob.
    blob = m_Queue.PopFront();
    if (blob == nullptr)
        return kLinkResult_QueueEmpty;
    m_QueueCount = m_Queue.GetCount();
    return kLinkResult_Done;
}

std::uint32_t CTCPIPMessageLinkCHAI::PushReceived (CCPContainerMessageBlob* blob)
{
    if (blob == nullptr)
        return kLinkResult_NoBlob;

    {
        CMACMutexLock lock (m_QueueMutex);
        // The queue needs a reference of its own, since the caller keeps the one it came with;
        // OnFrameEnd hands its only one over instead.
        blob->AddRef();
        m_Queue.PushBack (blob);
        m_QueueCount = m_Queue.GetCount();
    }
    if (m_OwnerEvent != nullptr)
        m_OwnerEvent->Signal();
    return kLinkResult_Done;
}

bool CTCPIPMessageLinkCHAI::IsMsgReceivedFromVNM() const
{
    // A hint only: another thread may take the last blob after this load, and Receive then returns
    // kLinkResult_QueueEmpty.
    return m_QueueCount.load() != 0;
}

std::uint16_t CTCPIPMessageLinkCHAI::GetReceiveQueueSize() const
{
    return (std::uint16_t)m_QueueCount.load();
}

void CTCPIPMessageLinkCHAI::FlushQueue()
{
    // Disconnect comes here once the reader has ended or is itself the caller, so the reader
    // cannot queue another frame behind the flush.
    CMACMutexLock lock (m_QueueMutex);
    while (auto* blob = m_Queue.PopFront())
        blob->Release();
    m_QueueCount = 0;
}

void CTCPIPMessageLinkCHAI::OnStart()
{
    {
        std::lock_guard<std::mutex> lock (m_ReaderMutex);
        m_ReaderRan = true;
    }
    // Lets Connect and Disconnect recognise a call made from the reader's own callbacks.
    m_ReaderId = std::this_thread::get_id();
    // Send reads the constant for each frame but the parser takes it only here, so a change
    // reaches both directions only if made before Connect.
    m_Parser.SetCheckConstant (m_CheckConstant);
    m_Parser.Reset();
}

void CTCPIPMessageLinkCHAI::OnIdle()
{
    ReceiveLoop();
}

void CTCPIPMessageLinkCHAI::ReceiveLoop()
{
    // One reference serves the whole run, so the socket outlives a blocked read; the loop is left
    // through a failed Receive, and a null socket skips it.
    const auto socket = CurrentSocket();
    std::uint8_t buffer[kMaxReceivedPayload];
    while (socket != nullptr)
    {
        std::uint32_t received = 0;
        if (socket->Receive (buffer, sizeof buffer, received) != 0)
        {
            m_Reader.StopFromInside();
            return;
        }
        m_Parser.Feed (buffer, received);
    }
    m_Reader.StopFromInside();
}

void CTCPIPMessageLinkCHAI::OnPreStop()
{
    CloseSocket();
}

void CTCPIPMessageLinkCHAI::CloseSocket()
{
    // Only shuts the socket down: the reader may be blocked in Receive on it, and the pointer is
    // dropped later, in OnReaderStopped.
    if (const auto socket = CurrentSocket())
        socket->Shutdown();
}

void CTCPIPMessageLinkCHAI::OnPostStop()
{
    OnReaderStopped();
}

void CTCPIPMessageLinkCHAI::OnReaderStopped()
{
    m_Parser.Reset();

    {
        std::lock_guard<std::mutex> lock (m_SocketMutex);
        m_Socket.reset(); // a send still under way keeps its own reference
        m_HasSocket = false;
    }

    // Called with no lock held and the socket already gone, so the handler sees IsConnected false
    // and may call Disconnect.
    if (auto* handler = GetNotificationHandler())
        handler->OnLinkClosed (this);
    // Cleared after the handler returns, so that its calls still count as coming from the reader.
    m_ReaderId = std::thread::id();

    {
        std::lock_guard<std::mutex> lock (m_ReaderMutex);
        // Comes last, because a waiting Connect may begin the next run as soon as this is false.
        m_ReaderBusy = false;
    }
    m_ReaderDone.notify_all();
}

std::uint8_t* CTCPIPMessageLinkCHAI::OnFrameStart (std::uint32_t length)
{
    auto* blob = new (std::nothrow) CCPContainerMessageBlob();
    if (blob == nullptr)
        return nullptr;
    if (! blob->Allocate (length))
    {
        blob->Release();
        return nullptr;
    }
    // m_Filling owns the new blob's first reference until OnFrameEnd. After a failed allocation it
    // stays null, and OnFrameEnd then has nothing to queue.
    m_Filling = blob;
    return blob->GetBytes();
}

void CTCPIPMessageLinkCHAI::OnFrameEnd (bool checkMatched)
{
    CCPContainerMessageBlob* blob = m_Filling;
    m_Filling = nullptr;
    if (blob == nullptr)
        return;
    if (! checkMatched)
    {
        blob->Release();
        return;
    }

    bool queued = false;
    {
        CMACMutexLock lock (m_QueueMutex);
        // When the queue is full the newest frame is dropped and the waiting ones keep their
        // place.
        if (m_Queue.GetCount() < kMaxQueuedBlobs)
        {
            m_Queue.PushBack (blob);
            const std::uint32_t depth = m_Queue.GetCount();
            m_QueueCount = depth;
            // A plain compare and store is enough, as only the reader thread writes the maximum.
            if (depth > m_HighestDepth.load())
                m_HighestDepth = depth;
            m_FramesReceived.fetch_add (1);
            // The length is read under the lock: once it is released, another thread may Receive
            // the blob and free it.
            m_PayloadBytesReceived.fetch_add (blob->GetLength());
            queued = true;
        }
    }

    // Signalled after unlocking, so the woken owner does not run straight into the queue mutex.
    if (queued)
    {
        if (m_OwnerEvent != nullptr)
            m_OwnerEvent->Signal();
    }
    else
    {
        ++m_QueueFullDrops;
        blob->Release();
    }
}

} // namespace CPG
