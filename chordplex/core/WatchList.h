#pragma once

#include "chordplex/core/EndpointRefArray.h"
#include "chordplex/core/SourceCollection.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPCHAI
{

class CBaseLocalDevice;
class CCHAICore;
class COutput;

// The remote devices watching one local device, or the whole CHAI, each with
// the mask of notice kinds it wants. A watcher repeats its registration; one
// that stops is dropped after five ageing steps, one step every second tick.
// Everything runs on the CHAI thread or under the API lock.
class CWatchList
{
public:
    static constexpr std::uint16_t kNoticeSignal = 0x9204;
    static constexpr std::uint16_t kHeaderWord = 0x2300;
    // Destinations and controller assignments: what a watcher naming no kind wants.
    static constexpr std::uint16_t kDefaultMask = 0x05;

    enum Kind : std::uint16_t
    {
        kindDestinations = 1,
        kindSources = 2,
        kindAssignments = 3,
        kindSmartConnect = 4,
        kindDeviceEvent = 5
    };

    CWatchList() : m_Watchers (m_Table) {}
    CWatchList (const CWatchList&) = delete;
    CWatchList& operator= (const CWatchList&) = delete;

    // True when the watcher is new; a known one is refreshed and keeps its
    // first mask. A null DeviceID is no watcher.
    bool AddWatcher (const CPNS::DeviceID& watcher, std::uint16_t mask);
    void OnTick();
    bool IsEmpty() const noexcept { return m_Watchers.GetCount() == 0; }
    const CSourceCollection& GetWatchers() const noexcept { return m_Watchers; }

    // A notice of a kind (1 to 5) with its four values, from the source
    // endpoint, to every watching device whose mask has the kind's bit. Sent
    // without flow control, also with an empty destination list; nothing at
    // all without watchers. False when the port refused it.
    bool Notify (CCHAICore& core, Kind kind, const CPNS::Endpoint& source, std::uint16_t v2, std::uint16_t v3,
                 std::uint16_t v4);
    // Kind 1: the count of the device's destinations and recording destinations.
    bool NotifyOutputsChanged (CBaseLocalDevice& device);
    // Kind 2: the count of the device's sources.
    bool NotifyInputsChanged (CBaseLocalDevice& device);
    // Kind 3: the output's controller assignments changed.
    bool NotifyOutputChanged (COutput& output);
    // Kind 4: the device's smart-connect state changed, with the change code.
    bool NotifyDeviceChanged (CBaseLocalDevice& device, std::uint16_t code);
    // Kind 5: a data property of the device was stored, with its id.
    bool NotifyDeviceEvent (CBaseLocalDevice& device, std::uint16_t code);

private:
    CEndpointRefArray m_Table;
    CSourceCollection m_Watchers;
    std::uint8_t m_TickParity = 0;
};

} // namespace CPCHAI
