/*
 * Asks for the first device that matches a filter. Start stores the source, filter and groups, and
 * each send packs them anew into a container with the transaction id the task holds at that
 * moment, so a resend needs nothing from the caller.
 */
#include "chordplex/core/TaskFindFirstDevice.h"

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_SM_Enumeration.h"

namespace CPG
{

bool CTaskFindFirstDevice::Start (const CPNS::DeviceID& source, const Filter& filter, std::uint32_t groups,
                                  CTaskManager& manager, void* userPointer, CPNS::IAsync* async)
{
    m_Source = source;
    m_Filter = filter;
    m_Groups = groups;
    // The operation's own bit, then three that are always set.
    m_Flags[0] = (filter.flags & kAnyParent) != 0 ? 1 : 0;
    m_Flags[1] = m_Flags[2] = m_Flags[3] = 1;
    return CBaseTask::Start (nullptr, {}, &manager, userPointer, kTimeoutMs, kRetries, async);
}

CDeviceDeclarationData CTaskFindFirstDevice::GetFilterRecord() const noexcept
{
    CDeviceDeclarationData record;
    record.parent = m_Filter.parent.deviceID;
    for (int i = 0; i < Filter::kCriterionCount; ++i)
        record.words[i] = m_Filter.criteria[i];
    // Words 0 to 5 hold the six criteria, so the groups land in the seventh.
    record.words[6] = m_Groups;
    // Narrowing keeps the low 16 bits: the default 0xFFFF stays all ones, while 0x12345 would go
    // out as 0x2345.
    record.shortWords[0] = (std::uint16_t)m_Filter.extended[0];
    record.shortWords[1] = (std::uint16_t)m_Filter.extended[1];
    record.longWords[0] = m_Filter.extended[2];
    record.longWords[1] = m_Filter.extended[3];
    record.moreShortWords[0] = (std::uint16_t)m_Filter.extended[4];
    record.moreShortWords[1] = (std::uint16_t)m_Filter.extended[5];
    return record;
}

void CTaskFindFirstDevice::OnTaskSendRequest()
{
    CCPContainerMessage container;
    if (container.AddSM_DeviceEnumerationFindFirstRequest (m_Groups, m_Source, GetTransactionID(), m_Source,
                                                           GetFilterRecord(), m_Flags[0] != 0, m_Flags[1] != 0,
                                                           m_Flags[2] != 0, m_Flags[3] != 0, true) == nullptr)
    {
        // Null means the request did not get into the container, so the task ends instead of
        // sending.
        Cancel();
        return;
    }
    SendContainer (container);
}

} // namespace CPG
