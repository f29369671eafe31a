/*
 * Holds the local picture of one network device and turns calls on it into messages to that
 * device. Queries share one shape: take the core's lock, refuse a null handler or an invalid
 * device with a null result, then create a task and start it through SendNow. Commands go through
 * SendCommand instead, which fills a container, hands it to the port within the same call and
 * returns a result code. The picture itself comes from the identity request: StartIdentityRequest
 * starts it, and OnIdentityReply stores the names and words or flags the device invalid. Nested
 * calls such as IsValid take the lock again, so the mutex has to be re-entrant.
 */
#include "chordplex/core/RemoteDevice.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler.h"
#include "chordplex/core/IRemoteDevice_NotificationHandler2.h"
#include "chordplex/core/ListID.h"
#include "chordplex/core/TaskCHAIDevice_SignalQuery.h"
#include "chordplex/core/TaskCollectCHAIInformation.h"
#include "chordplex/core/TaskCollectSnapshotData.h"
#include "chordplex/core/TaskDeviceInfoGetDestination.h"
#include "chordplex/core/TaskDeviceInfoGetInfo.h"
#include "chordplex/core/TaskDeviceInfoGetInputOutputInfo.h"
#include "chordplex/core/TaskDeviceInfoGetName.h"
#include "chordplex/core/TaskDeviceInfoGetPerfMsgInfo.h"
#include "chordplex/core/TaskDeviceInfoGetProperty.h"
#include "chordplex/core/TaskRemoteDeviceDelayedNotification.h"
#include "chordplex/core/TaskRestoreSnapshotData.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CapabilityMasks.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <new>

namespace CPCHAI
{

namespace W = CPG::DeclarationWord;

// The base receives `this` while the members of this class are not yet built. Registration can
// fail and a constructor has no result to say so, which is why Create does it as a separate step.
CRemoteDevice::CRemoteDevice (CCHAICore& core) : CCHAIObject (kObjectType, &core, kDestructionLevel, this) {}

// The new device still has a default address and no identity. The caller sets the address before
// any request or command, because those read the target from m_Address.
CRemoteDevice* CRemoteDevice::Create (CCHAICore& core)
{
    // The nothrow form turns lack of memory into a null result, like the other failures here.
    auto* device = new (std::nothrow) CRemoteDevice (core);
    if (device == nullptr)
        return nullptr;
    // Registration comes before the collection, so a device that fails it is never listed and can
    // simply be deleted.
    if (! device->RegisterIn (&core.GetTrashCan()))
    {
        delete device;
        return nullptr;
    }
    core.GetRemoteDevices().Add (device);
    // Tells the destructor that there is an entry to remove. On the failure path above it is still
    // false, and the destructor leaves the collection alone.
    device->m_InCollection = true;
    return device;
}

// Takes no lock itself, though it changes the core's collection and may cancel a task, so the
// class's rule of CHAI thread or API lock applies to destruction too.
CRemoteDevice::~CRemoteDevice()
{
    if (m_InCollection)
        Core().GetRemoteDevices().Remove (this);
    // The handlers are cleared before the cancel, the reverse of CancelPendingRequest: an outcome
    // reported during destruction then finds nobody to call.
    m_ReadyHandler = nullptr;
    m_IdentityHandler = nullptr;
    // The identity task was created with a reference to this device, so it must not be left
    // running once the device is gone.
    if (m_PendingIdentity != nullptr)
        Core().GetTaskManager().CancelTask (m_PendingIdentity);
}

// The index is not range-checked; callers pass the DeclarationWord constants. Before an identity
// has been stored, the answer comes from the initial value of m_Words.
std::uint32_t CRemoteDevice::Word (std::size_t index)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Words[index];
}

CPNS::ICHAI* CRemoteDevice::GetCHAI()
{
    return GetCore();
}

// Valid means not flagged invalid, which is not the same as known. Flags 0 (no identity yet) and
// 0x1 (known) both count as valid, while 0x3 does not, since 0x3 & 0x2 is 0x2. Requests can
// therefore go out before the identity has arrived.
bool CRemoteDevice::IsValid()
{
    // The CHAI thread marks devices lost and found under the lock.
    CPG::CMACMutexLock lock (Core().GetMutex());
    return (m_Flags & kInvalid) == 0;
}

