/*
 * Runs the core between an application and the link to the other devices. m_Mutex guards the
 * devices, tasks, timers and lists, which application threads share with the worker's passes in
 * OnProcess and OnIdle. A pass takes in messages, sends what waits and lets RunPeriodic drive
 * timers, supervision and tasks when they are due. The connection moves through m_State: Connect
 * opens the link, SetConnected confirms it, OnLinkClosed marks its loss and Supervise recovers it.
 * After a change on the network, SettleStep waits for quiet before the handlers hear that it has
 * settled. StartThread creates the worker and the core's own device, and Shutdown ends by deleting
 * the object.
 */
#include "chordplex/core/CHAICore.h"

#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/DeviceEnumeration.h"
#include "chordplex/core/ICHAI_MachineInformationNotificationHandler.h"
#include "chordplex/core/ICHAI_NotificationHandler.h"
#include "chordplex/core/ICHAI_WatcherNotificationHandler.h"
#include "chordplex/core/IndexList.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/core/MonotonicCHAIClock.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/core/SelectorItemList.h"
#include "chordplex/core/TaskCollectMachineInformation.h"
#include "chordplex/core/Timer.h"
#include "chordplex/core/WatchNotice.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Declaration.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/MachineIdentity.h"
#include "chordplex/runtime/MinimalStandardRandom.h"
#include "chordplex/runtime/SystemText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

namespace CPCHAI
{

namespace
{
using Handler = CPNS::ICHAI_NotificationHandler;

// Unsigned difference of two millisecond stamps, so a wrap of the u32 does no harm.
bool MoreThan (std::uint32_t now, std::uint32_t since, std::uint32_t ms) noexcept
{
    // Strictly more, so a stamp exactly 20 ms old does not yet pass a limit of 20. Across the
    // wrap, now 5 and since 0xFFFFFFF0 give 21, which does.
    return (std::uint32_t) (now - since) > ms;
}

// A chain of value lists, newest first; the head is the core's reference.
template <typename List> bool ChainUses (const List* head, std::uint16_t id) noexcept
{
    for (const List* list = head; list != nullptr; list = list->GetNext())
        if (list->GetListID() == id)
            return true;
    return false;
}

// Takes an id that no list in this chain uses, lets make build the list and puts it at the front.
// Null comes back when the count is too large, when no id is free or when make fails, and the
// chain is then as it was.
template <typename List, typename Make>
List* AddToChain (List*& head, CListIDCounter& ids, IValueListListener& listener, std::uint32_t count, Make&& make)
{
    // The count is cast to 16 bits below; without this check 65536 would make a list of size 0.
    if (count > 0xFFFF)
        return nullptr;
    const CListIDCounter before = ids;
    const std::uint16_t id = ids.Take ([head] (std::uint16_t candidate) { return ChainUses (head, candidate); });
    List* list = id != CListIDCounter::kNone ? make ((std::uint16_t)count, id) : nullptr;
    if (list == nullptr)
    {
        // A list that was not made takes no id.
        ids = before;
        return nullptr;
    }
    list->SetListener (&listener);
    // The old head is linked behind the new list before head moves, or the rest of the chain would
    // be lost.
    list->SetNext (head);
    head = list;
    return list;
}

// Only compares the pointer: a list released before may be gone.
template <typename List, typename View> bool RemoveFromChain (List*& head, const View* view)
{
    List* previous = nullptr;
    for (List* list = head; list != nullptr; previous = list, list = list->GetNext())
    {
        // The cast gives the address of the interface part, which is what the application holds
        // and which can differ from the address of the list object. A null view matches nothing
        // and gives false.
        if (static_cast<const View*> (list) != view)
            continue;
        // A list releases what follows it, so it is cut off from its successor before its own
        // release; otherwise removing one list would take the rest of the chain along. The
        // successor has to be read before the link is cleared.
        List* next = list->GetNext();
        list->SetNext (nullptr);
        if (previous != nullptr)
            previous->SetNext (next);
        else
            head = next;
        // Cleared while the chain's reference still keeps the list alive; after Release it may be
        // gone.
        list->Clear();
        list->Release();
        return true;
    }
    return false;
}
} // namespace

// Without a clock in the options the shared monotonic clock is used. The core keeps only a
// reference, so a clock passed in must outlive it. Members are initialised in the order of their
// declaration, so m_Clock has to stay declared ahead of m_ClockFilter and m_Tasks, which are built
// from it.
CCHAICore::CCHAICore (const CCHAIOptions& options, CPG::CThreadManager* threads)
    : m_Options (options),
      m_Clock (options.clock != nullptr ? *options.clock : static_cast<const ICHAIClock&> (CMonotonicCHAIClock::Get())),
      m_Threads (threads), m_Cerbere (*this), m_ClockFilter (m_Clock), m_Health (*this), m_Port (*this),
      m_Devices (*this), m_Timers (*this), m_GlobalTimers (*this), m_Tasks (*this, m_Clock)
{
    m_MachineID = CPG::GetMachineID();
    CPG::CMinimalStandardRandom::Seed ((std::int32_t)NowMs());
    // Flow control reaches the core only through these three hooks: one sends a report, one wakes
    // the worker, one reads the time. They capture this, so they must not be called once the core
    // is gone.
    m_FlowControl.SetHooks ([this] (const CPNS::DeviceID& source, const CPNS::DeviceID& destination,
                                    std::uint16_t consumed, std::uint32_t capacity)
                            { return SendFlowControlReport (source, destination, consumed, capacity); },
                            [this] { m_Event.Signal(); }, [this] { return NowMs(); });
}

// Tells the sender of earlier messages how much was consumed and how much capacity there is. The
// report travels the opposite way to those messages: the destination's endpoint 0 becomes its
// source, and the original source becomes its target.
bool CCHAICore::SendFlowControlReport (const CPNS::DeviceID& source, const CPNS::DeviceID& destination,
                                       std::uint16_t consumed, std::uint32_t capacity)
{
    CAppInternalControlMessage* report = CAppInternalControlMessage::CreateFlowControlReport (this, consumed, capacity);
    if (report == nullptr)
        return false;
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (CFlowControl::kReportContainerHeader);
    container.SetCHAIGroups (0);
    container.SetSource (CPNS::Endpoint (destination, 0));
    std::uint16_t size = 0;
    // The steps stop at the first failure, so a report that found no target or did not fit is not
    // sent. AddSingleTarget answers 0 for success, unlike the other two, which answer true. The
    // report is released on either outcome.
    const bool sent =
        container.AddSingleTarget (source) == 0 && report->SerializeTo (container, size) && m_Port.Send (container);
    report->Release();
    return sent;
}

CCHAICore::~CCHAICore()
{
    // The worker is stopped before anything is torn down, since its passes use the members.
    m_Thread.Stop();
    // A core that never ran its thread still holds the lists made on it.
    ReleaseValueLists();
}

// Cut to 32 bits, the millisecond count wraps after about 49.7 days, so stamps may be compared
// only by their difference, as MoreThan and RunPeriodic do.
std::uint32_t CCHAICore::NowMs() const noexcept
{
    return (std::uint32_t) (m_Clock.GetMicroseconds() / 1000);
}

// ---- creation and shutdown

bool CCHAICore::StartThread()
{
    // A second call changes nothing. m_ThreadStarted is set only at the very end, so a start that
    // failed can be tried again.
    if (m_ThreadStarted)
        return true;
    if (! m_Thread.Initialize (this, 1, &m_Event, "CHAI Thread", m_Threads))
        return false;
    m_Thread.SetPeriod (kFirstWaitMs);
    m_Thread.Start();
    if (! m_Thread.IsRunning())
        return false;

    // The worker is running by now and may begin a pass at any moment, so the core's device is set
    // up under the lock. Disconnect first ends the tasks and brings the state to kDisconnected.
    CHAILock();
    Disconnect();
    // Detached before RemoveAll, so that m_CHAIDevice does not keep pointing at a device that is
    // being removed.
    m_CHAIDevice.Attach (nullptr);
    m_Devices.RemoveAll();
    m_CHAIDevice.Attach (m_Devices.CreateCHAIDevice());
    CHAIUnlock();
    m_ThreadStarted = true;
    return true;
}

// Works in three steps: silence the callbacks, stop the worker, then take down what it used. With
// the handlers cleared first, the Disconnect below tells no application handler anything.
void CCHAICore::StopThread()
{
    CHAILock();
    m_Handlers.Clear();
    m_Watchers.Clear();
    m_WatchMask = 0;
    CHAIUnlock();

    // Called with the lock released, because a pass that is waiting for m_Mutex has to get it in
    // order to finish.
    m_Thread.Stop();

    CHAILock();
    Disconnect();
    m_CHAIDevice.Attach (nullptr);
    m_Devices.RemoveAll();
    ReleaseValueLists();
    m_TrashCan.DestroyAll();
    CHAIUnlock();
}

// Each head is set to null before its chain is released, so a repeated call finds nothing to do.
// That happens on the normal way out: StopThread calls this, and the destructor calls it again.
void CCHAICore::ReleaseValueLists()
{
    // Each list releases the rest of its chain.
    CIndexList* indexLists = std::exchange (m_IndexLists, nullptr);
    if (indexLists != nullptr)
        indexLists->Release();
    CSelectorItemList* selectorItemLists = std::exchange (m_SelectorItemLists, nullptr);
    if (selectorItemLists != nullptr)
        selectorItemLists->Release();
}

void CCHAICore::ReleaseHandedOutObjects()
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_GlobalTimers.Clear();
    m_Timers.ReleaseAll();
}

