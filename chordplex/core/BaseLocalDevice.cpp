/*
 * Runs one device of the local device tree: it owns the outputs, inputs, pipes and properties,
 * routes arriving messages to them, and declares the device on the network. Public calls mostly
 * take the core's mutex and then work on the collections, and locked methods call one another, so
 * that mutex has to be recursive. Changes are recorded as flags in m_StateFlags and worked off
 * later, by ProcessPendingChange or by OnTick, which also expires and probes peers. Capability
 * words exist twice, as the device's own and merged with its sub-devices; UpdateCapabilities
 * rebuilds the merged ones before a change is announced.
 */
#include "chordplex/core/BaseLocalDevice.h"

#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/Cerbere.h"
#include "chordplex/core/Controller.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/core/DeviceServiceHandler.h"
#include "chordplex/core/IBaseLocalDevice_NotificationHandler.h"
#include "chordplex/core/IBaseLocalDevice_SignalNotificationHandler.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectHandler.h"
#include "chordplex/core/IBaseLocalDevice_SmartConnectWireHandler.h"
#include "chordplex/core/IBaseLocalDevice_SnapshotDataHandler.h"
#include "chordplex/core/Input.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/core/Output.h"
#include "chordplex/core/Pipe.h"
#include "chordplex/core/TaskProcessSMCollectSnapshotData.h"
#include "chordplex/core/TaskProcessSMGetDeviceInfo.h"
#include "chordplex/core/TaskProcessSMRestoreSnapshotData.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessage_SM_GetDeviceInfoRequest.h"
#include "chordplex/runtime/CPMessages_SM_Service.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/SystemText.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace CPCHAI
{

namespace
{
// A port change is reported only once more than this many milliseconds have passed without another
// one.
constexpr std::uint32_t kWatchDebounceMs = 500;
// This value has bit 15 set as well, so it must be tested before kPipeNumberBit or a message for
// all inputs would be looked up as a pipe.
constexpr std::uint16_t kAllInputs = 0xFFFF;
constexpr std::uint16_t kPipeNumberBit = 0x8000;
// A signal code must carry the bit of the way it is sent: 0x1005 passes SendSignal, 0x2005 passes
// BroadcastSignal, and 0x0005 passes neither.
constexpr std::uint16_t kSignalToDeviceBit = 0x1000;
constexpr std::uint16_t kSignalBroadcastBit = 0x2000;

} // namespace

// The manager is held by reference and is the way to the core, so it has to outlive the device.
CBaseLocalDevice::CBaseLocalDevice (std::uint16_t objectType, CDeviceManager& manager)
    : CCHAIObject (objectType, &manager.GetCore(), 0, this), m_Manager (manager)
{
}

CBaseLocalDevice::~CBaseLocalDevice()
{
    while (PropertyInfo* property = m_Properties)
    {
        // The list head moves on before the node is deleted, since the link is inside the node.
        m_Properties = property->next;
        delete property;
    }
}

CCHAICore& CBaseLocalDevice::Core() const noexcept
{
    return m_Manager.GetCore();
}

// Second construction step, giving the device its identity and names and making it known to the
// core. False means the registration failed.
bool CBaseLocalDevice::Init (std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                             std::uint32_t duplicateMode, std::uint32_t capabilities,
                             std::uint32_t extendedCapabilities, const char* name)
{
    // The CHAI brand bit forces brand word 1; otherwise the word comes from the core's options.
    const std::uint16_t brand = (capabilities & kCHAIBrand) != 0 ? 1 : Core().GetOptions().brandWord;
    m_Identity = CPNS::DeviceID (brand, model, duplicateNumber, module);
    m_DuplicateMode = (CPNS::Enums::DuplicateModes)duplicateMode;
    // Own and merged words start equal, since no sub-device has been merged yet.
    m_OwnDeviceCapabilities = capabilities;
    m_DeviceCapabilities = capabilities;
    m_ExtendedCapabilities = extendedCapabilities;
    m_Name = CPNS::UTF8String (name != nullptr ? name : "");
    // The callback captures this device, so the table must not call it once the device is gone.
    m_DestinationTable.SetProbe ([this] (const CPNS::DeviceID& target) { SendReachabilityProbe (target); });
    // Registration comes last, when the identity and the probe are in place.
    return RegisterIn (&Core().GetTrashCan());
}

// The destination table calls this through the callback set in Init. Each target gets a container
// of its own, and a request that cannot be built is dropped without a report.
void CBaseLocalDevice::SendReachabilityProbe (const CPNS::DeviceID& target)
{
    // Its answer (transaction 0) makes the destination device reachable.
    CPG::CCPContainerMessage container;
    if (container.AddSM_GetDeviceInfoRequest (m_Identity, target, 0, kProbeInfoKind, 0, 0, 0, 0, {}, {}, {}) != nullptr)
        Core().GetPort().Send (container);
}

// Shared by AddOutput and AddOutputWithController. The second already holds the mutex, so it is
// locked twice by the same thread.
COutput* CBaseLocalDevice::CreateOutput (const char* name, std::uint32_t capabilities, const CPNS::SectionID& section)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    COutput* output = m_Outputs.Create (*this, m_DestinationTable, name, capabilities, section);
    // The capability words change only when an output was really made.
    if (output != nullptr)
        OutputCapabilitiesSet (capabilities);
    return output;
}

// An output that is plugged or internal does not count towards kHasOutputs. The bit is only ever
// set here; other outputs may still need it.
void CBaseLocalDevice::OutputCapabilitiesSet (std::uint32_t capabilities) noexcept
{
    // In the aggregate word too, as the handler setters do: it is read before the next declaration.
    if ((capabilities & (kPortPlugged | COutput::kInternal)) == 0)
        SetCapabilityBit (kHasOutputs, true);
}

// Sorts an arriving message by what it is and then by its number. Flow reports go to the core's
// flow control, performance messages to OnAppMessage, and other controls to an input, a pipe, the
// smart connect exchange or an output.
void CBaseLocalDevice::OnApplicationMessage (const CBaseAppMessage& message, std::uint16_t number)
{
    const auto* control = dynamic_cast<const CAppInternalControlMessage*> (&message);
    // The exchange's commands reach it whatever their direction flag says.
    const bool smartConnect = control != nullptr && SmartConnect::IsCommand (control->GetControlType());
    // A flow report speaks for the whole receiving device, whatever the number.
    if (control != nullptr && control->GetControlType() == CAppInternalControlMessage::flowControlReport)
    {
        Core().GetFlowControl().OnCapacityUpdate (control->GetSource().deviceID, control->GetWord (2),
                                                  control->GetD0());
        return;
    }
    // The dispatcher owns the message; the application's handlers get a writable view of it.
    auto& received = const_cast<CBaseAppMessage&> (message);
    // Shared-display controls travel between pipes as application messages.
    const bool performance = control == nullptr || (message.GetKindByte() & CBaseAppMessage::kindMask) ==
                                                       CAppInternalControlMessage::kSharedDisplayKind;
    // Past this test the message is known to be an internal control, which is what makes the
    // static_cast below valid.
    if (performance)
        OnAppMessage (number, received);
    else if (smartConnect || ! message.IsToOutput() || (number & kPipeNumberBit) != 0)
        OnInternalControl (number, static_cast<CAppInternalControlMessage&> (received));
    else if (COutput* output = m_Outputs.Get (number))
        output->DispatchControlMessage (*control);
}

// Takes the word by reference so that it is read after the lock is held; passed by value it would
// be read before.
std::uint32_t CBaseLocalDevice::ReadLocked (const std::uint32_t& word) const
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return word;
}

CPNS::ICHAI* CBaseLocalDevice::GetCHAI()
{
    return &Core();
}

// OnTick consults this flag for the pipes alone; outputs and inputs are supervised without it.
void CBaseLocalDevice::SetPeriodicPortWork (bool enabled)
{
    if (enabled)
        m_StateFlags |= kPeriodicPortWork;
    else
        m_StateFlags &= (std::uint8_t)~kPeriodicPortWork;
}

// A known section is renamed in place, an unknown one gets a new item. When memory runs out the
// call changes nothing.
void CBaseLocalDevice::SetSectionName (const CPNS::SectionID& section, const CPNS::UTF8String& name)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    for (std::uint16_t i = 0; i < m_SectionNames.GetCount(); ++i)
    {
        if (m_SectionNames.GetAt (i)->GetSectionID() == section)
        {
            // Only the name changes; the section, by which items are looked up, stays as it was,
            // so the cast does not disturb the collection.
            const_cast<SectionNameItem*> (m_SectionNames.GetAt (i))->SetName (name);
            return;
        }
    }
    auto* item = new (std::nothrow) SectionNameItem (section, name);
    // An item the collection did not take still belongs to this method and is deleted here.
    if (item != nullptr && m_SectionNames.Insert (item) == nullptr)
        delete item;
}

