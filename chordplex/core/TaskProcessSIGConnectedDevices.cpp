/*
 * Answers a request for the devices connected to a local device, one found device per pass.
 * OnTaskProcess walks the start device and, if asked, its sub-devices, and ReportNext sends the
 * next reachable entry of the current device's table. The current device, the table position and
 * the reported ids carry the walk from one pass to the next. A closing signal with 0 in place of 1
 * marks the end, after which the task aborts itself.
 */
#include "chordplex/core/TaskProcessSIGConnectedDevices.h"

#include "chordplex/core/BaseLocalDevice.h"

#include <algorithm>
#include <new>

namespace CPCHAI
{

namespace
{
// A device with this bit set adds no answers of its own, but its sub-devices may still be visited.
bool WalksItsTable (CBaseLocalDevice& device)
{
    return (device.GetOwnDeviceCapabilities() & CBaseLocalDevice::kCapabilityBit0) == 0;
}
} // namespace

CTaskProcessSIGConnectedDevices::CTaskProcessSIGConnectedDevices (CBaseLocalDevice& device,
                                                                  const CPNS::DeviceID& requester,
                                                                  bool withSubDevices) noexcept
    : CBaseTaskProcess (kType, "CTaskProcessSIGConnectedDevices", device, requester, 0),
      m_WithSubDevices (withSubDevices), m_Current (&device)
{
}

CTaskProcessSIGConnectedDevices*
CTaskProcessSIGConnectedDevices::Create (CBaseLocalDevice& device, const CPNS::DeviceID& requester, bool withSubDevices)
{
    auto* task = new (std::nothrow) CTaskProcessSIGConnectedDevices (device, requester, withSubDevices);
    if (task == nullptr)
        return nullptr;
    task->StartServed();
    task->SendNow();
    return task;
}

// Goes parent first, then children. With start A, sub-devices B and D, and C under B, the order is
// A, B, C, D: from C the climb to B finds no later sibling of C, and B's next sibling is D.
CBaseLocalDevice* CTaskProcessSIGConnectedDevices::NextInWalk (CBaseLocalDevice* device) const
{
    if (! device->GetSubDevices().empty())
        return device->GetSubDevices().front();
    // Stopping at the start device keeps its own siblings out of the walk.
    while (device != &Device())
    {
        CBaseLocalDevice* parent = device->GetParent();
        if (parent == nullptr)
            return nullptr;
        const auto& siblings = parent->GetSubDevices();
        auto at = std::find (siblings.begin(), siblings.end(), device);
        if (at != siblings.end() && ++at != siblings.end())
            return *at;
        device = parent;
    }
    return nullptr;
}

bool CTaskProcessSIGConnectedDevices::IsInWalk (const CBaseLocalDevice* device) const
{
    // Searched from the start device down, comparing addresses only: a sub-device removed since the
    // last pass may be gone.
    for (CBaseLocalDevice* d = &Device(); d != nullptr; d = NextInWalk (d))
        if (d == device)
            return true;
    return false;
}

bool CTaskProcessSIGConnectedDevices::ReportNext()
{
    if (! WalksItsTable (*m_Current))
        return false;
    CDestinationDeviceTable& table = m_Current->GetDestinationTable();
    // Free, waiting or already reported entries are passed over: they must not hide the reachable ones after them.
    while (m_Position < table.GetCount())
    {
        // The position moves on before the entry is judged, so the next pass resumes after it.
        const CDestinationDeviceEntry* entry = table.GetEntry (m_Position++);
        if (entry == nullptr || entry->state != CDestinationDeviceEntry::kReachable)
            continue;
        try
        {
            if (! m_Reported.insert (entry->id).second)
                continue;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        m_Current->SendSignal (GetRequester(), kAnswer, 1, 0, 0, 0, {}, CPNS::Endpoint (entry->id, 0));
        return true;
    }
    return false;
}

void CTaskProcessSIGConnectedDevices::OnTaskProcess (std::uint32_t)
{
    // The address is checked before each use, since the device may have gone between passes; in
    // that case the loop ends and the closing signal is sent.
    while (m_Current != nullptr && IsInWalk (m_Current))
    {
        if (ReportNext())
        {
            // One answer a pass, the next pass soon.
            SendNow();
            return;
        }
        // Ids are remembered per device, so one reachable from two devices in the walk is answered
        // twice.
        m_Reported.clear();
        m_Position = 0;
        if (! m_WithSubDevices)
            break;
        m_Current = NextInWalk (m_Current);
    }
    Device().SendSignal (GetRequester(), kAnswer, 0, 0, 0, 0, {}, {});
    Abort();
}

} // namespace CPCHAI