// The order matters. Disconnect runs while the link is attached and the handlers are registered,
// so they still hear of it. Then the link is detached, the worker stopped and the timers released,
// when no pass can tick them any more. The core must have been made with new, and the caller must
// not touch it afterwards.
void CCHAICore::Shutdown()
{
    Disconnect();
    {
        // The lock lives in a block of its own: it must be free when StopThread waits for the
        // worker, and its destructor must not run after the mutex has been deleted with the core.
        CPG::CMACMutexLock lock (m_Mutex);
        m_Port.AttachLink (nullptr);
    }
    StopThread();
    ReleaseHandedOutObjects();
    delete this;
}

// ---- the passes

void CCHAICore::OnProcess()
{
    // One pass of the worker. Messages are taken in first, so that the reports, outputs and tasks
    // that follow already see what they brought.
    CPG::CMACMutexLock lock (m_Mutex);
    m_Event.GetTimingStatistics().Stop();
    // A full batch may mean that more is waiting. The event is signalled again so the rest comes
    // in the next pass, and the lock is let go in between for other threads.
    if (m_Port.ReceivePending() == CCHAIPort::kMaxContainersPerPass)
        m_Event.Signal();
    m_FlowControl.SendConsumptionReports();
    m_Devices.ProcessPendingOutputs();
    // The clock is read once, so the microseconds and the milliseconds handed on describe the same
    // moment.
    const std::uint64_t now = m_Clock.GetMicroseconds();
    const std::uint32_t nowMs = (std::uint32_t) (now / 1000);
    RunPeriodic (now, nowMs);
    // Also when the scheduler is not due: a reply just dispatched moves its task on in this pass.
    CPG::CTimingStatistics& tick = m_Cerbere.GetPhaseRecord (CCerbere::kTaskTick);
    tick.Start();
    m_Tasks.ProcessTasks (nowMs);
    tick.Stop();
    m_Passes.fetch_add (1);
}

// Does the periodic work alone, without receiving or sending outputs. Tasks still move on, because
// RunPeriodic processes them when it is due.
void CCHAICore::OnIdle()
{
    CPG::CMACMutexLock lock (m_Mutex);
    const std::uint64_t now = m_Clock.GetMicroseconds();
    RunPeriodic (now, (std::uint32_t) (now / 1000));
    m_Passes.fetch_add (1);
}

void CCHAICore::RunPeriodic (std::uint64_t nowMicroseconds, std::uint32_t t)
{
    // OnProcess comes here on each pass, however often it is signalled, so this gate sets the real
    // pace. The signed difference works across the wrap: due at 1000, a t of 990 gives -10 and
    // returns, while 1000 gives 0 and runs. Due at 5, a t of 0xFFFFFFFB also gives -10.
    if ((std::int32_t) (t - m_NextDueMs) < 0)
        return;

    CPG::CTimingStatistics& run = m_Cerbere.GetSchedulerRecord();
    run.Start();

    m_Port.Tick();
    m_CHAIDevice.Tick();

    const std::uint64_t synchronized = m_ClockFilter.GetSynchronizedTime();
    // At least 1 ms: a timer of period 0 must not make the worker spin.
    const std::uint32_t wait =
        std::max<std::uint32_t> (1, std::min (m_Timers.Tick (nowMicroseconds, synchronized), kLongestWaitMs));
    // The gate above and the thread's period get the same wait, so the worker wakes about when the
    // next run is due. If the timers answer 0 the wait is 1 ms, if they answer 3 it is 3, and a
    // longer answer is capped at kLongestWaitMs.
    m_NextDueMs = t + wait;
    m_Thread.SetPeriod (wait);

    // Runs a step at once and measures it under its phase, so the time spent in each part of the
    // scheduler can be told apart.
    auto timed = [this] (CCerbere::Phase phase, auto&& step)
    {
        CPG::CTimingStatistics& record = m_Cerbere.GetPhaseRecord (phase);
        record.Start();
        step();
        record.Stop();
    };

    timed (CCerbere::kGlobalTimers, [&] { m_GlobalTimers.Tick (synchronized); });

    // The stamp is set to the current time and not moved on by the period, so missed turns are not
    // made up: after a gap of 150 ms this step runs once. With a stamp of 1000 the earliest next
    // run is at 1021. The slower steps below work the same way.
    if (MoreThan (t, m_Last20, 20))
    {
        m_Last20 = t;
        timed (CCerbere::kPendingChanges, [&] { m_Devices.ProcessPendingChanges(); });
    }
    if (MoreThan (t, m_Last100, 100))
    {
        m_Last100 = t;
        timed (CCerbere::kDeviceManagerTick, [&] { m_Devices.OnTick (t); });
        timed (CCerbere::kFlowControlStall, [&] { m_FlowControl.ResetStalled (t); });
    }
    if (MoreThan (t, m_Last1000, 1000))
    {
        m_Last1000 = t;
        timed (CCerbere::kSecondStep, [&] { SecondStep(); });
    }
    if (MoreThan (t, m_Last2000, 2000))
    {
        // Supervision is the only place here that retries a connection, so a lost link is noticed
        // and reopened in steps of a little over two seconds at the soonest.
        m_Last2000 = t;
        timed (CCerbere::kWatchdog, [&] { m_Cerbere.Watch (t); });
        timed (CCerbere::kSupervision, [&] { Supervise (t); });
    }
    // m_Settling can be set while the link is down, since LinkLost sets it too; settling then
    // waits here until the connection is back.
    if (m_State.load() == kConnected && m_Settling)
        timed (CCerbere::kSettle, [&] { SettleStep (t); });
    // In a pass from OnProcess the tasks are processed once more after this, with the same time,
    // so no task's waiting time grows between the two runs.
    timed (CCerbere::kTaskTick, [&] { m_Tasks.ProcessTasks (t); });

    run.Stop();
}