CPNS::UTF8String CBaseLocalDevice::GetSectionName (const CPNS::SectionID& section)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    const SectionNameItem* item = m_SectionNames.Find (section);
    // A section that was never named gives an empty text.
    return item != nullptr ? item->GetName() : CPNS::UTF8String();
}

void CBaseLocalDevice::SetConsumptionHold (bool hold)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // The hold is set in the core's flow control, so it is not limited to this device.
    Core().GetFlowControl().HoldConsumption (hold);
}

// The manager creates the device and this one lists it, both under one lock, so other threads do
// not see the step between.
CPNS::ILocalDevice* CBaseLocalDevice::AddSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                    std::uint32_t extendedCapabilities, const char* name)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    CLocalDevice* device = m_Manager.AddSubDevice_W (*this, module, capabilities, extendedCapabilities, name);
    if (device == nullptr)
        return nullptr;
    AppendSubDevice (device);
    return device;
}

// Common path of the typed Add methods below, which differ in the kind they ask for and in the
// view they return.
CBaseLocalDevice* CBaseLocalDevice::AddKindSubDevice (CDeviceKindFactory::Kind kind, std::uint16_t module,
                                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                                                      const char* name)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    CBaseLocalDevice* device = m_Manager.AddSubDevice_W (*this, kind, module, capabilities, extendedCapabilities, name);
    if (device != nullptr)
        AppendSubDevice (device);
    return device;
}

namespace
{
// Calls the given conversion method on the new device and passes a null device through, so a
// failed creation reaches the caller as null.
template <typename View> View* ViewOf (CBaseLocalDevice* device, View* (CPNS::IBaseLocalDevice::*view)())
{
    return device != nullptr ? (device->*view)() : nullptr;
}
} // namespace

CPNS::IMIDI2CPLocalDevice* CBaseLocalDevice::AddMIDI2CPSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                                  std::uint32_t extendedCapabilities, const char* name)
{
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kMIDI2CP, module, capabilities, extendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToMIDI2CPLocalDevice);
}

CPNS::ICP2MIDILocalDevice* CBaseLocalDevice::AddCP2MIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                                  std::uint32_t extendedCapabilities, const char* name)
{
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kCP2MIDI, module, capabilities, extendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToCP2MIDILocalDevice);
}

CPNS::IHybridMIDILocalDevice* CBaseLocalDevice::AddHybridMIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                                        std::uint32_t extendedCapabilities,
                                                                        const char* name)
{
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kHybridMIDI, module, capabilities, extendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToHybridMIDILocalDevice);
}

CPNS::IVMIDILinkOutLocalDevice* CBaseLocalDevice::AddVMIDILinkOutSubDevice (std::uint16_t module, const char* name)
{
    // Link devices take their capabilities from the factory's constants, which is why the caller
    // cannot pass any.
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kVMIDILinkOut, module, CDeviceKindFactory::kLinkCapabilities,
                                     CDeviceKindFactory::kLinkExtendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToVMIDILinkOutLocalDevice);
}

CPNS::IVMIDILinkInLocalDevice* CBaseLocalDevice::AddVMIDILinkInSubDevice (std::uint16_t module, const char* name)
{
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kVMIDILinkIn, module, CDeviceKindFactory::kLinkCapabilities,
                                     CDeviceKindFactory::kLinkExtendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToVMIDILinkInLocalDevice);
}

CPNS::IVMIDILinkHybridLocalDevice* CBaseLocalDevice::AddVMIDILinkHybridSubDevice (std::uint16_t module,
                                                                                  const char* name)
{
    return ViewOf (AddKindSubDevice (CDeviceKindFactory::kVMIDILinkHybrid, module,
                                     CDeviceKindFactory::kLinkCapabilities,
                                     CDeviceKindFactory::kLinkExtendedCapabilities, name),
                   &CPNS::IBaseLocalDevice::ToVMIDILinkHybridLocalDevice);
}

CPNS::ISharedDisplayLocalDevice* CBaseLocalDevice::AddSharedDisplaySubDevice (std::uint16_t module,
                                                                              std::uint8_t capabilities,
                                                                              std::uint32_t extendedCapabilities,
                                                                              const char* name)
{
    return ViewOf (
        AddKindSubDevice (CDeviceKindFactory::kSharedDisplay, module, capabilities, extendedCapabilities, name),
        &CPNS::IBaseLocalDevice::ToSharedDisplayLocalDevice);
}

CPNS::ISharedDisplayClientLocalDevice*
CBaseLocalDevice::AddSharedDisplayClientSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                   std::uint32_t extendedCapabilities, const char* name)
{
    return ViewOf (
        AddKindSubDevice (CDeviceKindFactory::kSharedDisplayClient, module, capabilities, extendedCapabilities, name),
        &CPNS::IBaseLocalDevice::ToSharedDisplayClientLocalDevice);
}

// Running out of memory is absorbed here so the callers can still return the device. Unlisted, it
// is not found by the sibling walk and its capabilities are not merged.
void CBaseLocalDevice::AppendSubDevice (CBaseLocalDevice* device)
{
    try
    {
        m_SubDevices.push_back (device);
    }
    catch (const std::bad_alloc&)
    {
        // Created but not listed, as when the list cannot grow.
    }
}

// Takes the device off the list without destroying it; one that is not listed is ignored. No lock
// is taken here.
void CBaseLocalDevice::RemoveSubDevice (CBaseLocalDevice* device) noexcept
{
    for (auto it = m_SubDevices.begin(); it != m_SubDevices.end(); ++it)
    {
        if (*it == device)
        {
            m_SubDevices.erase (it);
            return;
        }
    }
}

// Every level points straight at the top: under root R, child A gets R because R has no root
// itself, and A's child gets A's root, again R. The parent's own link must therefore be set first.
void CBaseLocalDevice::SetParent (CBaseLocalDevice* parent) noexcept
{
    m_Parent = parent;
    m_Root = parent == nullptr ? nullptr : parent->m_Root != nullptr ? parent->m_Root : parent;
}

CPNS::IBaseLocalDevice* CBaseLocalDevice::GetFirstSubDevice()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_SubDevices.empty() ? nullptr : m_SubDevices.front();
}

CPNS::IBaseLocalDevice* CBaseLocalDevice::GetNextSiblingDevice()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (m_Parent == nullptr)
        return nullptr;
    const auto& siblings = m_Parent->m_SubDevices;
    // Writing i + 1 < size() keeps an empty list harmless, where size() - 1 would wrap. The last
    // sibling is not visited and falls through to null.
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i] == this)
            return siblings[i + 1];
    return nullptr;
}

CPNS::IBaseLocalDevice* CBaseLocalDevice::GetParentDevice()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Parent;
}

// This and the next two getters give the merged words, which include sub-devices as of the last
// UpdateCapabilities. The GetOwn variants leave the sub-devices out.
std::uint32_t CBaseLocalDevice::GetDeviceCapabilities()
{
    return ReadLocked (m_DeviceCapabilities);
}

std::uint32_t CBaseLocalDevice::GetOutputCapabilities()
{
    return ReadLocked (m_OutputCapabilities);
}

std::uint32_t CBaseLocalDevice::GetInputCapabilities()
{
    return ReadLocked (m_InputCapabilities);
}

std::uint32_t CBaseLocalDevice::GetOwnDeviceCapabilities()
{
    return ReadLocked (m_OwnDeviceCapabilities);
}

std::uint32_t CBaseLocalDevice::GetOwnOutputCapabilities()
{
    return ReadLocked (m_OwnOutputCapabilities);
}

std::uint32_t CBaseLocalDevice::GetOwnInputCapabilities()
{
    return ReadLocked (m_OwnInputCapabilities);
}

std::uint32_t CBaseLocalDevice::GetExtendedDeviceCapabilities()
{
    return ReadLocked (m_ExtendedCapabilities);
}

void CBaseLocalDevice::RegisterNotificationHandler (CPNS::IBaseLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Handlers.Register (handler);
}

void CBaseLocalDevice::UnregisterNotificationHandler (CPNS::IBaseLocalDevice_NotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Handlers.Unregister (handler);
}

// Both words change together. The merged one makes the bit visible at once, and the own one keeps
// it, since UpdateCapabilities rebuilds the merged word from it.
void CBaseLocalDevice::SetCapabilityBit (std::uint32_t bit, bool set) noexcept
{
    if (set)
    {
        m_OwnDeviceCapabilities |= bit;
        m_DeviceCapabilities |= bit;
    }
    else
    {
        m_OwnDeviceCapabilities &= ~bit;
        m_DeviceCapabilities &= ~bit;
    }
}

