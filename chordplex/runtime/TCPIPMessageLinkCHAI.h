#pragma once

#include "chordplex/runtime/BaseMessageLinkCHAI.h"
#include "chordplex/runtime/FrameParser.h"
#include "chordplex/runtime/ITCPIPSocket.h"
#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/MACThread.h"
#include "chordplex/runtime/PList.h"
#include "chordplex/runtime/ThreadNotificationHandler.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace CPG
{

class CMACEvent;
class CThreadManager;

// The message link over one TCP connection to the network manager on
// 127.0.0.1. Send writes a whole frame on the caller's thread; the reader
// thread cuts the incoming stream into frames and queues good payloads (at
// most kMaxQueuedBlobs) for the owner, whose event it signals. The link never
// reconnects by itself.
class CTCPIPMessageLinkCHAI : public CBaseMessageLinkCHAI,
                              public IThreadNotificationHandler,
                              private CFrameParser::ISink
{
public:
    static constexpr std::uint32_t kMaxQueuedBlobs = 2048;

    CTCPIPMessageLinkCHAI();
    // Owner's thread; must not run on the reader thread.
    ~CTCPIPMessageLinkCHAI() override;

    CTCPIPMessageLinkCHAI (const CTCPIPMessageLinkCHAI&) = delete;
    CTCPIPMessageLinkCHAI& operator= (const CTCPIPMessageLinkCHAI&) = delete;

    // Owner's thread, once, before Connect. The application passes GetTCPIPPort's port;
    // tests point it at their own manager.
    std::uint32_t Init (CMACEvent* ownerEvent, std::uint16_t port, const char* threadName, CThreadManager* manager);

    // Owner's thread, while disconnected; both ends must use the same constant.
    void SetFrameCheckConstant (std::uint32_t constant) noexcept { m_CheckConstant = constant; }

    // Sending threads, serialised by the caller (the core's API lock); blocks for
    // at most the socket's send bound. A failed write closes the connection:
    // half a frame would break the stream anyway.
    std::uint32_t Send (const CCPContainerMessageBlob* blob) override;
    // Any thread; takes "TCPIPLinkFIFOMtx".
    std::uint32_t Receive (CCPContainerMessageBlob*& blob) override;
    std::uint32_t PushReceived (CCPContainerMessageBlob* blob) override;
    // Any thread; no lock.
    bool IsMsgReceivedFromVNM() const override;
    std::uint16_t GetReceiveQueueSize() const override;
    // Owner's thread; 513 on the reader thread.
    std::uint32_t Connect() override;
    // Owner's thread, not holding "TCPIPLinkFIFOMtx": ends the connection,
    // waits for the reader (also after a remote close) and releases every
    // queued blob. From OnLinkClosed it only empties the queue.
    std::uint32_t Disconnect() override;
    // Any thread; no lock.
    bool IsConnected() const override;

    // Any thread; no lock.
    std::uint32_t GetHighestQueueDepth() const noexcept { return m_HighestDepth.load(); }
    // Any thread; no lock. Frames whose tag was seen but that were not queued
    // (bad length or check value, no memory, queue full).
    std::uint64_t GetDroppedFrameCount() const noexcept { return m_Parser.GetDroppedCount() + m_QueueFullDrops.load(); }

protected:
    // Reader thread: reads until the connection ends.
    virtual void ReceiveLoop();
    // The thread that stops the reader: wakes a blocked read.
    virtual void CloseSocket();
    // Reader thread, after its last pass: drops the socket, tells the owner.
    virtual void OnReaderStopped();

    void OnStart() override;
    void OnIdle() override;
    void OnPreStop() override;
    void OnPostStop() override;

private:
    std::uint8_t* OnFrameStart (std::uint32_t length) override;
    void OnFrameEnd (bool checkMatched) override;
    void FlushQueue();
    void WaitForReader();

    CPList<CCPContainerMessageBlob> m_Queue;
    mutable CMACMutex m_QueueMutex{"TCPIPLinkFIFOMtx"};
    std::atomic<std::uint32_t> m_QueueCount{0}; // mirrors m_Queue's count for the lock-free reads
    std::atomic<std::uint32_t> m_HighestDepth{0};
    std::atomic<std::uint64_t> m_QueueFullDrops{0};
    CFrameParser m_Parser{*this};
    CCPContainerMessageBlob* m_Filling = nullptr; // reader thread only
    std::atomic<std::thread::id> m_ReaderId{};
    // The socket is shared with a send in progress, so the reader's clean-up
    // never frees it under the sender; the mutex is held only to copy the pointer.
    std::shared_ptr<ITCPIPSocket> CurrentSocket() const;
    mutable std::mutex m_SocketMutex;
    std::shared_ptr<ITCPIPSocket> m_Socket;
    std::atomic<bool> m_HasSocket{false};
    CMACEvent* m_OwnerEvent = nullptr;
    std::uint16_t m_Port = 0;
    std::uint32_t m_CheckConstant = kDefaultFrameCheckConstant;
    // Set from Connect until the reader's clean-up is over.
    std::mutex m_ReaderMutex;
    std::condition_variable m_ReaderDone;
    bool m_ReaderBusy = false;
    bool m_ReaderRan = false;
    // Last, so that it goes first: its destructor joins the POSIX thread.
    CMACThread m_Reader;
};

} // namespace CPG