void CCHAICore::SecondStep()
{
    m_CHAIDevice.ReportRoundTrip();
    m_WatchList.OnTick();
    if (IsConnected())
        m_RemoteDevices.RefreshWatches (m_CHAIDevice);
    // The mask is sent again each second while there are watchers, so a device that joined later
    // or missed it still gets it.
    if (IsConnected() && ! m_Watchers.IsEmpty())
        m_CHAIDevice.BroadcastSignal (kWatchRegistration, m_WatchMask, 0, 0, 0, {}, {});
    if (IsConnected())
        m_RemoteDevices.CheckNext (*this);

    const std::uint32_t mode = m_SnapshotMode.load();
    // The core that started a snapshot mode repeats the start signal each second. The others count
    // down instead: each start sets m_SnapshotExpiry to 2, the next step makes it 1, and the one
    // after makes it 0 and ends the mode. So the mode also ends where the stop signal did not
    // arrive or the initiator vanished.
    if (m_SnapshotInitiator && mode != 0)
    {
        m_CHAIDevice.BroadcastSignal (mode == 1 ? kSnapshotMode1Start : kSnapshotMode2Start, 0, 0, 0, 0, {}, {});
    }
    else if (mode != 0 && m_SnapshotExpiry != 0)
    {
        if (--m_SnapshotExpiry == 0)
            OnSnapshotModeStop (mode);
    }
}

// Brings a lost connection back in two turns. A closed link is first cleaned up, and LinkLost
// moves kLinkClosed to kLost; a later turn finds kLost and calls Connect once kReconnectAfterMs
// has passed since the last attempt. kDisconnected is left alone, so after a Disconnect only an
// explicit Connect opens the link again.
void CCHAICore::Supervise (std::uint32_t t)
{
    const std::uint32_t state = m_State.load();
    if ((state == kConnecting || state == kLost) && MoreThan (t, m_LastConnectMs.load(), kReconnectAfterMs))
    {
        Connect();
    }
    else if (state == kLinkClosed)
    {
        m_Devices.MarkAllUndeclared();
        LinkLost();
    }
}

// ---- connection

std::uint32_t CCHAICore::Connect()
{
    // Stamped before the attempt, so failed attempts are spaced out as well. Supervise comes here
    // with m_Mutex already held, which is why the mutex has to be recursive.
    m_LastConnectMs = NowMs();
    CPG::CMACMutexLock lock (m_Mutex);
    // An open link is kept and only the devices are announced: again when connected, otherwise as
    // a new start that waits for SetConnected.
    if (m_Port.IsLinkConnected())
    {
        if (m_State.load() == kConnected)
        {
            m_Devices.RedeclareDevices();
        }
        else
        {
            m_State = kConnecting;
            m_Devices.DeclareDevices();
        }
        return 0;
    }

    // A new link may lead to another manager. With the version at 0, SettleStep asks for it again,
    // and with the id at 0, GetMachineID reads it anew.
    m_VNMVersion = 0;
    std::memset (m_VNMInformation, 0, sizeof m_VNMInformation);
    m_MachineID = 0;
    m_State = kConnecting;
    // On failure the state stays kConnecting, so Supervise tries again by itself even though the
    // caller gets 1.
    if (! m_Port.ConnectLink())
        return 1;
    m_Devices.DeclareDevices();
    return 0;
}

void CCHAICore::Disconnect()
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_VNMVersion = 0;
    std::memset (m_VNMInformation, 0, sizeof m_VNMInformation);
    m_MachineID = 0;
    // Set first, so the link's close notice below finds nothing to change.
    m_State = kDisconnected;
    // Pending requests end unheard; every IAsync handed out is void.
    m_Tasks.CancelAllTasks();
    if (m_Port.IsLinkConnected())
    {
        m_Port.DisconnectLink();
        // The state is kDisconnected already, so LinkLost only restarts the settling and returns
        // before it notifies. The event is therefore sent from here, and the handlers hear of it
        // once.
        m_Devices.MarkAllUndeclared();
        LinkLost();
        NotifyEvent (Handler::kDisconnected);
    }
    PauseAfterDisconnect();
}

void CCHAICore::PauseAfterDisconnect() const
{
    if (m_Options.disconnectPauseMs != 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (m_Options.disconnectPauseMs));
}

// Takes no lock and changes one atomic value, leaving the clean-up to Supervise. Only kConnected
// turns into kLinkClosed. A link that closes while still connecting keeps kConnecting, which
// Supervise retries anyway, and a wanted disconnect stays kDisconnected.
void CCHAICore::OnLinkClosed (CPG::IMessageLinkCHAI*)
{
    std::uint32_t connected = kConnected;
    m_State.compare_exchange_strong (connected, kLinkClosed);
}

// A repeated confirmation does nothing, so the handlers get one event for each connection. The
// state changes before the devices are declared again, so whatever that sets off already finds the
// core connected.
void CCHAICore::SetConnected()
{
    const std::uint32_t state = m_State.load();
    if (state == kConnected)
        return;
    m_State = kConnected;
    m_FlowControl.ResetOutgoing ({});
    if (state == kConnecting)
        m_Devices.RedeclareDevices();
    m_Settling = true;
    m_LastChangeMs = NowMs();
    NotifyEvent (Handler::kConnected);
}

// Settling restarts on each call, even when the state needs no change. A link that closed by
// itself goes to kLost, from where Supervise reconnects; a loss reported in kConnecting or
// kConnected goes to kDisconnected, where it stays until Connect is called.
void CCHAICore::LinkLost()
{
    m_Settling = true;
    m_LastChangeMs = NowMs();
    const std::uint32_t state = m_State.load();
    if (state == kDisconnected || state == kLost)
        return;
    m_State = state == kLinkClosed ? kLost : kDisconnected;
    NotifyEvent (Handler::kDisconnected);
}

// Restarts the quiet time that settling waits for. In sub-states 0 and 1 that is all, so a burst
// of changes is gathered into one settle. Later on, a change not reported by the manager goes back
// to sub-state 0, while one from the manager is announced and has the known devices checked.
void CCHAICore::NetworkChanged (bool fromManager)
{
    m_Settling = true;
    m_LastChangeMs = NowMs();
    if (m_SettleSubState <= 1)
        return;
    if (! fromManager)
    {
        m_SettleSubState = 0;
        return;
    }
    NotifyEvent (Handler::kNetworkModified);
    // The devices we know are asked again, one a second; the settle waits for them.
    m_RemoteDevices.MarkRootsForCheck();
    m_SettleSubState = 1;
}