// Having a handler is what makes the device an initiator; passing null withdraws the capability.
// Only the words change here, nothing is sent.
void CBaseLocalDevice::SetSmartConnectWireHandler (CPNS::IBaseLocalDevice_SmartConnectWireHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SmartConnectWireHandler = handler;
    SetCapabilityBit (SmartConnect::kInitiator, handler != nullptr);
}

void CBaseLocalDevice::SetSmartConnectHandler (CPNS::IBaseLocalDevice_SmartConnectHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SmartConnectHandler = handler;
    // The responder side is tied to this handler in the same way, independently of the initiator
    // bit.
    SetCapabilityBit (SmartConnect::kResponder, handler != nullptr);
}

void CBaseLocalDevice::RegisterSignalNotificationHandler (CPNS::IBaseLocalDevice_SignalNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SignalHandlers.Register (handler);
}

void CBaseLocalDevice::UnregisterSignalNotificationHandler (CPNS::IBaseLocalDevice_SignalNotificationHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SignalHandlers.Unregister (handler);
}

std::uint32_t CBaseLocalDevice::SetExtendedDevCaps (std::uint32_t capabilities)
{
    // A sub-device may not claim a changeable duplicate number; the call returns 7 and the old
    // word stays.
    if (m_Parent != nullptr && (capabilities & kExtendedDuplicateChangeable) != 0)
        return 7;
    m_ExtendedCapabilities = capabilities;
    return 0;
}

// A root has no parent and gives a default identity, which is also what its declaration carries.
CPNS::DeviceID CBaseLocalDevice::GetParentDeviceID()
{
    return m_Parent != nullptr ? m_Parent->m_Identity : CPNS::DeviceID();
}

// Climbs from this device to the root. A null argument matches no level and gives false.
bool CBaseLocalDevice::IsSelfOrAncestor (CPNS::IBaseLocalDevice* device)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    for (CBaseLocalDevice* d = this; d != nullptr; d = d->m_Parent)
        if (static_cast<CPNS::IBaseLocalDevice*> (d) == device)
            return device != nullptr;
    return false;
}

CPNS::UTF8String CBaseLocalDevice::GetBrandName()
{
    return CPNS::UTF8String (Core().GetOptions().brandName);
}

CPNS::UTF8String CBaseLocalDevice::GetName()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Name;
}

void CBaseLocalDevice::SetDisplayName (const CPNS::UTF8String& name)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_DisplayName = name;
}

CPNS::UTF8String CBaseLocalDevice::GetDisplayName()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_DisplayName;
}

// Only a root with a duplicate number other than 0 gets the suffix, a dot and the number in hex.
// "Synth" with number 0 stays "Synth".
CPNS::UTF8String CBaseLocalDevice::NameWithDuplicate (const CPNS::UTF8String& base) const
{
    CPNS::UTF8String text = base;
    if (m_Identity.dupNumber != 0 && IsRoot())
    {
        text += ".";
        text.AppendHex (m_Identity.dupNumber);
    }
    return text;
}

// The kind picks the form of the name. Declarations and paths use kind 1; an unknown kind gives an
// empty text.
CPNS::UTF8String CBaseLocalDevice::GetFullName (std::uint32_t kind)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    switch (kind)
    {
        // A display name replaces the whole text, duplicate suffix included; only without one does
        // the device name with its suffix appear.
        case 1:
            return m_DisplayName.IsEmpty() ? NameWithDuplicate (m_Name) : m_DisplayName;
        case 2:
            return NameWithDuplicate (m_Name);
        case 3:
            return m_DisplayName;
        case 4:
            return GetBrandName();
        case 5:
            return m_Name;
        case 6:
            return Core().GetVNMText();
        // The suffix is added to the joined text, so it follows the device name and not the brand.
        case 7:
            return NameWithDuplicate (GetBrandName() + " " + m_Name);
        default:
            return {};
    }
}

// Climbs to the root and puts each name in front, so device "Synth" under "Rack" gives
// "Rack/Synth".
CPNS::UTF8String CBaseLocalDevice::GetPathName()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    CPNS::UTF8String path;
    for (CBaseLocalDevice* d = this; d != nullptr; d = d->m_Parent)
    {
        const CPNS::UTF8String name = d->GetFullName (1);
        // The first name is taken alone, which keeps a trailing slash off the path.
        path = path.IsEmpty() ? name : name + "/" + path;
    }
    return path;
}

// Changes only the own word; the merged one follows at the next UpdateCapabilities. The bit limits
// what a parent takes over from this device and makes it refuse to hand out its destination
// records.
void CBaseLocalDevice::SetCapabilityBit0 (bool set)
{
    if (set)
        m_OwnDeviceCapabilities |= kCapabilityBit0;
    else
        m_OwnDeviceCapabilities &= ~(std::uint32_t)kCapabilityBit0;
}

CBaseLocalDevice::PropertyInfo* CBaseLocalDevice::FindProperty (std::uint16_t id) const noexcept
{
    // Ids are unique in the list, because both Add methods search before they append.
    for (PropertyInfo* p = m_Properties; p != nullptr; p = p->next)
        if (p->id == id)
            return p;
    return nullptr;
}

bool CBaseLocalDevice::AppendProperty (PropertyInfo* property) noexcept
{
    if (property == nullptr)
        return false;
    // Walking the links instead of the nodes makes an empty list and a filled one the same case.
    // Appending at the end keeps the order in which GetPropertyInfo lists the properties.
    PropertyInfo** end = &m_Properties;
    while (*end != nullptr)
        end = &(*end)->next;
    *end = property;
    return true;
}

// Adds a text property or replaces the text of an existing one.
std::uint32_t CBaseLocalDevice::AddTextProperty (std::uint16_t id, const CPNS::UTF8String& text)
{
    // Ids below 256 are kept for the built-in properties that GetPropertyInfo answers itself.
    if (id < 256)
        return kResultBadProperty;
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (PropertyInfo* property = FindProperty (id))
    {
        // Kind 1 is text and 0 is data. An id keeps the kind it was first given.
        if (property->kind != 1)
            return kResultWrongKind;
        property->text = text;
        return 0;
    }
    auto* property = new (std::nothrow) PropertyInfo();
    if (property == nullptr)
        return kResultNoMemory;
    property->id = id;
    property->kind = 1;
    property->text = text;
    AppendProperty (property);
    return 0;
}

// Stores the pointer, not the value. GetPropertyInfo reads 8 bytes through it on each request, so
// they have to stay readable as long as the property points there; null is answered as 0.
std::uint32_t CBaseLocalDevice::AddDataProperty (std::uint16_t id, const void* data)
{
    if (id < 256)
        return kResultBadProperty;
    CPG::CMACMutexLock lock (Core().GetMutex());
    if (PropertyInfo* property = FindProperty (id))
    {
        if (property->kind != 0)
            return kResultWrongKind;
        property->data = data;
    }
    else
    {
        // The kind is not assigned here, so a new node has to start as 0, the data kind.
        auto* added = new (std::nothrow) PropertyInfo();
        if (added == nullptr)
            return kResultNoMemory;
        added->id = id;
        added->data = data;
        AppendProperty (added);
    }
    // Told on every successful call, also for an unchanged pointer, so calling again is the way to
    // announce that the value behind it changed.
    NotifyWatchers ([this, id] (CWatchList& list) { list.NotifyDeviceEvent (*this, id); });
    return 0;
}

// ---- outputs and inputs

CPNS::IOutput* CBaseLocalDevice::AddOutput (std::uint32_t capabilities, const char* name,
                                            const CPNS::SectionID& section)
{
    return CreateOutput (name, capabilities, section);
}

void CBaseLocalDevice::RemoveAllOutputs()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // A learning controller goes with its output.
    CDeviceServiceHandler::StopLearn (*this);
    m_Outputs.ReleaseAll();
    // Runs with the list already empty and the mutex still held.
    OnOutputsRemoved();
}

std::uint16_t CBaseLocalDevice::GetOutputCount()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Outputs.GetCount();
}

// Callers hold the mutex. For the first and last steps they pass 0 as the number.
COutput* CBaseLocalDevice::WalkOutputs (CPortWalk::Step step, std::uint16_t number) const
{
    return CPortWalk::Find (step, number, m_Outputs.GetCount(),
                            [this] (std::uint16_t id) { return m_Outputs.Get (id); });
}

CInput* CBaseLocalDevice::WalkInputs (CPortWalk::Step step, std::uint16_t number) const
{
    return CPortWalk::Find (step, number, m_Inputs.GetCount(),
                            [this] (std::uint16_t id) { return m_Inputs.Find (id); });
}

CPNS::IOutput* CBaseLocalDevice::GetFirstOutput()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkOutputs (CPortWalk::Step::first, 0);
}

CPNS::IOutput* CBaseLocalDevice::GetLastOutput()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkOutputs (CPortWalk::Step::last, 0);
}

