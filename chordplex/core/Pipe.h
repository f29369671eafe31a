#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/DestinationCollection.h"
#include "chordplex/core/HandlerCollection.h"
#include "chordplex/core/IPipe.h"
#include "chordplex/core/SendPath.h"
#include "chordplex/core/SourceCollection.h"

#include <cstdint>

namespace CPNS
{
class IPipe_NotificationHandler;
}

namespace CPCHAI
{

class CAppInternalControlMessage;
class CBaseAppMessage;
class CBaseLocalDevice;
class CEndpointRefArray;

// A two-way port: up to 32 peer pipes it sends to (through the same send
// path as an output) and the sources it hears from; a source that speaks
// first becomes a peer too. A synapse also relays what one peer sends to the
// others. Numbered from 0xFFFE down by its device. Public operations take the
// CHAI's API lock; the stack's own run with it held.
class CPipe : public CCHAIObject, public virtual CPNS::IPipe, private CSendPath::Owner
{
public:
    static constexpr std::uint16_t kObjectType = 5;
    static constexpr std::uint16_t kMaxPeers = 32;
    static constexpr std::uint16_t kNoID = 0xFFFF;
    // Pipe numbers are above this; outputs and inputs are at or below it.
    static constexpr std::uint16_t kNumberBit = 0x8000;
    // Ticks a large transfer waits for its data-consumed report.
    static constexpr std::uint8_t kLargeTransferTicks = 2;

    enum Result : std::uint32_t
    {
        kOK = 0,
        kNotSent = 1,
        kNotPeer = 2,
        kNoData = 6,
        kWaitingOnly = 13,
        kNoRoutingBit = 20,
        kNoPeer = 21,
        kOutOfMemory = 22,
        kTooMany = 23,
        kNotNow = 30,
        kNotPipeNumber = 38
    };

    CPipe (CBaseLocalDevice& owner, CDestinationDeviceTable& destinations, CEndpointRefArray& sources, bool synapse);
    ~CPipe() override;

    // IPipe.
    CPNS::IBaseLocalDevice* GetLocalDevice() override;
    void RegisterNotificationHandler (CPNS::IPipe_NotificationHandler* handler) override;
    void UnregisterNotificationHandler (CPNS::IPipe_NotificationHandler* handler) override;
    std::uint16_t GetPipeID() override;
    bool IsSynapse() override;
    bool HasReachablePeer() override;
    void RemoveAllPeers() override;
    std::uint32_t AddPeer (const CPNS::Endpoint& peer) override;
    std::uint32_t RemovePeer (const CPNS::Endpoint& peer) override;
    std::uint32_t KeepOnlyPeer (const CPNS::Endpoint& peer) override;
    std::uint16_t GetPeerCount() override;
    CPNS::Endpoint GetPeer (std::uint16_t index) override;
    void ClearTimeStamp() override;
    void SetTimeStampFlag() override;
    void SetTimeStampSongPosition (std::uint32_t position) override;
    void SetTimeStampSystemTime (std::uint64_t time) override;
    void SetTimeStampSystemTimeNow() override;
    bool IsReadyToSend() override;
    std::uint32_t SendMessage (CPNS::IBaseMessage* message, bool flush) override;
    std::uint32_t Send (const CPNS::IBaseMessage* message) override;
    std::uint32_t Flush() override;
    std::uint32_t SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                              std::uint16_t v4, const char* text, const CPNS::Endpoint& endpoint) override;
    std::uint32_t RefreshCurrentModifierParameterValue (const CPNS::ParameterID& parameter, const CPNS::Value& value,
                                                        const char* text, std::uint16_t attributes) override;
    std::uint32_t RefreshCurrentSelectorParameterValue (const CPNS::ParameterID& parameter, std::uint16_t value,
                                                        const char* text, std::uint16_t attributes,
                                                        std::uint16_t scaledPosition) override;
    std::uint32_t RefreshCurrentTextParameterValue (const CPNS::ParameterID& parameter, const char* text,
                                                    std::uint16_t attributes) override;
    std::uint32_t DataConsumed() override;

    // API lock held: the device's side.
    std::uint16_t GetID() const noexcept { return m_ID; }
    void SetID (std::uint16_t id) noexcept { m_ID = id; }
    CPNS::Endpoint GetEndpoint() const;
    // An application message addressed to this pipe.
    void OnAppMessage (CBaseAppMessage& message);
    // A received internal control addressed to this pipe.
    void OnMessage (const CAppInternalControlMessage& message);
    bool HasSource (const CPNS::DeviceID& id) const;
    // Null: every peer; a root: the root and its modules; else that device.
    void OnPeerDeviceLost (const CPNS::DeviceID& id);
    void OnPeerDeviceReachable (const CPNS::DeviceID& id);
    void OnPeerDuplicateNumberChanged (const CPNS::DeviceID& id, std::uint32_t duplicateNumber);
    void OnTick (bool secondPhase);
    // The pipe goes: its peers hear a disconnect, its handlers nothing more.
    void Close();
    std::uint8_t GetLargeTransferCounter() const noexcept { return m_Send.GetBulkWait(); }
    const CSourceCollection& GetSources() const noexcept { return m_Sources; }

private:
    std::uint32_t AddressContainer (bool includeWaiting, const CPNS::Endpoint& excluded) override;
    bool DestinationsFlowFree (bool includeWaiting) override;

    CCHAICore& Core() const noexcept { return *GetCore(); }
    std::uint32_t PrepareContainer (const CPNS::Endpoint& excluded, bool includeWaiting);
    std::uint32_t FlushLocked();
    // True when the endpoint was not a peer yet and now is.
    bool AddAsPeer (const CPNS::Endpoint& peer, std::uint32_t& result);
    bool RemoveAsPeer (const CPNS::Endpoint& peer);
    void Relay (const CBaseAppMessage& message);
    void SendConnect (const CPNS::Endpoint& peer);
    void SendDisconnect (const CPNS::Endpoint& peer);
    // A control in a container of its own, through outgoing flow control; the message is released.
    bool SendControl (CAppInternalControlMessage* message, const CPNS::Endpoint* target);
    // 21 without a source.
    std::uint32_t SendToSources (CAppInternalControlMessage* message);
    void NotifyPeerChange (const CPNS::Endpoint& peer, bool connected);
    template <typename Call> void Tell (Call&& call);

    CBaseLocalDevice& m_Owner;
    const bool m_Synapse;
    CDestinationCollection m_Destinations;
    CSourceCollection m_Sources;
    CHandlerCollection<CPNS::IPipe_NotificationHandler*> m_Handlers;
    CSendPath m_Send;
    std::uint16_t m_ID = kNoID;
};

} // namespace CPCHAI