// Moves one sub-state at most per call. After more than 500 ms of quiet 0 goes to 3; 1 needs more
// than 200 ms and then passes through 2, where the device checks must finish. 3 finds out the
// manager's version, 4 lets one more pass go by, and 5 tells the handlers. The sub-state stays at
// 5 afterwards, which is how NetworkChanged knows that a new change has to start over.
void CCHAICore::SettleStep (std::uint32_t t)
{
    switch (m_SettleSubState)
    {
        case 0:
            if (MoreThan (t, m_LastChangeMs, 500))
                m_SettleSubState = 3;
            break;
        case 1:
            if (MoreThan (t, m_LastChangeMs, 200))
                m_SettleSubState = 2;
            break;
        case 2:
            if (! m_RemoteDevices.IsCheckPending())
                m_SettleSubState = 3;
            break;
        case 3:
            // kVersionRequested stands in m_VNMVersion while an answer is awaited, so the request
            // is not sent again on each pass. OnVNMInfo replaces it with the real version. A
            // version already known skips the request and goes straight to 5.
            if (m_VNMVersion == kVersionRequested)
                break;
            if (m_VNMVersion != 0)
            {
                m_SettleSubState = 5;
                break;
            }
            // The marker is set before the request goes out, so it is in place when the answer
            // comes.
            m_VNMVersion = kVersionRequested;
            {
                CPG::CCPContainerMessage request;
                if (request.AddLM_GetVNMInfoRequest (0, m_CHAIDevice.GetDeviceID__()) != nullptr)
                    m_Port.Send (request);
            }
            break;
        case 4:
            m_SettleSubState = 5;
            break;
        default:
            NotifyEvent (Handler::kNetworkSettled);
            m_Settling = false;
            break;
    }
}

// Stores what the manager told about itself. When information is given, it must hold at least as
// many bytes as m_VNMInformation, since that many are copied; null keeps the earlier bytes.
void CCHAICore::OnVNMInfo (std::uint16_t version, const CPNS::UTF8String& text, const std::uint8_t* information)
{
    m_VNMVersion = version;
    m_VNMText = text;
    if (information != nullptr)
        std::memcpy (m_VNMInformation, information, sizeof m_VNMInformation);
    if (version <= kOldestCurrentManager)
        NotifyEvent (Handler::kOldNetworkManager);
    // Only a settle that waits for this answer is moved on. At another time the version is just
    // kept, and sub-state 3 later finds it there.
    if (m_SettleSubState == 3)
        m_SettleSubState = 4;
}

// The proxies are updated before the handlers are told, so a handler that asks for the device
// finds its new names and words.
void CCHAICore::OnDeviceDeclared (std::uint32_t kind, const CPG::CCPMessage_SM_DeviceDeclarationXXX& declaration)
{
    const CPNS::DeviceID& identity = declaration.GetDeviceId();
    m_FlowControl.ResetOutgoing (CPNS::Endpoint (identity, 0));
    m_RemoteDevices.UpdateFromDeclaration (identity, declaration.GetParent(), declaration.GetWords(),
                                           declaration.GetName(), declaration.GetMachineName());
    // Set to 1 before NetworkChanged, which then only restarts the quiet time. From a later
    // sub-state it would otherwise fall back to 0, where the wait is 500 ms instead of 200.
    m_SettleSubState = 1;
    // The CHAIs' own devices stay hidden, and our own devices coming back are no news.
    if (! CCHAIDevice::IsCHAIDeviceIdentity (identity) && ! m_Devices.IsLocal (identity) && ! m_Handlers.IsEmpty())
        ReportDeclared (kind, declaration);
    NetworkChanged (false);
}

void CCHAICore::ReportDeclared (std::uint32_t kind, const CPG::CCPMessage_SM_DeviceDeclarationXXX& declaration)
{
    // The declaration made every proxy of the device known; without one the handlers get a new one.
    CRemoteDevice* device = m_RemoteDevices.FindKnown (declaration.GetDeviceId());
    // FindKnown and Create both hand over a reference, so the single Release at the end fits
    // either way. A handler that wants to keep the device past its callback needs a reference of
    // its own.
    if (device == nullptr)
    {
        device = CRemoteDevice::Create (*this);
        if (device == nullptr)
            return;
        device->SetAddress (CPNS::Endpoint (declaration.GetDeviceId(), 0));
        device->SetIdentity (declaration.GetParent(), declaration.GetWords(), declaration.GetName(),
                             declaration.GetMachineName());
        // The declaration already brought the full identity, so the proxy is marked known without
        // asking the device.
        device->SetFlags (CRemoteDevice::kKnown);
    }
    NotifyHandlers ([&] (Handler* handler) { handler->OnCHAI_DeviceDeclared (this, kind, device); });
    device->Release();
}

// Ends what still depends on a device that is gone: its proxies, the local devices' links to it,
// the tasks aimed at it and its flow control. This is done for the CHAIs' own devices too; only
// the report to the handlers leaves them out.
void CCHAICore::OnRemoteDeviceEvent (const CPNS::Endpoint& endpoint, std::uint32_t reason)
{
    // Proxies first: a request to the device that ends now finds it already lost.
    m_RemoteDevices.MarkRootUnreachable (endpoint);
    m_Devices.MarkEndpointUnreachable (endpoint);
    m_Tasks.CancelTasksForDevice (endpoint);
    m_FlowControl.ResetOutgoing (endpoint);
    if (! CCHAIDevice::IsCHAIDeviceIdentity (endpoint.deviceID))
        NotifyHandlers ([&] (Handler* handler) { handler->OnCHAI_DeviceRemoved (this, endpoint, reason); });
    if (reason == 3)
        NetworkChanged (false);
}

// The proxies take on the new identity before the handlers are told, so they can look the device
// up under next. The flow control counts are reset for the old identity.
void CCHAICore::OnDeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next)
{
    m_RemoteDevices.ChangeIdentity (CPNS::Endpoint (previous, 0), next);
    m_FlowControl.ResetOutgoing (CPNS::Endpoint (previous, 0));
    if (! CCHAIDevice::IsCHAIDeviceIdentity (next))
        NotifyHandlers ([&] (Handler* handler) { handler->OnCHAI_DeviceIdentityChanged (this, previous, next); });
}

void CCHAICore::OnHealthWarning (const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                                 const CPNS::UTF8String& title, const CPNS::UTF8String& text)
{
    NotifyHandlers ([&] (Handler* handler) { handler->OnCHAI_HealthWarning (this, source, code, level, title, text); });
}

void CCHAICore::NotifyEvent (std::uint32_t code, const CPNS::Endpoint& endpoint)
{
    NotifyHandlers ([&] (Handler* handler) { handler->OnCHAI_Event (this, code, endpoint); });
}

void CCHAICore::RedeclareDevices()
{
    CPG::CMACMutexLock lock (m_Mutex);
    if (IsConnected())
        m_Devices.RedeclareDevices();
}

CPNS::ILocalDevice*
CCHAICore::AddLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                           CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                           std::uint32_t extendedCapabilities, const char* name)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Devices.AddDevice_W (model, duplicateNumber, duplicateMode, capabilities, extendedCapabilities, name);
}

// Makes the special kinds of device through the factory from the options, with the lock held while
// it works. Without a factory each of these calls returns null. The return type is deduced from
// make, so this has to stay defined above the functions that use it.
template <typename F> auto CCHAICore::MakeDeviceKind (F&& make)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Options.deviceKinds != nullptr ? make (*m_Options.deviceKinds) : nullptr;
}

CPNS::IMIDI2CPLocalDevice*
CCHAICore::AddMIDI2CPLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                  CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                  std::uint32_t extendedCapabilities, const char* name)
{
    return MakeDeviceKind (
        [&] (const CDeviceKindFactory& kinds) {
            return kinds.MakeMIDI2CP (*this, model, duplicateNumber, duplicateMode, capabilities, extendedCapabilities,
                                      name);
        });
}

