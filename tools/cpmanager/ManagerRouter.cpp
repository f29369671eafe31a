/*
 * Forwards containers between the connections of the test manager and keeps the table of which
 * connection holds which device. Each frame arrives through the script's observer slot; a good one
 * is either read for declarations and removals, which update the table, or sent on unchanged to
 * the connections the table gives for its destinations. Identity claims use the same table, so a
 * granted identity is routable at once. The table and the undelivered count are shared between
 * threads under one non-recursive mutex, which is released before frames are sent.
 */
#include "tools/cpmanager/ManagerRouter.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "tools/cpmanager/ContainerPayload.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <algorithm>

namespace CPMGR
{
namespace
{
constexpr std::uint8_t kLocalManagerClass = 0x42;
// Header bits that decide whether the destination lists are consulted: 0x0200 is looked up in the
// table, while 0x0210 and 0x0000 go to every open connection.
constexpr std::uint16_t kAddressedPart = 0x200;
constexpr std::uint16_t kSourceOnly = 0x10;

// Keeps a connection from getting the same container twice when it holds several of the
// destinations. 0 stands for no connection and is dropped.
void AddUnique (std::vector<std::uint64_t>& connections, std::uint64_t connection)
{
    if (connection != 0 && std::find (connections.begin(), connections.end(), connection) == connections.end())
        connections.push_back (connection);
}
} // namespace

// The previous observer is saved in the initializer list, before the body replaces it; OnFrame
// passes frames on to it. Both callbacks hold this, so the router must stay in place until its
// destructor has taken them out.
CManagerRouter::CManagerRouter (CTestNetworkManager& manager, CLocalManagerScript& script)
    : m_Manager (manager), m_Script (script), m_Next (script.GetFrameObserver())
{
    m_Script.SetFrameObserver ([this] (const SReceivedFrame& frame) { OnFrame (frame); });
    m_Script.SetIdentityClaim ([this] (const CPNS::DeviceID& device, std::uint64_t connection)
                               { return Claim (device, connection); });
}

// Puts back the observer found at construction, whatever is in the slot now. Observers chained on
// top of the router therefore have to be removed before it is destroyed.
CManagerRouter::~CManagerRouter()
{
    m_Script.SetIdentityClaim ({});
    m_Script.SetFrameObserver (m_Next);
}

// Routes only frames with a good length, a matching check and some payload, but hands every frame,
// bad ones too, to the previous observer once routing is done.
void CManagerRouter::OnFrame (const SReceivedFrame& frame)
{
    if (frame.frame.lengthAccepted && frame.frame.checkMatched && ! frame.frame.payload.empty())
        Route (frame);
    if (m_Next)
        m_Next (frame);
}

void CManagerRouter::Route (const SReceivedFrame& frame)
{
    const std::vector<std::uint8_t>& payload = frame.frame.payload;
    CPG::CCPContainerMessage container;
    if (! AttachPayload (container, payload))
        return;
    const std::uint16_t header = container.GetHeaderWord();

    // The high byte of the header word is the class, so 0x4201 >> 8 gives 0x42 and lands here. The
    // return keeps such containers from being forwarded.
    if ((header >> 8) == kLocalManagerClass)
    {
        // What could be read of the declarations counts, as the script answers it.
        container.DeserializeMessages();
        for (auto* m = container.GetMessages().GetFirst(); m != nullptr;
             m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
        {
            if (const auto* root = dynamic_cast<const CPG::CCPMessage_LM_DeviceDeclaredOrModified*> (m))
                Declare (root->GetDeviceId(), frame.connection);
            else if (const auto* sub = dynamic_cast<const CPG::CCPMessage_LM_SubDeviceDeclared*> (m))
                Declare (sub->GetDeviceId(), frame.connection);
            else if (const auto* removed = dynamic_cast<const CPG::CCPMessage_LM_DeviceRemoved*> (m))
                Remove (removed->GetDeviceId(), frame.connection);
        }
        return;
    }

    // Has to run before the lock below, since it takes m_Mutex itself.
    ForgetClosedConnections();
    std::vector<std::uint64_t> targets;
    bool addressed = false;
    if ((header & kAddressedPart) != 0 && (header & kSourceOnly) == 0)
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        for (const CPG::CDestinationList* list : {&container.GetDestinations(), &container.GetRecordingDestinations()})
        {
            for (std::uint16_t i = 0; i < list->GetCount(); ++i)
            {
                // Set for a destination even when nobody holds it; otherwise a container for an
                // unknown device would count as unaddressed and be broadcast.
                addressed = true;
                for (const Declared& entry : m_Declared)
                    if (entry.device == (*list)[i].deviceID)
                        AddUnique (targets, entry.connection);
            }
        }
    }
    if (! addressed)
        targets = m_Manager.GetOpenConnections();

    for (const std::uint64_t connection : targets)
        m_Manager.SendPayloadTo (connection, payload);
    // Counts the container once, however many destinations it names, and not at all if one of them
    // was found.
    if (addressed && targets.empty())
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        ++m_Undelivered;
    }
}