CPNS::IOutput* CBaseLocalDevice::GetPreviousOutput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkOutputs (CPortWalk::Step::previous, number);
}

CPNS::IOutput* CBaseLocalDevice::GetNextOutput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkOutputs (CPortWalk::Step::next, number);
}

CPNS::IOutput* CBaseLocalDevice::FindOutput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkOutputs (CPortWalk::Step::exact, number);
}

std::uint32_t CBaseLocalDevice::FlushOutputs()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Outputs.FlushAll();
}

CPNS::IInput* CBaseLocalDevice::AddInput (std::uint32_t capabilities, const char* name, const CPNS::SectionID& section)
{
    // Calls the overload that takes the name first. The argument order is all that tells the two
    // apart, so swapping it back would make this method call itself.
    return AddInput (name, capabilities, section);
}

void CBaseLocalDevice::RemoveAllInputs()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Inputs.ReleaseAll();
}

std::uint16_t CBaseLocalDevice::GetInputCount()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Inputs.GetCount();
}

CPNS::IInput* CBaseLocalDevice::GetFirstInput()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkInputs (CPortWalk::Step::first, 0);
}

CPNS::IInput* CBaseLocalDevice::GetLastInput()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkInputs (CPortWalk::Step::last, 0);
}

CPNS::IInput* CBaseLocalDevice::GetPreviousInput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkInputs (CPortWalk::Step::previous, number);
}

CPNS::IInput* CBaseLocalDevice::GetNextInput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkInputs (CPortWalk::Step::next, number);
}

CPNS::IInput* CBaseLocalDevice::FindInput (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return WalkInputs (CPortWalk::Step::exact, number);
}

// Both steps run under one lock, so no other thread meets the output before its controller. Null
// can mean that no output was made or that the output exists without a controller.
CPNS::IController* CBaseLocalDevice::AddOutputWithController (std::uint32_t capabilities, const char* name,
                                                              const CPNS::SectionID& section, std::uint32_t kind,
                                                              std::uint32_t defaultKind, std::uint16_t defaultNumber,
                                                              std::uint16_t userValue)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    COutput* output = CreateOutput (name, capabilities, section);
    return output != nullptr ? output->CreateController (name, kind, defaultKind, defaultNumber, userValue) : nullptr;
}

void CBaseLocalDevice::ResetAllControllers()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    for (std::uint16_t id = 0; id < m_Outputs.GetCount(); ++id)
        m_Outputs.Get (id)->ResetAllControllers();
}

void CBaseLocalDevice::StopLearn()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    CDeviceServiceHandler::StopLearn (*this);
}

bool CBaseLocalDevice::IsLearning()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_LearningController != nullptr;
}

// One fixed-size record for each destination of the outputs, so the result moves whenever
// destinations come or go.
std::uint32_t CBaseLocalDevice::GetInternalSnapshotDataSize()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return COutputCollection::kRecordSize * m_Outputs.CountDestinations();
}

// Sends a signal to one device. Returns 0 when the port took it, 1 when the container could not be
// built or sent.
std::uint32_t CBaseLocalDevice::SendSignal (const CPNS::DeviceID& target, std::uint16_t code, std::uint16_t v1,
                                            std::uint16_t v2, std::uint16_t v3, std::uint16_t v4,
                                            const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint)
{
    // Checked before the lock and before anything is built, so a code without the bit has no
    // effect at all.
    if ((code & kSignalToDeviceBit) == 0)
        return kResultNoRoutingBit;
    CPG::CMACMutexLock lock (Core().GetMutex());
    CPG::CCPContainerMessage container;
    if (container.AddSM_SignalToDevice (Core().GetCHAIGroups(), m_Identity, target, code, v1, v2, v3, v4, text,
                                        endpoint) == nullptr)
        return 1;
    return Core().GetPort().Send (container) ? 0 : 1;
}

// The counterpart for all devices, with the same results but a different required bit: 0x1005 is
// refused here, 0x2005 accepted.
std::uint32_t CBaseLocalDevice::BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                                                 std::uint16_t v3, std::uint16_t v4, const CPNS::UTF8String& text,
                                                 const CPNS::Endpoint& endpoint)
{
    if ((code & kSignalBroadcastBit) == 0)
        return kResultNoRoutingBit;
    CPG::CMACMutexLock lock (Core().GetMutex());
    CPG::CCPContainerMessage container;
    if (container.AddSM_SignalBroadcast (Core().GetCHAIGroups(), m_Identity, code, v1, v2, v3, v4, text, endpoint) ==
        nullptr)
        return 1;
    return Core().GetPort().Send (container) ? 0 : 1;
}

// ---- smart connect

void CBaseLocalDevice::SetSmartConnectKeepAlive (std::uint8_t keepAlive)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SmartConnect.SetKeepAlive (keepAlive != 0);
}

// Guards the calls of a running exchange. The device has just one, under the fixed id kExchange;
// with another id the operation does not run and the caller gets kWrongState.
template <typename Operation> std::uint32_t CBaseLocalDevice::OnExchange (std::uint16_t exchange, Operation&& operation)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return exchange == SmartConnect::kExchange ? operation (m_SmartConnect) : (std::uint32_t)SmartConnect::kWrongState;
}

std::uint32_t CBaseLocalDevice::SmartConnectStart (const CPNS::DeviceID& peer, std::uint16_t count,
                                                   const CPNS::SectionID* sections, std::uint16_t& exchange)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // The watchers are told before the start is tried, so they hear of it even when Start then
    // returns an error.
    NotifySmartConnectWatchers();
    // The id is filled in whatever Start returns; the result, not the id, tells whether an
    // exchange is running.
    exchange = SmartConnect::kExchange;
    return m_SmartConnect.Start (peer, count, sections);
}

std::uint32_t CBaseLocalDevice::SmartConnectRequestEndpoint (std::uint16_t exchange, const CPNS::SectionID& section,
                                                             std::uint32_t value)
{
    return OnExchange (exchange, [&] (SmartConnect& s) { return s.RequestEndpoint (section, value); });
}

std::uint32_t CBaseLocalDevice::SmartConnectRequestParameter (std::uint16_t exchange, const CPNS::SectionID& section,
                                                              const CPNS::ControllerID& controller, std::uint16_t v1,
                                                              std::uint16_t v2, std::uint16_t v3, std::uint16_t v4)
{
    return OnExchange (exchange,
                       [&] (SmartConnect& s) { return s.RequestParameter (section, controller, v1, v2, v3, v4); });
}

std::uint32_t CBaseLocalDevice::SmartConnectSendSectionNotice (std::uint16_t exchange, const CPNS::SectionID& section)
{
    return OnExchange (exchange, [&] (SmartConnect& s) { return s.SendSectionNotice (section); });
}

std::uint32_t CBaseLocalDevice::SmartConnectSendSectionValue (std::uint16_t exchange, const CPNS::SectionID& section,
                                                              std::uint16_t value)
{
    return OnExchange (exchange, [&] (SmartConnect& s) { return s.SendSectionValue (section, value); });
}

std::uint32_t CBaseLocalDevice::SmartConnectReplyEndpoint (std::uint16_t exchange, const CPNS::SectionID& section,
                                                           const CPNS::Endpoint& endpoint)
{
    return OnExchange (exchange, [&] (SmartConnect& s) { return s.ReplyEndpoint (section, endpoint); });
}

std::uint32_t CBaseLocalDevice::SmartConnectReplyParameter (std::uint16_t exchange, const CPNS::SectionID& section,
                                                            const CPNS::Endpoint& endpoint,
                                                            const CPNS::ParameterID& parameter, std::uint16_t w1,
                                                            std::uint16_t w2, std::uint16_t w3,
                                                            const CPNS::UTF8String& text, std::uint16_t value)
{
    return OnExchange (exchange, [&] (SmartConnect& s)
                       { return s.ReplyParameter (section, endpoint, parameter, w1, w2, w3, text, value); });
}

std::uint32_t CBaseLocalDevice::SmartConnectEnd (std::uint16_t exchange, std::uint16_t reason)
{
    return OnExchange (exchange, [&] (SmartConnect& s) { return s.End (reason); });
}

// Tells both the core's list and this device's own, since a watcher may be entered in either.
void CBaseLocalDevice::NotifySmartConnectWatchers()
{
    Core().GetWatchList().NotifyDeviceChanged (*this, SmartConnect::kExchange);
    m_WatchList.NotifyDeviceChanged (*this, SmartConnect::kExchange);
}

