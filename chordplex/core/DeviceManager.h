#pragma once

#include "chordplex/core/DeviceKindFactory.h"
#include "chordplex/core/IValueListListener.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/PList.h"

#include <cstdint>

namespace CPG
{
class CCPMessage_Generic;
class CCPMessage_LM_DeviceIdentityChanged;
class CCPMessage_LM_DeviceLostOrNotFound;
class CCPMessage_LM_RootDeviceDuplicateResolutionReply;
} // namespace CPG

namespace CPNS
{
class IBaseLocalDevice;
}

namespace CPCHAI
{

class CBaseAppMessage;
class CBaseLocalDevice;
class CCHAICore;
class CLocalDevice;

// Owns the CHAI's local devices, in DeviceID order: creates them with
// identities unique on the network, declares them, applies the network
// manager's answers, routes what arrives for them and drives their periodic
// work. CHAI thread or a caller holding the API lock, for every method.
class CDeviceManager : public IValueListListener
{
public:
    // Filled on demand for the diagnostics watchdog.
    struct DeviceStatistics
    {
        std::uint16_t deviceCount = 0;
        std::uint16_t totalInputs = 0;
        std::uint16_t totalOutputs = 0;
        std::uint16_t totalDestinations = 0;        // destinations and recording destinations of every output
        std::uint16_t highestTotalDestinations = 0; // never lowered
    };

    // Where a local device enumeration stands, and what it looks for.
    struct EnumerationRecord
    {
        enum Mask : std::uint8_t
        {
            kRequiredDevice,
            kExcludedDevice,
            kInput,
            kSecondInput,
            kOutput,
            kSecondOutput,
            kMaskCount
        };
        static constexpr std::uint8_t kAnyParentFlag = 0x01;   // search flags: every parent passes
        static constexpr std::uint8_t kAnyParentOnWalk = 0x04; // the walk's own "every parent" bit
        static constexpr std::uint32_t kAnyCapability = 0xFFFFFFFFu;

        CPNS::DeviceID device;
        CPNS::Endpoint parent;
        std::uint32_t masks[kMaskCount] = {};
        std::uint8_t searchFlags = 0;
    };

    static constexpr std::uint16_t kCHAIDeviceModel = 1;
    static constexpr std::uint32_t kCHAIDeviceCapabilities = 0x80000001u;
    static constexpr std::uint16_t kNetworkLearnSignal = 0x3030;
    static constexpr std::uint16_t kWatchRegistrationSignal = 0x2203;
    static constexpr std::uint8_t kTickSteps = 40;

    explicit CDeviceManager (CCHAICore& core) noexcept : m_Core (core) {}
    ~CDeviceManager();

    CDeviceManager (const CDeviceManager&) = delete;
    CDeviceManager& operator= (const CDeviceManager&) = delete;

    CCHAICore& GetCore() const noexcept { return m_Core; }

    // Creation and removal.
    CLocalDevice* AddDevice_W (std::uint16_t model, std::uint32_t duplicateNumber, std::uint32_t duplicateMode,
                               std::uint32_t capabilities, std::uint32_t extendedCapabilities, const char* name);
    CLocalDevice* AddSubDevice_W (CBaseLocalDevice& parent, std::uint16_t module, std::uint32_t capabilities,
                                  std::uint32_t extendedCapabilities, const char* name);
    // A sub-device of a kind above the core, through the CHAI's kind factory;
    // null when the module number is taken or the kind cannot be made.
    CBaseLocalDevice* AddSubDevice_W (CBaseLocalDevice& parent, CDeviceKindFactory::Kind kind, std::uint16_t module,
                                      std::uint32_t capabilities, std::uint32_t extendedCapabilities, const char* name);
    CLocalDevice* CreateCHAIDevice();
    // A new root device's identity: the duplicate number raised past those in
    // use when the mode allows it (the CHAI's events told); false when it cannot be.
    bool ResolveRootIdentity (CPNS::DeviceID& identity, std::uint32_t mode);
    // A device of another kind, built and initialised by its factory, joins
    // the others; false when it cannot (the factory then releases it).
    bool Adopt (CBaseLocalDevice* device) noexcept { return Insert (device); }
    void RemoveLocalDevice (CBaseLocalDevice& device);
    void RemoveDevice (CBaseLocalDevice& device);
    void RemoveAll();

    CBaseLocalDevice* FindLocalDevice (const CPNS::DeviceID& identity) const noexcept;
    CPNS::IBaseLocalDevice* FindLocalDeviceInterface (const CPNS::DeviceID& identity) const noexcept;
    bool HasDevice (const CPNS::DeviceID& identity) const noexcept { return FindLocalDevice (identity) != nullptr; }
    bool IsLocal (const CPNS::DeviceID& identity) const noexcept { return HasDevice (identity); }
    std::uint32_t GetDeviceCount() const noexcept { return m_Devices.GetCount(); }
    CBaseLocalDevice* GetFirstDevice() const noexcept { return m_Devices.GetFirst(); }
    static CBaseLocalDevice* GetNextDevice (const CBaseLocalDevice* device) noexcept;

