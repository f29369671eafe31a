/*
 * Declares the object that holds one CHAI stack together: it owns the port, the device manager,
 * flow control, the timers, the object registry and the task manager, and the application drives
 * it through ICHAI. StartThread starts the worker, whose passes run the scheduler; StopThread
 * joins it before the object goes. Application calls and the worker share the members under one
 * API mutex. The values that other threads read without that mutex, such as the connection state
 * and the snapshot mode, are atomics. The inline accessors lend the owned parts by reference to
 * the rest of the stack, so those parts live no longer than the core.
 */
#pragma once

#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/CHAIOptions.h"
#include "chordplex/core/CHAIPort.h"
#include "chordplex/core/Cerbere.h"
#include "chordplex/core/DeviceKindFactory.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/FlowControl.h"
#include "chordplex/core/GlobalClockFilter.h"
#include "chordplex/core/GlobalTimerList.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/HealthMonitor.h"
#include "chordplex/core/ICHAI.h"
#include "chordplex/core/ITaskManagerHandler.h"
#include "chordplex/core/ListIDCollection.h"
#include "chordplex/core/ListIDCounter.h"
#include "chordplex/core/RemoteDeviceCollection.h"
#include "chordplex/core/TaskManager.h"
#include "chordplex/core/TimerList.h"
#include "chordplex/core/WatchList.h"
#include "chordplex/runtime/MACEvent.h"
#include "chordplex/runtime/MACMutex.h"
#include "chordplex/runtime/MACThread.h"
#include "chordplex/runtime/MessageLinkCHAINotificationHandler.h"
#include "chordplex/runtime/ThreadNotificationHandler.h"
#include "chordplex/runtime/TrashCan.h"

#include <atomic>
#include <cstdint>

namespace CPNS
{
class ICHAI_MachineInformationNotificationHandler;
}

namespace CPG
{
class CCPMessage_SM_DeviceDeclarationXXX;
class CTransportAddress;
class CThreadManager;
} // namespace CPG

