/*
 * Keeps the devices that watch for changes and sends them notices. A registration adds or
 * refreshes a watcher, ticks age out the silent ones, and the specific notices go through one
 * common method that picks the targets by mask bit and hands a single container to the port.
 */
#include "chordplex/core/WatchList.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/CHAIPort.h"
#include "chordplex/core/Output.h"
#include "chordplex/runtime/CPContainerMessage.h"

namespace CPCHAI
{

bool CWatchList::AddWatcher (const CPNS::DeviceID& watcher, std::uint16_t mask)
{
    // A sender without identity could never be addressed, and each of its
    // registrations would look new.
    if (watcher.IsNull())
        return false;
    // Endpoint number 0 stands for the whole device, so repeated registrations meet the same
    // entry.
    return m_Watchers.AddOrRefreshWithValue (CPNS::Endpoint (watcher, 0), mask != 0 ? mask : kDefaultMask);
}

void CWatchList::OnTick()
{
    // Flips between 0 and 1 from a start of 0, so the first tick returns and the second does the
    // ageing step.
    m_TickParity ^= 1;
    if (m_TickParity != 0)
        return;
    // Expired watchers go before the ageing, so one that expires in this step stays listed until
    // the next step, and a registration in between can still refresh it.
    while (! m_Watchers.RemoveFirstExpired().IsNull())
    {
    }
    m_Watchers.AgeAll();
}

bool CWatchList::Notify (CCHAICore& core, Kind kind, const CPNS::Endpoint& source, std::uint16_t v2, std::uint16_t v3,
                         std::uint16_t v4)
{
    // Nothing to send counts as success. The range check also keeps the shift below from going
    // negative.
    if (IsEmpty() || kind < kindDestinations || kind > kindDeviceEvent)
        return true;
    // Kind 1 is bit 0, so kind 3 gives 0x04; the default mask 0x05 therefore covers kinds 1 and 3.
    const auto bit = (std::uint16_t) (1u << (kind - 1));
    CPG::CCPContainerMessage container;
    // Too many watchers still sends to those that fitted.
    (void)m_Watchers.FillWatchTargets (bit, container, kHeaderWord, source, core.GetCHAIGroups());
    if (container.AddSM_Signal (kNoticeSignal, kind, v2, v3, v4, CPNS::UTF8String(), CPNS::Endpoint()) == nullptr)
        return false;
    return core.GetPort().Send (container);
}

bool CWatchList::NotifyOutputsChanged (CBaseLocalDevice& device)
{
    return Notify (*device.GetCore(), kindDestinations, CPNS::Endpoint (device.GetIdentity(), 0),
                   device.GetOutputs().CountDestinations(), 0, 0);
}

bool CWatchList::NotifyInputsChanged (CBaseLocalDevice& device)
{
    return Notify (*device.GetCore(), kindSources, CPNS::Endpoint (device.GetIdentity(), 0),
                   (std::uint16_t)device.GetInputs().CountSources(), 0, 0);
}

bool CWatchList::NotifyOutputChanged (COutput& output)
{
    // The output's ID travels as the value, from which WatchNotice rebuilds the endpoint together
    // with the sender.
    return Notify (*output.GetCore(), kindAssignments, output.GetEndpoint(), output.GetOutputID(), 0, 0);
}

bool CWatchList::NotifyDeviceEvent (CBaseLocalDevice& device, std::uint16_t code)
{
    return Notify (*device.GetCore(), kindDeviceEvent, CPNS::Endpoint (device.GetIdentity(), 0), code, 0, 0);
}

bool CWatchList::NotifyDeviceChanged (CBaseLocalDevice& device, std::uint16_t code)
{
    // The code goes in the second value behind a 0, because WatchNotice uses the first value of
    // kind 4 to choose between two calls.
    return Notify (*device.GetCore(), kindSmartConnect, CPNS::Endpoint (device.GetIdentity(), 0), 0, code, 0);
}

} // namespace CPCHAI
