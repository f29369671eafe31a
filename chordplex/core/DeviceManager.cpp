/*
 * Keeps the local devices on a list sorted by identity, where each device carries the one
 * reference it was created with. Creation works out a free identity, initialises the device and
 * inserts it; removal or renumbering takes it off the list again through one helper that also
 * guards the tick position. Declaring starts with the roots, and the reply to a root settles its
 * number and carries its sub-devices along. Incoming messages are either addressed, and dropped
 * when no local device matches, or walked over a held snapshot so that handlers may remove
 * devices. Work asked for between ticks is noted in pending flags, which the processing methods
 * clear before they act.
 */
#include "chordplex/core/DeviceManager.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/IBaseLocalDevice_NotificationHandler.h"
#include "chordplex/core/ICHAI_NotificationHandler.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace CPCHAI
{

namespace
{
using ChaiEvent = CPNS::ICHAI_NotificationHandler;
using DeviceEvent = CPNS::IBaseLocalDevice_NotificationHandler;

constexpr std::uint32_t kClassMask = CPNS::Enums::EDC_ClassMask;
constexpr std::uint32_t kExtendedIncomingFlowControl = CPNS::Enums::EDC_FlowControlCapacity;

// Holds one reference on a device while the stack calls into it.
class Hold
{
public:
    // The qualified call goes straight to CCHAIObject's own counter, so a member of the same name
    // in a device class, or an override of it, does not take part. The destructor matches it.
    explicit Hold (CBaseLocalDevice& device) noexcept : m_Device (device) { m_Device.CCHAIObject::Acquire(); }
    ~Hold() { m_Device.CCHAIObject::Release(); }
    // A copied Hold would release a second time for a single Acquire, so copying is ruled out.
    Hold (const Hold&) = delete;
    Hold& operator= (const Hold&) = delete;

private:
    CBaseLocalDevice& m_Device;
};

} // namespace

CDeviceManager::~CDeviceManager()
{
    // Gives back the references that the list owns; no removal notice goes out on this path.
    RemoveAll();
}

// Works on a snapshot, so a device added during the walk is not visited, while one that changes
// its number meanwhile still is, as the lookup uses its current identity. The lookup makes the
// whole walk quadratic in the number of devices.
template <typename F> void CDeviceManager::ForEachDevice (F&& f)
{
    // Devices in order, each held while it runs, so a call may remove any device.
    std::vector<CBaseLocalDevice*> devices;
    // With the room reserved up front, push_back does not reallocate between an Acquire and the
    // entry that records it.
    devices.reserve (m_Devices.GetCount());
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
    {
        d->CCHAIObject::Acquire();
        devices.push_back (d);
    }
    for (CBaseLocalDevice* d : devices)
    {
        // One removed by an earlier call is passed over.
        if (FindLocalDevice (d->GetIdentity()) == d)
            f (*d);
        d->CCHAIObject::Release();
    }
}

CBaseLocalDevice* CDeviceManager::GetNextDevice (const CBaseLocalDevice* device) noexcept
{
    return CPG::CPList<CBaseLocalDevice>::GetNext (device);
}

// Checks one device against a search. A null parent in the record means that only root devices
// pass; otherwise the parent's DeviceID has to match exactly.
bool CDeviceManager::PassesEnumeration (CBaseLocalDevice& device, const EnumerationRecord& record, bool anyParent)
{
    using R = EnumerationRecord;
    if (! anyParent)
    {
        if (record.parent.IsNull() ? ! device.IsRoot() : device.GetParentDeviceID() != record.parent.deviceID)
            return false;
    }
    // One shared bit is enough: mask 0x3 accepts capabilities 0x2. The value kAnyCapability
    // accepts even a device with no bits set, whereas a mask of 0 accepts none.
    const auto passes = [] (std::uint32_t mask, std::uint32_t capabilities)
    { return mask == R::kAnyCapability || (mask & capabilities) != 0; };
    const std::uint32_t capabilities = device.GetDeviceCapabilities();
    return passes (record.masks[R::kRequiredDevice], capabilities) &&
           (record.masks[R::kExcludedDevice] & capabilities) == 0 &&
           passes (record.masks[R::kInput], device.GetInputCapabilities()) &&
           passes (record.masks[R::kOutput], device.GetOutputCapabilities());
}

// Starts an enumeration. The record is written only when a device passes, so after a null return
// it still holds what it held before.
CBaseLocalDevice* CDeviceManager::FindLocalDevice (std::uint8_t flags, const CPNS::Endpoint& parent,
                                                   const std::uint32_t (&masks)[EnumerationRecord::kMaskCount],
                                                   EnumerationRecord& record)
{
    EnumerationRecord search;
    search.parent = parent;
    std::copy (std::begin (masks), std::end (masks), search.masks);
    const bool anyParent = (flags & EnumerationRecord::kAnyParentFlag) != 0;
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
    {
        if (! PassesEnumeration (*d, search, anyParent))
            continue;
        search.device = d->GetIdentity();
        // The walk reads only bit 0x04 of this value: 7 has it and so ignores the parent on later
        // steps, 3 lacks it and keeps the parent check.
        search.searchFlags = anyParent ? 7 : 3;
        record = search;
        return d;
    }
    return nullptr;
}

// Shared by the next and previous walks, which differ only in the step. The position is kept as a
// DeviceID and not as a pointer, so the record stays usable between calls while devices come and
// go.
template <typename Step> CBaseLocalDevice* CDeviceManager::WalkEnumeration (EnumerationRecord& record, Step step)
{
    CBaseLocalDevice* start = FindLocalDevice (record.device);
    if (start == nullptr)
        return nullptr;
    const bool anyParent = (record.searchFlags & EnumerationRecord::kAnyParentOnWalk) != 0;
    for (CBaseLocalDevice* d = step (start); d != nullptr; d = step (d))
    {
        if (PassesEnumeration (*d, record, anyParent))
        {
            // Only a hit moves the record. After a null at either end it still names the last
            // device found, and a walk in the other direction can go on from there.
            record.device = d->GetIdentity();
            return d;
        }
    }
    return nullptr;
}

CBaseLocalDevice* CDeviceManager::FindNextLocalDevice (EnumerationRecord& record)
{
    return WalkEnumeration (record, [] (CBaseLocalDevice* d) { return GetNextDevice (d); });
}

CBaseLocalDevice* CDeviceManager::FindPreviousLocalDevice (EnumerationRecord& record)
{
    return WalkEnumeration (record,
                            [] (CBaseLocalDevice* d) { return CPG::CPList<CBaseLocalDevice>::GetPrevious (d); });
}

// Counts afresh on every call and returns a reference to the manager's own structure, so the next
// call overwrites what the caller sees.
const CDeviceManager::DeviceStatistics& CDeviceManager::GetStatistics()
{
    // 16-bit fields: a sum that would pass them stays at the top.
    const auto saturated = [] (std::uint32_t n) { return (std::uint16_t)std::min<std::uint32_t> (n, 0xFFFF); };
    std::uint32_t inputs = 0, outputs = 0, destinations = 0;
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
    {
        inputs += d->GetInputs().GetCount();
        COutputCollection& collection = d->GetOutputs();
        outputs += collection.GetCount();
        for (std::uint16_t id = 0; id < collection.GetCount(); ++id)
            if (COutput* output = collection.Get (id))
                destinations += output->GetDestinationNumber() + output->GetRecordingDestinationNumber();
    }
    m_Statistics.deviceCount = saturated (m_Devices.GetCount());
    m_Statistics.totalInputs = saturated (inputs);
    m_Statistics.totalOutputs = saturated (outputs);
    m_Statistics.totalDestinations = saturated (destinations);
    m_Statistics.highestTotalDestinations =
        std::max (m_Statistics.highestTotalDestinations, m_Statistics.totalDestinations);
    return m_Statistics;
}

// Puts a device at its sorted place, or returns false for null or an identity already in use. The
// reference count is not touched: on success the list takes over the caller's reference, on
// failure the caller still has to release it.
bool CDeviceManager::Insert (CBaseLocalDevice* device) noexcept
{
    if (device == nullptr || HasDevice (device->GetIdentity()))
        return false;
    // The list only appends: take the devices out and put them back in order.
    CPG::CPList<CBaseLocalDevice> before;
    // With identities 2, 5 and 9 on the list and 7 to insert, 2 and 5 go to the first helper list
    // and 9 to the second; putting them back around the new one gives 2, 5, 7, 9.
    while (m_Devices.GetFirst() != nullptr && m_Devices.GetFirst()->GetIdentity() < device->GetIdentity())
        before.PushBack (m_Devices.PopFront());
    CPG::CPList<CBaseLocalDevice> after;
    while (CBaseLocalDevice* d = m_Devices.PopFront())
        after.PushBack (d);
    while (CBaseLocalDevice* d = before.PopFront())
        m_Devices.PushBack (d);
    m_Devices.PushBack (device);
    while (CBaseLocalDevice* d = after.PopFront())
        m_Devices.PushBack (d);
    return true;
}

// Unlinks a device without releasing it, so the caller now owns the list's reference. Devices
// leaving the list one at a time should go through here because of the tick position.
void CDeviceManager::TakeOut (CBaseLocalDevice& device) noexcept
{
    // The cursor holds no reference and would otherwise point at a device that is off the list.
    // The devices left in the current tick round then wait until the cursor is set to the front
    // again.
    if (m_TickCursor == &device)
        m_TickCursor = nullptr;
    m_Devices.Remove (&device);
}

CBaseLocalDevice* CDeviceManager::FindLocalDevice (const CPNS::DeviceID& identity) const noexcept
{
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
        if (d->GetIdentity() == identity)
            return d;
    return nullptr;
}

CPNS::IBaseLocalDevice* CDeviceManager::FindLocalDeviceInterface (const CPNS::DeviceID& identity) const noexcept
{
    return FindLocalDevice (identity);
}

// ---- creation and removal

void CDeviceManager::AddClassBits (std::uint32_t& capabilities, std::uint32_t& extendedCapabilities) const noexcept
{
    // The three known class values each add one capability bit. A masked value that matches none
    // of them adds no bit.
    switch (extendedCapabilities & kClassMask)
    {
        case CPNS::Enums::EDC_Class2:
            capabilities |= CPNS::Enums::DC_Class2;
            break;
        case CPNS::Enums::EDC_Class1:
            capabilities |= CPNS::Enums::DC_Class1;
            break;
        case 0:
            capabilities |= CPNS::Enums::DC_Class0;
            break;
        default:
            break;
    }
    // Senders learn from it that this CHAI announces an incoming capacity.
    if (m_Core.GetFlowControl().GetIncomingCapacity() != 0)
        extendedCapabilities |= kExtendedIncomingFlowControl;
}

// Builds a root or sub-device identity from words that are already settled, and returns null if
// memory, Init or the insertion fails. It neither masks capabilities nor looks for another
// duplicate number; callers do that first.
CLocalDevice* CDeviceManager::MakeDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                                          std::uint32_t mode, std::uint32_t capabilities,
                                          std::uint32_t extendedCapabilities, const char* name)
{
    auto* device = new (std::nothrow) CLocalDevice (*this);
    if (device == nullptr)
        return nullptr;
    if (! device->Init (model, duplicateNumber, module, mode, capabilities, extendedCapabilities, name))
    {
        // Not yet on the list here, so the object is simply destroyed. Once Init has succeeded,
        // the failure path below goes through the reference count instead.
        delete device;
        return nullptr;
    }
    if (! Insert (device))
    {
        device->CCHAIObject::Release();
        return nullptr;
    }
    return device;
}