// Covers the identity request only. The tasks started by the Request and Query methods are not
// kept in a member, so the caller cancels those through the returned IAsync.
void CRemoteDevice::CancelPendingRequest()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Cancelled like any request: the creation handler hears once that it failed.
    if (m_PendingIdentity != nullptr)
        Core().GetTaskManager().CancelTask (m_PendingIdentity);
    // Must stay after the cancel: cleared earlier, the handlers could no longer be told of the
    // failure.
    m_ReadyHandler = nullptr;
    m_IdentityHandler = nullptr;
}

// Returned by value: the copy is made before the lock is released, so a later change of address
// cannot reach the caller's copy.
CPNS::DeviceID CRemoteDevice::GetDeviceID()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Address.deviceID;
}

// Filled in by SetIdentity; until then it is a default DeviceID.
CPNS::DeviceID CRemoteDevice::GetParentDeviceID()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Parent;
}

// The capability getters and GetCHAIGroups each take the lock for a single word. Two calls in a
// row may fall on either side of an identity update, so a caller that needs words that belong
// together must hold the lock around them.
std::uint32_t CRemoteDevice::GetDeviceCapabilities()
{
    return Word (W::deviceCapabilities);
}
std::uint32_t CRemoteDevice::GetOutputCapabilities()
{
    return Word (W::outputCapabilities);
}
std::uint32_t CRemoteDevice::GetInputCapabilities()
{
    return Word (W::inputCapabilities);
}
std::uint32_t CRemoteDevice::GetOwnDeviceCapabilities()
{
    return Word (W::ownDeviceCapabilities);
}
std::uint32_t CRemoteDevice::GetOwnOutputCapabilities()
{
    return Word (W::ownOutputCapabilities);
}
std::uint32_t CRemoteDevice::GetOwnInputCapabilities()
{
    return Word (W::ownInputCapabilities);
}
std::uint32_t CRemoteDevice::GetExtendedDeviceCapabilities()
{
    return Word (W::extendedDeviceCapabilities);
}
std::uint32_t CRemoteDevice::GetCHAIGroups()
{
    return Word (W::chaiGroups);
}

// The string is copied under the lock, because SetIdentity may assign a new one from the CHAI
// thread.
CPNS::UTF8String CRemoteDevice::GetName()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Name;
}

CPNS::UTF8String CRemoteDevice::GetMachineName()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_MachineName;
}

namespace
{
// A started request leaves on the next pass.
template <typename Task> CPNS::IAsync* SendNow (Task* task)
{
    // A factory that could not make its task returns null, and the caller of the request sees that
    // same null: nothing was started.
    if (task == nullptr)
        return nullptr;
    task->SendNow();
    return task;
}
} // namespace

// The mask belongs to the device and not to the single watcher. After one registration with 0x1
// and a second with 0x4, GetWatchMask answers 0x4 for both.
void CRemoteDevice::RegisterWatcherNotificationHandler (std::uint16_t mask,
                                                        CPNS::IRemoteDevice_WatcherNotificationHandler* watcher)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Watchers.Register (watcher);
    m_WatchMask = mask;
}

// The mask stays as it was, so HasWatchers is what tells whether anyone is still listening.
void CRemoteDevice::UnregisterWatcherNotificationHandler (CPNS::IRemoteDevice_WatcherNotificationHandler* watcher)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Watchers.Unregister (watcher);
}

// Takes no lock itself, unlike the two methods above: the caller must be on the CHAI thread or
// hold the API lock while the list is walked.
void CRemoteDevice::ForEachWatcher (const std::function<void (CPNS::IRemoteDevice_WatcherNotificationHandler*)>& call)
{
    m_Watchers.ForEach (&Core().GetCerbere().GetCallbackRecord(), call);
}

// The lock spans both the check and the creation, so the CHAI thread cannot flag the device
// invalid between them. The other requests rely on the same span.
CPNS::IAsync* CRemoteDevice::RequestName (std::uint16_t nameIndex, CPNS::IRemoteDevice_NameNotificationHandler* handler,
                                          void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskDeviceInfoGetName::Create (*this, nameIndex, handler, userPointer));
}

