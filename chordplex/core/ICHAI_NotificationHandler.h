/*
 * Gives the application one callback interface for network events: a numeric code covers the
 * general ones, and separate methods serve those that carry more data. Each callback receives the
 * CHAI it concerns, so one handler object can serve several. Endpoints, ids and texts arrive by
 * reference, so copy whatever must outlive the call.
 */
#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class ICHAI;
class IRemoteDevice;

// What happens on the network, told to the application on the CHAI thread
// with the API lock held.
class ICHAI_NotificationHandler
{
public:
    // Codes of OnCHAI_Event.
    enum : std::uint32_t
    {
        kConnected = 0,
        kDisconnected = 1,
        kDeviceExists = 2,
        kDuplicateRaised = 3,
        kNetworkSettled = 4,
        kNetworkModified = 5,
        kDuplicateResolutionRefused = 6,
        kOldNetworkManager = 7,
        kCHAIGroupsChanged = 8,
        // The numbering skips 9 here, and 12 and 13 below, so a table indexed by code must allow
        // for gaps.
        kNetworkLearnStarted = 10,
        kNetworkLearnEnded = 11,
        kSnapshotMode1Started = 14,
        kSnapshotMode2Started = 15,
        kSnapshotMode1Ended = 16,
        kSnapshotMode2Ended = 17
    };

    virtual void OnCHAI_Event (ICHAI* chai, std::uint32_t code, const Endpoint& endpoint) = 0;
    virtual void OnCHAI_DeviceDeclared (ICHAI* chai, std::uint32_t kind, IRemoteDevice* device) = 0;
    virtual void OnCHAI_DeviceRemoved (ICHAI* chai, const Endpoint& endpoint, std::uint32_t reason) = 0;
    // Anything the application keys by device id has to move from previous to next here.
    virtual void OnCHAI_DeviceIdentityChanged (ICHAI* chai, const DeviceID& previous, const DeviceID& next) = 0;
    virtual void OnCHAI_HealthWarning (ICHAI* chai, const Endpoint& source, std::uint16_t code, std::uint16_t level,
                                       const UTF8String& title, const UTF8String& text) = 0;

    virtual ~ICHAI_NotificationHandler() = default;
};

} // namespace CPNS
