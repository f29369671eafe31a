#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IPipe_NotificationHandler;

// A two-way port of a local device: it sends application messages to its
// peer pipes on other devices and receives theirs. Every operation takes the
// CHAI's API lock.
class IPipe : public virtual IObject
{
public:
    ~IPipe() override = default;

    virtual IBaseLocalDevice* GetLocalDevice() = 0;
    virtual void RegisterNotificationHandler (IPipe_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IPipe_NotificationHandler* handler) = 0;
    virtual std::uint16_t GetPipeID() = 0;
    virtual bool IsSynapse() = 0;
    virtual bool HasReachablePeer() = 0;
    virtual void RemoveAllPeers() = 0;
    // 0; 38 when the endpoint is not a pipe (number not above 0x8000); 23 when 32 peers are held.
    virtual std::uint32_t AddPeer (const Endpoint& peer) = 0;
    // 0, or 2 when it was not a peer.
    virtual std::uint32_t RemovePeer (const Endpoint& peer) = 0;
    // 0, or 2 when the endpoint is not a reachable peer.
    virtual std::uint32_t KeepOnlyPeer (const Endpoint& peer) = 0;
    virtual std::uint16_t GetPeerCount() = 0;
    // Marked disabled while its device is not reachable; null out of range.
    virtual Endpoint GetPeer (std::uint16_t index) = 0;
    virtual void ClearTimeStamp() = 0;
    virtual void SetTimeStampFlag() = 0;
    virtual void SetTimeStampSongPosition (std::uint32_t position) = 0;
    virtual void SetTimeStampSystemTime (std::uint64_t time) = 0;
    virtual void SetTimeStampSystemTimeNow() = 0;
    // No reachable peer is blocked by flow control.
    virtual bool IsReadyToSend() = 0;
    // The message stays the caller's. 0; 13 when only waiting peers took it;
    // 1, 21, 23 or 30 (see the pipe).
    virtual std::uint32_t SendMessage (IBaseMessage* message, bool flush) = 0;
    virtual std::uint32_t Send (const IBaseMessage* message) = 0;
    virtual std::uint32_t Flush() = 0;
    // To the reachable peers: 0, 1 not sent, 20 without bit 0x1000, 21 without a reachable peer.
    virtual std::uint32_t SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                      std::uint16_t v4, const char* text, const Endpoint& endpoint) = 0;
    // To the pipe's sources: 0, 1 not sent, 21 without a source.
    virtual std::uint32_t RefreshCurrentModifierParameterValue (const ParameterID& parameter, const Value& value,
                                                                const char* text, std::uint16_t attributes) = 0;
    virtual std::uint32_t RefreshCurrentSelectorParameterValue (const ParameterID& parameter, std::uint16_t value,
                                                                const char* text, std::uint16_t attributes,
                                                                std::uint16_t scaledPosition) = 0;
    virtual std::uint32_t RefreshCurrentTextParameterValue (const ParameterID& parameter, const char* text,
                                                            std::uint16_t attributes) = 0;
    virtual std::uint32_t DataConsumed() = 0;
};

} // namespace CPNS