namespace CPCHAI
{

class ICHAIClock;
class CBaseLocalDevice;
// Only declared here, because the core stores no more than the head pointer of each chain. Code
// that walks or deletes these lists needs the full definition: deleting through an incomplete type
// would not run the destructor properly.
class CIndexList;
class CSelectorItemList;

// One instance of the stack: the API lock, the "CHAI Thread" and its
// scheduler, the port, the connection and settle states, timers and clock.
// Operations marked "CHAI thread" run there or on a caller holding the API lock.
class CCHAICore : public CPG::IThreadNotificationHandler,
                  public CPG::ITaskManagerHandler,
                  public CPG::IMessageLinkCHAINotificationHandler,
                  public CPNS::ICHAI
{
public:
    // The underlying type matches m_State, so the enumerators are stored and compared without
    // casts. Only kConnected counts as connected for IsConnected: kConnecting, kLinkClosed and
    // kLost also answer false, so a caller that must tell these apart reads GetState.
    enum State : std::uint32_t
    {
        kDisconnected = 0,
        kConnecting = 1,
        kConnected = 2,
        kLinkClosed = 3,
        kLost = 4
    };

    static constexpr std::uint16_t kVersionRequested = 0xFFFF;
    static constexpr std::uint16_t kOldestCurrentManager = 0x1100; // this or older is reported
    static constexpr std::uint32_t kFirstWaitMs = 250;
    static constexpr std::uint32_t kLongestWaitMs = 50;
    static constexpr std::uint32_t kReconnectAfterMs = 4000;
    // The 16-bit type matches the code argument of SendSignal and BroadcastSignal, so these values
    // pass without narrowing.
    enum Signal : std::uint16_t
    {
        // In both pairs the start code is the stop code plus one, and the pair of mode 2 lies two
        // above that of mode 1: 0x2050 + 2 gives 0x2052 for its stop and 0x2053 for its start.
        kSnapshotMode1Stop = 0x2050,
        kSnapshotMode1Start = 0x2051,
        kSnapshotMode2Stop = 0x2052,
        kSnapshotMode2Start = 0x2053,
        kWatchRegistration = 0x2203
    };
    static constexpr std::uint32_t kSnapshotActive = 25;

    // Construction leaves the worker stopped and the state disconnected; StartThread is a separate
    // step. The thread manager is held as a raw pointer, may be null, and otherwise has to outlive
    // the core.
    CCHAICore (const CCHAIOptions& options, CPG::CThreadManager* threads);

    // ICHAI.
    void Shutdown() override;
    void GetVersions (std::uint16_t& chai, std::uint16_t& vnm) override;
    CPNS::UTF8String GetVersionText() override;
    std::uint32_t GetMachineID() override;
    CPNS::UTF8String GetVNMText() override;
    // The six bytes the network manager sent beside its version. API lock held.
    const std::uint8_t* GetVNMInformation() const noexcept { return m_VNMInformation; }
    std::uint32_t GetRandomNumber() override;
    void SetApplicationName (const char* name) override;
    void SetFitness (std::int32_t value) override;
    // Hands the application the same mutex that guards the core, so that several calls can be made
    // as one step with respect to the worker. Work on the CHAI thread that needs the lock waits
    // meanwhile, so hold it briefly and pair it with CHAIUnlock. Never call StopThread while
    // holding it: that call joins a worker which may itself be waiting for this mutex.
    void CHAILock() override { m_Mutex.Lock(); }
    void CHAIUnlock() override { m_Mutex.Unlock(); }
    void SetThreadPriority (std::uint32_t priority) override;
    void SetFlowControlIncomingCapacity (std::uint32_t capacity) override;
    // No lock is needed for a lone atomic flag. A change counts from the next time
    // AreAsyncTimeoutsOn is asked.
    void SetAsyncTimeouts (bool enabled) override { m_AsyncTimeouts.store (enabled); }
    bool IsAsyncPending (CPNS::IAsync* async) override;
    // A request can finish on the CHAI thread between a call to IsAsyncPending and this one. Check
    // and cancel form a single step only when the API lock is held across both.
    bool CancelAsync (CPNS::IAsync* async) override;
    void RegisterNotificationHandler (CPNS::ICHAI_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::ICHAI_NotificationHandler* handler) override;
    void RegisterWatcherNotificationHandler (std::uint16_t mask,
                                             CPNS::ICHAI_WatcherNotificationHandler* handler) override;
    void UnregisterWatcherNotificationHandler (CPNS::ICHAI_WatcherNotificationHandler* handler) override;
    std::uint64_t GetSynchronizedTime() override;
    bool IsGlobalClockReset() override;
    std::uint64_t GetLocalTime() override;
    // Both public starts go through the private StartSnapshotMode and return its code unchanged;
    // only the mode number differs. A single m_SnapshotMode holds the current mode, so the two
    // modes cannot be current together, and StopSnapshotMode needs no argument to say which one to
    // stop.
    std::uint32_t StartSnapshotMode1() override { return StartSnapshotMode (1); }
    std::uint32_t StartSnapshotMode2() override { return StartSnapshotMode (2); }
    void StopSnapshotMode() override;
    // Reads the atomic without the lock. The value is 0 until a mode is set, which is distinct
    // from the mode numbers 1 and 2.
    std::uint32_t GetCurrentSnapshotMode() override { return m_SnapshotMode.load(); }
    CPNS::IIndexList* CreateIndexList (std::uint32_t count, const char* const* texts) override;
    CPNS::IIndexList* CreateIndexList (std::uint32_t count, CPNS::IIndexList_Provider* provider) override;
    // The core keeps the lists it makes in the chain headed by m_IndexLists, where each list owns
    // the next. A list therefore has to be given back here and not deleted by the caller, which
    // would leave the chain pointing at freed memory and take the following lists with it.
    bool ReleaseIndexList (CPNS::IIndexList* list) override;
    CPNS::ISelectorItemList* CreateSelectorItemList (std::uint32_t count, const CPNS::SelectorItem* items) override;
    CPNS::ISelectorItemList* CreateSelectorItemList (std::uint32_t count,
                                                     CPNS::ISelectorItemList_Provider* provider) override;
    bool ReleaseSelectorItemList (CPNS::ISelectorItemList* list) override;
    void RedeclareDevices() override;
    CPNS::ILocalDevice* AddLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                        CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                        std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IMIDI2CPLocalDevice*
    AddMIDI2CPLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                           CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                           std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::ICP2MIDILocalDevice*
    AddCP2MIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                           CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                           std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IHybridMIDILocalDevice*
    AddHybridMIDILocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                              CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                              std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IVMIDILinkOutLocalDevice* AddVMIDILinkOutLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                                std::uint32_t duplicateMode, const char* name) override;
    CPNS::IVMIDILinkInLocalDevice* AddVMIDILinkInLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber,
                                                              std::uint32_t duplicateMode, const char* name) override;
    CPNS::IVMIDILinkHybridLocalDevice* AddVMIDILinkHybridLocalDevice (std::uint16_t model,
                                                                      std::uint32_t duplicateNumber,
                                                                      std::uint32_t duplicateMode,
                                                                      const char* name) override;
    CPNS::ISharedDisplayLocalDevice*
    AddSharedDisplayLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                 CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                 std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::ISharedDisplayClientLocalDevice*
    AddSharedDisplayClientLocalDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                                       CPNS::CombinedEnums<CPNS::Enums::DeviceCapabilities, unsigned int> capabilities,
                                       std::uint32_t extendedCapabilities, const char* name) override;
    CPNS::IBaseLocalDevice* FindLocalDevice (const CPNS::DeviceID& identity) override;
    bool RemoveLocalDevice (CPNS::IBaseLocalDevice* device) override;
    std::uint32_t Connect() override;
    void Disconnect() override;
    // The answer can be out of date as soon as it is returned, because the notice that the link
    // has closed writes the state from another thread without the API lock. Holding the lock does
    // not prevent that, so code that sends after a true answer must still cope with failure.
    bool IsConnected() override { return m_State.load() == kConnected; }
    void SetCHAIGroups (std::uint32_t groups) override;
    std::uint32_t GetCHAIGroups() override { return m_Groups.load(); }
    // The outcome is reported through the handler and not through the return value. The returned
    // object names the request for IsAsyncPending and CancelAsync, so the handler has to stay
    // alive until the request has ended.
    CPNS::IAsync* FindFirstDevice (const CPNS::Endpoint& parent, std::int32_t requiredDeviceCapabilities,
                                   std::int32_t excludedDeviceCapabilities,
                                   CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                   void* userPointer) override;
    // The filters are neighbouring arguments of one integer type, so a swapped pair still
    // compiles. The order is required then excluded, first for the device, then for inputs, then
    // for outputs; FindDeviceExtended keeps it and adds its six extended values after them.
    CPNS::IAsync* FindDevice (std::uint32_t flags, const CPNS::Endpoint& parent, std::int32_t requiredDevice,
                              std::int32_t excludedDevice, std::int32_t requiredInput, std::int32_t excludedInput,
                              std::int32_t requiredOutput, std::int32_t excludedOutput,
                              CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler, void* userPointer) override;
    CPNS::IAsync* FindDeviceExtended (std::uint32_t flags, const CPNS::Endpoint& parent, std::int32_t requiredDevice,
                                      std::int32_t excludedDevice, std::int32_t requiredInput,
                                      std::int32_t excludedInput, std::int32_t requiredOutput,
                                      std::int32_t excludedOutput, std::int32_t extended1, std::int32_t extended2,
                                      std::int32_t extended3, std::int32_t extended4, std::int32_t extended5,
                                      std::int32_t extended6, CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                      void* userPointer) override;
    // Takes no parent and no filters: the walk goes on from what the previous context carries, so
    // a different search has to begin again with one of the other find calls.
    CPNS::IAsync* FindNextDevice (CPNS::IDeviceEnumerationContext* previous,
                                  CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                  void* userPointer) override;
    CPNS::IAsync* FindPreviousDevice (CPNS::IDeviceEnumerationContext* previous,
                                      CPNS::ICHAI_DeviceEnumerationNotificationHandler* handler,
                                      void* userPointer) override;
    void RegisterGlobalTimer (std::uint16_t mask, CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) override;
    void UnregisterGlobalTimer (CPNS::ICHAI_GlobalTimer_NotificationHandler* handler) override;
    CPNS::ITimer* CreateTimer (CPNS::ICHAI_Timer_NotificationHandler* handler) override;
    bool ReleaseTimer (CPNS::ITimer* timer) override;
    std::uint32_t BroadcastRecordingControl (Recording command) override;
    std::uint32_t SendRecordingControl (const CPNS::DeviceID& device, Recording command) override;
    std::uint32_t SendRecordingControl (const CPNS::DeviceID& device, Recording command, std::int32_t output) override;
    std::uint32_t SendHealthWarning (const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                                     const char* title, const char* text) override;
    void RegisterSignalNotificationHandler (CPNS::ICHAI_SignalNotificationHandler* handler) override;
    void UnregisterSignalNotificationHandler (CPNS::ICHAI_SignalNotificationHandler* handler) override;
    std::uint32_t SendSignal (const CPNS::DeviceID& destination, std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                              std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                              const CPNS::Endpoint& source) override;
    std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                   std::uint16_t v4, const CPNS::UTF8String& text,
                                   const CPNS::Endpoint& source) override;
    CPNS::IRemoteDevice* CreateRemoteDeviceFromLocalDevice (CPNS::IBaseLocalDevice* device) override;
    CPNS::IRemoteDevice* CreateRemoteDevice (const CPNS::DeviceID& identity,
                                             CPNS::IRemoteDevice_NotificationHandler* handler) override;
    CPNS::IRemoteDevice* CreateRemoteDeviceFromEndpoint (const CPNS::Endpoint& endpoint, std::int32_t output,
                                                         CPNS::IRemoteDevice_NotificationHandler2* handler) override;
    CPNS::IEventMessage* CreateEventMessage() override;
    CPNS::IEventMessage* CreateEventMessage (const CPNS::IEventMessage* model) override;
    CPNS::IModifierMessage* CreateModifierMessage() override;
    CPNS::IModifierMessage* CreateModifierMessage (const CPNS::IModifierMessage* model) override;
    CPNS::IModifierMessage* CreateModifierMessage (std::uint16_t number, std::uint16_t index, std::uint16_t rawValue,
                                                   std::uint16_t relativeMode) override;
    // The message comes with a reference that belongs to the caller. CCHAIDevice::ReportRoundTrip
    // shows the pattern: test for null, send, then call Release. It also shows that an index of 0
    // stands for no index. This overload takes a typed value, where the one above takes a raw
    // 16-bit number.
    CPNS::IModifierMessage* CreateModifierMessage (std::uint16_t number, std::uint16_t index, const CPNS::Value& value,
                                                   std::uint16_t relativeMode) override;
    CPNS::ISelectorMessage* CreateSelectorMessage() override;
    CPNS::ISelectorMessage* CreateSelectorMessage (std::uint16_t number, std::uint16_t index, std::uint16_t value,
                                                   std::uint16_t relativeMode) override;
    CPNS::ITextMessage* CreateTextMessage() override;
    CPNS::ITextMessage* CreateTextMessage (std::uint16_t number, std::uint16_t index, const char* text) override;
    CPNS::IMIDISysexMessage* CreateMIDISysexMessage() override;
    CPNS::IDataTransferMessage* CreateDataTransferMessage() override;
    CPNS::IDataTransferMessage* CreateDataTransferMessage (std::uint16_t number) override;

    // Owner's thread, once: the worker runs and the CHAI is disconnected.
    bool StartThread();
    // Owner's thread, not holding the API lock: joins the worker, releases every object.
    void StopThread();

    // CHAI thread: the two passes, and the scheduler they run.
    void OnProcess() override;
    void OnIdle() override;
    // The caller passes both times in, so a run can judge what is due against one instant instead
    // of a clock that moves on while it works. The millisecond value is 32 bits wide and wraps;
    // see NowMs for how to compare two of them.
    void RunPeriodic (std::uint64_t nowMicroseconds, std::uint32_t nowMs);

    // Asks the network manager about a machine; while not connected the handler hears (null, false)
    // at once and null is returned. Any thread; takes the API lock.
    CPNS::IAsync* RequestMachineInformation (const CPG::CTransportAddress& address, std::uint16_t kind,
                                             std::uint16_t secondWord,
                                             CPNS::ICHAI_MachineInformationNotificationHandler* handler,
                                             void* userPointer);

    // ITaskManagerHandler: the port's result; a wake-up that runs the next pass in full.
    bool OnTaskManagerSend (CPG::CCPContainerMessage& container) override;
    void OnTaskManagerRequestProcessing() override;

    // Reader thread or the thread closing the link; takes no API lock.
    void OnLinkClosed (CPG::IMessageLinkCHAI* link) override;

    // CHAI thread: connection, settle and network events.
    void SetConnected();
    // Belongs to the CHAI thread, unlike OnLinkClosed, which may arrive on the reader thread and
    // takes no lock. Work on lock-guarded members belongs here, not in that notice, which may
    // touch only what is free of the lock, such as the atomic state.
    void LinkLost();
    void NetworkChanged (bool fromManager);
    // The information argument is a bare pointer with no length beside it, so the caller must
    // supply at least the six bytes that m_VNMInformation holds.
    void OnVNMInfo (std::uint16_t version, const CPNS::UTF8String& text, const std::uint8_t* information);
    void OnDeviceDeclared (std::uint32_t kind, const CPG::CCPMessage_SM_DeviceDeclarationXXX& declaration);
    void OnRemoteDeviceEvent (const CPNS::Endpoint& endpoint, std::uint32_t reason);
    void OnDeviceIdentityChanged (const CPNS::DeviceID& previous, const CPNS::DeviceID& next);
    void OnHealthWarning (const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                          const CPNS::UTF8String& title, const CPNS::UTF8String& text);
    // A watch notice (signal 0x9204) from a remote device: the CHAI's watchers, then those of its proxies.
    void OnWatchNotice (const CPNS::DeviceID& sender, std::uint16_t type, std::uint16_t value, std::uint16_t second);
    void OnSnapshotModeStart (std::uint32_t mode);
    void OnSnapshotModeStop (std::uint32_t mode);
    void SetNetworkValue (std::uint32_t groups);
    // Tells every notification handler one event code.
    void NotifyEvent (std::uint32_t code, const CPNS::Endpoint& endpoint = {});

    // Any thread.
    void WakeWorker() noexcept { m_Event.Signal(); }
    // API lock held: the next pass runs the whole scheduler (a timer was started).
    void RunSchedulerSoon() noexcept { m_NextDueMs = NowMs(); }
    std::uint32_t GetState() const noexcept { return m_State.load(); }
    // A 32-bit millisecond count wraps after about 49.7 days, so compare two readings by unsigned
    // subtraction. From 0xFFFFFFF0 to 0x00000010 the difference is 0x20, or 32 ms, while a plain
    // less-than would call the later reading the earlier one.
    std::uint32_t NowMs() const noexcept;

    // CHAI thread.
    CCHAIPort& GetPort() noexcept { return m_Port; }
    // These accessors take no lock themselves. The reference they return is good for the life of
    // the core, but using the object behind it is still bound to the CHAI thread or the API lock.
    CFlowControl& GetFlowControl() noexcept { return m_FlowControl; }
    CDeviceManager& GetDeviceManager() noexcept { return m_Devices; }
    CCHAIDevice& GetCHAIDevice() noexcept { return m_CHAIDevice; }
    CCerbere& GetCerbere() noexcept { return m_Cerbere; }
    CPG::CTaskManager& GetTaskManager() noexcept { return m_Tasks; }
    CRemoteDeviceCollection& GetRemoteDevices() noexcept { return m_RemoteDevices; }
    // References to remote devices' value lists, one per list.
    CListIDCollection& GetListIDs() noexcept { return m_ListIDs; }
    // The heads of the chains of lists made through the CHAI, newest first; null when none.
    CIndexList* GetIndexLists() const noexcept { return m_IndexLists; }
    CSelectorItemList* GetSelectorItemLists() const noexcept { return m_SelectorItemLists; }
    // No lock: whether requests and served requests time out (on unless the application turns them off).
    bool AreAsyncTimeoutsOn() const noexcept { return m_AsyncTimeouts.load(); }
    CHealthMonitor& GetHealthMonitor() noexcept { return m_Health; }
    // The application's watchers, when the CHAI's watch mask has the bit.
    template <typename F> void ForEachWatcher (std::uint16_t bit, F&& f)
    {
        // One mask for the whole core is tested before the walk: with a mask of 0x0003 and bit
        // 0x0004 the result is 0 and no watcher is visited. The test does not tell which handler
        // wanted the bit. The mask is a plain integer, so call this on the CHAI thread or under
        // the API lock. The callable is passed on as an lvalue, since it may run for several
        // watchers and must not be moved from.
        if ((m_WatchMask & bit) != 0)
            m_Watchers.ForEach (&m_Cerbere.GetCallbackRecord(), f);
    }
    // The watchers of the CHAI as a whole.
    CWatchList& GetWatchList() noexcept { return m_WatchList; }
    CGlobalClockFilter& GetClockFilter() noexcept { return m_ClockFilter; }
    CTimerList& GetTimerList() noexcept { return m_Timers; }
    CGlobalTimerList& GetGlobalTimerList() noexcept { return m_GlobalTimers; }
    CPG::CTrashCan& GetTrashCan() noexcept { return m_TrashCan; }
    // This is the mutex that CHAILock locks, so code in the stack that holds it also keeps out
    // application threads that use CHAILock.
    CPG::CMACMutex& GetMutex() noexcept { return m_Mutex; }
    CPG::CMACThread& GetThread() noexcept { return m_Thread; }
    // The process's registered threads; may be null.
    CPG::CThreadManager* GetThreadManager() const noexcept { return m_Threads; }
    CPG::CMACEvent& GetEvent() noexcept { return m_Event; }
    // Returns a reference to the member and not a copy, so it stays steady only while nothing
    // changes the title. Keep the API lock while using it, or copy it under the lock.
    const CPNS::UTF8String& GetCHAITitle() const noexcept { return m_Title; }
    std::uint32_t GetSettleSubState() const noexcept { return m_SettleSubState.load(); }
    // A plain bool, unlike the atomic sub-state above, so it must be read on the CHAI thread or
    // under the API lock.
    bool IsSettling() const noexcept { return m_Settling; }
    std::uint32_t GetLastConnectMs() const noexcept { return m_LastConnectMs.load(); }
    const CCHAIOptions& GetOptions() const noexcept { return m_Options; }
    std::uint64_t GetPassCount() const noexcept { return m_Passes.load(); }