    // The local part of a device enumeration, in DeviceID order: the first
    // device that passes, its DeviceID written into the record; null when none.
    // The next and previous walks start at the record's device and return null
    // once it has been removed.
    CBaseLocalDevice* FindLocalDevice (std::uint8_t flags, const CPNS::Endpoint& parent,
                                       const std::uint32_t (&masks)[EnumerationRecord::kMaskCount],
                                       EnumerationRecord& record);
    CBaseLocalDevice* FindNextLocalDevice (EnumerationRecord& record);
    CBaseLocalDevice* FindPreviousLocalDevice (EnumerationRecord& record);
    const DeviceStatistics& GetStatistics();

    // Declaration.
    void DeclareDevices();
    void RedeclareDevices();
    void MarkAllUndeclared();
    bool IsDeclarationPending() const noexcept;
    void OnDuplicateResolutionReply (const CPG::CCPMessage_LM_RootDeviceDuplicateResolutionReply& reply);
    void OnDeviceIdentityChanged (const CPG::CCPMessage_LM_DeviceIdentityChanged& notice);
    void OnDeviceLostOrNotFound (const CPG::CCPMessage_LM_DeviceLostOrNotFound& notice);
    void ApplyResolvedIdentity (const CPNS::DeviceID& requested, const CPNS::DeviceID& resolved, bool resolution);
    void RedeclareSubDevices (CBaseLocalDevice& root);
    void UndeclareSubDevices (const CPNS::DeviceID& root);
    void ChangeDuplicateNumber (CBaseLocalDevice& device, std::uint32_t number);
    static std::uint32_t MapLostReason (std::uint16_t reason) noexcept;

    // Routing of what arrives.
    void BroadcastServiceRequest (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message);
    void RouteServiceRequest (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                              const CPG::CCPMessage_Generic& message);
    void BroadcastServiceMessage (const CPNS::Endpoint& source, const CPG::CCPMessage_Generic& message);
    void RouteServiceMessage (const CPNS::DeviceID& destination, const CPNS::Endpoint& source,
                              const CPG::CCPMessage_Generic& message);
    // An application message of a container without destination lists: every device, at its input 0.
    void BroadcastAppMessage (const CBaseAppMessage& message);
    void MarkEndpointPresent (const CPNS::Endpoint& endpoint);
    void MarkEndpointReachable (const CPNS::Endpoint& endpoint, bool forced);
    void MarkEndpointUnreachable (const CPNS::Endpoint& endpoint);
    void RequestProcessing();

    // Periodic work.
    void OnTick (std::uint32_t nowMs);
    void ProcessPendingChanges();
    void ProcessPendingOutputs();
    void SetNetworkLearn (bool on, const CPNS::Endpoint& endpoint);
    std::uint8_t GetTickStep() const noexcept { return m_TickStep; }
    std::uint8_t GetNetworkLearnCountDown() const noexcept { return m_LearnCountDown; }
    void MarkChangePending() noexcept { m_PendingChange = 1; }
    // The capability bit of the device's extended-capability class, as every root kind gets it.
    void AddClassBits (std::uint32_t& capabilities, std::uint32_t& extendedCapabilities) const noexcept;

    // A value list of this CHAI changed: every input of every device is told.
    void IndexListChanged (CIndexList* list) override;
    void SelectorItemListChanged (CSelectorItemList* list, std::uint16_t size) override;

private:
    bool Insert (CBaseLocalDevice* device) noexcept;
    // The identity a sub-device of `parent` would have; false when the module number is 0 or taken.
    bool SubDeviceIdentity (const CBaseLocalDevice& parent, std::uint16_t module, CPNS::DeviceID& identity) const;
    void TakeOut (CBaseLocalDevice& device) noexcept;
    CLocalDevice* MakeDevice (std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                              std::uint32_t mode, std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                              const char* name);
    void Pause() const;
    void TellCoreIfConnected();
    template <typename F> void ForEachDevice (F&& f);
    static bool PassesEnumeration (CBaseLocalDevice& device, const EnumerationRecord& record, bool anyParent);
    template <typename Step> CBaseLocalDevice* WalkEnumeration (EnumerationRecord& record, Step step);

    CCHAICore& m_Core;
    CPG::CPList<CBaseLocalDevice> m_Devices; // ascending DeviceID
    DeviceStatistics m_Statistics;
    CPNS::Endpoint m_LearningEndpoint;
    CBaseLocalDevice* m_TickCursor = nullptr;
    std::uint8_t m_TickStep = kTickSteps - 1; // the first tick is step 0
    std::uint8_t m_PendingOutputs = 0;
    std::uint8_t m_LearnCountDown = 0;
    std::uint8_t m_PendingChange = 0;
};

} // namespace CPCHAI