// Makes the identity free among the local devices only; clashes elsewhere on the network are
// settled later by the reply to the declaration. The identity may have been changed even when the
// result is false, so it must not be used then.
bool CDeviceManager::ResolveRootIdentity (CPNS::DeviceID& identity, std::uint32_t mode)
{
    bool raised = false;
    while (HasDevice (identity))
    {
        // Mode 0 insists on the number asked for. With any other mode the number climbs to the
        // next free one: if 5 and 6 are taken, a request for 5 ends at 7.
        if (mode == 0)
        {
            m_Core.NotifyEvent (ChaiEvent::kDeviceExists);
            return false;
        }
        // Stops at the top of the range, since one more step would wrap the number round to 0.
        if (identity.dupNumber == 0xFFFFFFFFu)
            return false;
        ++identity.dupNumber;
        raised = true;
    }
    // Told once after the search, however many numbers were passed over.
    if (raised)
        m_Core.NotifyEvent (ChaiEvent::kDuplicateRaised);
    return true;
}

CLocalDevice* CDeviceManager::AddDevice_W (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t mode,
                                           std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                           const char* name)
{
    // Module 0 marks a root device. The duplicate number in this identity may be raised below, so
    // MakeDevice is given that one and not the parameter.
    CPNS::DeviceID identity (m_Core.GetOptions().brandWord, model, duplicateNumber, 0);
    if (! ResolveRootIdentity (identity, mode))
        return nullptr;

    // Applications own bits 0 to 7; the rest are the stack's.
    capabilities &= 0xFF;
    AddClassBits (capabilities, extendedCapabilities);
    return MakeDevice (model, identity.dupNumber, 0, mode, capabilities, extendedCapabilities, name);
}

