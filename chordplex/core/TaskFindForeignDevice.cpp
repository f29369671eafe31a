/*
 * Moves a device enumeration one step on or back from a known position. Start keeps the position
 * and direction, and each send builds a find-next or find-previous request from them under the
 * task's current transaction id.
 */
#include "chordplex/core/TaskFindForeignDevice.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

namespace CPG
{

bool CTaskFindForeignDevice::Start (const CPNS::DeviceID& source, bool forward, const CDeviceDeclarationData& position,
                                    CTaskManager& manager, void* userPointer, CPNS::IAsync* async)
{
    // Stored before the base start, since sending reads these members.
    m_Source = source;
    m_Forward = forward;
    m_Position = position;
    return CBaseTask::Start (nullptr, {}, &manager, userPointer, kTimeoutMs, kRetries, async);
}

void CTaskFindForeignDevice::OnTaskSendRequest()
{
    CCPContainerMessage container;
    const bool added = m_Forward ? container.AddSM_DeviceEnumerationFindNextRequest (m_Source, GetTransactionID(),
                                                                                     m_Source, m_Position) != nullptr
                                 : container.AddSM_DeviceEnumerationFindPreviousRequest (
                                       m_Source, GetTransactionID(), m_Source, m_Position) != nullptr;
    if (! added)
    {
        Cancel();
        return;
    }
    SendContainer (container);
}

} // namespace CPG