protected:
    // Deleted by Shutdown.
    ~CCHAICore() override;

private:
    std::uint32_t StartSnapshotMode (std::uint32_t mode);
    // Tells every handler of a declared device through its proxy.
    void ReportDeclared (std::uint32_t kind, const CPG::CCPMessage_SM_DeviceDeclarationXXX& declaration);
    void SecondStep();
    void Supervise (std::uint32_t nowMs);
    void SettleStep (std::uint32_t nowMs);
    void PauseAfterDisconnect() const;
    bool SendFlowControlReport (const CPNS::DeviceID& source, const CPNS::DeviceID& destination, std::uint16_t consumed,
                                std::uint32_t capacity);
    void ReleaseHandedOutObjects();
    void ReleaseValueLists();
    // One of this CHAI's devices, found by comparing the pointer only; null for any other.
    CBaseLocalDevice* FindOwnDevice (const CPNS::IBaseLocalDevice* device) const noexcept;
    std::uint32_t SendRecordingCommand (const CPNS::DeviceID* device, std::uint16_t command, std::uint16_t argument);

    // The callback record of the registry goes along with the walk. ForEachWatcher and the signal
    // handlers of CCHAIDevice use the same record, so these three kinds of application callback
    // are tracked in one place.
    template <typename F> void NotifyHandlers (F&& f) { m_Handlers.ForEach (&m_Cerbere.GetCallbackRecord(), f); }
    // Under the API lock: what the device-kind factory makes, null without one.
    template <typename F> auto MakeDeviceKind (F&& make);

    // Members are initialised in declaration order, whatever order a constructor lists them in, so
    // standing first lets the later members be built from the options. Being const, they can be
    // read from other threads without the lock.
    const CCHAIOptions m_Options;
    // A reference is bound once, in the constructor, and owns nothing. The clock has to outlive
    // the core and its worker.
    const ICHAIClock& m_Clock;
    std::atomic<std::uint32_t> m_Groups{0};
    // The API lock. It is declared ahead of the parts it guards and is therefore destroyed after
    // them, so it is still there if their destructors need it.
    CPG::CMACMutex m_Mutex{"CHAICore"};
    CPG::CThreadManager* m_Threads;
    CPG::CMACEvent m_Event{false, "CHAICore"};
    // Declared after the mutex and the event, so it is destroyed before them. The parts declared
    // further down are destroyed earlier still, which means declaration order does not protect
    // them from a running worker: StopThread must have joined it before destruction begins.
    CPG::CMACThread m_Thread;
    // Not atomic, because starting and stopping both belong to the owner's thread.
    bool m_ThreadStarted = false;

    bool m_Settling = false;
    std::atomic<std::uint32_t> m_SettleSubState{5}; // read by tests without the lock
    std::uint32_t m_LastChangeMs = 0;
    std::atomic<bool> m_AsyncTimeouts{true};

    std::uint16_t m_VNMVersion = 0;
    CPNS::UTF8String m_VNMText;
    // All zero until the network manager has supplied its bytes. GetVNMInformation hands out the
    // address of this array, so a caller that lets go of the API lock may see the contents change.
    std::uint8_t m_VNMInformation[6] = {};
    std::atomic<std::uint32_t> m_MachineID{0};

    // When the whole scheduler is next due, on the scale of NowMs. RunSchedulerSoon sets it to the
    // present, so the next pass finds it due, but that does not wake a waiting worker; WakeWorker
    // does so by signalling the event. It is a plain integer, hence the rule that the API lock is
    // held when it is moved.
    std::uint32_t m_NextDueMs = 0;
    std::uint32_t m_Last20 = 0;
    std::uint32_t m_Last100 = 0;
    std::uint32_t m_Last1000 = 0;
    std::uint32_t m_Last2000 = 0;
    std::atomic<std::uint64_t> m_Passes{0};

    CPNS::UTF8String m_Title;
    // Handlers are held as plain pointers, so the application must unregister a handler before
    // destroying it.
    CHandlerCollection<CPNS::ICHAI_NotificationHandler*> m_Handlers;
    CHandlerCollection<CPNS::ICHAI_WatcherNotificationHandler*> m_Watchers;
    std::uint16_t m_WatchMask = 0;

    // The reader's close notice writes the state; the lock-free getters read it.
    std::atomic<std::uint32_t> m_State{kDisconnected};
    std::atomic<std::uint32_t> m_LastConnectMs{0};
    std::atomic<std::uint32_t> m_SnapshotMode{0};
    // Not atomic, unlike the mode above it, so it stays with the CHAI thread or the API lock. The
    // lock-free GetCurrentSnapshotMode reads the mode alone.
    bool m_SnapshotInitiator = false;
    std::uint8_t m_SnapshotExpiry = 0;

    // Objects left in the registry are destroyed after everything they report to.
    CCerbere m_Cerbere;
    // Outlives the registry, whose last remote devices leave it when destroyed.
    CRemoteDeviceCollection m_RemoteDevices;
    CCHAIDevice m_CHAIDevice;
    CGlobalClockFilter m_ClockFilter;
    CPG::CTrashCan m_TrashCan;
    CHealthMonitor m_Health;
    // The application's value lists, newest first; each owns the next.
    CIndexList* m_IndexLists = nullptr;
    CSelectorItemList* m_SelectorItemLists = nullptr;
    // Index lists and selector item lists have separate counters, so a number identifies a list
    // only together with its kind.
    CListIDCounter m_IndexListIDs;
    CListIDCounter m_SelectorItemListIDs;
    CListIDCollection m_ListIDs;
    CCHAIPort m_Port;
    CWatchList m_WatchList;
    CFlowControl m_FlowControl;
    CDeviceManager m_Devices;
    CTimerList m_Timers;
    CGlobalTimerList m_GlobalTimers;
    // Destroyed first: its tasks release the objects that own them while the registry still lives.
    CPG::CTaskManager m_Tasks;
};

} // namespace CPCHAI