CPNS::ICP2MIDILocalDevice*
CCHAICore::AddCP2MIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                  CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                  std::uint32_t extendedCapabilities, const char* name)
{
    return MakeDeviceKind (
        [&] (const CDeviceKindFactory& kinds) {
            return kinds.MakeCP2MIDI (*this, model, duplicateNumber, duplicateMode, capabilities, extendedCapabilities,
                                      name);
        });
}

CPNS::IHybridMIDILocalDevice*
CCHAICore::AddHybridMIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                     CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                     std::uint32_t extendedCapabilities, const char* name)
{
    return MakeDeviceKind (
        [&] (const CDeviceKindFactory& kinds)
        {
            return kinds.MakeHybridMIDI (*this, model, duplicateNumber, duplicateMode, capabilities,
                                         extendedCapabilities, name);
        });
}

CPNS::IVMIDILinkOutLocalDevice* CCHAICore::AddVMIDILinkOutLocalDevice (std::uint16_t model,
                                                                       std::uint32_t duplicateNumber,
                                                                       std::uint32_t duplicateMode, const char* name)
{
    return MakeDeviceKind ([&] (const CDeviceKindFactory& kinds)
                           { return kinds.MakeVMIDILinkOut (*this, model, duplicateNumber, duplicateMode, name); });
}

CPNS::IVMIDILinkInLocalDevice* CCHAICore::AddVMIDILinkInLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                                     std::uint32_t duplicateMode, const char* name)
{
    return MakeDeviceKind ([&] (const CDeviceKindFactory& kinds)
                           { return kinds.MakeVMIDILinkIn (*this, model, duplicateNumber, duplicateMode, name); });
}

CPNS::IVMIDILinkHybridLocalDevice* CCHAICore::AddVMIDILinkHybridLocalDevice (std::uint16_t model,
                                                                             std::uint32_t duplicateNumber,
                                                                             std::uint32_t duplicateMode,
                                                                             const char* name)
{
    return MakeDeviceKind ([&] (const CDeviceKindFactory& kinds)
                           { return kinds.MakeVMIDILinkHybrid (*this, model, duplicateNumber, duplicateMode, name); });
}

CPNS::ISharedDisplayLocalDevice*
CCHAICore::AddSharedDisplayLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                        CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                        std::uint32_t extendedCapabilities, const char* name)
{
    return MakeDeviceKind (
        [&] (const CDeviceKindFactory& kinds)
        {
            return kinds.MakeSharedDisplay (*this, model, duplicateNumber, duplicateMode, capabilities,
                                            extendedCapabilities, name);
        });
}

CPNS::ISharedDisplayClientLocalDevice* CCHAICore::AddSharedDisplayClientLocalDevice (
    std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
    CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities, std::uint32_t extendedCapabilities,
    const char* name)
{
    return MakeDeviceKind (
        [&] (const CDeviceKindFactory& kinds)
        {
            return kinds.MakeSharedDisplayClient (*this, model, duplicateNumber, duplicateMode, capabilities,
                                                  extendedCapabilities, name);
        });
}

CPNS::IBaseLocalDevice* CCHAICore::FindLocalDevice (const CPNS::DeviceID& identity)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Devices.FindLocalDeviceInterface (identity);
}

bool CCHAICore::RemoveLocalDevice (CPNS::IBaseLocalDevice* device)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // An unknown or null pointer, or a device that was removed before, is passed over quietly; the
    // answer is true in that case as well.
    if (CBaseLocalDevice* local = FindOwnDevice (device))
        m_Devices.RemoveLocalDevice (*local);
    return true;
}

CBaseLocalDevice* CCHAICore::FindOwnDevice (const CPNS::IBaseLocalDevice* device) const noexcept
{
    // Compared, never followed: a device removed before may be gone.
    CBaseLocalDevice* local = m_Devices.GetFirstDevice();
    while (local != nullptr && static_cast<const CPNS::IBaseLocalDevice*> (local) != device)
        local = CDeviceManager::GetNextDevice (local);
    return local;
}

// The groups are kept even while disconnected. When connected, the devices are declared again,
// because the groups are part of what a declaration says.
void CCHAICore::SetCHAIGroups (std::uint32_t groups)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_Groups = groups;
    if (IsConnected())
        m_Devices.RedeclareDevices();
}

// Does what SetCHAIGroups does for a change that came from outside the application, and so tells
// the handlers. It takes no lock itself, so the caller has to hold m_Mutex.
void CCHAICore::SetNetworkValue (std::uint32_t groups)
{
    m_Groups = groups;
    NotifyEvent (Handler::kCHAIGroupsChanged);
    if (IsConnected())
        m_Devices.RedeclareDevices();
}

// ---- snapshot modes

std::uint32_t CCHAICore::StartSnapshotMode (std::uint32_t mode)
{
    // Only one mode can run at a time. The signal alone does not change m_SnapshotMode here:
    // OnSnapshotModeStart sets it, and from then on SecondStep repeats the signal because
    // m_SnapshotInitiator is set.
    CPG::CMACMutexLock lock (m_Mutex);
    if (m_SnapshotMode.load() != 0)
        return kSnapshotActive;
    m_SnapshotInitiator = true;
    m_CHAIDevice.BroadcastSignal (mode == 1 ? kSnapshotMode1Start : kSnapshotMode2Start, 0, 0, 0, 0, {}, {});
    return 0;
}

// Asks for the end of the mode but leaves m_SnapshotMode to OnSnapshotModeStop. With the initiator
// flag cleared, SecondStep stops repeating the start and counts down instead, so the mode runs out
// even without the stop signal.
void CCHAICore::StopSnapshotMode()
{
    CPG::CMACMutexLock lock (m_Mutex);
    const std::uint32_t mode = m_SnapshotMode.load();
    if (mode != 0)
        m_CHAIDevice.BroadcastSignal (mode == 2 ? kSnapshotMode2Stop : kSnapshotMode1Stop, 0, 0, 0, 0, {}, {});
    m_SnapshotInitiator = false;
}

void CCHAICore::OnSnapshotModeStart (std::uint32_t mode)
{
    if (mode != 1 && mode != 2)
        return;
    // The first mode wins. If mode 1 runs and a start for 2 comes in, the mode stays 1, no event
    // is sent, and only the countdown is set back to 2.
    if (m_SnapshotMode.load() == 0)
    {
        m_SnapshotMode = mode;
        NotifyEvent (mode == 1 ? Handler::kSnapshotMode1Started : Handler::kSnapshotMode2Started);
    }
    m_SnapshotExpiry = 2;
}

void CCHAICore::OnSnapshotModeStop (std::uint32_t mode)
{
    // A stop for a mode nobody started tells nobody anything.
    if (m_SnapshotMode.load() == 0 || (mode != 1 && mode != 2))
        return;
    m_SnapshotMode = 0;
    NotifyEvent (mode == 1 ? Handler::kSnapshotMode1Ended : Handler::kSnapshotMode2Ended);
}

// ---- remote devices

void CCHAICore::OnWatchNotice (const CPNS::DeviceID& sender, std::uint16_t type, std::uint16_t value,
                               std::uint16_t second)
{
    const WatchNotice notice = WatchNotice::Read (sender, type, value, second);
    if (notice.call == WatchNotice::kNone)
        return;
    // The core's own watchers hear only of the kinds in the registered mask. Watchers of a single
    // device are passed the notice whatever that mask says.
    if ((m_WatchMask & notice.maskBit) != 0)
        m_Watchers.ForEach (&m_Cerbere.GetCallbackRecord(),
                            [&] (CPNS::ICHAI_WatcherNotificationHandler* watcher) { notice.Tell (*watcher, sender); });
    m_RemoteDevices.NotifyWatchers (sender, notice);
}