CPNS::IAsync* CRemoteDevice::RequestProperty (std::uint32_t propertyKind, std::uint16_t index,
                                              CPNS::IRemoteDevice_PropertyNotificationHandler* handler,
                                              void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Kinds 3 and 4 are refused before a task exists, so the handler is not called for them and
    // null is the whole answer.
    if (handler == nullptr || ! IsValid() || propertyKind == 3 || propertyKind == 4)
        return nullptr;
    return SendNow (CTaskDeviceInfoGetProperty::Create (*this, propertyKind, index, handler, userPointer));
}

// Inputs and outputs share one task class. The handler slot that is filled tells them apart: here
// the input slot, with null for the output one.
CPNS::IAsync* CRemoteDevice::RequestInputInfo (std::uint32_t mode, std::uint16_t number,
                                               CPNS::IRemoteDevice_InputInfoNotificationHandler* handler,
                                               void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskDeviceInfoGetInputOutputInfo::Create (*this, mode, number, handler, nullptr, userPointer));
}

// Mirror of RequestInputInfo, with the handler in the second slot. The null check ensures that the
// task gets exactly one handler.
CPNS::IAsync* CRemoteDevice::RequestOutputInfo (std::uint32_t mode, std::uint16_t number,
                                                CPNS::IRemoteDevice_OutputInfoNotificationHandler* handler,
                                                void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskDeviceInfoGetInputOutputInfo::Create (*this, mode, number, nullptr, handler, userPointer));
}

CPNS::IAsync* CRemoteDevice::QuerySignal (std::uint16_t value,
                                          CPNS::IRemoteDevice_SignalQueryNotificationHandler* handler,
                                          void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskCHAIDevice_SignalQuery::Create (*this, value, handler, userPointer));
}

// Runs on the same task class as QuerySignal but through its own factory, so a change to that task
// affects both queries.
CPNS::IAsync* CRemoteDevice::QueryConnectedDevices (std::uint8_t withSubDevices,
                                                    CPNS::IRemoteDevice_ConnectedDevicesNotificationHandler* handler,
                                                    void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (
        CTaskCHAIDevice_SignalQuery::CreateConnectedDevicesQuery (*this, withSubDevices, handler, userPointer));
}

CPNS::IAsync* CRemoteDevice::CollectSnapshotData (std::uint32_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                                  std::uint16_t longest,
                                                  CPNS::IRemoteDevice_SnapshotNotificationHandler* handler,
                                                  void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    // Unlike most requests here, the snapshot tasks get no reference to this device. They are
    // given its ID, the CHAI's own device ID and the core, so an address set later does not alter
    // the ID passed here.
    return SendNow (CTaskCollectSnapshotData::Create (m_Address.deviceID, Core().GetCHAIDevice().GetDeviceID__(),
                                                      dataKind, reference, offset, longest, handler, Core(),
                                                      userPointer));
}

CPNS::IAsync* CRemoteDevice::RestoreSnapshotData (std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                                  std::uint16_t length, bool lastBlock, const std::uint8_t* bytes,
                                                  CPNS::IRemoteDevice_RestoreNotificationHandler* handler,
                                                  void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskRestoreSnapshotData::Create (m_Address.deviceID, Core().GetCHAIDevice().GetDeviceID__(),
                                                      dataKind, reference, offset, length, lastBlock, bytes, handler,
                                                      Core(), userPointer));
}

// The task is given both this device and the CHAI's own device ID. `type` and `value` are passed
// on unchecked.
CPNS::IAsync* CRemoteDevice::RequestCHAIInformation (std::uint16_t type, std::uint16_t value,
                                                     CPNS::IRemoteDevice_CHAIInformationNotificationHandler* handler,
                                                     void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskCollectCHAIInformation::Create (*this, Core().GetCHAIDevice().GetDeviceID__(), type, value,
                                                         handler, userPointer));
}

// Common body of the four destination requests. `recording` selects the kind of connection, and
// the handler that is set selects the form of the answer.
CPNS::IAsync* CRemoteDevice::AskDestination (bool recording, std::uint16_t output, std::uint16_t index,
                                             CPNS::IRemoteDevice_DestinationNotificationHandler* destination,
                                             CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* withDevice,
                                             void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Each public wrapper passes null for the handler it does not use, so a null from its own
    // caller leaves both null and is caught here.
    if ((destination == nullptr && withDevice == nullptr) || ! IsValid())
        return nullptr;
    return SendNow (
        CTaskDeviceInfoGetDestination::Create (*this, recording, output, index, destination, withDevice, userPointer));
}