// A sub-device shares its parent's brand, model and duplicate number and differs only in the
// module. Module 0 is refused because it belongs to the root.
bool CDeviceManager::SubDeviceIdentity (const CBaseLocalDevice& parent, std::uint16_t module,
                                        CPNS::DeviceID& identity) const
{
    const CPNS::DeviceID& p = parent.GetIdentity();
    identity = CPNS::DeviceID (p.brandID, p.modelID, p.dupNumber, module);
    return module != 0 && ! HasDevice (identity);
}

namespace
{
// A sub-device of the CHAI's own device keeps its brand word of 1.
std::uint32_t BrandBit (const CBaseLocalDevice& parent) noexcept
{
    return parent.GetIdentity().brandID == 1 ? (std::uint32_t)CBaseLocalDevice::kCHAIBrand : 0u;
}

const char* SubDeviceName (const CBaseLocalDevice& parent, const char* name) noexcept
{
    return name != nullptr ? name : parent.GetNameText().GetText();
}
} // namespace

CLocalDevice* CDeviceManager::AddSubDevice_W (CBaseLocalDevice& parent, std::uint16_t module,
                                              std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                              const char* name)
{
    CPNS::DeviceID identity;
    if (! SubDeviceIdentity (parent, module, identity))
        return nullptr;
    capabilities &= 0xFF;
    AddClassBits (capabilities, extendedCapabilities);
    auto* device = new (std::nothrow) CLocalDevice (*this);
    if (device == nullptr)
        return nullptr;
    // The brand bit joins after the mask to 0xFF above, so the mask cannot strip it. The duplicate
    // mode comes from the parent because both share one duplicate number.
    if (! device->Init (identity.modelID, identity.dupNumber, module, parent.GetDuplicateMode(),
                        capabilities | BrandBit (parent), extendedCapabilities, SubDeviceName (parent, name)))
    {
        delete device;
        return nullptr;
    }
    device->SetParent (&parent);
    if (! Insert (device))
    {
        device->CCHAIObject::Release();
        return nullptr;
    }
    return device;
}

