/*
 * Collects outgoing messages in one pending container and hands it to the core's port. Prepare
 * stamps and addresses a fresh container, Append asks flow control whether a message fits, and a
 * full container or a Flush leads to SendContainer, which empties the container and marks a new
 * one as due. The time stamp setters only change members that the next Prepare reads, so they must
 * run before it. The bulk wait is a separate countdown that does not touch the container.
 */
#include "chordplex/core/SendPath.h"

#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/BaseAppMessage.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DestinationCollection.h"
#include "chordplex/core/FlowControl.h"

namespace CPCHAI
{
namespace
{
constexpr std::uint16_t kContainerHeader = 0x3784;
// Differs from kContainerHeader in bit 0x20 alone; Prepare takes this one as soon as any time
// stamp option is set.
constexpr std::uint16_t kTimedContainerHeader = 0x37A4;
constexpr std::uint8_t kDiagnosticsClass = 0x5B;
} // namespace

void CSendPath::ResetTimeStamp() noexcept
{
    m_TimeStampOptions = 0;
    m_SongPosition = 0;
    m_SystemTime = 0;
}

void CSendPath::SetTimeStampSongPosition (std::uint32_t position) noexcept
{
    m_TimeStampOptions |= kSongPositionOption;
    m_SongPosition = position;
}

void CSendPath::SetTimeStampSystemTime (std::uint64_t time) noexcept
{
    m_TimeStampOptions |= kSystemTimeOption;
    m_SystemTime = time;
}

void CSendPath::SetTimeStampNow()
{
    SetTimeStampSystemTime (m_Core.GetClockFilter().GetSynchronizedTime());
}

bool CSendPath::IsBulk (const CBaseAppMessage& message) noexcept
{
    const std::uint32_t type = message.GetObjectType();
    return type == CAppMIDISysex::kObjectType || type == CAppDataTransferMessage::kObjectType;
}

bool CSendPath::IsAccepted (std::uint32_t checked) noexcept
{
    return checked == CFlowControl::kAccepted || checked == CFlowControl::kAcceptedOverCapacity;
}

// Compares the upper byte of the header word: the 0x3784 that Prepare writes gives 0x37 and does
// not match.
bool CSendPath::IsDiagnostics() const noexcept
{
    return (m_Container.GetHeaderWord() >> 8) == kDiagnosticsClass;
}

void CSendPath::TickBulkWait() noexcept
{
    if (m_BulkWait > 0)
        --m_BulkWait;
}

bool CSendPath::EndBulkWait() noexcept
{
    const bool waiting = m_BulkWait != 0;
    m_BulkWait = 0;
    return waiting;
}

std::uint32_t CSendPath::AddDestinations (const CDestinationCollection& list, bool includeWaiting, bool recording,
                                          const CPNS::Endpoint& excluded)
{
    // Counted before exclusions and duplicates are taken out, so the space reserved is an upper
    // bound on what the loop adds.
    const std::uint16_t n = list.CountActive (includeWaiting);
    const std::uint32_t reserved =
        recording ? m_Container.InitializeRecordingDestinations (n) : m_Container.InitializeDestinations (n);
    const CPNS::Endpoint& source = m_Container.GetSource();
    if (reserved != 0)
    {
        m_Core.GetHealthMonitor().WarnTooManyDestinations (recording, source.deviceID, source.inoutID);
        return recording ? kTooManyRecording : kTooMany;
    }
    for (std::uint16_t i = 0; i < list.GetCount(); ++i)
    {
        const CPNS::Endpoint e = list.Get (i);
        if (! list.IsActive (i, includeWaiting) || e.IsNull() || (! excluded.IsNull() && e == excluded))
            continue;
        // Two items for one endpoint (one added while its device waited) address it once.
        const CPG::CDestinationList& listed =
            recording ? m_Container.GetRecordingDestinations() : m_Container.GetDestinations();
        bool seen = false;
        for (std::uint16_t j = 0; j < listed.GetCount() && ! seen; ++j)
            seen = listed[j] == e;
        if (! seen)
            recording ? m_Container.AddRecordingDestination (e) : m_Container.AddDestination (e);
    }
    return kOK;
}

std::uint32_t CSendPath::Prepare (const CPNS::Endpoint& source, bool includeWaiting, const CPNS::Endpoint& excluded,
                                  std::uint32_t* flushed)
{
    // Pending messages go out under their old address and time stamp, so this has to come before
    // the Clear below. Results other than kNotNow do not stop the preparation: after kNotSent or
    // kNoDestination the old messages are lost and only `flushed` tells the caller.
    const std::uint32_t flush = HasMessages() ? Flush() : kOK;
    if (flushed != nullptr)
        *flushed = flush;
    // Messages a blocked destination holds back stay for the next flush.
    if (flush == kNotNow)
        return kNotNow;
    m_Prepare = false;
    // Kept so that Append can address the follow-up container with the same exclusion.
    m_Excluded = excluded;
    m_Container.Clear();
    m_Container.SetHeaderWord (m_TimeStampOptions != 0 ? kTimedContainerHeader : kContainerHeader);
    m_Container.SetCHAIGroups (m_Core.GetCHAIGroups());
    m_Container.SetSource (source);
    if ((m_TimeStampOptions & kTimeFlagOption) != 0)
        m_Container.SetTimeStampFlag (true);
    if ((m_TimeStampOptions & kSongPositionOption) != 0)
        m_Container.SetTimeStampSongPosition (m_SongPosition);
    if ((m_TimeStampOptions & kSystemTimeOption) != 0)
        m_Container.SetTimeStampSystemTime (m_SystemTime);
    if (const std::uint32_t result = m_Owner.AddressContainer (includeWaiting, excluded); result != kOK)
        return result;
    if (m_Container.GetDestinations().GetCount() == 0 && m_Container.GetRecordingDestinations().GetCount() == 0)
        return kNoDestination;
    return kOK;
}

bool CSendPath::SendContainer()
{
    // The container is cleared even when the port refuses it: its messages are dropped, not kept
    // for another try.
    const bool sent = m_Core.GetPort().Send (m_Container);
    m_Container.Clear();
    m_Prepare = true;
    return sent;
}

std::uint32_t CSendPath::Append (const CBaseAppMessage& message, bool includeWaiting, std::uint32_t& checked)
{
    CFlowControl& flow = m_Core.GetFlowControl();
    checked = flow.CheckOutgoing (m_Container, &message);
    if (checked != CFlowControl::kContainerFull)
        return kOK;
    // Copied, since SendContainer clears the container that holds it and Prepare needs the same
    // source again.
    const CPNS::Endpoint source = m_Container.GetSource();
    if (! SendContainer())
        return kNotSent;
    if (const std::uint32_t prepared = Prepare (source, includeWaiting, m_Excluded); prepared != kOK)
        return prepared;
    // This second answer is final: kOK is returned even if `checked` says kContainerFull again, so
    // the caller has to look at `checked` as well.
    checked = flow.CheckOutgoing (m_Container, &message);
    return kOK;
}

std::uint32_t CSendPath::Flush (bool includeWaiting)
{
    if (! HasMessages())
        return kOK;
    if (m_Container.GetDestinations().GetCount() == 0)
    {
        m_Prepare = true;
        return kNoDestination;
    }
    // Tested before SendContainer because that call empties the container; on kNotNow the messages
    // must still be there for a later flush.
    if (! m_Owner.DestinationsFlowFree (includeWaiting))
        return kNotNow;
    return SendContainer() ? kOK : kNotSent;
}

} // namespace CPCHAI