CPNS::IAsync* CRemoteDevice::RequestDestination (std::uint16_t output, std::uint16_t index,
                                                 CPNS::IRemoteDevice_DestinationNotificationHandler* handler,
                                                 void* userPointer)
{
    return AskDestination (false, output, index, handler, nullptr, userPointer);
}

CPNS::IAsync*
CRemoteDevice::RequestDestinationDevice (std::uint16_t output, std::uint16_t index,
                                         CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                         void* userPointer)
{
    return AskDestination (false, output, index, nullptr, handler, userPointer);
}

CPNS::IAsync* CRemoteDevice::RequestRecordingDestination (std::uint16_t output, std::uint16_t index,
                                                          CPNS::IRemoteDevice_DestinationNotificationHandler* handler,
                                                          void* userPointer)
{
    return AskDestination (true, output, index, handler, nullptr, userPointer);
}

CPNS::IAsync*
CRemoteDevice::RequestRecordingDestinationDevice (std::uint16_t output, std::uint16_t index,
                                                  CPNS::IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                                  void* userPointer)
{
    return AskDestination (true, output, index, nullptr, handler, userPointer);
}

// Section, value and parameter are not checked against `mode` here; they go to the task as given.
CPNS::IAsync* CRemoteDevice::RequestParameterInfo (std::uint32_t mode, const CPNS::SectionID& section,
                                                   std::uint16_t value, const CPNS::ParameterID& parameter,
                                                   CPNS::IRemoteDevice_ParameterInfoNotificationHandler* handler,
                                                   void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskDeviceInfoGetPerfMsgInfo::CreateParameterInfo (*this, mode, section, value, parameter, handler,
                                                                        userPointer));
}

CPNS::IAsync* CRemoteDevice::RequestParameterList (const CPNS::ParameterID& parameter, std::uint16_t first,
                                                   std::uint16_t second,
                                                   CPNS::IRemoteDevice_ParameterListNotificationHandler* handler,
                                                   void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (
        CTaskDeviceInfoGetPerfMsgInfo::CreateParameterList (*this, parameter, first, second, handler, userPointer));
}

// Turns a list reference from the application into a number that is valid for this device. Reads
// m_Address, so callers hold the lock. 0 serves as "no such list", which means a list numbered 0
// is refused as well.
std::uint16_t CRemoteDevice::OwnListNumber (CPNS::IListID* list, std::uint16_t kind) const
{
    // A null list, or another implementation of IListID, gives a null pointer here, so one test
    // covers both.
    const auto* reference = dynamic_cast<const CListID*> (list);
    if (reference == nullptr || reference->GetKind() != kind)
        return 0;
    const CPNS::DeviceID& own = m_Address.deviceID;
    // The number alone is not enough, as two device models may use the same one. The reference
    // must also name this device's brand, model and duplicate number.
    return reference->Names (own.brandID, own.modelID, own.dupNumber, kind, reference->GetListID())
               ? reference->GetListID()
               : 0;
}

CPNS::IAsync* CRemoteDevice::RequestSelectorItems (CPNS::IListID* list, std::uint16_t first, bool all,
                                                   CPNS::IRemoteDevice_SelectorItemsNotificationHandler* handler,
                                                   void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Resolved under the same lock as the creation below, so the address used for the match is the
    // one the task is created with.
    const std::uint16_t number = OwnListNumber (list, CListID::selectorItemList);
    if (handler == nullptr || ! IsValid() || number == 0)
        return nullptr;
    return SendNow (
        CTaskDeviceInfoGetPerfMsgInfo::CreateSelectorItems (*this, number, first, all, handler, userPointer));
}

CPNS::IAsync* CRemoteDevice::RequestControllerInfo (std::uint32_t mode, const CPNS::SectionID& section,
                                                    std::uint16_t value, const CPNS::ControllerID& controller,
                                                    CPNS::IRemoteDevice_ControllerInfoNotificationHandler* handler,
                                                    void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (handler == nullptr || ! IsValid())
        return nullptr;
    return SendNow (CTaskDeviceInfoGetPerfMsgInfo::CreateControllerInfo (*this, mode, section, value, controller,
                                                                         handler, userPointer));
}