CBaseLocalDevice* CDeviceManager::AddSubDevice_W (CBaseLocalDevice& parent, CDeviceKindFactory::Kind kind,
                                                  std::uint16_t module, std::uint32_t capabilities,
                                                  std::uint32_t extendedCapabilities, const char* name)
{
    const CDeviceKindFactory* kinds = m_Core.GetOptions().deviceKinds;
    CPNS::DeviceID identity;
    if (kinds == nullptr || ! SubDeviceIdentity (parent, module, identity))
        return nullptr;
    // The kind's factory adds the class bits and its own, as for a root device of the kind.
    CBaseLocalDevice* device =
        kinds->MakeSubDevice (m_Core, kind, identity.modelID, identity.dupNumber, module, parent.GetDuplicateMode(),
                              capabilities | BrandBit (parent), extendedCapabilities, SubDeviceName (parent, name));
    if (device == nullptr)
        return nullptr;
    // A kind that fixes its own words may drop the brand bit: it is then not the parent's family.
    if (device->GetIdentity() != identity || device->GetObjectType() != kind)
    {
        TakeOut (*device);
        device->CCHAIObject::Release();
        return nullptr;
    }
    // Linked only after the checks, so a rejected device never shows up among the parent's
    // sub-devices.
    device->SetParent (&parent);
    return device;
}

CLocalDevice* CDeviceManager::CreateCHAIDevice()
{
    const std::uint64_t t = m_Core.GetLocalTime();
    // Folds the four 16-bit parts of the time into one and keeps 14 bits, giving 0 to 16383. A
    // time of 0x0001000200030004 gives 1 ^ 2 ^ 3 ^ 4 = 4.
    const auto duplicate = (std::uint32_t) ((t ^ (t >> 16) ^ (t >> 32) ^ (t >> 48)) & 0x3FFF);
    // Goes past AddDevice_W on purpose of its capability word: the mask to 0xFF there would clear
    // the top bit of 0x80000001.
    return MakeDevice (kCHAIDeviceModel, duplicate, 0, 1, kCHAIDeviceCapabilities, 0, "CHAI");
}

void CDeviceManager::RemoveLocalDevice (CBaseLocalDevice& device)
{
    // Told here and not in RemoveDevice, which calls itself for each sub-device; the core thus
    // hears of it once for the whole family.
    m_Core.NetworkChanged (false);
    RemoveDevice (device);
}

void CDeviceManager::RemoveDevice (CBaseLocalDevice& device)
{
    // The Release at the end gives up the list's reference, which may be the last one; the hold
    // keeps the device valid until this method returns.
    Hold hold (device);
    // Sub-devices first: a manager that drops a root with its family would
    // otherwise hear of devices it no longer knows.
    while (! device.GetSubDevices().empty())
        RemoveDevice (*device.GetSubDevices().front());

    // The notice needs the identity, so it is sent before the device is taken apart. With the link
    // down, or when the container cannot take the message, the removal goes on without it.
    if (m_Core.GetPort().IsLinkConnected())
    {
        CPG::CCPContainerMessage container;
        if (container.AddLM_DeviceRemoved (device.GetIdentity()) != nullptr)
            m_Core.GetPort().Send (container);
    }
    // Unhooking the device from its parent is what ends the parent's loop above, which runs until
    // its sub-device list is empty.
    if (CBaseLocalDevice* parent = device.GetParent())
        parent->RemoveSubDevice (&device);
    device.SetParent (nullptr);
    TakeOut (device);
    // Its outputs go now, so none outlives the device tables it refers to.
    device.ClearCollections();
    device.CCHAIObject::Release();
}

