#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPCHAI
{

class CCHAICore;
}
namespace CPG
{
class CBaseTask;
}
namespace CPCHAI
{

// Sends the CHAI's health warnings to the network from the CHAI device. Runs
// under the CHAI's API lock.
class CHealthMonitor
{
public:
    static constexpr std::uint16_t kLevel = 0x2000;
    enum Code : std::uint16_t
    {
        kTrashcanGrowing = 0x3000,
        kTaskCountGrowing = 0x3001,
        kTaskIssue = 0x3002,
        kTooManyDestinations = 0x7100,
        kTooManyRecordingDestinations = 0x7101,
        kUnreachableDestination = 0xF102,
        kUnreachableRecordingDestination = 0xF103
    };

    explicit CHealthMonitor (CCHAICore& core) noexcept : m_Core (core) {}

    // A null source becomes the CHAI device (its input/output number kept);
    // the CHAI's title follows the title. The port's result.
    bool SendWarning (std::uint16_t kind, const CPNS::Endpoint& source, std::uint16_t code, std::uint16_t level,
                      const char* title, const char* text);

    bool WarnTrashcanGrowing (std::uint32_t itemCount);
    bool WarnTaskCountGrowing (std::uint32_t taskCount);
    bool WarnTaskRunningLong (const CPG::CBaseTask& task, std::uint32_t ageMs);
    bool WarnTaskNoReply (const CPG::CBaseTask& task);
    bool WarnTooManyDestinations (bool recording, const CPNS::DeviceID& device, std::uint16_t outputNumber);
    bool WarnUnreachableDestination (const CPNS::Endpoint& output, bool recording);

private:
    CCHAICore& m_Core;
};

} // namespace CPCHAI