CPNS::IRemoteDevice* CCHAICore::CreateRemoteDevice (const CPNS::DeviceID& identity,
                                                    CPNS::IRemoteDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // A known device needs no request over the network, so its proxy is returned and only the
    // notification is started. For an unknown one a new proxy asks the device who it is; if that
    // request cannot start, the proxy is released and the caller gets null.
    if (CRemoteDevice* known = m_RemoteDevices.FindKnown (identity))
    {
        known->StartDelayedNotification (handler);
        return known;
    }
    CRemoteDevice* device = CRemoteDevice::Create (*this);
    if (device == nullptr)
        return nullptr;
    device->SetAddress (CPNS::Endpoint (identity, 0));
    if (! device->StartIdentityRequest (CRemoteDevice::kIdentityOfDevice, handler, nullptr))
    {
        device->Release();
        return nullptr;
    }
    return device;
}

// Does not look for a known device first, unlike CreateRemoteDevice, so each successful call gives
// a new proxy with an identity request of its own.
CPNS::IRemoteDevice* CCHAICore::CreateRemoteDeviceFromEndpoint (const CPNS::Endpoint& endpoint, std::int32_t output,
                                                                CPNS::IRemoteDevice_NotificationHandler2* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    CRemoteDevice* device = CRemoteDevice::Create (*this);
    if (device == nullptr)
        return nullptr;
    device->SetAddress (endpoint);
    if (! device->StartIdentityRequest (output != 0 ? 1 : 2, nullptr, handler))
    {
        device->Release();
        return nullptr;
    }
    return device;
}

// ---- tasks

bool CCHAICore::IsAsyncPending (CPNS::IAsync* async)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Tasks.IsAsyncPending (async);
}

bool CCHAICore::CancelAsync (CPNS::IAsync* async)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Tasks.CancelAsync (async);
}

CPNS::IAsync* CCHAICore::RequestMachineInformation (const CPG::CTransportAddress& address, std::uint16_t kind,
                                                    std::uint16_t secondWord,
                                                    CPNS::ICHAI_MachineInformationNotificationHandler* handler,
                                                    void* userPointer)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Without a connection the handler is called before this function returns, with the lock held,
    // and the result is null. A caller must be ready for its callback before it has an IAsync.
    if (! IsConnected())
    {
        if (handler != nullptr)
            m_Cerbere.TimeCallback ([&] { handler->OnCHAI_MachineInformation (nullptr, false, nullptr); });
        return nullptr;
    }
    auto* task = CTaskCollectMachineInformation::Create (m_CHAIDevice.GetDeviceID__(), address, kind, secondWord,
                                                         handler, *this, userPointer);
    if (task == nullptr)
        return nullptr;
    // Drops the first-send delay of 50 ms that Start sets, so it has to come after the task was
    // started. The task itself is the IAsync the caller gets.
    task->SendNow();
    return task;
}

// ---- device enumeration

CPNS::IAsync* CCHAICore::FindFirstDevice (const CPNS::Endpoint& parent, std::int32_t requiredDeviceCapabilities,
                                          std::int32_t excludedDeviceCapabilities,
                                          CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer)
{
    // The three forms build on each other: this one fills in -1 and 0 for the inputs and the
    // outputs, FindDevice adds -1 for the six extended values, and FindDeviceExtended takes the
    // lock and starts the search.
    return FindDevice (0, parent, requiredDeviceCapabilities, excludedDeviceCapabilities, -1, 0, -1, 0, handler,
                       userPointer);
}

CPNS::IAsync* CCHAICore::FindDevice (std::uint32_t flags, const CPNS::Endpoint& parent, std::int32_t requiredDevice,
                                     std::int32_t excludedDevice, std::int32_t requiredInput,
                                     std::int32_t excludedInput, std::int32_t requiredOutput,
                                     std::int32_t excludedOutput,
                                     CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer)
{
    return FindDeviceExtended (flags, parent, requiredDevice, excludedDevice, requiredInput, excludedInput,
                               requiredOutput, excludedOutput, -1, -1, -1, -1, -1, -1, handler, userPointer);
}

CPNS::IAsync* CCHAICore::FindDeviceExtended (std::uint32_t flags, const CPNS::Endpoint& parent,
                                             std::int32_t requiredDevice, std::int32_t excludedDevice,
                                             std::int32_t requiredInput, std::int32_t excludedInput,
                                             std::int32_t requiredOutput, std::int32_t excludedOutput,
                                             std::int32_t extended1, std::int32_t extended2, std::int32_t extended3,
                                             std::int32_t extended4, std::int32_t extended5, std::int32_t extended6,
                                             CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                             void* userPointer)
{
    CPG::CMACMutexLock lock (m_Mutex);
    CPG::CTaskFindFirstDevice::Filter filter;
    filter.flags = flags;
    filter.parent = parent;
    // The order counts: required before excluded, for the device, then the inputs, then the
    // outputs. std::copy checks no bounds, so both arrays in the filter need room for six values.
    const std::int32_t criteria[] = {requiredDevice, excludedDevice, requiredInput,
                                     excludedInput,  requiredOutput, excludedOutput};
    const std::int32_t extended[] = {extended1, extended2, extended3, extended4, extended5, extended6};
    std::copy (std::begin (criteria), std::end (criteria), filter.criteria);
    std::copy (std::begin (extended), std::end (extended), filter.extended);
    return CDeviceEnumeration::Start (*this, filter, handler, userPointer);
}

CPNS::IAsync* CCHAICore::FindNextDevice (CPNS::IDeviceEnumerationContext* previous,
                                         CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer)
{
    // Both directions go through Continue; the flag is true for the next device and false for the
    // previous one.
    CPG::CMACMutexLock lock (m_Mutex);
    return CDeviceEnumeration::Continue (*this, previous, true, handler, userPointer);
}

CPNS::IAsync* CCHAICore::FindPreviousDevice (CPNS::IDeviceEnumerationContext* previous,
                                             CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                             void* userPointer)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CDeviceEnumeration::Continue (*this, previous, false, handler, userPointer);
}

bool CCHAICore::OnTaskManagerSend (CPG::CCPContainerMessage& container)
{
    // False has an effect beyond this call: CBaseTask::SendContainer then cancels the task that
    // wanted to send.
    return m_Port.Send (container);
}

// Wakes the worker when a task should be sent without delay. SendNow can get here with m_Mutex
// already held, as it does from RequestMachineInformation.
void CCHAICore::OnTaskManagerRequestProcessing()
{
    CPG::CMACMutexLock lock (m_Mutex);
    RunSchedulerSoon();
    m_Event.Signal();
}

// ---- the rest of the interface

void CCHAICore::GetVersions (std::uint16_t& chai, std::uint16_t& vnm)
{
    CPG::CMACMutexLock lock (m_Mutex);
    chai = kVersion;
    vnm = m_VNMVersion;
}

CPNS::UTF8String CCHAICore::GetVersionText()
{
    std::uint16_t chai = 0;
    std::uint16_t vnm = 0;
    GetVersions (chai, vnm);
    CPNS::UTF8String text = CPNS::UTF8String ("CHAI: ") + CPG::VersionToText (chai) + " VNM: ";
    if (vnm >= 1 && vnm <= kVersion)
    {
        text += CPG::VersionToText (vnm);
    }
    else
    {
        text += "[newer(";
        text.AppendDecimal (vnm);
        text += ")]";
    }
    return text;
}