void CDeviceManager::RemoveAll()
{
    // A first pass empties the collections while the whole set of devices still exists, so that
    // outputs going away do not meet a device that has already been released.
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
        d->ClearCollections();
    // PopFront goes round TakeOut, so the cursor has to be cleared by hand.
    m_TickCursor = nullptr;
    while (CBaseLocalDevice* device = m_Devices.PopFront())
    {
        // The parent may have been released earlier in this loop, so the link is cut before the
        // device's own reference goes.
        device->SetParent (nullptr);
        device->CCHAIObject::Release();
    }
}

// ---- declaration

void CDeviceManager::Pause() const
{
    // Blocks the calling thread between declarations; a setting of 0 means no wait.
    if (const std::uint32_t ms = m_Core.GetOptions().declarationPauseMs)
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}

bool CDeviceManager::IsDeclarationPending() const noexcept
{
    for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
        if (d->GetDeclarationState() == CBaseLocalDevice::kDeclaring)
            return true;
    return false;
}

void CDeviceManager::TellCoreIfConnected()
{
    // Only a device in the declaring state holds this back. Undeclared devices do not, and neither
    // does an empty list.
    if (! IsDeclarationPending())
        m_Core.SetConnected();
}

void CDeviceManager::DeclareDevices()
{
    ForEachDevice (
        [this] (CBaseLocalDevice& device)
        {
            // Sub-devices are left out here: they follow in ApplyResolvedIdentity, once their
            // root's duplicate number is settled.
            if (! device.IsRoot())
                return;
            device.UpdateCapabilities();
            device.DeclareRoot();
            Pause();
        });
    // Covers the case where no device ended up waiting for a reply, in which no later reply would
    // tell the core.
    TellCoreIfConnected();
}

void CDeviceManager::RedeclareDevices()
{
    ForEachDevice (
        [this] (CBaseLocalDevice& device)
        {
            if (device.IsRoot())
                device.ProcessChange();
            Pause();
        });
}

void CDeviceManager::MarkAllUndeclared()
{
    ForEachDevice ([] (CBaseLocalDevice& device)
                   { device.SetDeclarationState (CBaseLocalDevice::kUndeclared, DeviceEvent::kUndeclared); });
}

void CDeviceManager::OnDuplicateResolutionReply (const CPG::CCPMessage_LM_RootDeviceDuplicateResolutionReply& reply)
{
    // Result 1 carries the number to use, which may be the one asked for. Results 3 to 5 make the
    // device undeclared, each with its own event code, and unknown results are ignored.
    switch (reply.GetResult())
    {
        case 1:
            ApplyResolvedIdentity (reply.GetRequested(), reply.GetResolved(), true);
            break;
        case 2:
            m_Core.NotifyEvent (ChaiEvent::kDuplicateResolutionRefused);
            break;
        case 3:
        case 4:
        case 5:
            if (CBaseLocalDevice* device = FindLocalDevice (reply.GetRequested()))
            {
                const std::uint32_t code = reply.GetResult() == 3   ? DeviceEvent::kResolutionResult3
                                           : reply.GetResult() == 4 ? DeviceEvent::kResolutionResult4
                                                                    : DeviceEvent::kResolutionResult5;
                Hold hold (*device);
                device->SetDeclarationState (CBaseLocalDevice::kUndeclared, code);
            }
            break;
        default:
            break;
    }
}

void CDeviceManager::OnDeviceIdentityChanged (const CPG::CCPMessage_LM_DeviceIdentityChanged& notice)
{
    // The last argument says that this is no reply to a declaration, so sub-devices are declared
    // again only if the number really differs.
    ApplyResolvedIdentity (notice.GetPrevious(), notice.GetNew(), false);
}

// The list is sorted by identity, so the device leaves it before the number changes and is
// inserted at its new place. The new identity must be free beforehand, because Insert refuses a
// taken one and its result is not looked at here.
void CDeviceManager::ChangeDuplicateNumber (CBaseLocalDevice& device, std::uint32_t number)
{
    TakeOut (device);
    device.ChangeDuplicateNumber (number);
    Insert (&device);
}

