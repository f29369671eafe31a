#pragma once

#include "chordplex/core/IObject_NotificationHandler.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPG
{
class CCPContainerMessage;
}

namespace CPCHAI
{

class CAppInternalControlMessage;
class CInput;
class COutput;

// An output as a clock source for the inputs it feeds, and its signals and
// value queries to its destinations. Each operation builds its own
// container apart from the output's pending one, and takes the API lock.
class COutputClock : private CPNS::IObject_NotificationHandler
{
public:
    static constexpr std::uint32_t kClockGenerator = CPNS::Enums::IOC_Clock;
    static constexpr std::uint32_t kClockCapable = CPNS::Enums::IOC_ClockCapable;
    static constexpr std::uint16_t kSignalHeader = 0x2300;
    static constexpr std::uint16_t kControlHeader = 0x3700;
    static constexpr std::uint16_t kSyncHeader = 0x3784;

    enum Result : std::uint32_t
    {
        kOk = 0,
        kNotSent = 1,
        kNeedsCapability = 7,
        kNoRoutingBit = 20,
        kNoDestination = 21,
        kTooMany = 23,
        kOutOfRange = 29
    };

    explicit COutputClock (COutput& output) noexcept : m_Output (output) {}
    ~COutputClock() override;
    COutputClock (const COutputClock&) = delete;
    COutputClock& operator= (const COutputClock&) = delete;

    std::uint32_t SendSignal (std::uint32_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                              std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint);
    // A resolution of 0 is refused (29): no sync position would fit it, and
    // choosing the listeners divides by it.
    std::uint32_t SetClockDefinition (std::uint16_t clockID, std::uint8_t resolution);
    void SendClockDefinition();
    std::uint32_t SendClockSync (std::uint16_t position);
    // The listener may belong to another device of the CHAI: it is let go when it is destroyed.
    std::uint32_t SetClockListener (CInput* input);
    std::uint32_t SendClockCommand (std::uint32_t command);
    std::uint32_t SendClockPosition (std::uint32_t code, std::uint8_t flag, std::uint32_t position);
    std::uint32_t QueryCurrentParameterValues();
    // A clock position the output received: relayed when asked, then handed to the listener.
    void OnClockPosition (const CAppInternalControlMessage& message);

    // Whether a listener of resolution `listener` hears position p from a clock of resolution `own`.
    static bool ListenerHears (std::uint8_t listener, std::uint8_t own, std::uint16_t p) noexcept;

    std::uint16_t GetClockID() const noexcept { return m_ClockID; }
    std::uint8_t GetResolution() const noexcept { return m_Resolution; }
    CInput* GetListener() const noexcept { return m_Listener; }

private:
    void OnObject_Destroyed (CPNS::IHookedObject* object) override;
    // Addressed to the destinations, the too-many warning raised: 0, 21 or 23.
    std::uint32_t Fill (CPG::CCPContainerMessage& container, std::uint16_t header, bool includeWaiting);
    // To the destinations (waiting ones too) through flow control; 0, 1, 21 or 23.
    std::uint32_t SendControl (CAppInternalControlMessage* message);

    COutput& m_Output;
    std::uint16_t m_ClockID = 0xFFFF;
    std::uint8_t m_Resolution = 1;
    CInput* m_Listener = nullptr;
};

} // namespace CPCHAI