std::uint32_t CCHAICore::GetMachineID()
{
    // 0 means not read yet; Connect and Disconnect set it back to 0. No lock is taken, so two
    // threads may both read the id at the same time, and each then stores what it read.
    std::uint32_t id = m_MachineID.load();
    if (id == 0)
    {
        id = CPG::GetMachineID();
        m_MachineID = id;
    }
    return id;
}

CPNS::UTF8String CCHAICore::GetVNMText()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_VNMText;
}

std::uint32_t CCHAICore::GetRandomNumber()
{
    return CPG::CMinimalStandardRandom::Next (0) + 1;
}

void CCHAICore::SetApplicationName (const char* name)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Null counts as an empty name. The name Demo gives the title " [Demo]" and the device name
    // "Demo's CHAI". The title is kept even when there is no CHAI device to rename yet.
    const char* application = name != nullptr ? name : "";
    m_Title = CPNS::UTF8String (" [") + application + "]";
    if (CBaseLocalDevice* device = m_CHAIDevice.GetDevice())
        device->SetDisplayName (CPNS::UTF8String (application) + "'s CHAI");
}

void CCHAICore::SetFitness (std::int32_t value)
{
    CPG::CMACMutexLock lock (m_Mutex);
    CPG::CCPContainerMessage container;
    // The value travels as one byte, so only its low 8 bits are sent: 300 would go out as 44.
    if (container.AddLM_SetFitness ((std::uint8_t)value) != nullptr)
        m_Port.Send (container);
}

void CCHAICore::SetThreadPriority (std::uint32_t priority)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_Thread.SetPriority (priority);
}

void CCHAICore::RegisterNotificationHandler (CPNS::ICHAI_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_Handlers.Register (handler);
}

void CCHAICore::UnregisterNotificationHandler (CPNS::ICHAI_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_Handlers.Unregister (handler);
}

void CCHAICore::RegisterWatcherNotificationHandler (std::uint16_t mask, CPNS::ICHAI_WatcherNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_Watchers.Register (handler);
    // There is one mask for all watchers, and each registration replaces it. Other devices learn
    // of it with the next SecondStep while connected.
    m_WatchMask = mask;
}

void CCHAICore::UnregisterWatcherNotificationHandler (CPNS::ICHAI_WatcherNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // The mask stays as it is; once no watcher is left, SecondStep stops sending it.
    m_Watchers.Unregister (handler);
}

std::uint64_t CCHAICore::GetSynchronizedTime()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_ClockFilter.GetSynchronizedTime();
}

bool CCHAICore::IsGlobalClockReset()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_ClockFilter.IsReset();
}

std::uint64_t CCHAICore::GetLocalTime()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_Clock.GetMicroseconds();
}

void CCHAICore::RegisterGlobalTimer (std::uint16_t mask, CPNS::ICHAI_GlobalTimer_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_GlobalTimers.Register (mask, handler);
}

void CCHAICore::UnregisterGlobalTimer (CPNS::ICHAI_GlobalTimer_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_GlobalTimers.Unregister (handler);
}

CPNS::ITimer* CCHAICore::CreateTimer (CPNS::ICHAI_Timer_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    auto* timer = new (std::nothrow) CTimer (this, &m_Timers, handler);
    if (timer == nullptr)
        return nullptr;
    // The timer joins m_Timers only after it is registered in the trash can. If that fails,
    // nothing else knows of it yet and it can be deleted directly.
    if (! timer->RegisterIn (&m_TrashCan))
    {
        delete timer;
        return nullptr;
    }
    m_Timers.Add (timer);
    return timer;
}

bool CCHAICore::ReleaseTimer (CPNS::ITimer* timer)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Compared, never followed: a timer released before is gone.
    return m_Timers.Release (m_Timers.Find (timer));
}

std::uint32_t CCHAICore::SendHealthWarning (const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                                            const char* title, const char* text)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Turns the answer round: callers of this interface get 0 for sent and 1 for failed.
    return m_Health.SendWarning (0, source, code, level, title, text) ? 0 : 1;
}

void CCHAICore::RegisterSignalNotificationHandler (CPNS::ICHAI_SignalNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_CHAIDevice.RegisterSignalHandler (handler);
}

void CCHAICore::UnregisterSignalNotificationHandler (CPNS::ICHAI_SignalNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_CHAIDevice.UnregisterSignalHandler (handler);
}

std::uint32_t CCHAICore::SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1,
                                     std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                                     const CPNS::Endpoint& source)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_CHAIDevice.SendSignal (destination, code, v1, v2, v3, v4, text, source);
}

std::uint32_t CCHAICore::BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                          std::uint16_t v4, const CPNS::UTF8String& text, const CPNS::Endpoint& source)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return m_CHAIDevice.BroadcastSignal (code, v1, v2, v3, v4, text, source);
}

// ---- flow control

void CCHAICore::SetFlowControlIncomingCapacity (std::uint32_t capacity)
{
    CPG::CMACMutexLock lock (m_Mutex);
    m_FlowControl.SetIncomingCapacity (capacity);
}

// ---- value lists

CPNS::IIndexList* CCHAICore::CreateIndexList (std::uint32_t count, const char* const* texts)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Index lists and selector item lists have a chain and an id counter each, so an id is unique
    // only among lists of the same kind. m_Devices becomes the listener of each list made here.
    return AddToChain (m_IndexLists, m_IndexListIDs, m_Devices, count,
                       [&] (std::uint16_t size, std::uint16_t id)
                       { return CIndexList::CreateFromTexts (this, size, texts, id); });
}

CPNS::IIndexList* CCHAICore::CreateIndexList (std::uint32_t count, CPNS::IIndexList_Provider* provider)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return AddToChain (m_IndexLists, m_IndexListIDs, m_Devices, count,
                       [&] (std::uint16_t size, std::uint16_t id)
                       { return CIndexList::CreateWithProvider (this, size, provider, id); });
}

bool CCHAICore::ReleaseIndexList (CPNS::IIndexList* list)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // False when the list is not in the chain, which is also the answer for one that was released
    // before.
    return RemoveFromChain (m_IndexLists, list);
}

CPNS::ISelectorItemList* CCHAICore::CreateSelectorItemList (std::uint32_t count, const CPNS::SelectorItem* items)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return AddToChain (m_SelectorItemLists, m_SelectorItemListIDs, m_Devices, count,
                       [&] (std::uint16_t size, std::uint16_t id)
                       { return CSelectorItemList::CreateFromItems (this, size, items, id); });
}

CPNS::ISelectorItemList* CCHAICore::CreateSelectorItemList (std::uint32_t count,
                                                            CPNS::ISelectorItemList_Provider* provider)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return AddToChain (m_SelectorItemLists, m_SelectorItemListIDs, m_Devices, count,
                       [&] (std::uint16_t size, std::uint16_t id)
                       { return CSelectorItemList::CreateWithProvider (this, size, provider, id); });
}

bool CCHAICore::ReleaseSelectorItemList (CPNS::ISelectorItemList* list)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return RemoveFromChain (m_SelectorItemLists, list);
}

// ---- recording control

namespace
{
using Recording = CPNS::ICHAI::Recording;
// Commands 1 and 2 switch every output, 5 and 6 the one numbered.
std::uint16_t RecordAll (Recording command) noexcept
{
    return command == Recording::kStart ? 1 : 2;
}
std::uint16_t RecordOutput (Recording command) noexcept
{
    return command == Recording::kStart ? 5 : 6;
}
} // namespace