void CManagerRouter::Declare (const CPNS::DeviceID& device, std::uint64_t connection)
{
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        auto found = std::find_if (m_Declared.begin(), m_Declared.end(),
                                   [&] (const Declared& entry) { return entry.device == device; });
        if (found != m_Declared.end())
            found->connection = connection; // the latest declaration wins, as a re-declaration after a reconnect
        else
            m_Declared.push_back ({device, connection});
    }
    m_Changed.notify_all();
}

// Grants a device that is free or already held by the same connection. If 3 claims a free device
// it gets true, 5 then gets false, and 3 asking again gets true. Closed connections are forgotten
// first, so once 3 has ended, 5 can have it. Look-up and entry share one lock, so two claims
// cannot both find it free.
bool CManagerRouter::Claim (const CPNS::DeviceID& device, std::uint64_t connection)
{
    ForgetClosedConnections();
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        for (const Declared& entry : m_Declared)
            if (entry.device == device)
                return entry.connection == connection;
        // Held from the grant on, so that a second CHAI asking at the same time is moved.
        m_Declared.push_back ({device, connection});
    }
    m_Changed.notify_all();
    return true;
}

// Both device and connection must match: when a device has moved from connection 3 to 5, a removal
// from 3 leaves the entry of 5 alone.
void CManagerRouter::Remove (const CPNS::DeviceID& device, std::uint64_t connection)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Declared.erase (std::remove_if (m_Declared.begin(), m_Declared.end(),
                                      [&] (const Declared& entry)
                                      { return entry.device == device && entry.connection == connection; }),
                      m_Declared.end());
}

void CManagerRouter::ForgetClosedConnections()
{
    const std::vector<std::uint64_t> open = m_Manager.GetOpenConnections();
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Declared.erase (std::remove_if (m_Declared.begin(), m_Declared.end(),
                                      [&] (const Declared& entry)
                                      { return std::find (open.begin(), open.end(), entry.connection) == open.end(); }),
                      m_Declared.end());
}

// Leaves the table as it is and skips entries of ended connections instead of erasing them, as a
// const method.
std::uint64_t CManagerRouter::FindConnection (const CPNS::DeviceID& device) const
{
    const std::vector<std::uint64_t> open = m_Manager.GetOpenConnections();
    std::lock_guard<std::mutex> lock (m_Mutex);
    for (const Declared& entry : m_Declared)
        if (entry.device == device && std::find (open.begin(), open.end(), entry.connection) != open.end())
            return entry.connection;
    return 0;
}

// The table is checked before the first wait, so a device already there returns at once; an entry
// made by Claim counts as well. On timeout the result is that of a last check.
bool CManagerRouter::WaitForDeclared (const CPNS::DeviceID& device, Milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    return m_Changed.wait_for (lock, timeout,
                               [&]
                               {
                                   for (const Declared& entry : m_Declared)
                                       if (entry.device == device)
                                           return true;
                                   return false;
                               });
}

std::uint64_t CManagerRouter::GetUndeliveredCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Undelivered;
}

} // namespace CPMGR