// Same path as RequestSelectorItems with another list kind: a selector item list passed here
// yields number 0 and so null.
CPNS::IAsync* CRemoteDevice::RequestIndexListTexts (CPNS::IListID* list, std::uint16_t first, bool all,
                                                    CPNS::IRemoteDevice_IndexListNotificationHandler* handler,
                                                    void* userPointer)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    const std::uint16_t number = OwnListNumber (list, CListID::indexList);
    if (handler == nullptr || ! IsValid() || number == 0)
        return nullptr;
    return SendNow (
        CTaskDeviceInfoGetPerfMsgInfo::CreateIndexListTexts (*this, number, first, all, handler, userPointer));
}

// Takes no lock and overwrites any handlers and pending task already noted, so it must not be
// called while an earlier identity request is still open.
bool CRemoteDevice::StartIdentityRequest (std::uint16_t mode, CPNS::IRemoteDevice_NotificationHandler* ready,
                                          CPNS::IRemoteDevice_NotificationHandler2* identity)
{
    m_ReadyHandler = ready;
    m_IdentityHandler = identity;
    CTaskDeviceInfoGetInfo* task = CTaskDeviceInfoGetInfo::Create (*this, mode);
    // On failure the handlers are dropped without a call. The false result is the only sign, and
    // the caller has to deal with it.
    if (task == nullptr)
    {
        m_ReadyHandler = nullptr;
        m_IdentityHandler = nullptr;
        return false;
    }
    // Noted before the send, so that CancelPendingRequest and the destructor can find the task
    // from the moment it is started.
    m_PendingIdentity = task;
    task->SendNow();
    return true;
}

// The handler goes straight to the task and is not stored in m_ReadyHandler, nor the task in
// m_PendingIdentity. CancelPendingRequest therefore does not reach this notification.
bool CRemoteDevice::StartDelayedNotification (CPNS::IRemoteDevice_NotificationHandler* handler)
{
    auto* task = CTaskRemoteDeviceDelayedNotification::Create (*this, handler, Core().GetTaskManager());
    if (task == nullptr)
        return false;
    task->SendNow();
    return true;
}

// Replaces the whole identity in one go and takes no lock, so readers on other threads see a
// consistent set only if the caller holds it. Address and flags are left alone.
void CRemoteDevice::SetIdentity (const CPNS::DeviceID& parent, const CPG::CDeclarationWords& words,
                                 const CPNS::UTF8String& name, const CPNS::UTF8String& machineName)
{
    m_Parent = parent;
    m_Words = words;
    m_Name = name;
    m_MachineName = machineName;
}

// Ends the identity request in a fixed order: store the outcome, detach the handlers, then call
// one of them. A handler that queries the device from its callback thus already sees the new
// state.
void CRemoteDevice::OnIdentityReply (bool ok, const CPNS::DeviceID& parent, const CPG::CDeclarationWords& words,
                                     const CPNS::UTF8String& name, const CPNS::UTF8String& machineName)
{
    // The words are looked at only when the reply succeeded. A device that answers but belongs to
    // groups that do not match the CHAI's counts as a failure.
    const bool valid = ok && CPNS::CHAIGroupsMatch (words[W::chaiGroups], Core().GetCHAIGroups());
    if (valid)
    {
        SetIdentity (parent, words, name, machineName);
        m_Flags |= kKnown;
    }
    else
    {
        // The previous identity stays in place, but IsValid is false from here on, so later
        // requests return null and commands return kNotValid.
        m_Flags |= kInvalid;
    }

    // The handler may give up its reference to this device during the callback. The extra
    // reference keeps the object alive until the lambda has finished with its members.
    Acquire();
    CPNS::IRemoteDevice_NotificationHandler* ready = m_ReadyHandler;
    CPNS::IRemoteDevice_NotificationHandler2* identity = m_IdentityHandler;
    // Done before the callback, with the handlers kept in locals, so a handler that starts a new
    // identity request does not have it wiped out on return.
    ForgetIdentityRequest();
    Core().GetCerbere().TimeCallback (
        [&]
        {
            // At most one handler is called, the ready handler first. The identity handler gets
            // empty names on failure instead of whatever m_Name holds.
            if (ready != nullptr)
                ready->OnRemoteDevice_Ready (this, valid);
            else if (identity != nullptr)
                identity->OnRemoteDevice_Identity (this, valid, valid ? m_Name : CPNS::UTF8String(),
                                                   valid ? m_MachineName : CPNS::UTF8String());
        });
    // May drop the last reference, so no member may be touched after it.
    Release();
}