// Collects the words that a declaration or a modification carries. It reads the stored values as
// they are, so UpdateCapabilities has to run first if ports or sub-devices changed.
CPG::CDeclarationWords CBaseLocalDevice::GetDeclarationWords() const
{
    namespace W = CPG::DeclarationWord;
    // The braces zero the array, so an entry not assigned below goes out as 0.
    CPG::CDeclarationWords words{};
    words[W::extendedDeviceCapabilities] = m_ExtendedCapabilities;
    words[W::ownDeviceCapabilities] = m_OwnDeviceCapabilities;
    words[W::ownInputCapabilities] = m_OwnInputCapabilities;
    words[W::ownOutputCapabilities] = m_OwnOutputCapabilities;
    words[W::deviceCapabilities] = m_DeviceCapabilities;
    words[W::inputCapabilities] = m_InputCapabilities;
    words[W::outputCapabilities] = m_OutputCapabilities;
    words[W::chaiGroups] = Core().GetCHAIGroups();
    return words;
}

// Passes the change to each input of this device; sub-devices are not reached from here.
void CBaseLocalDevice::IndexListChanged (CIndexList& list)
{
    for (std::uint16_t i = 0; i < m_Inputs.GetCount(); ++i)
        m_Inputs.GetAt (i)->IndexListChanged (list);
}

void CBaseLocalDevice::SelectorItemListChanged (CSelectorItemList& list, std::uint16_t size)
{
    for (std::uint16_t i = 0; i < m_Inputs.GetCount(); ++i)
        m_Inputs.GetAt (i)->SelectorItemListChanged (list, size);
}

// Tells every registered handler one code. From this class come 3 when declaring starts, 0 when
// the identity changed and 2 when the device is declared.
void CBaseLocalDevice::NotifyHandlers (std::uint32_t code)
{
    CPNS::IBaseLocalDevice* view = this;
    m_Handlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                        [view, code] (CPNS::IBaseLocalDevice_NotificationHandler* handler)
                        { handler->OnBaseLocalDevice_Notification (view, code); });
}

void CBaseLocalDevice::NotifySignalHandlers (std::uint16_t code, const std::uint16_t (&arguments)[4],
                                             const CPNS::UTF8String& text, const CPNS::Endpoint& endpoint,
                                             const CPNS::DeviceID& sender)
{
    // Handlers get the interface view of the device, converted once outside the loop.
    CPNS::IBaseLocalDevice* view = this;
    m_SignalHandlers.ForEach (&Core().GetCerbere().GetCallbackRecord(),
                              [&] (CPNS::IBaseLocalDevice_SignalNotificationHandler* handler)
                              {
                                  handler->OnBaseLocalDevice_Signal (view, code, arguments[0], arguments[1],
                                                                     arguments[2], arguments[3], text, endpoint,
                                                                     sender);
                              });
}

// Rebuilds the capability words from the ports and, depth first, from the sub-devices. The own
// words are finished before the merged ones start from them.
void CBaseLocalDevice::UpdateCapabilities()
{
    if (m_SubDevices.empty())
        m_OwnDeviceCapabilities &= ~(std::uint32_t)kHasSubDevices;
    else
        m_OwnDeviceCapabilities |= kHasSubDevices;

    // Hidden ports stay out of the words the network sees.
    m_OwnInputCapabilities = m_InputCapabilities = m_Inputs.GetCapabilityUnion();
    m_OwnOutputCapabilities = m_OutputCapabilities = m_Outputs.GetCapabilityUnion();
    // Looks at this device's ports alone, because the sub-devices are merged further down.
    const bool plugged = ((m_InputCapabilities | m_OutputCapabilities) & kPortPlugged) != 0;
    // A network-to-MIDI device does not show the plugged bit even when a port is plugged. The else
    // branch also clears a bit left from an earlier run.
    if ((m_OwnDeviceCapabilities & kNetworkToMidi) == 0 && plugged)
        m_OwnDeviceCapabilities |= kHasPluggedPort;
    else
        m_OwnDeviceCapabilities &= ~(std::uint32_t)kHasPluggedPort;
    // Starting over from the own word is what drops the bits of sub-devices that have since been
    // removed.
    m_DeviceCapabilities = m_OwnDeviceCapabilities;

    for (CBaseLocalDevice* sub : m_SubDevices)
    {
        // The sub-device goes first, because its merged words are read right after.
        sub->UpdateCapabilities();
        // A sub-device marked with bit 0 passes up only the masked device bits, and its port
        // capabilities stay out of the parent's words.
        if ((sub->m_DeviceCapabilities & kCapabilityBit0) != 0)
        {
            m_DeviceCapabilities |= sub->m_DeviceCapabilities & kMergedFromMarkedSubDevice;
        }
        else
        {
            // An unmarked one passes up everything it has merged, so capabilities climb from any
            // depth through unmarked levels.
            m_DeviceCapabilities |= sub->m_DeviceCapabilities | kHasSubDevices;
            m_InputCapabilities |= sub->m_InputCapabilities;
            m_OutputCapabilities |= sub->m_OutputCapabilities;
        }
    }
}

// Empties the device before it goes. Application handlers are dropped first, so the notifications
// of this class find nobody to call while the ports are released.
void CBaseLocalDevice::ClearCollections()
{
    m_Handlers.Clear();
    // Set directly instead of through the setters, so the capability bits are left as they are.
    m_SmartConnectWireHandler = nullptr;
    m_SmartConnectHandler = nullptr;
    m_SnapshotHandler = nullptr;
    m_SignalHandlers.Clear();
    // Outputs go together, before the registry could destroy them one by one.
    m_LearningController = nullptr;
    // Port handlers of both directions are freed before a port of either direction is released.
    m_Outputs.FreeHandlers();
    m_Inputs.FreeHandlers();
    m_Outputs.ReleaseAll();
    m_Inputs.ReleaseAll();
    m_Pipes.RemoveAll();
}

// ---- declaration

void CBaseLocalDevice::DeclareRoot()
{
    // Only a root asks for itself, and only with the link up; otherwise the state stays as it was
    // and a later ProcessChange can try again.
    if (! Core().GetPort().IsLinkConnected() || m_Parent != nullptr)
        return;
    // The state changes before the handlers run, so one that triggers ProcessChange finds
    // kDeclaring and does not start a second request.
    m_DeclarationState = kDeclaring;
    NotifyHandlers (3);
    Core().NetworkChanged (false);
    CPG::CCPContainerMessage container;
    // Duplicate mode 0 is sent as 1, each other mode as 0.
    if (container.AddLM_RootDeviceDuplicateResolutionRequest (m_Identity, m_DuplicateMode == 0 ? 1 : 0) != nullptr)
        Core().GetPort().Send (container);
}

// Ends the declaring phase. Handlers hear of a new identity (0) before they hear that the device
// is declared (2).
void CBaseLocalDevice::MarkDeclared (bool identityChanged)
{
    if (identityChanged)
        NotifyHandlers (0);
    // A device that is already declared skips the state notice but still sends its declaration
    // again below.
    if (m_DeclarationState != kDeclared)
    {
        m_DeclarationState = kDeclared;
        NotifyHandlers (2);
        Core().NetworkChanged (false);
    }
    SendDeclaration (identityChanged);
}

// Announces the device with its current words and name. Without a link nothing is sent.
void CBaseLocalDevice::SendDeclaration (bool identityChanged)
{
    if (! Core().GetPort().IsLinkConnected())
        return;
    Core().NetworkChanged (false);
    const CPNS::UTF8String name = GetFullName (1);
    CPG::CCPContainerMessage container;
    // Root and sub-device use different messages. The sub-device's also names the root, or a
    // default identity when none is set.
    const bool built =
        IsRoot() ? container.AddLM_DeviceDeclared (m_Identity, GetParentDeviceID(), GetDeclarationWords(),
                                                   identityChanged, name) != nullptr
                 : container.AddLM_SubDeviceDeclared (m_Identity, GetParentDeviceID(),
                                                      m_Root != nullptr ? m_Root->m_Identity : CPNS::DeviceID(),
                                                      GetDeclarationWords(), identityChanged, name) != nullptr;
    if (built)
        Core().GetPort().Send (container);
}

// Tells the network about changed words or a changed name. A device that is not declared has
// nothing to modify and stays silent.
void CBaseLocalDevice::SendModification()
{
    if (m_DeclarationState != kDeclared || ! Core().GetPort().IsLinkConnected())
        return;
    CPG::CCPContainerMessage container;
    if (container.AddLM_DeviceModified (m_Identity, GetParentDeviceID(), GetDeclarationWords(), false,
                                        GetFullName (1)) != nullptr)
        Core().GetPort().Send (container);
}

void CBaseLocalDevice::SetDeclarationState (std::uint32_t state, std::uint32_t code)
{
    // Set before the handlers are called, so a handler that asks for the state sees the new one.
    m_DeclarationState = state;
    NotifyHandlers (code);
    Core().NetworkChanged (false);
}

