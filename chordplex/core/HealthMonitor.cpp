/*
 * Builds health warnings as text plus a code and sends each in a container of its own through the
 * CHAI's port. The Warn methods choose code, title and text, and SendWarning does the sending for
 * all of them. Nothing here counts, times or limits repeats: the caller decides when a warning is
 * due, and each call makes a new message.
 */
#include "chordplex/core/HealthMonitor.h"

#include "chordplex/core/BaseTask.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/runtime/CPContainerMessage.h"

#include <cstdio>

namespace CPCHAI
{

bool CHealthMonitor::SendWarning (std::uint16_t kind, const CPNS::Endpoint& source, std::uint16_t code,
                                  std::uint16_t level, const char* title, const char* text)
{
    const CPNS::UTF8String fullTitle = CPNS::UTF8String (title) + m_Core.GetCHAITitle();
    CPNS::Endpoint from = source;
    if (from.IsNull())
        from.deviceID = m_Core.GetCHAIDevice().GetDeviceID__();

    CPG::CCPContainerMessage container;
    // When the warning cannot be added, the method returns false before the port is used.
    if (container.AddHM_Warning (kind != 0, m_Core.GetCHAIGroups(), from, code, level, fullTitle,
                                 CPNS::UTF8String (text)) == nullptr)
        return false;
    return m_Core.GetPort().Send (container);
}

bool CHealthMonitor::WarnTrashcanGrowing (std::uint32_t itemCount)
{
    CPNS::UTF8String text ("Trashcan seems to be growing out of control (");
    text.AppendDecimal ((std::int32_t)itemCount);
    text += " objects). Please check application source code for missing Release() on hooked object!";
    return SendWarning (0, {}, kTrashcanGrowing, kLevel, "Trashcan issue", text);
}

bool CHealthMonitor::WarnTaskCountGrowing (std::uint32_t taskCount)
{
    CPNS::UTF8String text ("Task number seems to be growing out of control (");
    text.AppendDecimal ((std::int32_t)taskCount);
    text += " tasks). Please check application source code for missing Reply to Request!";
    return SendWarning (0, {}, kTaskCountGrowing, kLevel, "Task issue", text);
}

namespace
{
CPNS::UTF8String TaskText (const CPG::CBaseTask& task)
{
    char id[8];
    // An ID up to 0xFFFF needs 7 bytes with the terminator, as in 0x001a for 26; snprintf would
    // cut a longer one to fit the buffer.
    std::snprintf (id, sizeof id, "0x%04x", (unsigned)task.GetTransactionID());
    return CPNS::UTF8String ("The task ") + task.GetName() + " (TID:" + id + ")";
}
} // namespace

bool CHealthMonitor::WarnTaskRunningLong (const CPG::CBaseTask& task, std::uint32_t ageMs)
{
    CPNS::UTF8String text = TaskText (task) + " is running for ";
    // Whole seconds, rounded down: 61900 ms is shown as 61.
    text.AppendDecimal ((std::int32_t) (ageMs / 1000));
    // No space before "seconds": peers match the text as it stands.
    text += "seconds. ";
    text += task.GetDescription();
    return SendWarning (0, {}, kTaskIssue, kLevel, "Task issue", text);
}

// The 60 seconds are fixed text, so the caller has to apply that same limit.
bool CHealthMonitor::WarnTaskNoReply (const CPG::CBaseTask& task)
{
    const CPNS::UTF8String text = TaskText (task) + " has no Reply for its Request after 60 seconds.";
    return SendWarning (0, {}, kTaskIssue, kLevel, "Task issue", text);
}

// The warning names the output as its source, and its text is empty: the title and code carry the
// message.
bool CHealthMonitor::WarnTooManyDestinations (bool recording, const CPNS::DeviceID& device, std::uint16_t outputNumber)
{
    return SendWarning (0, CPNS::Endpoint (device, outputNumber),
                        recording ? kTooManyRecordingDestinations : kTooManyDestinations, kLevel,
                        recording ? "Too many recording destination" : "Too many destination", "");
}

// This only reports the removal; taking the destination off the output is up to the caller.
bool CHealthMonitor::WarnUnreachableDestination (const CPNS::Endpoint& output, bool recording)
{
    return SendWarning (0, output, recording ? kUnreachableRecordingDestination : kUnreachableDestination, kLevel,
                        recording ? "Unreachable Recording Destination" : "Unreachable Destination",
                        "A unreachable destination has been automatically removed after 60 seconds.");
}

} // namespace CPCHAI
