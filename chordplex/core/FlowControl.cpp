/*
 * Keeps byte counts per device root in two trees, one for each direction. CheckOutgoing appends a
 * message and charges its destinations; a later OnCapacityUpdate replaces a destination's count
 * and capacity with the figures it reports. CountIncoming adds up received bytes, and
 * SendConsumptionReports passes the sums to the report hook and zeroes them. SetHooks has to come
 * first: without a report hook no report leaves, and without a clock the stall times stand still.
 */
#include "chordplex/core/FlowControl.h"

#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <new>

namespace CPCHAI
{
namespace
{
CPNS::DeviceID RootOf (const CPNS::DeviceID& id)
{
    CPNS::DeviceID root;
    root.AssignRoot (id);
    return root;
}

// 65000 + 1000 is 66000 in 32 bits and comes back as 65535, where 16-bit arithmetic would have
// left 464.
std::uint16_t SaturatedAdd (std::uint16_t a, std::uint32_t b)
{
    const std::uint32_t sum = (std::uint32_t)a + b;
    return sum > CFlowControl::kMaxCount ? CFlowControl::kMaxCount : (std::uint16_t)sum;
}
} // namespace

// Both IDs are cut to their roots, so IDs that differ only below the root share one item.
CFlowControlIncomingKey::CFlowControlIncomingKey (const CPNS::DeviceID& from, const CPNS::DeviceID& to)
    : source (RootOf (from)), destination (RootOf (to))
{
}

int CFlowControlIncomingOrder::Compare (const CFlowControlIncomingKey& a, const CFlowControlIncomingKey& b) noexcept
{
    const int bySource = a.source.CompareRoot (b.source);
    return bySource != 0 ? bySource : a.destination.CompareRoot (b.destination);
}

CFlowControl::~CFlowControl()
{
    Clear();
}

void CFlowControl::SetHooks (ReportSender sender, Waker waker, Clock clock)
{
    m_SendReport = std::move (sender);
    m_Wake = std::move (waker);
    m_Clock = std::move (clock);
}

void CFlowControl::Wake() const
{
    if (m_Wake)
        m_Wake();
}

std::uint32_t CFlowControl::Now() const
{
    // 0 means "no stall": a clock reading of 0 counts as 1 ms.
    const std::uint32_t now = m_Clock ? m_Clock() : 0;
    return now == 0 ? 1 : now;
}

CFlowControlOutgoingItem* CFlowControl::FindOrCreateOutgoing (const CPNS::DeviceID& id)
{
    if (CFlowControlOutgoingItem* item = m_Outgoing.Find (id))
        return item;
    auto* item = new (std::nothrow) CFlowControlOutgoingItem();
    if (item == nullptr)
        return nullptr;
    // The tree orders items by this field through GetAATreeKey, so it is set before Insert.
    // Capacity stays 0, which means no limit until the destination reports one.
    item->root = RootOf (id);
    if (m_Outgoing.Insert (item) == nullptr)
    {
        // A refused item is not in the tree, so nothing else would free it.
        delete item;
        return nullptr;
    }
    return item;
}

const CFlowControlOutgoingItem* CFlowControl::FindOutgoing (const CPNS::DeviceID& id) const
{
    return m_Outgoing.Find (id);
}

const CFlowControlIncomingItem* CFlowControl::FindIncoming (const CPNS::DeviceID& source,
                                                            const CPNS::DeviceID& receiver) const
{
    return m_Incoming.Find (CFlowControlIncomingKey (source, receiver));
}

std::uint32_t CFlowControl::CheckOutgoing (CPG::CCPContainerMessage& container, const CBaseAppMessage* message)
{
    // Without a message this is a plain query of the transport state.
    if (message == nullptr)
        return m_TransportBlocked ? kTransportBlocked : kAccepted;
    std::uint16_t size = 0;
    if (! message->SerializeTo (container, size))
        return m_TransportBlocked ? kTransportBlocked : kContainerFull;
    // While the transport is blocked the message stays appended and goes with
    // the next send or flush; it is charged now, as it will be sent then.
    const std::uint32_t charged = message->IsFlowCounted() ? ChargeDestinations (container, size) : kAccepted;
    // A blocked transport hides the result of the charge, kNoMemory and kAcceptedOverCapacity
    // included.
    return m_TransportBlocked ? kTransportBlocked : charged;
}

std::uint32_t CFlowControl::ChargeDestinations (const CPG::CCPContainerMessage& container, std::uint32_t size)
{
    std::uint32_t result = kAccepted;
    for (const CPG::CDestinationList* list : {&container.GetDestinations(), &container.GetRecordingDestinations()})
        for (std::uint16_t i = 0; i < list->GetCount(); ++i)
        {
            CFlowControlOutgoingItem* item = FindOrCreateOutgoing ((*list)[i].deviceID);
            // Destinations charged before the failure keep their charge.
            if (item == nullptr)
                return kNoMemory;
            // With capacity 0 the count is held at 0, so the test below cannot trip. With capacity
            // 1000 and 900 pending, a 200 byte message makes 1100 and the result becomes
            // kAcceptedOverCapacity; one such destination decides it for the whole call.
            item->pending = item->capacity == 0 ? 0 : SaturatedAdd (item->pending, size);
            if (item->capacity < item->pending)
                result = kAcceptedOverCapacity;
        }
    return result;
}

bool CFlowControl::IsDestinationBlocked (const CPNS::DeviceID& id)
{
    if (m_TransportBlocked)
        return true;
    CFlowControlOutgoingItem* item = FindOrCreateOutgoing (id);
    // A count equal to the capacity is still free, and so is a destination for which no item could
    // be made.
    if (item == nullptr || item->pending <= item->capacity)
        return false;
    // An existing stamp is kept; restamping on each query would keep ResetStalled from reaching
    // its limit.
    if (item->stallMs == 0)
        item->stallMs = Now();
    return true;
}

void CFlowControl::OnCapacityUpdate (const CPNS::DeviceID& reporter, std::uint16_t consumed, std::uint32_t capacity)
{
    CFlowControlOutgoingItem* item = m_Outgoing.Find (reporter);
    // A report from a root without an item is dropped, not turned into a new item.
    if (item == nullptr)
        return;
    const bool wasFree = item->pending < item->capacity;
    item->pending = consumed;
    item->capacity = capacity;
    if (wasFree || item->pending > item->capacity)
        item->stallMs = Now();
    else
    {
        item->stallMs = 0;
        Wake();
    }
}

void CFlowControl::ResetStalled (std::uint32_t nowMs)
{
    for (CFlowControlOutgoingItem* item = m_Outgoing.GetNext (nullptr); item != nullptr;
         item = m_Outgoing.GetNext (item))
    {
        // The unsigned difference survives a wrap of the millisecond clock: a stamp of 0xFFFFFF00
        // and a time of 0x100 give 512, which is over 500. Exactly 500 is not yet enough.
        if (item->stallMs == 0 || nowMs - item->stallMs <= kStallResetMs)
            continue;
        // Capacity 0 lifts the limit until the next report, so a destination that has gone silent
        // does not block the sender for good.
        item->pending = 0;
        item->capacity = 0;
        item->stallMs = 0;
        Wake();
    }
}

void CFlowControl::ResetOutgoing (const CPNS::Endpoint& e)
{
    for (CFlowControlOutgoingItem* item = m_Outgoing.GetNext (nullptr); item != nullptr;
         item = m_Outgoing.GetNext (item))
        if (e.IsNull() || e.deviceID.IsSameRoot (item->root))
        {
            item->pending = 0;
            item->capacity = 0;
        }
    m_TransportBlocked = false;
}

void CFlowControl::SetTransportBlocked (bool blocked)
{
    // Setting the same state again returns before the wake hook; a change in either direction
    // calls it.
    if (m_TransportBlocked == blocked)
        return;
    m_TransportBlocked = blocked;
    Wake();
}

void CFlowControl::CountIncoming (const CBaseAppMessage* message, const CPNS::DeviceID& receiver)
{
    if (message != nullptr && message->IsFlowCounted())
        CountIncoming (message->GetSource().deviceID, receiver, message->GetReceivedSize());
}

void CFlowControl::CountIncoming (const CPNS::DeviceID& source, const CPNS::DeviceID& receiver, std::uint32_t size)
{
    // With no capacity announced and no hold on, the bytes are not recorded and cannot be reported
    // later.
    if (! CountsIncoming())
        return;
    const CFlowControlIncomingKey key (source, receiver);
    CFlowControlIncomingItem* item = m_Incoming.Find (key);
    if (item == nullptr)
    {
        item = new (std::nothrow) CFlowControlIncomingItem();
        if (item == nullptr)
            return;
        item->key = key;
        if (m_Incoming.Insert (item) == nullptr)
        {
            delete item;
            return;
        }
    }
    item->consumed = SaturatedAdd (item->consumed, size);
    // The flag makes a report due even when size is 0.
    item->reportPending = true;
}

void CFlowControl::SendConsumptionReports()
{
    // A hold announces 1 and not 0, because 0 would tell the source that there is no flow control.
    // By the rule in IsDestinationBlocked, a capacity of 1 blocks a source once its count reaches
    // 2.
    const std::uint32_t announced = m_HoldCount > 0 ? 1 : m_IncomingCapacity;
    for (CFlowControlIncomingItem* item = m_Incoming.GetNext (nullptr); item != nullptr;
         item = m_Incoming.GetNext (item))
    {
        // A zero count still goes out when the flag is set, which is how a capacity change after a
        // hold reaches an idle source.
        if (item->consumed == 0 && ! item->reportPending)
            continue;
        if (! m_SendReport || ! m_SendReport (item->key.source, item->key.destination, item->consumed, announced))
            return; // the rest keep their counts for the next pass
        // Cleared only after the hook returned true; clearing earlier would lose the bytes of a
        // failed report.
        item->consumed = 0;
        item->reportPending = false;
    }
}

void CFlowControl::MarkAllIncomingPending()
{
    for (CFlowControlIncomingItem* item = m_Incoming.GetNext (nullptr); item != nullptr;
         item = m_Incoming.GetNext (item))
        item->reportPending = true;
}

// Marks the items of the given device, but the pass that follows also sends reports due for other
// local devices.
void CFlowControl::RequestConsumptionReport (const CPNS::DeviceID& localDevice)
{
    for (CFlowControlIncomingItem* item = m_Incoming.GetNext (nullptr); item != nullptr;
         item = m_Incoming.GetNext (item))
        if (item->key.destination.IsSameRoot (localDevice))
            item->reportPending = true;
    SendConsumptionReports();
}

// Holds nest: two calls with true need two with false. A release without a hold leaves the count
// at 0 and sends nothing.
std::uint32_t CFlowControl::HoldConsumption (bool hold)
{
    if (hold)
        ++m_HoldCount;
    else if (m_HoldCount > 0 && --m_HoldCount == 0)
    {
        // Sources told 1 during the hold need the real capacity, even those with nothing consumed
        // since.
        MarkAllIncomingPending();
        SendConsumptionReports();
        Wake();
    }
    return m_HoldCount;
}

void CFlowControl::SetIncomingCapacity (std::uint32_t capacity)
{
    m_IncomingCapacity = capacity;
    for (CFlowControlIncomingItem* item = m_Incoming.GetNext (nullptr); item != nullptr;
         item = m_Incoming.GetNext (item))
        item->consumed = kMaxCount;
    SendConsumptionReports();
}

void CFlowControl::Dump (CPNS::UTF8String& text) const
{
    for (const CFlowControlOutgoingItem* item = m_Outgoing.GetNext (nullptr); item != nullptr;
         item = m_Outgoing.GetNext (item))
    {
        text += "FCO ";
        text += item->root.ToText();
        text += " Size:";
        text += CPNS::UTF8String::FromUnsigned (item->pending);
        text += " Capacity:";
        text += CPNS::UTF8String::FromUnsigned (item->capacity);
        text += "\n";
    }
}

void CFlowControl::Clear()
{
    while (CFlowControlOutgoingItem* item = m_Outgoing.GetRoot())
    {
        // The key is copied so that the lookup does not read from the node being unlinked. Remove
        // hands the node back and the delete here frees it.
        const CPNS::DeviceID key = item->root;
        delete m_Outgoing.Remove (key);
    }
    while (CFlowControlIncomingItem* item = m_Incoming.GetRoot())
    {
        const CFlowControlIncomingKey key = item->key;
        delete m_Incoming.Remove (key);
    }
}

} // namespace CPCHAI