// Brings the network up to date after a change: an undeclared device starts declaring, and one in
// another state sends a modification and has its sub-devices declared again.
void CBaseLocalDevice::ProcessChange()
{
    // While the identity is being settled nothing is done, not even to the capability words; they
    // are rebuilt by a later call.
    if (m_DeclarationState == kDeclaring)
        return;
    UpdateCapabilities();
    if (m_DeclarationState == kUndeclared)
    {
        // Has no effect for a sub-device, which DeclareRoot turns away.
        DeclareRoot();
    }
    else
    {
        SendModification();
        m_Manager.RedeclareSubDevices (*this);
    }
}

void CBaseLocalDevice::ProcessPendingChange()
{
    // The flag is saved and both bits are cleared before the flush, so a change marked during the
    // flush stays pending for the next round.
    const bool parameters = (m_StateFlags & kParametersPending) != 0;
    m_StateFlags &= (std::uint8_t) ~(kChangePending | kParametersPending);
    if (parameters)
        m_Inputs.FlushPendingParameters();
}

void CBaseLocalDevice::ParametersPending_()
{
    // The device remembers what is pending and the manager that something is; ProcessPendingChange
    // does the work.
    m_StateFlags |= kParametersPending;
    m_Manager.MarkChangePending();
}

// Notes what changed and restarts the quiet period. With changes at 1000 and 1400 ms, the notice
// goes out at the first run after 1900.
void CBaseLocalDevice::RecordPortChange (std::uint8_t flag)
{
    m_StateFlags |= flag;
    m_LastPortChangeMs = Core().NowMs();
    // 0 means none pending.
    if (m_LastPortChangeMs == 0)
        m_LastPortChangeMs = 1;
}

void CBaseLocalDevice::DestinationChanged_()
{
    RecordPortChange (kDestinationsChanged);
}

void CBaseLocalDevice::SourceChanged_()
{
    RecordPortChange (kSourcesChanged);
}

void CBaseLocalDevice::CtrlAssignChanged_()
{
    RecordPortChange (kAssignmentsChanged);
}

// The periodic work of the device. Learning, watch notices and the smart connect exchange run on
// each call; expiry, pipes, the reachable probe and the watch list in the first phase; the waiting
// probe in the second.
void CBaseLocalDevice::OnTick (std::uint32_t nowMs, bool firstPhase, bool secondPhase)
{
    CCerbere& cerbere = Core().GetCerbere();
    // Wraps a step in Cerbere's timing record for its phase. A return inside a step leaves only
    // that step, so the record is still stopped.
    const auto timed = [&cerbere] (CCerbere::Phase phase, auto&& step)
    {
        CPG::CTimingStatistics& record = cerbere.GetPhaseRecord (phase);
        record.Start();
        step();
        record.Stop();
    };
    // Every run (500 ms): keep the learn alive on the network while the controller waits for its pick.
    timed (CCerbere::kDeviceLearnKeepAlive,
           [this]
           {
               if (m_LearningController == nullptr)
                   return;
               // Number 0 stands for the device as a whole, as in the probes below.
               const CPNS::Endpoint endpoint (m_Identity, 0);
               // The result is not looked at, as the next run sends it again. The learn code has
               // to carry the broadcast bit, or the signal would be refused.
               BroadcastSignal (CController::kLearnSignal, 1, 0, 0, 0, {}, endpoint);
               GetManager().SetNetworkLearn (true, endpoint);
           });
    // Debounced watch notices.
    timed (CCerbere::kDeviceWatchNotices,
           [this, nowMs]
           {
               // The unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x00000100
               // it gives 0x200, or 512 ms, which is past the limit.
               if (m_LastPortChangeMs == 0 || (std::uint32_t) (nowMs - m_LastPortChangeMs) <= kWatchDebounceMs)
                   return;
               m_LastPortChangeMs = 0;
               if ((m_StateFlags & kDestinationsChanged) != 0)
                   NotifyWatchers ([this] (CWatchList& list) { list.NotifyOutputsChanged (*this); });
               if ((m_StateFlags & kSourcesChanged) != 0)
                   NotifyWatchers ([this] (CWatchList& list) { list.NotifyInputsChanged (*this); });
               // Assignment changes are reported through the outputs, not through the watch lists
               // as the two above.
               if ((m_StateFlags & kAssignmentsChanged) != 0)
                   m_Outputs.NotifyControllersChanged();
               m_StateFlags &= (std::uint8_t) ~(kDestinationsChanged | kSourcesChanged | kAssignmentsChanged);
           });
    if (firstPhase)
    {
        // The outputs' supervision runs whether or not the periodic port work
        // is on: nothing turns it on for a plain device, whose destinations
        // must still expire and whose bulk wait must still run down.
        timed (CCerbere::kDeviceOutputs, [this] { m_Outputs.RemoveExpiredDestinations(); });
        timed (CCerbere::kDeviceInputs, [this] { m_Inputs.ExpireSources(); });
        // Pipes are the one step here that SetPeriodicPortWork can switch off.
        if ((m_StateFlags & kPeriodicPortWork) != 0)
            timed (CCerbere::kDevicePipes, [this, secondPhase] { m_Pipes.OnTick (secondPhase); });
    }
    // On every run, not only in the first phase: the exchange's time-out counts these.
    timed (CCerbere::kDeviceSmartConnect, [this] { m_SmartConnect.OnTick(); });
    if (firstPhase)
    {
        // Asks the peers held reachable; the waiting ones are asked with another code in the
        // second phase.
        timed (CCerbere::kDeviceReachableProbe,
               [this] { SendServiceProbe (CDestinationDeviceEntry::kReachable, kServiceAskReachable); });
        timed (CCerbere::kDeviceWatchList, [this] { m_WatchList.OnTick(); });
    }
    // Unanswered destination devices age on the second-phase runs (four in
    // each 4 s cycle) and expire at the 60th.
    if (secondPhase)
        timed (CCerbere::kDeviceWaitingProbe,
               [this]
               {
                   // Ageing happens on each second-phase run, and the probe follows only if it
                   // reports something other than 0.
                   if (m_DestinationTable.AgeWaiting() != 0)
                       SendServiceProbe (CDestinationDeviceEntry::kWaiting, kServiceAskWaiting);
               });
}

// Sends one message addressed to all destination devices in the given state, instead of one
// message each.
void CBaseLocalDevice::SendServiceProbe (std::uint32_t state, std::uint16_t code)
{
    std::uint16_t n = 0;
    // A first pass only counts, because the container needs the number of destinations before they
    // are added.
    m_DestinationTable.ForEachUsed ([&] (const CDestinationDeviceEntry& entry) { n += entry.state == state ? 1 : 0; });
    if (n == 0)
        return;
    CPG::CCPContainerMessage container;
    if (container.AddSM_ServiceDevice (Core().GetCHAIGroups(), m_Identity, code) == nullptr ||
        container.InitializeDestinations (n) != 0)
        return; // the next run tries again
    std::uint16_t added = 0;
    m_DestinationTable.ForEachUsed (
        [&] (const CDestinationDeviceEntry& entry)
        {
            // Only additions the container accepted are counted, which is what the check before
            // sending relies on.
            if (entry.state == state && container.AddDestination (CPNS::Endpoint (entry.id, 0)) == 0)
                ++added;
        });
    // A probe without addressees would go to nobody, or to everybody.
    if (added != 0)
        Core().GetPort().Send (container);
}

// Runs the notice twice, on the core's list and then on the device's own, so the callable must not
// use up what it captured.
template <typename Notice> void CBaseLocalDevice::NotifyWatchers (Notice&& notice)
{
    notice (Core().GetWatchList());
    notice (m_WatchList);
}

void CBaseLocalDevice::OnServiceRequest (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message)
{
    // Each known request becomes a task that holds the transaction until it is answered, through
    // the Reply methods or by the task itself. Other messages are ignored.
    if (const auto* info = dynamic_cast<const CPG::CCPMessage_SM_GetDeviceInfoRequest*> (&message))
        CTaskProcessSMGetDeviceInfo::Create (*this, sender, *info);
    else if (const auto* collect = dynamic_cast<const CPG::CCPMessage_SM_D_CollectSetupDataRequest*> (&message))
        CTaskProcessSMCollectSnapshotData::Create (*this, sender, *collect);
    else if (const auto* restore = dynamic_cast<const CPG::CCPMessage_SM_D_RestoreSetupDataRequest*> (&message))
        CTaskProcessSMRestoreSnapshotData::Create (*this, sender, *restore);
}