void CDeviceManager::ApplyResolvedIdentity (const CPNS::DeviceID& requested, const CPNS::DeviceID& resolved,
                                            bool resolution)
{
    CBaseLocalDevice* device = FindLocalDevice (requested);
    if (device == nullptr)
        return;
    // Renumbering takes the device off the list for a moment, and the state changes below call
    // into it, so a reference is kept throughout.
    Hold hold (*device);
    const bool changed = resolved.dupNumber != device->GetIdentity().dupNumber;
    // A number another device of ours already has cannot be taken: that would
    // make two devices one. The device stays undeclared, asks again at the next
    // declaration, and keeps no other device from being connected.
    if (changed &&
        HasDevice (CPNS::DeviceID (requested.brandID, requested.modelID, resolved.dupNumber, requested.moduleID)))
    {
        device->SetDeclarationState (CBaseLocalDevice::kUndeclared, DeviceEvent::kUndeclared);
        TellCoreIfConnected();
        return;
    }
    if (changed)
        ChangeDuplicateNumber (*device, resolved.dupNumber);

    if (device->IsRoot() && (changed || resolution))
    {
        bool again = true;
        // Renumbering moves an entry, so going on from it could skip others; the search starts
        // over after each change. A root going from 5 to 9 with two sub-devices takes two passes
        // that each change one, and a third that finds nothing and ends the loop.
        while (again)
        {
            again = false;
            for (CBaseLocalDevice* d = m_Devices.GetFirst(); d != nullptr; d = GetNextDevice (d))
            {
                if (d->GetRoot() == device && d->GetIdentity().dupNumber != resolved.dupNumber)
                {
                    ChangeDuplicateNumber (*d, resolved.dupNumber);
                    again = true;
                    break;
                }
            }
        }
        RedeclareSubDevices (*device);
    }
    device->MarkDeclared (changed);
    // Comes after MarkDeclared, since until then this device itself could still count as pending.
    TellCoreIfConnected();
    // Now that the network knows the device, its outputs connect again (the
    // connects of destinations added while the link was down went nowhere),
    // after following the new number where they send to this very device.
    ForEachDevice (
        [&] (CBaseLocalDevice& d)
        {
            // Limits the work to the device and, when it is a root, to its family; other devices
            // are left alone.
            if (&d != device && (! device->IsRoot() || d.GetRoot() != device))
                return;
            if (changed)
            {
                // The old identity is needed to recognise destinations and pipe peers that still
                // carry the previous number.
                d.GetOutputs().RenumberDestinations (requested, resolved.dupNumber);
                d.GetPipes().OnPeerDuplicateNumberChanged (requested, resolved.dupNumber);
            }
            else
                d.GetOutputs().ReconnectAll();
        });
}

void CDeviceManager::RedeclareSubDevices (CBaseLocalDevice& root)
{
    ForEachDevice (
        [&root] (CBaseLocalDevice& device)
        {
            if (device.GetRoot() != &root)
                return;
            if (device.GetDeclarationState() != CBaseLocalDevice::kUndeclared)
                device.SendModification();
            else
                device.MarkDeclared (false);
        });
}

void CDeviceManager::UndeclareSubDevices (const CPNS::DeviceID& root)
{
    ForEachDevice (
        [&root] (CBaseLocalDevice& device)
        {
            // The root is matched by identity, so an id that is not the root of a local device
            // changes nothing.
            if (device.GetRoot() != nullptr && device.GetRoot()->GetIdentity() == root)
                device.SetDeclarationState (CBaseLocalDevice::kUndeclared, DeviceEvent::kUndeclared);
        });
}

// Translates the notice's reason into the code handed to the core. Reasons 4 and 5 share 18, and a
// reason not listed, such as 2, gives 0.
std::uint32_t CDeviceManager::MapLostReason (std::uint16_t reason) noexcept
{
    switch (reason)
    {
        case 1:
            return 16;
        case 3:
            return 17;
        case 4:
        case 5:
            return 18;
        case 16:
            return 32;
        case 17:
            return 33;
        case 18:
            return 34;
        case 19:
            return 48;
        case 20:
            return 49;
        default:
            return 0;
    }
}

