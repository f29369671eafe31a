#pragma once

#include "chordplex/runtime/CPContainerMessage.h"

#include <atomic>
#include <cstdint>

namespace CPG
{
class IMessageLinkCHAI;
class CCPMessage_APP_Generic;
} // namespace CPG

namespace CPCHAI
{

class CCHAICore;

// The CHAI's one door to the message link: every container sent passes Send,
// every container received is taken by ReceivePending and handed on by
// Dispatch. Containers for this CHAI's own devices only are looped back.
class CCHAIPort
{
public:
    static constexpr std::uint16_t kMaxContainersPerPass = 16;
    // Header bit that keeps a container off the loop-back path.
    static constexpr std::uint16_t kNeverLoopedBack = 0x0002;

    explicit CCHAIPort (CCHAICore& core);

    CCHAIPort (const CCHAIPort&) = delete;
    CCHAIPort& operator= (const CCHAIPort&) = delete;

    // Caller holds the API lock.
    void AttachLink (CPG::IMessageLinkCHAI* link);
    CPG::IMessageLinkCHAI* GetLink() const noexcept { return m_Link; }
    bool ConnectLink();
    void DisconnectLink();
    bool IsLinkConnected() const;
    void Tick();

    // The calling thread, holding the API lock, down to the socket write. True
    // when the link took the container or it needed no sending; false also when
    // it could not be serialised (out of memory). A write that
    // fails ends the connection (the link's close notice follows), so a
    // manager that stopped reading costs one bounded write.
    bool Send (const CPG::CCPContainerMessage& container);

    // CHAI thread: takes at most 16 blobs from the link's queue, dispatching
    // each under the API lock. A blob that does not parse is dropped and the
    // round goes on. Returns the blobs taken.
    std::uint16_t ReceivePending();
    // CHAI thread, API lock held.
    void Dispatch (CPG::CCPContainerMessage& container);

    // Any thread; no lock.
    std::uint64_t GetDispatchedCount() const noexcept { return m_Dispatched.load (std::memory_order_relaxed); }
    std::uint64_t GetSentCount() const noexcept { return m_Sent.load (std::memory_order_relaxed); }
    std::uint64_t GetDroppedBlobCount() const noexcept { return m_DroppedBlobs.load (std::memory_order_relaxed); }

    // Whether two CHAI groups words let a container through.
    static bool GroupsMatch (std::uint32_t a, std::uint32_t b) noexcept
    {
        return a == 0 || b == 0 || ((a | b) & 0x80000000u) != 0 || (a & b) != 0;
    }

private:
    bool IsForLocalDevicesOnly (const CPG::CCPContainerMessage& container) const;
    void DispatchService (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_Generic& message);
    void DispatchApplication (const CPG::CCPContainerMessage& container, const CPG::CCPMessage_APP_Generic& message);
    void DispatchLocalManager (const CPG::CCPMessage_Generic& message);

    CCHAICore& m_Core;
    CPG::IMessageLinkCHAI* m_Link = nullptr;
    CPG::CCPContainerMessage m_Receive;
    std::atomic<std::uint64_t> m_Dispatched{0};
    std::atomic<std::uint64_t> m_Sent{0};
    std::atomic<std::uint64_t> m_DroppedBlobs{0};
};

} // namespace CPCHAI
