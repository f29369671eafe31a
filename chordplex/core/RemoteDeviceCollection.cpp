/*
 * Keeps the list of remote devices and applies news about them to the right entries: declarations,
 * reachability and identity changes walk the list and match by full DeviceID or by root. State
 * lives in the devices' own flag bits, so one method sets a bit that another reads: the mark
 * methods set kMarked, and CheckNext clears it one device at a time. RefreshWatches sends the
 * watch masks out, and NotifyWatchers hands the resulting notices back.
 */
#include "chordplex/core/RemoteDeviceCollection.h"

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIDevice.h"
#include "chordplex/core/IRemoteDevice_WatcherNotificationHandler.h"
#include "chordplex/core/RemoteDevice.h"
#include "chordplex/core/WatchNotice.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <algorithm>

namespace CPCHAI
{

void CRemoteDeviceCollection::Add (CRemoteDevice* device)
{
    // Stores the bare pointer without taking a reference, so an entry is good only until its
    // device calls Remove.
    m_Items.push_back (device);
}

void CRemoteDeviceCollection::Remove (CRemoteDevice* device) noexcept
{
    const auto found = std::find (m_Items.begin(), m_Items.end(), device);
    if (found != m_Items.end())
        m_Items.erase (found);
}

CRemoteDevice* CRemoteDeviceCollection::FindKnown (const CPNS::DeviceID& identity) const
{
    for (CRemoteDevice* device : m_Items)
        if (device->IsKnown() && device->GetAddress().deviceID == identity)
        {
            // The reference is taken before the pointer leaves here, and the caller has to release
            // it.
            device->Acquire();
            return device;
        }
    return nullptr;
}

void CRemoteDeviceCollection::UpdateFromDeclaration (const CPNS::DeviceID& identity, const CPNS::DeviceID& parent,
                                                     const CPG::CDeclarationWords& words, const CPNS::UTF8String& name,
                                                     const CPNS::UTF8String& machineName)
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID == identity)
        {
            device->SetIdentity (parent, words, name, machineName);
            // Assigns the whole flag word instead of adding a bit: this is how kInvalid and
            // kMarked drop out, so a device still waiting for CheckNext is no longer asked.
            device->SetFlags (CRemoteDevice::kKnown);
        }
}

void CRemoteDeviceCollection::MarkRootReachable (const CPNS::Endpoint& endpoint)
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID.IsSameRoot (endpoint.deviceID))
            device->SetFlags (device->GetFlags() & ~CRemoteDevice::kInvalid);
}

void CRemoteDeviceCollection::MarkRootUnreachable (const CPNS::Endpoint& endpoint)
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID.IsSameRoot (endpoint.deviceID))
            device->SetFlags (device->GetFlags() | CRemoteDevice::kInvalid);
}

void CRemoteDeviceCollection::MarkUnreachable (const CPNS::Endpoint& endpoint)
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID == endpoint.deviceID)
            device->SetFlags (device->GetFlags() | CRemoteDevice::kInvalid);
}

void CRemoteDeviceCollection::ChangeIdentity (const CPNS::Endpoint& previous, const CPNS::DeviceID& next)
{
    for (CRemoteDevice* device : m_Items)
    {
        // Works on a copy and writes it back whole, so the rest of the endpoint survives. A device
        // at brand 1, model 2, duplicate 0, module 3 with a next of 1, 2, 5 ends as 1, 2, 5,
        // module 3.
        CPNS::Endpoint address = device->GetAddress();
        if (! address.deviceID.IsSameRoot (previous.deviceID))
            continue;
        address.deviceID.brandID = next.brandID;
        address.deviceID.modelID = next.modelID;
        address.deviceID.dupNumber = next.dupNumber;
        device->SetAddress (address);
    }
}

void CRemoteDeviceCollection::MarkRootsForCheck()
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID.moduleID == 0)
            device->SetFlags (device->GetFlags() | CRemoteDevice::kMarked);
}

void CRemoteDeviceCollection::MarkBrandModelForCheck (const CPNS::DeviceID& identity)
{
    for (CRemoteDevice* device : m_Items)
        if (device->GetAddress().deviceID.IsSameBrandModel (identity))
            device->SetFlags (device->GetFlags() | CRemoteDevice::kMarked);
}

bool CRemoteDeviceCollection::IsCheckPending() const noexcept
{
    for (const CRemoteDevice* device : m_Items)
        if ((device->GetFlags() & CRemoteDevice::kMarked) != 0)
            return true;
    return false;
}

bool CRemoteDeviceCollection::CheckNext (CCHAICore& core)
{
    for (CRemoteDevice* device : m_Items)
    {
        if ((device->GetFlags() & CRemoteDevice::kMarked) == 0)
            continue;
        // Unmarked before anything is sent, so a message that can't be built doesn't leave the
        // same device first in line for ever. True therefore says that a marked device was taken,
        // not that the question went out.
        device->SetFlags (device->GetFlags() & ~CRemoteDevice::kMarked);
        CPG::CCPContainerMessage container;
        // The && chain stops at the first failure, so nothing is sent without the message and its
        // single destination in place.
        if (container.AddSM_ServiceDevice (core.GetCHAIGroups(), core.GetCHAIDevice().GetDeviceID__(), kCheckService) !=
                nullptr &&
            container.InitializeDestinations (1) == 0 &&
            container.AddDestination (CPNS::Endpoint (device->GetAddress().deviceID, 0)) == 0)
            core.GetPort().Send (container);
        return true;
    }
    return false;
}

void CRemoteDeviceCollection::RefreshWatches (CCHAIDevice& chaiDevice)
{
    for (CRemoteDevice* device : m_Items)
        if (device->IsValid() && device->HasWatchers())
            chaiDevice.SendSignal (device->GetAddress().deviceID, kWatchRefresh, device->GetWatchMask(), 0, 0, 0, {},
                                   {});
}

void CRemoteDeviceCollection::NotifyWatchers (const CPNS::DeviceID& sender, const WatchNotice& notice)
{
    // A watcher may release a device, which then leaves the list: walked by index, each device held.
    for (std::size_t i = 0; i < m_Items.size(); ++i)
    {
        CRemoteDevice* device = m_Items[i];
        if (! (device->GetAddress().deviceID == sender) || (device->GetWatchMask() & notice.maskBit) == 0)
            continue;
        // Keeps the device alive through the callbacks even if a watcher gives up its own
        // reference. The Release below may be the last one, so the pointer must not be used after
        // it.
        device->Acquire();
        device->ForEachWatcher ([&] (CPNS::IRemoteDevice_WatcherNotificationHandler* watcher)
                                { notice.Tell (*watcher, sender); });
        device->Release();
    }
}

} // namespace CPCHAI