void CDeviceManager::OnDeviceLostOrNotFound (const CPG::CCPMessage_LM_DeviceLostOrNotFound& notice)
{
    const std::uint16_t reason = notice.GetReason();
    // Reasons 19 and 20 have codes of their own in MapLostReason but leave the declaration state
    // as it is; they are only reported.
    const bool undeclares = reason == 1 || (reason >= 3 && reason <= 5) || (reason >= 16 && reason <= 18);
    if (undeclares)
    {
        if (CBaseLocalDevice* device = FindLocalDevice (notice.GetDeviceId()))
        {
            Hold hold (*device);
            device->SetDeclarationState (CBaseLocalDevice::kUndeclared, DeviceEvent::kUndeclared);
        }
        UndeclareSubDevices (notice.GetDeviceId());
    }
    // Reached for every reason, whether or not the id belongs to a local device.
    m_Core.OnRemoteDeviceEvent (CPNS::Endpoint (notice.GetDeviceId(), 0), MapLostReason (reason));
}

// ---- routing

void CDeviceManager::BroadcastServiceRequest (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message)
{
    ForEachDevice ([&] (CBaseLocalDevice& device) { device.OnServiceRequest (source.deviceID, message); });
}

void CDeviceManager::RouteServiceRequest (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                                          const CPG::CCPMessage_Generic& message)
{
    // A destination that is not local drops the request without a reply. The hold covers a handler
    // that removes its own device; the other addressed routes work the same way.
    if (CBaseLocalDevice* device = FindLocalDevice (destination))
    {
        Hold hold (*device);
        device->OnServiceRequest (source.deviceID, message);
    }
}

void CDeviceManager::BroadcastServiceMessage (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message)
{
    // Two signals are meant for the manager itself and end here; everything else, other signals
    // included, goes on to the devices.
    if (const auto* signal = dynamic_cast<const CPG::CCPMessage_SM_Signal*> (&message))
    {
        if (signal->GetSignal() == kNetworkLearnSignal)
        {
            // Argument 1 is the switch: any value but 0 starts or prolongs learning, 0 ends it.
            SetNetworkLearn (signal->GetArgument (1) != 0, signal->GetEndpoint());
            return;
        }
        if (signal->GetSignal() == kWatchRegistrationSignal)
        {
            // The announcements are sent only when AddWatcher returns true.
            if (m_Core.GetWatchList().AddWatcher (source.deviceID, signal->GetArgument (1)))
                AnnounceAllToWatchers();
            return;
        }
    }
    ForEachDevice ([&] (CBaseLocalDevice& device) { device.OnServiceMessage (source.deviceID, message); });
}

void CDeviceManager::AnnounceAllToWatchers()
{
    ForEachDevice ([] (CBaseLocalDevice& device) { device.AnnounceToWatchers(); });
}

void CDeviceManager::RouteServiceMessage (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                                          const CPG::CCPMessage_Generic& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (destination))
    {
        Hold hold (*device);
        device->OnServiceMessage (source.deviceID, message);
    }
}

void CDeviceManager::RouteAppMessage (const CPNS::Endpoint& target, const CBaseAppMessage& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (target.deviceID))
    {
        Hold hold (*device);
        device->OnApplicationMessage (message, target.inoutID);
    }
}

void CDeviceManager::RouteInternalControl (const CPNS::Endpoint& target, const CAppInternalControlMessage& message)
{
    // The device tells flow reports, its own controls and those for an output apart.
    RouteAppMessage (target, message);
}

void CDeviceManager::RouteRecordingCopy (const CPNS::Endpoint& target, CBaseAppMessage& message)
{
    if (CBaseLocalDevice* device = FindLocalDevice (target.deviceID))
    {
        Hold hold (*device);
        device->OnRecordingCopy (target.inoutID, message);
    }
}

void CDeviceManager::BroadcastAppMessage (CBaseAppMessage& message)
{
    // Each device took it in, so each is charged for it, as for an addressed one.
    ForEachDevice (
        [&] (CBaseLocalDevice& device)
        {
            device.OnAppMessage (0, message);
            // The walk still holds the device, so its identity can be read even if handling the
            // message removed it.
            m_Core.GetFlowControl().CountIncoming (&message, device.GetIdentity());
        });
}

void CDeviceManager::MarkEndpointPresent (const CPNS::Endpoint& endpoint)
{
    // Differs from MarkEndpointReachable in the last argument, false here and true there, and in
    // never being forced. Both then ask for the outputs to be processed.
    ForEachDevice ([&] (CBaseLocalDevice& device) { device.MarkEndpointReachable (endpoint, false, false); });
    RequestProcessing();
}

void CDeviceManager::MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced)
{
    ForEachDevice ([&] (CBaseLocalDevice& device) { device.MarkEndpointReachable (endpoint, forced, true); });
    RequestProcessing();
}

void CDeviceManager::MarkEndpointUnreachable (const CPNS::Endpoint& endpoint)
{
    ForEachDevice ([&] (CBaseLocalDevice& device) { device.MarkEndpointUnreachable (endpoint); });
}

