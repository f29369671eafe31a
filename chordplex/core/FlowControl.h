#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/RTAATree.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>
#include <functional>

namespace CPG
{
class CCPContainerMessage;
}

namespace CPCHAI
{

class CBaseAppMessage;

struct CFlowControlOutgoingItem : CPG::CRTAATreeLinks<CFlowControlOutgoingItem>
{
    CPNS::DeviceID root;
    std::uint16_t pending = 0;
    std::uint32_t capacity = 0; // 0: the destination does not flow-control
    std::uint32_t stallMs = 0;  // 0: not stalled
    const CPNS::DeviceID& GetAATreeKey() const noexcept { return root; }
};

struct CFlowControlIncomingKey
{
    CFlowControlIncomingKey() = default;
    CFlowControlIncomingKey (const CPNS::DeviceID& source, const CPNS::DeviceID& destination);
    CPNS::DeviceID source;
    CPNS::DeviceID destination;
};

struct CFlowControlIncomingItem : CPG::CRTAATreeLinks<CFlowControlIncomingItem>
{
    CFlowControlIncomingKey key;
    std::uint16_t consumed = 0;
    bool reportPending = false;
    const CFlowControlIncomingKey& GetAATreeKey() const noexcept { return key; }
};

struct CFlowControlRootOrder
{
    static int Compare (const CPNS::DeviceID& a, const CPNS::DeviceID& b) noexcept { return a.CompareRoot (b); }
};

struct CFlowControlIncomingOrder
{
    static int Compare (const CFlowControlIncomingKey& a, const CFlowControlIncomingKey& b) noexcept;
};

// Keeps a fast sender from flooding a slow receiver. Sending side: bytes
// sent but not yet reported consumed, per remote destination root, against
// the capacity it announced; the network manager may block all sending.
// Receiving side: bytes taken in per (source root, local destination root),
// reported back to the source. One per CHAI; no lock of its own: every
// entry point runs on the CHAI thread or under the API lock.
class CFlowControl
{
public:
    enum Result : std::uint32_t
    {
        kTransportBlocked = 0,
        kContainerFull = 1,
        kNoMemory = 2,
        kAccepted = 128,
        kAcceptedOverCapacity = 129
    };
    static constexpr std::uint32_t kStallResetMs = 500;
    // Addressed internal control from a device to one target.
    static constexpr std::uint16_t kReportContainerHeader = 0x37C4;
    static constexpr std::uint16_t kMaxCount = 0xFFFF;

    // Sends one consumption report (consumed, capacity) from the local
    // destination root to the source root; false when it was not sent.
    using ReportSender = std::function<bool (const CPNS::DeviceID& source, const CPNS::DeviceID& destination,
                                             std::uint16_t consumed, std::uint32_t capacity)>;
    using Waker = std::function<void()>;
    using Clock = std::function<std::uint32_t()>;

    CFlowControl() = default;
    ~CFlowControl();
    CFlowControl (const CFlowControl&) = delete;
    CFlowControl& operator= (const CFlowControl&) = delete;

    // Owner's thread, before use.
    void SetHooks (ReportSender sender, Waker waker, Clock clock);

    // API lock held (all below). Appends the message and charges it to the
    // container's destinations: kAccepted or kAcceptedOverCapacity; kContainerFull
    // (not appended); kTransportBlocked and kNoMemory leave it appended, so it
    // goes with the next send or flush.
    std::uint32_t CheckOutgoing (CPG::CCPContainerMessage& container, const CBaseAppMessage* message);
    // Charges a flow-counted message of size bytes,
    // already in the container, to each of its destinations and recording
    // destinations: kAccepted, kAcceptedOverCapacity or kNoMemory. Counts
    // saturate instead of wrapping, so a flood never looks like room.
    std::uint32_t ChargeDestinations (const CPG::CCPContainerMessage& container, std::uint32_t size);
    bool IsTransportBlocked() const noexcept { return m_TransportBlocked; }
    bool IsDestinationBlocked (const CPNS::DeviceID& id);
    void OnCapacityUpdate (const CPNS::DeviceID& reporter, std::uint16_t consumed, std::uint32_t capacity);
    void ResetStalled (std::uint32_t nowMs);
    void ResetOutgoing (const CPNS::Endpoint& e);
    void SetTransportBlocked (bool blocked);

    void CountIncoming (const CBaseAppMessage* message, const CPNS::DeviceID& receiver);
    void CountIncoming (const CPNS::DeviceID& source, const CPNS::DeviceID& receiver, std::uint32_t size);
    void SendConsumptionReports();
    void RequestConsumptionReport (const CPNS::DeviceID& localDevice);
    std::uint32_t HoldConsumption (bool hold);
    void SetIncomingCapacity (std::uint32_t capacity);
    std::uint32_t GetIncomingCapacity() const noexcept { return m_IncomingCapacity; }
    // Counting is needed only while a capacity is announced or a hold is on.
    bool CountsIncoming() const noexcept { return m_IncomingCapacity != 0 || m_HoldCount != 0; }

    void Dump (CPNS::UTF8String& text) const;
    void Clear();

    std::uint32_t GetIncomingCount() const noexcept { return m_Incoming.GetCount(); }
    std::uint32_t GetOutgoingCount() const noexcept { return m_Outgoing.GetCount(); }
    const CFlowControlOutgoingItem* FindOutgoing (const CPNS::DeviceID& id) const;
    const CFlowControlIncomingItem* FindIncoming (const CPNS::DeviceID& source, const CPNS::DeviceID& receiver) const;

private:
    CFlowControlOutgoingItem* FindOrCreateOutgoing (const CPNS::DeviceID& id);
    void Wake() const;
    std::uint32_t Now() const;
    void MarkAllIncomingPending();

    ReportSender m_SendReport;
    Waker m_Wake;
    Clock m_Clock;
    std::uint32_t m_IncomingCapacity = 0;
    std::uint32_t m_HoldCount = 0;
    bool m_TransportBlocked = false;
    CPG::CRTAATree<CPNS::DeviceID, CFlowControlOutgoingItem, CFlowControlRootOrder> m_Outgoing;
    CPG::CRTAATree<CFlowControlIncomingKey, CFlowControlIncomingItem, CFlowControlIncomingOrder> m_Incoming;
};

} // namespace CPCHAI
