/*
 * Answers the messages in received containers by looking up a responder for each message code, and
 * builds and sends notices on request. A frame enters through OnFrame on a reader thread, passes
 * the observer, is unpacked into a container and has its messages handed to responders one by one,
 * which reply through SendContainer. One mutex guards the settings, responders, observer, claim
 * and counters, but it is released before any of the stored functions is called. Running calls are
 * counted instead, so that a setter can wait until the function it replaced is no longer in use.
 * The source and destination of the container being answered are kept per thread.
 */
#include "tools/cpmanager/LocalManagerScript.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPContainerMessageBlob.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/UTF8String.h"
#include "tools/cpmanager/ContainerPayload.h"

namespace CPMGR
{

namespace
{
// Frames are answered on each connection's own reader thread, so what is
// being answered belongs to that thread, not to the script.
struct AnsweredContainer
{
    CPNS::Endpoint source;
    CPNS::DeviceID destination;
};
thread_local AnsweredContainer currentContainer;
// Set while this thread runs a responder: a responder may replace responders without waiting for itself.
thread_local bool insideResponder = false;
// Set while this thread runs the frame observer, for the same reason.
thread_local bool insideObserver = false;
} // namespace

const CPNS::Endpoint& CLocalManagerScript::GetCurrentSource() const noexcept
{
    // Refers to this thread's own storage, which the next container on the thread overwrites, so
    // copy the value if it must outlast the responder.
    return currentContainer.source;
}

const CPNS::DeviceID& CLocalManagerScript::GetCurrentDestination() const noexcept
{
    return currentContainer.destination;
}

CLocalManagerScript::CLocalManagerScript (CTestNetworkManager& manager) : CLocalManagerScript (manager, Settings{}) {}

CLocalManagerScript::CLocalManagerScript (CTestNetworkManager& manager, Settings settings)
    : m_Manager (manager), m_Settings (settings)
{
    // The two built-in answers are ordinary map entries, so SetResponder can replace or silence
    // them like others.
    m_Responders[CPG::CCPMessage_LM_GetVNMInfoRequest::messageCode] =
        [] (CLocalManagerScript& script, std::uint64_t connection, const CPG::CCPMessage_Generic& message)
    { script.AnswerVersionRequest (connection, message); };
    m_Responders[CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest::messageCode] =
        [] (CLocalManagerScript& script, std::uint64_t connection, const CPG::CCPMessage_Generic& message)
    { script.AnswerDuplicateResolution (connection, message); };
    // Installed last, so that the first frame already finds both answers in the map.
    m_Manager.SetFrameHandler ([this] (CTestNetworkManager&, const SReceivedFrame& received) { OnFrame (received); });
}

CLocalManagerScript::~CLocalManagerScript()
{
    // The handler's lambda holds this, so it is taken out before the members are destroyed.
    m_Manager.SetFrameHandler ({});
}

// An empty responder keeps its map entry and OnFrame passes over it. The wait counts calls by
// code, not by function, so a call of the new responder that begins meanwhile is waited for too.
void CLocalManagerScript::SetResponder (std::uint32_t code, Responder responder)
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    m_Responders[code] = std::move (responder);
    // The replaced responder may be running on a reader thread: its owner may
    // be destroyed once this returns, so wait until that call is over.
    if (! insideResponder)
        m_ResponderIdle.wait (lock, [&] { return m_RunningResponders[code] == 0; });
}

// An answer already under way works on its own copy of the settings, so a change shows from the
// next one on.
void CLocalManagerScript::SetSettings (const Settings& settings)
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    m_Settings = settings;
}

// The claim has no count of its own, so the count for the duplicate-resolution code stands in for
// it. Called from inside a responder this returns at once, and the old claim may still be running
// on another thread.
void CLocalManagerScript::SetIdentityClaim (IdentityClaim claim)
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    m_Claim = std::move (claim);
    // The claim runs inside the duplicate-resolution answer: let a running one finish.
    if (! insideResponder)
        m_ResponderIdle.wait (
            lock, [&]
            { return m_RunningResponders[CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest::messageCode] == 0; });
}