void CDeviceManager::RequestProcessing()
{
    // The flag is set before the wake-up, so the worker finds it when it runs;
    // ProcessPendingOutputs consumes it.
    m_PendingOutputs = 1;
    m_Core.WakeWorker();
}

// ---- periodic work

void CDeviceManager::SetNetworkLearn (bool on, const CPNS::Endpoint& endpoint)
{
    if (on)
    {
        // Only the first request stores the endpoint and raises the event. A repeat while learning
        // just refills the countdown and keeps the first endpoint.
        if (m_LearnCountDown == 0)
        {
            m_LearningEndpoint = endpoint;
            m_Core.NotifyEvent (ChaiEvent::kNetworkLearnStarted, endpoint);
        }
        // The count drops at every tenth tick, so learning without a repeat ends after 31 to 40
        // ticks, depending on where in the ten it was started.
        m_LearnCountDown = 4;
        return;
    }
    // An end request without a stored endpoint is ignored, which avoids a second end event after
    // the countdown has already run out.
    if (! m_LearningEndpoint.IsNull())
    {
        m_Core.NotifyEvent (ChaiEvent::kNetworkLearnEnded, m_LearningEndpoint);
        m_LearnCountDown = 0;
        m_LearningEndpoint = CPNS::Endpoint();
    }
}

void CDeviceManager::OnTick (std::uint32_t nowMs)
{
    // Runs from 0 to 39 and starts over; the countdown, the rounds and the two phases below are
    // all derived from it.
    m_TickStep = m_TickStep + 1 >= kTickSteps ? 0 : (std::uint8_t) (m_TickStep + 1);

    if (m_TickStep % 10 == 0 && m_LearnCountDown != 0 && --m_LearnCountDown == 0)
    {
        m_Core.NotifyEvent (ChaiEvent::kNetworkLearnEnded, m_LearningEndpoint);
        m_LearningEndpoint = CPNS::Endpoint();
    }

    // A new round begins every five ticks, which also brings the cursor back after TakeOut has
    // cleared it.
    if (m_TickStep % 5 == 0)
        m_TickCursor = m_Devices.GetFirst();
    // The first phase is on in steps 10 to 19 and 30 to 39, the second in 20 to 39. Together they
    // give four combinations of ten steps each, so a device normally sees each one in two rounds.
    const bool firstPhase = m_TickStep % 20 >= 10;
    const bool secondPhase = m_TickStep >= 20;
    // Spreads the devices over the five ticks of a round. Twelve devices give 12 / 5 + 1 = 3 a
    // tick, room for 15; the added 1 makes up for the division rounding down.
    const std::uint32_t count = m_Devices.GetCount() / 5 + 1;
    for (std::uint32_t i = 0; i < count && m_TickCursor != nullptr; ++i)
    {
        CBaseLocalDevice& device = *m_TickCursor;
        Hold hold (device);
        // Moved on before the call, since the device may leave the list during its tick. If the
        // next device leaves instead, TakeOut clears the cursor and the loop stops.
        m_TickCursor = GetNextDevice (&device);
        device.OnTick (nowMs, firstPhase, secondPhase);
    }
}

void CDeviceManager::ProcessPendingChanges()
{
    if (m_PendingChange == 0)
        return;
    // Cleared before the walk, so a change marked while devices are being processed stays noted
    // for the next call. This flag only saves the walk; each device knows whether it has a change
    // of its own.
    m_PendingChange = 0;
    ForEachDevice (
        [] (CBaseLocalDevice& device)
        {
            if (device.IsChangePending())
                device.ProcessPendingChange();
        });
}

void CDeviceManager::ProcessPendingOutputs()
{
    if (m_PendingOutputs == 0)
        return;
    // Cleared first for the same reason: a request made during the update must not be wiped out by
    // it.
    m_PendingOutputs = 0;
    ForEachDevice ([] (CBaseLocalDevice& device) { device.GetOutputs().UpdateFlowControlState(); });
}

void CDeviceManager::IndexListChanged (CIndexList* list)
{
    if (list == nullptr)
        return;
    // Sub-devices are in the list too, so each device tells only its own inputs.
    for (CBaseLocalDevice* device = m_Devices.GetFirst(); device != nullptr; device = GetNextDevice (device))
        device->IndexListChanged (*list);
}

void CDeviceManager::SelectorItemListChanged (CSelectorItemList* list, std::uint16_t size)
{
    if (list == nullptr)
        return;
    for (CBaseLocalDevice* device = m_Devices.GetFirst(); device != nullptr; device = GetNextDevice (device))
        device->SelectorItemListChanged (*list, size);
}

} // namespace CPCHAI