namespace
{
// Hidden and internal outputs are left out of what the device reports about its destinations.
bool IsVisible (const COutput& output)
{
    return (output.GetCapabilities() & (COutput::kHidden | COutput::kInternal)) == 0;
}

// Searches this device and then its sub-devices, at any depth, and stops at the first hit.
// Recording destinations do not count.
bool HasVisibleDestination (CBaseLocalDevice& device)
{
    COutputCollection& outputs = device.GetOutputs();
    for (std::uint16_t i = 0; i < outputs.GetCount(); ++i)
        if (IsVisible (*outputs.Get (i)) && outputs.Get (i)->GetDestinationNumber() > 0)
            return true;
    for (CBaseLocalDevice* sub : device.GetSubDevices())
        if (HasVisibleDestination (*sub))
            return true;
    return false;
}

// The id of the property after `id` among the built-in ones, 0 when none follows or `id` is none of them.
std::uint16_t NextBuiltInProperty (std::uint16_t id)
{
    // The built-in ids form two runs, 1 to 6 and 128 to 135: 5 leads to 6, 6 to 128, 134 to 135,
    // and 135 to 0.
    if (id >= 1 && id <= 5)
        return (std::uint16_t) (id + 1);
    if (id == 6)
        return 128;
    if (id >= 128 && id <= 134)
        return (std::uint16_t) (id + 1);
    return 0;
}
} // namespace

void CBaseLocalDevice::AnnounceToWatchers()
{
    // The device manager calls every device, sub-devices included, so each marks only its own outputs.
    for (std::uint16_t i = 0; i < m_Outputs.GetCount(); ++i)
    {
        COutput* output = m_Outputs.Get (i);
        // An output with recording destinations only is announced too, since both counts are
        // added.
        if (output == nullptr || ! IsVisible (*output) ||
            output->GetDestinationNumber() + output->GetRecordingDestinationNumber() == 0)
            continue;
        // Only records the change; the watchers are told by OnTick after the quiet period, once
        // for all outputs marked here.
        DestinationChanged_();
        if (output->GetFirstController() != nullptr)
        {
            output->MarkAssignmentsChanged();
            CtrlAssignChanged_();
        }
    }
}

// Answers one property per request: type 1 asks for the first, 2 for the one after the given id, 5
// for exactly that id. False means that no reply was accepted or there is no such property.
bool CBaseLocalDevice::GetPropertyInfo (CTaskProcessSMGetDeviceInfo& task, std::uint16_t requestType, std::uint16_t id)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    constexpr std::uint16_t kLastBuiltIn = 135;
    constexpr std::uint16_t kFirstOwn = 256;
    // Exactly one of the two ends up deciding the answer: an own property if set, otherwise the
    // built-in id.
    std::uint16_t wanted = 0;
    const PropertyInfo* own = nullptr;
    switch (requestType)
    {
        case 1:
            wanted = 1;
            break;
        case 2:
            // After the last built-in id the listing goes on with the head of the device's own
            // list, and from 256 up it follows that list's links.
            if (id == kLastBuiltIn)
                own = m_Properties;
            else if (id >= kFirstOwn)
                own = FindProperty (id) != nullptr ? FindProperty (id)->next : nullptr;
            else
                wanted = NextBuiltInProperty (id);
            // Reached after the last own property, after 135 when the list is empty, and for an id
            // that is unknown; this is how a listing ends.
            if (own == nullptr && wanted == 0)
                return false;
            break;
        case 5:
            // An own id has to exist. A smaller one is taken as it is, and an unknown one among
            // them ends in the default case below.
            if (id >= kFirstOwn && (own = FindProperty (id)) == nullptr)
                return false;
            wanted = id;
            break;
        default:
            return false;
    }
    if (own != nullptr)
    {
        if (own->kind == 1)
            return task.ReplyPropertyText (own->id, own->text) == 0;
        std::uint64_t data = 0;
        // Copying bytes puts no demand on the alignment or the type behind the pointer.
        if (own->data != nullptr)
            std::memcpy (&data, own->data, sizeof data);
        return task.ReplyPropertyData (own->id, data) == 0;
    }

    std::uint16_t stackVersion = 0;
    std::uint16_t managerVersion = 0;
    Core().GetVersions (stackVersion, managerVersion);
    // Replies carry the id that was found, not the one asked with, so the requester can pass it
    // back for the next step: asking after 6 returns 128.
    auto text = [&] (const CPNS::UTF8String& t) { return task.ReplyPropertyText (wanted, t) == 0; };
    auto number = [&] (std::uint64_t n) { return task.ReplyPropertyData (wanted, n) == 0; };
    std::uint32_t destinations = 0;
    std::uint32_t recording = 0;
    // These totals cover visible outputs of this device only, while 129 counts every output and
    // 132 looks into the sub-devices as well.
    for (std::uint16_t i = 0; i < m_Outputs.GetCount(); ++i)
        if (IsVisible (*m_Outputs.Get (i)))
        {
            destinations += m_Outputs.Get (i)->GetDestinationNumber();
            recording += m_Outputs.Get (i)->GetRecordingDestinationNumber();
        }
    switch (wanted)
    {
        case 1:
            return text (Core().GetVersionText());
        case 2:
            return text (GetPathName());
        case 3:
            return text (GetBrandName());
        case 4:
            return text (GetName());
        case 5:
        {
            CPNS::UTF8String bytes;
            for (int i = 0; i < 6; ++i)
            {
                // Two hex digits, a space and the terminator fill the four bytes. Six rounds give
                // 18 characters, with a space at the end.
                char hex[4];
                std::snprintf (hex, sizeof hex, "%02x ", Core().GetVNMInformation()[i]);
                bytes += hex;
            }
            return text (bytes);
        }
        case 6:
            return text (CPG::GetOSVersionText());
        case 128:
            return number (m_Inputs.GetCount());
        case 129:
            return number (m_Outputs.GetCount());
        case 130:
            return number (destinations);
        case 131:
            return number (recording);
        case 132:
            return number (HasVisibleDestination (*this) ? 1 : 0);
        case 133:
            return number (managerVersion);
        case 134:
            return number (stackVersion);
        case kLastBuiltIn:
            return number (m_DuplicateMode);
        default:
            return false;
    }
}

// The handler serves the snapshot kinds other than 1, and having one is shown as a capability.
void CBaseLocalDevice::SetSnapshotDataHandler (CPNS::IBaseLocalDevice_SnapshotDataHandler* handler)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_SnapshotHandler = handler;
    // Own and merged word change together, so the bit shows at once and survives the next
    // UpdateCapabilities.
    for (std::uint32_t* word : {&m_OwnDeviceCapabilities, &m_DeviceCapabilities})
        *word = handler != nullptr ? *word | kServesOwnSetupData : *word & ~(std::uint32_t)kServesOwnSetupData;
}

// Hands out one block of a snapshot. Kind 1 is the device's own list of destinations; other kinds
// belong to the application's handler.
bool CBaseLocalDevice::OnCollectSnapshotDataRequest (std::uint16_t transactionId, std::uint16_t kind,
                                                     std::uint32_t reference, std::uint32_t offset,
                                                     std::uint16_t longest)
{
    if (kind != 1)
    {
        // Stays false without a handler, so the caller learns that nobody took the request. The
        // call into the application is timed.
        bool taken = false;
        if (auto* handler = m_SnapshotHandler)
            Core().GetCerbere().TimeCallback (
                [&] {
                    taken = handler->OnBaseLocalDevice_CollectSnapshotData (this, transactionId, kind, reference,
                                                                            offset, longest);
                });
        return taken;
    }
    // A device marked with bit 0 does not hand out its destination records.
    if ((GetOwnDeviceCapabilities() & kCapabilityBit0) != 0)
        return false;
    // The records come through a callback, so this method does not build them itself for a later
    // block.
    const CInternalSnapshotData::Collected block =
        m_Snapshot.Collect (offset, longest, [this] { return GetDestinationRecords(); });
    if (block.status != CInternalSnapshotData::kOk)
        return false;
    // Having no records is a valid result and gets a bare reply, not a block of length 0.
    if (block.empty)
        ReplyToRequest (transactionId);
    else
        ReplyCollectSnapshotData (transactionId, CInternalSnapshotData::kBlockFormat, block.nextOffset,
                                  (std::uint16_t)block.block.size(), block.last, block.block.data());
    return true;
}

// Takes one block of a snapshot back in, with the same split by kind as the collecting side.
bool CBaseLocalDevice::OnRestoreSnapshotDataRequest (std::uint16_t transactionId, std::uint16_t kind,
                                                     std::uint32_t reference, std::uint32_t offset,
                                                     std::uint16_t length, bool last, const std::uint8_t* block)
{
    if (kind != 1)
    {
        bool taken = false;
        if (auto* handler = m_SnapshotHandler)
            Core().GetCerbere().TimeCallback (
                [&]
                {
                    taken = handler->OnBaseLocalDevice_RestoreSnapshotData (this, transactionId, kind, reference,
                                                                            offset, length, last, block);
                });
        return taken;
    }
    // The callback is how assembled records get back into the outputs; this method does not apply
    // them itself.
    const CInternalSnapshotData::Restored result = m_Snapshot.Restore (offset, block, length, last,
                                                                       [this] (const std::vector<std::uint8_t>& records)
                                                                       { return RestoreDestinationRecords (records); });
    // A refused block is answered too: its status travels in the reply, and the request still
    // counts as taken.
    ReplyRestoreSnapshotData (transactionId, result.status, result.endOffset);
    return true;
}