// Clears the notes without cancelling the task. It suits a task that has ended or was already
// dropped; use CancelPendingRequest for one that is still running.
void CRemoteDevice::ForgetIdentityRequest() noexcept
{
    m_ReadyHandler = nullptr;
    m_IdentityHandler = nullptr;
    m_PendingIdentity = nullptr;
}

// Keeps count and sum so a mean can be derived: requests of 300 and 500 microseconds give 2 and
// 800, a mean of 400. A reader must check for a count of 0 before dividing.
void CRemoteDevice::AddFinishedRequest (std::uint64_t microseconds) noexcept
{
    ++m_FinishedRequests;
    m_FinishedRequestTime += microseconds;
}

// ---- commands sent at once

namespace
{
// The container's Add functions return the message they placed, or null. Null becomes kNotSent,
// which stops SendCommand before the port is used.
std::uint8_t Built (const void* message)
{
    return message != nullptr ? CRemoteDevice::kSent : CRemoteDevice::kNotSent;
}
} // namespace

// Frame shared by the commands: validity first, then `build`, then the port. The template is
// defined in this source file, so code that uses it has to stand here, below the definition.
template <typename Build> std::uint8_t CRemoteDevice::SendCommand (Build&& build)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (! IsValid())
        return kNotValid;
    CPG::CCPContainerMessage container;
    // A nonzero code from `build` goes back to the caller unchanged and the partly filled
    // container is discarded. Zero is kSent, which at this stage means only that the message was
    // built.
    const std::uint8_t built = build (container);
    if (built != kSent)
        return built;
    // kSent says that the port took the container, not that the device received or obeyed the
    // command.
    return Core().GetPort().Send (container) ? kSent : kNotSent;
}

// An invalid device is reported before a null endpoint: with both wrong the result is 27, not 21.
// The lambda names its return type because its returns mix the Result enum with std::uint8_t,
// which could not be deduced.
std::uint8_t CRemoteDevice::SendDestinationCommand (std::uint16_t command, std::uint16_t output,
                                                    const CPNS::Endpoint& first, const CPNS::Endpoint& second)
{
    return SendCommand (
        [&] (CPG::CCPContainerMessage& container) -> std::uint8_t
        {
            // The command's own bits say which endpoints it needs. kAdd (0x301) has 0x200 but not
            // 0x400, so only `first` is checked; kReplace (0x702) has both; kRemoveAllOfOutput
            // (0x104) has neither, and its default endpoints pass.
            if (((command & kCarriesFirstEndpoint) != 0 && first.IsNull()) ||
                ((command & kCarriesSecondEndpoint) != 0 && second.IsNull()))
                return kNullEndpoint;
            return Built (container.AddSM_Remote_Destination (Core().GetCHAIGroups(),
                                                              Core().GetCHAIDevice().GetDeviceID__(),
                                                              m_Address.deviceID, command, output, first, second));
        });
}

std::uint8_t CRemoteDevice::SendGenericChange (const CPNS::UTF8String& name, std::uint8_t duplicateMode,
                                               std::uint32_t duplicateNumber, std::uint32_t groups)
{
    return SendCommand (
        [&] (CPG::CCPContainerMessage& container) -> std::uint8_t
        {
            // Stored inside the build step, so a device that is not valid keeps its old groups.
            // Once stored, GetCHAIGroups returns the new value without waiting for another
            // identity reply.
            m_Words[W::chaiGroups] = groups;
            return Built (container.AddSM_Remote_GenericChange (0, m_Address.deviceID, name, duplicateMode,
                                                                duplicateNumber, groups));
        });
}