// One count covers the observers on all connections, so the wait ends only when no thread is
// inside one.
void CLocalManagerScript::SetFrameObserver (std::function<void (const SReceivedFrame&)> observer)
{
    std::unique_lock<std::mutex> lock (m_Mutex);
    m_Observer = std::move (observer);
    // As for responders: the replaced observer's owner may go once this returns.
    if (! insideObserver)
        m_ResponderIdle.wait (lock, [&] { return m_RunningObservers == 0; });
}

// Hands out a copy that a new observer can call in turn. Reading the old one and setting the new
// one are two separate steps, so a change made by another thread in between is lost.
std::function<void (const SReceivedFrame&)> CLocalManagerScript::GetFrameObserver() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Observer;
}

CLocalManagerScript::Settings CLocalManagerScript::GetSettings() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Settings;
}

// Counts messages handed to a responder, whether or not that responder sends a reply.
std::uint64_t CLocalManagerScript::GetAnsweredCount() const
{
    std::lock_guard<std::mutex> lock (m_Mutex);
    return m_Answered;
}

// Handles one frame from start to end on the calling thread. No lock is held while the observer or
// a responder runs, so both may call back into the script without blocking on its mutex.
void CLocalManagerScript::OnFrame (const SReceivedFrame& received)
{
    std::function<void (const SReceivedFrame&)> observer;
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        observer = m_Observer;
        // Counted under the same lock that copied the observer; otherwise SetFrameObserver could
        // see zero between the copy and the call and return too early.
        if (observer)
            ++m_RunningObservers;
    }
    if (observer)
    {
        insideObserver = true;
        observer (received);
        insideObserver = false;
        std::lock_guard<std::mutex> lock (m_Mutex);
        --m_RunningObservers;
        // Waiters for different counts share this condition variable, so all are woken and each
        // checks its own.
        m_ResponderIdle.notify_all();
    }

    // Damaged frames have been shown to the observer by now but get no answer.
    if (! received.frame.lengthAccepted || ! received.frame.checkMatched)
        return;

    CPG::CCPContainerMessage container;
    if (! AttachPayload (container, received.frame.payload))
        return;
    container.DeserializeMessages(); // answers what could be read, like a real service would
    // Set before the loop because responders read both values through the getters, and all
    // messages of one container share them.
    currentContainer.source = container.GetSource();
    currentContainer.destination =
        container.GetDestinations().GetCount() != 0 ? container.GetDestinations()[0].deviceID : CPNS::DeviceID();

    for (auto* message = container.GetMessages().GetFirst(); message != nullptr;
         message = CPG::CPList<CPG::CCPMessage_Generic>::GetNext (message))
    {
        Responder responder;
        {
            std::lock_guard<std::mutex> lock (m_Mutex);
            const auto found = m_Responders.find (message->GetCode());
            if (found == m_Responders.end() || ! found->second)
                continue;
            // Calling a copy keeps the function alive even if the responder replaces itself while
            // it runs.
            responder = found->second;
            ++m_Answered;
            ++m_RunningResponders[message->GetCode()];
        }
        insideResponder = true;
        responder (*this, received.connection, *message);
        insideResponder = false;
        std::lock_guard<std::mutex> lock (m_Mutex);
        --m_RunningResponders[message->GetCode()];
        m_ResponderIdle.notify_all();
    }
}

// Takes one snapshot of the settings, so the version, name and extra bytes in a reply belong
// together even if SetSettings runs meanwhile.
void CLocalManagerScript::AnswerVersionRequest (std::uint64_t connection, const CPG::CCPMessage_Generic& message)
{
    const auto& request = static_cast<const CPG::CCPMessage_LM_GetVNMInfoRequest&> (message);
    const Settings settings = GetSettings();
    CPG::CCPContainerMessage reply;
    if (reply.AddLM_GetVNMInfoReply (request.GetTransactionId(), request.GetDeviceId(), settings.version,
                                     CPNS::UTF8String (settings.machineName.c_str()), settings.infoExtra) != nullptr)
        SendContainer (reply, connection);
}

