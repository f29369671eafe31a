/*
 * Stands in for a set of remote devices: it watches the frames the script reports, picks out
 * containers addressed to one of its devices, counts and answers the probes in them and keeps a
 * copy of each application message. Frames come in through the observer, while tests read the
 * records, wait for them or clear them from other threads, with one mutex guarding counters and
 * records. The device list is not changed after construction and is read without the lock.
 */
#include "tools/cpmanager/RemotePeer.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_APP_Generic.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "tools/cpmanager/ContainerPayload.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <chrono>

namespace CPMGR
{
namespace
{
// Longest real time that either wait method blocks before it gives up and returns false.
constexpr auto kPatience = std::chrono::seconds (5);
}

// Takes the script's observer slot without keeping what was there. Code that wants to see frames
// too has to install itself afterwards and call this observer.
CRemotePeer::CRemotePeer (CLocalManagerScript& script, std::vector<CPNS::DeviceID> devices)
    : m_Script (script), m_Devices (std::move (devices))
{
    m_Script.SetFrameObserver ([this] (const SReceivedFrame& frame) { OnFrame (frame); });
}

// Empties the slot whatever it holds by then, so an observer chained over this one goes as well.
CRemotePeer::~CRemotePeer()
{
    m_Script.SetFrameObserver ({});
}

// With false, probes are still counted but get no reply, so a device can look unreachable while
// GetProbeCount goes on rising.
void CRemotePeer::SetAnswersProbes (bool answers)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_AnswersProbes = answers;
}

bool CRemotePeer::IsOurs (const CPNS::DeviceID& id) const
{
    for (const CPNS::DeviceID& device : m_Devices)
        if (device == id)
            return true;
    return false;
}

void CRemotePeer::OnFrame (const SReceivedFrame& frame)
{
    if (! frame.frame.checkMatched || frame.frame.payload.empty())
        return;
    CPG::CCPContainerMessage container;
    // Stricter than reading what can be read: if any part of the messages fails to parse, the
    // whole container is ignored and nothing in it is counted.
    if (! AttachPayload (container, frame.frame.payload) || ! container.DeserializeMessages())
        return;
    const CPG::CDestinationList& destinations = container.GetDestinations();
    bool addressed = false;
    for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
        addressed = addressed || IsOurs (destinations[i].deviceID);
    if (! addressed)
        return;

    std::vector<CPNS::DeviceID> probed;
    {
        // The lock covers counting and recording and ends with this block, so the replies below
        // are sent without it.
        std::lock_guard<std::mutex> lock (m_Mutex);
        for (auto* m = container.GetMessages().GetFirst(); m != nullptr;
             m = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (m))
        {
            if (m->GetCode() == CPG::CCPMessage_SM_GetDeviceInfoRequest::messageCode)
            {
                ++m_Probes;
                if (m_AnswersProbes)
                    probed.push_back (destinations[0].deviceID);
            }
            else if (const auto* app = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (m))
            {
                // Everything is copied into the record because the container is local and gone
                // when the method returns.
                SAppMessage record;
                record.headerWord = container.GetHeaderWord();
                record.source = container.GetSource();
                for (std::uint16_t i = 0; i < destinations.GetCount(); ++i)
                    record.destinations.push_back (destinations[i]);
                record.kindByte = app->GetKind();
                record.payload.assign (app->GetPayload(), app->GetPayload() + app->GetPayloadLength());
                m_AppMessages.push_back (std::move (record));
            }
        }
        // Wakes the waiters once per addressed container, even one that added nothing; they
        // recheck their counts and go on waiting if short.
        m_Changed.notify_all();
    }
    // The probe's answer: a reply with transaction 0 from the probed device.
    for (const CPNS::DeviceID& device : probed)
    {
        CPG::CCPContainerMessage reply;
        if (reply.AddSM_GetDeviceInfoReply (device, container.GetSource().deviceID, 0) != nullptr)
            m_Script.SendContainer (reply);
    }
}

std::size_t CRemotePeer::GetProbeCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Probes;
}

std::vector<CRemotePeer::SAppMessage> CRemotePeer::GetAppMessages() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_AppMessages;
}

std::size_t CRemotePeer::GetAppMessageCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_AppMessages.size();
}

// The count is a total since the last Clear, not a number of further messages: with three
// recorded, waiting for two returns true at once.
bool CRemotePeer::WaitForAppMessages (std::size_t count) const
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    return m_Changed.wait_for (lock, kPatience, [&] { return m_AppMessages.size() >= count; });
}

bool CRemotePeer::WaitForProbes (std::size_t count) const
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    return m_Changed.wait_for (lock, kPatience, [&] { return m_Probes >= count; });
}

// Starts both totals afresh, so a later wait counts from zero. Whether probes are answered stays
// as set.
void CRemotePeer::Clear()
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Probes = 0;
    m_AppMessages.clear();
}

} // namespace CPMGR