// Both forms act on the device as a whole, so the output number is passed as 0.
std::uint8_t CRemoteDevice::RemoveAllDestinations (bool withSubDevices)
{
    return SendDestinationCommand (withSubDevices ? kRemoveAllWithSubDevices : kRemoveAllOfDevice, 0);
}

std::uint8_t CRemoteDevice::RemoveOutputDestinations (std::uint16_t output)
{
    return SendDestinationCommand (kRemoveAllOfOutput, output);
}

std::uint8_t CRemoteDevice::AddDestination (std::uint16_t output, const CPNS::Endpoint& destination)
{
    return SendDestinationCommand (kAdd, output, destination);
}

// The order of the endpoints matters: the one to be replaced goes first, the new one second.
// Neither may be null.
std::uint8_t CRemoteDevice::ReplaceDestination (std::uint16_t output, const CPNS::Endpoint& previous,
                                                const CPNS::Endpoint& next)
{
    return SendDestinationCommand (kReplace, output, previous, next);
}

std::uint8_t CRemoteDevice::RemoveDestination (std::uint16_t output, const CPNS::Endpoint& destination)
{
    return SendDestinationCommand (kRemove, output, destination);
}

// The recording bit is added to the plain command: 0x080 | 0x006 gives 0x086 with sub-devices,
// 0x080 | 0x005 gives 0x085 without.
std::uint8_t CRemoteDevice::RemoveAllRecordingDestinations (bool withSubDevices)
{
    return SendDestinationCommand (kRecording | (withSubDevices ? kRemoveAllWithSubDevices : kRemoveAllOfDevice), 0);
}

std::uint8_t CRemoteDevice::RemoveOutputRecordingDestinations (std::uint16_t output)
{
    return SendDestinationCommand (kRecording | kRemoveAllOfOutput, output);
}

// 0x080 | 0x301 is 0x381. The recording bit lies in the low byte and leaves the endpoint bits
// untouched, so the null check works as it does for AddDestination.
std::uint8_t CRemoteDevice::AddRecordingDestination (std::uint16_t output, const CPNS::Endpoint& destination)
{
    return SendDestinationCommand (kRecording | kAdd, output, destination);
}

std::uint8_t CRemoteDevice::ReplaceRecordingDestination (std::uint16_t output, const CPNS::Endpoint& previous,
                                                         const CPNS::Endpoint& next)
{
    return SendDestinationCommand (kRecording | kReplace, output, previous, next);
}

std::uint8_t CRemoteDevice::RemoveRecordingDestination (std::uint16_t output, const CPNS::Endpoint& destination)
{
    return SendDestinationCommand (kRecording | kRemove, output, destination);
}

// Controller, assignment and name are not checked here; the result is decided by the device's
// validity, the building of the message and the port.
std::uint8_t CRemoteDevice::AssignController (const CPNS::ControllerID& controller,
                                              const CPCHAI::CControllerAssignment& assignment,
                                              const CPNS::UTF8String& parameterName)
{
    return SendCommand (
        [&] (CPG::CCPContainerMessage& container) -> std::uint8_t {
            return Built (container.AddSM_AssignController (m_Address.deviceID, controller, assignment, parameterName));
        });
}

// `command` is passed on as given, without a range check.
std::uint8_t CRemoteDevice::Learn (std::uint8_t command, const CPNS::ControllerID& controller)
{
    return SendCommand (
        [&] (CPG::CCPContainerMessage& container) -> std::uint8_t
        {
            // A single device cannot be put into learn while the device manager's network-wide
            // countdown is still running. Checked inside the build step, so an invalid device
            // answers 27 rather than 31.
            if (Core().GetDeviceManager().GetNetworkLearnCountDown() != 0)
                return kNetworkLearnRunning;
            return Built (container.AddSM_Learn (m_Address.deviceID, command, controller));
        });
}

// The message goes to this device and names `peer` as the other end. `peer` is not looked up or
// checked for validity here.
std::uint8_t CRemoteDevice::SmartConnectWire (const CPNS::DeviceID& peer)
{
    return SendCommand ([&] (CPG::CCPContainerMessage& container) -> std::uint8_t
                        { return Built (container.AddSM_SmartConnectWire (m_Address.deviceID, peer)); });
}

} // namespace CPCHAI