// Settles which duplicate number a root device gets. Without a claim the reply follows the
// settings alone; with one, the number must also be granted to this connection.
void CLocalManagerScript::AnswerDuplicateResolution (std::uint64_t connection, const CPG::CCPMessage_Generic& message)
{
    const auto& request = static_cast<const CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest&> (message);
    const Settings settings = GetSettings();
    IdentityClaim claim;
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        claim = m_Claim;
    }
    // A number fixed in the settings replaces the requested one first, so claims start from it.
    CPNS::DeviceID resolved = request.GetDeviceId();
    if (settings.resolvedDuplicate != kKeepDuplicate)
        resolved.dupNumber = settings.resolvedDuplicate;
    std::uint16_t result = settings.duplicateResult;
    // Each failed claim raises the number by one: asked for 3 while 3 and 4 are held elsewhere,
    // the loop ends with 5 claimed. With the flag set, the first failure gives kRefused and leaves
    // the number as it was. Stopping at 0xFFFFFFFF keeps the increment from wrapping to 0.
    while (claim && ! claim (resolved, connection))
    {
        // A device that keeps its number, or one with no number left, cannot move.
        if (request.GetFlag() != 0 || resolved.dupNumber == 0xFFFFFFFFu)
        {
            result = kRefused;
            break;
        }
        ++resolved.dupNumber;
    }
    CPG::CCPContainerMessage reply;
    if (reply.AddLM_RootDeviceDuplicateResolutionReply (request.GetDeviceId(), resolved, result) != nullptr)
        SendContainer (reply, connection);
}

// Copies the bytes out before releasing the blob, so the payload no longer depends on it when it
// is sent. The result is false when the container yields no blob or the manager reports failure.
bool CLocalManagerScript::SendContainer (CPG::CCPContainerMessage& container, std::uint64_t connection)
{
    CPG::CCPContainerMessageBlob* blob = container.GetBlob();
    if (blob == nullptr)
        return false;
    const std::vector<std::uint8_t> payload (blob->GetBytes(), blob->GetBytes() + blob->GetLength());
    blob->Release();
    return connection == 0 ? m_Manager.SendPayload (payload) : m_Manager.SendPayloadTo (connection, payload);
}

// Like the other notices, this stops at the first failure: if the message cannot be added, nothing
// is sent and the result is false.
bool CLocalManagerScript::SendTransportFlowControl (std::uint8_t state, std::uint64_t connection)
{
    CPG::CCPContainerMessage notice;
    return notice.AddLM_TransportFlowControl (state) != nullptr && SendContainer (notice, connection);
}

bool CLocalManagerScript::SendGlobalSynchronizedClock (std::uint64_t time, std::uint64_t secondTime,
                                                       std::uint32_t clockWord, bool restart, bool reset,
                                                       std::uint64_t connection)
{
    CPG::CCPContainerMessage notice;
    return notice.AddLM_GlobalSynchronizedClock (time, secondTime, clockWord, restart, reset) != nullptr &&
           SendContainer (notice, connection);
}

bool CLocalManagerScript::SendNetworkModified (std::uint64_t connection)
{
    CPG::CCPContainerMessage notice;
    return notice.AddLM_NetworkModified() != nullptr && SendContainer (notice, connection);
}

bool CLocalManagerScript::SendDeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next,
                                                     std::uint64_t connection)
{
    CPG::CCPContainerMessage notice;
    return notice.AddLM_DeviceIdentityChanged (previous, next) != nullptr && SendContainer (notice, connection);
}

bool CLocalManagerScript::SendDeviceLostOrNotFound (const CPNS::DeviceID& device, std::uint16_t reason,
                                                    std::uint64_t connection)
{
    CPG::CCPContainerMessage notice;
    return notice.AddLM_DeviceLostOrNotFound (device, reason) != nullptr && SendContainer (notice, connection);
}

} // namespace CPMGR
