#pragma once

#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPCHAI
{

class CBaseAppMessage;
class CCHAICore;
class CDestinationCollection;

// The send path that outputs and pipes share: one pending container, built
// lazily from the owner's destination lists and time stamp, that messages
// join through outgoing flow control; a full container goes out and a fresh
// one takes the message. Also the wait after a bulk message. The owner holds
// the API lock for every operation and says which endpoints a fresh
// container goes to.
class CSendPath
{
public:
    class Owner
    {
    public:
        // Adds the owner's destinations (AddDestinations) to the reset container: 0 or a result code.
        virtual std::uint32_t AddressContainer (bool includeWaiting, const CPNS::Endpoint& excluded) = 0;
        // No destination that would receive is blocked by flow control.
        virtual bool DestinationsFlowFree (bool includeWaiting) = 0;

    protected:
        ~Owner() = default;
    };

    enum Result : std::uint32_t
    {
        kOK = 0,
        kNotSent = 1,
        kNoDestination = 21,
        kTooMany = 23,
        kTooManyRecording = 24,
        kNotNow = 30
    };
    enum TimeStampOption : std::uint16_t
    {
        kSongPositionOption = 0x0001,
        kSystemTimeOption = 0x0002,
        kTimeFlagOption = 0x8000
    };

    CSendPath (CCHAICore& core, Owner& owner) noexcept : m_Core (core), m_Owner (owner) {}
    CSendPath (const CSendPath&) = delete;
    CSendPath& operator= (const CSendPath&) = delete;

    // The time stamp of the containers prepared from now on.
    void ResetTimeStamp() noexcept;
    void SetTimeStampFlag() noexcept { m_TimeStampOptions |= kTimeFlagOption; }
    void SetTimeStampSongPosition (std::uint32_t position) noexcept;
    void SetTimeStampSystemTime (std::uint64_t time) noexcept;
    // The core's synchronized time.
    void SetTimeStampNow();
    std::uint16_t GetTimeStampOptions() const noexcept { return m_TimeStampOptions; }

    // The next message prepares a fresh container.
    bool NeedsPrepare() const noexcept { return m_Prepare; }
    void Invalidate() noexcept { m_Prepare = true; }

    // Flushes what is pending (its result in `flushed`), resets the container
    // with the header word, groups, `source` and the time stamp, and lets the
    // owner address it: 0, 21 when it went to nobody, or the owner's code; 30,
    // the container untouched, while a destination holds the pending messages back.
    std::uint32_t Prepare (const CPNS::Endpoint& source, bool includeWaiting, const CPNS::Endpoint& excluded = {},
                           std::uint32_t* flushed = nullptr);
    // Adds the list's active items but `excluded`, each endpoint once: 0, or
    // 23 (24 for the recording list) with a health warning when they do not fit.
    std::uint32_t AddDestinations (const CDestinationCollection& list, bool includeWaiting, bool recording,
                                   const CPNS::Endpoint& excluded);
    // Appends the message through outgoing flow control; when the container
    // is full it goes out, a fresh one is prepared as the last was and the
    // message tried once more. 0 with flow control's answer in `checked`, or
    // the failed send (1) or preparation.
    std::uint32_t Append (const CBaseAppMessage& message, bool includeWaiting, std::uint32_t& checked);
    // The container goes to the port and a fresh one is due; false when the port did not take it.
    bool SendContainer();
    // Pending messages go now: 0 (also with none), 21 with no destination, 30
    // while a destination is blocked (they stay), 1 when the port refused.
    std::uint32_t Flush (bool includeWaiting = false);

    static bool IsBulk (const CBaseAppMessage& message) noexcept;
    static bool IsAccepted (std::uint32_t checked) noexcept;
    // Ticks left before another bulk message may go, unless the receiver confirms first.
    std::uint8_t GetBulkWait() const noexcept { return m_BulkWait; }
    void StartBulkWait (std::uint8_t ticks) noexcept { m_BulkWait = ticks; }
    void TickBulkWait() noexcept;
    // True when a wait was running.
    bool EndBulkWait() noexcept;

    bool HasMessages() const noexcept { return m_Container.GetMessages().GetFirst() != nullptr; }
    bool IsDiagnostics() const noexcept;
    CPG::CCPContainerMessage& GetContainer() noexcept { return m_Container; }
    const CPG::CCPContainerMessage& GetContainer() const noexcept { return m_Container; }

private:
    CCHAICore& m_Core;
    Owner& m_Owner;
    CPG::CCPContainerMessage m_Container;
    CPNS::Endpoint m_Excluded;
    std::uint64_t m_SystemTime = 0;
    std::uint32_t m_SongPosition = 0;
    std::uint16_t m_TimeStampOptions = 0;
    std::uint8_t m_BulkWait = 0;
    bool m_Prepare = true;
};

} // namespace CPCHAI