// Builds and sends a recording command: to all when device is null, in which case the argument is
// not used, otherwise to that one device. The answer is 0 when it was sent and 1 when it was not.
std::uint32_t CCHAICore::SendRecordingCommand (const CPNS::DeviceID* device, std::uint16_t command,
                                               std::uint16_t argument)
{
    CPG::CMACMutexLock lock (m_Mutex);
    const CPNS::DeviceID source = m_CHAIDevice.GetDeviceID__();
    // The message names the CHAI device as its source, so nothing can be sent while that device
    // has no identity.
    if (source.IsNull())
        return 1;
    CPG::CCPContainerMessage container;
    const bool built = device == nullptr ? container.AddSM_B_RecordingControl (m_Groups, source, command) != nullptr
                                         : container.AddSM_D_RecordingControl (m_Groups, source, *device, command,
                                                                               argument) != nullptr;
    // The condition covers both parts: 0 needs a message that was built and a port that took it.
    return built && m_Port.Send (container) ? 0 : 1;
}

std::uint32_t CCHAICore::BroadcastRecordingControl (Recording command)
{
    return SendRecordingCommand (nullptr, RecordAll (command), 0);
}

std::uint32_t CCHAICore::SendRecordingControl (const CPNS::DeviceID& device, Recording command)
{
    return SendRecordingCommand (&device, RecordAll (command), 0);
}

std::uint32_t CCHAICore::SendRecordingControl (const CPNS::DeviceID& device, Recording command, std::int32_t output)
{
    // Cut to 16 bits, another number would name some other output.
    if (output < 0 || output > 0xFFFF)
        return 1;
    // Starting output 3 sends command 5 with argument 3. Without the check above, 65537 would be
    // cut to 1 and switch output 1.
    return SendRecordingCommand (&device, RecordOutput (command), (std::uint16_t)output);
}

// ---- remote devices of our own

CPNS::IRemoteDevice* CCHAICore::CreateRemoteDeviceFromLocalDevice (CPNS::IBaseLocalDevice* device)
{
    // Gives a proxy for one of the core's own devices without asking over the network, since its
    // identity is at hand. A pointer that is not in the device list gives null, and a proxy
    // already known is used again.
    CPG::CMACMutexLock lock (m_Mutex);
    CBaseLocalDevice* local = FindOwnDevice (device);
    if (local == nullptr)
        return nullptr;
    if (CRemoteDevice* known = m_RemoteDevices.FindKnown (local->GetIdentity()))
        return known;
    CRemoteDevice* proxy = CRemoteDevice::Create (*this);
    if (proxy == nullptr)
        return nullptr;
    // Works on a copy of the words, so clearing the groups for the proxy leaves the device's own
    // declaration as it is.
    CPG::CDeclarationWords words = local->GetDeclarationWords();
    words[CPG::DeclarationWord::chaiGroups] = 0;
    proxy->SetAddress (CPNS::Endpoint (local->GetIdentity(), 0));
    proxy->SetIdentity (local->GetParentDeviceID(), words, local->GetFullName (1), m_VNMText);
    proxy->SetFlags (CRemoteDevice::kKnown);
    return proxy;
}

// ---- application messages

CPNS::IEventMessage* CCHAICore::CreateEventMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppEventMessage::Create (this);
}

CPNS::IEventMessage* CCHAICore::CreateEventMessage (const CPNS::IEventMessage* model)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // Only a message of the core's own class can be copied. The cast gives null for a null model
    // and for another implementation of the interface, and the caller then gets null.
    const auto* event = dynamic_cast<const CAppEventMessage*> (model);
    return event != nullptr ? CBaseAppMessage::Copied (this, *event) : nullptr;
}

CPNS::IModifierMessage* CCHAICore::CreateModifierMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppModifierMessage::Create (this);
}

CPNS::IModifierMessage* CCHAICore::CreateModifierMessage (const CPNS::IModifierMessage* model)
{
    CPG::CMACMutexLock lock (m_Mutex);
    const auto* modifier = dynamic_cast<const CAppModifierMessage*> (model);
    return modifier != nullptr ? CBaseAppMessage::Copied (this, *modifier) : nullptr;
}

namespace
{
// The addressing every numbered factory shares: an index of 0 is none.
template <typename Message> Message* Numbered (Message* message, std::uint16_t number, std::uint16_t index)
{
    // A failed Create passes through as null, so the factories can nest the calls and check once
    // at the end.
    if (message == nullptr)
        return nullptr;
    message->SetNumber (number);
    if (index != 0)
        message->SetIndex (index);
    return message;
}

// Modifiers and selectors: the value and the relative mode as well.
template <typename Message, typename V>
Message* Controlled (Message* message, std::uint16_t number, std::uint16_t index, const V& value,
                     std::uint16_t relativeMode)
{
    // Numbered has already set the number and the index when this test passes; null means there is
    // no message to fill.
    if (Numbered (message, number, index) == nullptr)
        return nullptr;
    message->SetValue (value);
    message->SetRelativeMode (relativeMode);
    return message;
}
} // namespace

CPNS::IModifierMessage* CCHAICore::CreateModifierMessage (std::uint16_t number, std::uint16_t index,
                                                          std::uint16_t rawValue, std::uint16_t relativeMode)
{
    // The raw word alone is a Value of type code 0.
    return CreateModifierMessage (number, index, CPNS::Value (rawValue, false), relativeMode);
}

CPNS::IModifierMessage* CCHAICore::CreateModifierMessage (std::uint16_t number, std::uint16_t index,
                                                          const CPNS::Value& value, std::uint16_t relativeMode)
{
    CPG::CMACMutexLock lock (m_Mutex);
    return Controlled (CAppModifierMessage::Create (this), number, index, value, relativeMode);
}

CPNS::ISelectorMessage* CCHAICore::CreateSelectorMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppSelectorMessage::Create (this);
}

CPNS::ISelectorMessage* CCHAICore::CreateSelectorMessage (std::uint16_t number, std::uint16_t index,
                                                          std::uint16_t value, std::uint16_t relativeMode)
{
    CPG::CMACMutexLock lock (m_Mutex);
    // The value stays a plain 16-bit word here, while modifiers pass a Value; Controlled is a
    // template so that both can share it.
    return Controlled (CAppSelectorMessage::Create (this), number, index, value, relativeMode);
}

CPNS::ITextMessage* CCHAICore::CreateTextMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppTextMessage::Create (this);
}

CPNS::ITextMessage* CCHAICore::CreateTextMessage (std::uint16_t number, std::uint16_t index, const char* text)
{
    CPG::CMACMutexLock lock (m_Mutex);
    CAppTextMessage* message = Numbered (CAppTextMessage::Create (this), number, index);
    // The text is set last, and only if Create gave a message; otherwise null goes back to the
    // caller.
    if (message != nullptr)
        message->SetValue (text);
    return message;
}

CPNS::IMIDISysexMessage* CCHAICore::CreateMIDISysexMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppMIDISysex::Create (this);
}

CPNS::IDataTransferMessage* CCHAICore::CreateDataTransferMessage()
{
    CPG::CMACMutexLock lock (m_Mutex);
    return CAppDataTransferMessage::Create (this);
}

CPNS::IDataTransferMessage* CCHAICore::CreateDataTransferMessage (std::uint16_t number)
{
    CPG::CMACMutexLock lock (m_Mutex);
    CAppDataTransferMessage* message = CAppDataTransferMessage::Create (this);
    if (message != nullptr)
        message->SetNumber (number);
    return message;
}

} // namespace CPCHAI