namespace
{
// The live task with that id, held while `answer` runs; 9 when there is none or `answer` refuses its type.
template <typename Answer> std::uint32_t AnswerTask (CCHAICore& core, std::uint16_t transactionId, Answer&& answer)
{
    CPG::CBaseTask* task = core.GetTaskManager().FindByTransactionID (transactionId);
    if (task == nullptr)
        return 9;
    // The result is kept before the reference goes back, since the task may not be used after
    // that.
    const std::uint32_t result = answer (task);
    task->ReleaseReference();
    return result;
}
} // namespace

// Answers a collect request, at once or later, as the transaction id is all that is needed to find
// it.
std::uint32_t CBaseLocalDevice::ReplyCollectSnapshotData (std::uint16_t transactionId, std::uint8_t blockFormat,
                                                          std::uint32_t nextOffset, std::uint16_t length,
                                                          bool lastBlock, const std::uint8_t* bytes)
{
    return AnswerTask (Core(), transactionId,
                       [&] (CPG::CBaseTask* task) -> std::uint32_t
                       {
                           // Ids are shared by all kinds of task, so one that belongs to a
                           // different request is refused with 9 and not answered wrongly.
                           auto* collect = dynamic_cast<CTaskProcessSMCollectSnapshotData*> (task);
                           return collect != nullptr
                                      ? collect->Reply (blockFormat, nextOffset, length, lastBlock, bytes)
                                      : 9;
                       });
}

std::uint32_t CBaseLocalDevice::ReplyRestoreSnapshotData (std::uint16_t transactionId, std::uint8_t status,
                                                          std::uint32_t offset)
{
    return AnswerTask (Core(), transactionId,
                       [&] (CPG::CBaseTask* task) -> std::uint32_t
                       {
                           auto* restore = dynamic_cast<CTaskProcessSMRestoreSnapshotData*> (task);
                           return restore != nullptr ? restore->Reply (status, offset) : 9;
                       });
}

// Answers with no content. The shift binds before the mask, so bits 0x3100 of the type decide:
// 0x0100 gives 1 and is answered, 0x0200 gives 0 and returns 9.
std::uint32_t CBaseLocalDevice::ReplyToRequest (std::uint16_t transactionId)
{
    return AnswerTask (Core(), transactionId,
                       [] (CPG::CBaseTask* task) -> std::uint32_t
                       { return (task->GetType() >> 8 & 0x31) != 0 ? CBaseTaskProcess::SendReply (task) : 9; });
}

void CBaseLocalDevice::OnServiceMessage (const CPNS::DeviceID& sender, const CPG::CCPMessage_Generic& message)
{
    // A handler is made for each message, so it keeps no state from one to the next; what must
    // last belongs to the device.
    CDeviceServiceHandler (*this).OnServiceMessage (sender, message);
}

// ---- inputs

CPNS::IInput* CBaseLocalDevice::AddInput (const char* name, std::uint32_t capabilities, const CPNS::SectionID& section)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    CInput* input = m_Inputs.Create (*this, name, capabilities, section);
    // Marks the new input as a change still to be processed; nothing is sent from here.
    if (input != nullptr)
        m_StateFlags |= kChangePending;
    return input;
}

// Delivers a performance message by number: 0xFFFF to each input, 0x0003 to input 3, 0x8001 to a
// pipe. A number that matches nothing drops the message.
void CBaseLocalDevice::OnAppMessage (std::uint16_t number, CBaseAppMessage& message)
{
    // Has to come first, because 0xFFFF also has the pipe bit.
    if (number == kAllInputs)
    {
        // The count is read again on each pass, so the loop follows a list that shrinks while
        // messages are handled.
        for (std::uint16_t i = 0; i < m_Inputs.GetCount(); ++i)
            m_Inputs.GetAt (i)->OnAppMessage (message);
    }
    else if ((number & kPipeNumberBit) == 0)
    {
        if (CInput* input = m_Inputs.Find (number))
            input->OnAppMessage (message);
    }
    else if (CPipe* pipe = m_Pipes.Find (number))
        pipe->OnAppMessage (message);
}

// Same routing as OnAppMessage but for recording copies, which pipes do not receive.
void CBaseLocalDevice::OnRecordingCopy (std::uint16_t number, CBaseAppMessage& message)
{
    if (number == kAllInputs)
    {
        for (std::uint16_t i = 0; i < m_Inputs.GetCount(); ++i)
            m_Inputs.GetAt (i)->OnRecordingCopy (message);
    }
    else if ((number & kPipeNumberBit) == 0)
    {
        if (CInput* input = m_Inputs.Find (number))
            input->OnRecordingCopy (message);
    }
}

void CBaseLocalDevice::OnInternalControl (std::uint16_t number, CAppInternalControlMessage& message)
{
    // The exchange belongs to the device, so its commands are taken out before the number is
    // looked at.
    if (SmartConnect::IsCommand (message.GetControlType()))
    {
        m_SmartConnect.OnCommand (message);
        return;
    }
    // Controls have no case for all inputs: each one goes to a single pipe or a single input, or
    // is dropped.
    if ((number & kPipeNumberBit) != 0)
    {
        if (CPipe* pipe = m_Pipes.Find (number))
            pipe->OnMessage (message);
        return;
    }
    if (CInput* input = m_Inputs.Find (number))
        input->OnInternalControl (message);
}

namespace
{
// Whether marking would move any entry that matches e: the table's own answer
// speaks only for the last match, and a root's modules may follow it there.
bool AnyWouldChange (CDestinationDeviceTable& table, const CPNS::Endpoint& e, bool toReachable)
{
    bool any = false;
    table.ForEachUsed (
        [&] (const CDestinationDeviceEntry& entry)
        {
            // States other than kReachable count as one here: a waiting entry would change when
            // marked reachable, but not when marked unreachable.
            if (CDestinationDeviceTable::Matches (e, entry.id) &&
                (entry.state == CDestinationDeviceEntry::kReachable) != toReachable)
                any = true;
        });
    return any;
}
} // namespace

void CBaseLocalDevice::MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced, bool reconnect)
{
    // Forced: the device came back (declared anew, or no longer knows us as a
    // source) while we still held it reachable, so its inputs need connects again.
    const CPNS::Endpoint device (endpoint.deviceID, 0);
    // Asked before the table is marked; afterwards the entries would already agree and a change
    // could not be seen. The endpoint with number 0 stands for the whole device.
    const bool changed = AnyWouldChange (m_DestinationTable, device, true);
    m_DestinationTable.MarkReachable (device);
    // Without this test every repeated answer of a known peer would start the notices and
    // reconnects again.
    if (changed || forced)
    {
        DestinationChanged_();
        // The outputs get the endpoint as it came, while the table was marked with the whole
        // device.
        m_Outputs.MarkEndpointReachable (endpoint, reconnect);
        m_Pipes.OnPeerDeviceReachable (endpoint.deviceID);
    }
}

void CBaseLocalDevice::MarkEndpointUnreachable (const CPNS::Endpoint& endpoint)
{
    // Again asked before marking. Here the endpoint is matched as given, and there is no forced
    // case: a peer already lost is not reported twice.
    const bool changed = AnyWouldChange (m_DestinationTable, endpoint, false);
    m_DestinationTable.MarkUnreachable (endpoint);
    if (changed)
    {
        DestinationChanged_();
        m_Outputs.MarkEndpointUnreachable (endpoint);
        m_Pipes.OnPeerDeviceLost (endpoint.deviceID);
    }
}

// ---- pipes

CPNS::IPipe* CBaseLocalDevice::AddPipe (bool synapse)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Pipes share the destination table with the outputs, so a peer found or lost by one is known
    // to both.
    return m_Pipes.AddPipe (*this, m_DestinationTable, synapse);
}

void CBaseLocalDevice::RemoveAllPipes()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    m_Pipes.RemoveAll();
}

std::uint16_t CBaseLocalDevice::GetPipeCount()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Pipes.GetCount();
}

CPNS::IPipe* CBaseLocalDevice::GetFirstPipe()
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Pipes.GetFirst();
}

CPNS::IPipe* CBaseLocalDevice::GetNextPipe (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    return m_Pipes.GetNext (number);
}

CPNS::IPipe* CBaseLocalDevice::FindPipe (std::uint16_t number)
{
    CPG::CMACMutexLock lock (Core().GetMutex());
    // Pipe numbers keep bit 15, since OnAppMessage hands the whole number to the same lookup:
    // 0x8001, not 1.
    return m_Pipes.Find (number);
}

} // namespace CPCHAI
