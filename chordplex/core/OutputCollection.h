#pragma once

#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>
#include <vector>

namespace CPCHAI
{

class CBaseLocalDevice;
class CDestinationDeviceTable;
class COutput;

// A local device's outputs in ascending output id (the id is the number of
// outputs at creation, so ids are dense) and what the device does to all of
// them at once. Outputs leave only all together. API lock held throughout.
class COutputCollection
{
public:
    static constexpr std::uint16_t kMaxOutputs = 32766;
    static constexpr std::uint32_t kRecordSize = 19;
    static constexpr std::uint64_t kDefaultSection = 0x4800000000000000ull;
    enum RestoreResult : std::uint32_t
    {
        kRestored = 0,
        kBadLength = 5,
        kBadVersion = 15,
        kBadOutputID = 16,
        kBadKind = 17
    };

    COutputCollection() = default;
    ~COutputCollection();
    COutputCollection (const COutputCollection&) = delete;
    COutputCollection& operator= (const COutputCollection&) = delete;

    // Null when the device holds too many outputs or registration fails.
    // A section id of 0 is the default section; an index of 0xFFFF (or the
    // default section) takes one more than the highest of that section.
    COutput* Create (CBaseLocalDevice& device, CDestinationDeviceTable& table, const char* name,
                     std::uint32_t capabilities, const CPNS::SectionID& section = {});
    COutput* Get (std::uint16_t id) const noexcept { return id < m_Outputs.size() ? m_Outputs[id] : nullptr; }
    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Outputs.size(); }

    std::uint32_t GetCapabilityUnion() const;
    // Destinations (mask bit 0) and recording destinations (bit 1) of the
    // outputs, internal ones left out when asked; `hasControllers` becomes
    // true when an output counted for bit 0 has controllers.
    std::uint16_t CountAllDestinations (std::uint32_t mask, bool skipInternal, bool& hasControllers) const;
    // The same, and hidden outputs (0x10000) never count.
    std::uint16_t CountAllDestinations (std::uint32_t mask, bool skipInternal) const;
    std::uint16_t CountDestinations() const;
    void SetRecordingAll (bool on);
    std::uint32_t FlushAll();
    bool MarkEndpointUnreachable (const CPNS::Endpoint& e);
    bool MarkEndpointReachable (const CPNS::Endpoint& e, bool reconnect);
    void RemoveAllDestinations (bool destinations, bool recording);
    // Quietly, on the outputs that are not internal.
    void RemoveDestinationsOfDevice (const CPNS::Endpoint& e);
    void RemoveExpiredDestinations();
    void NotifyControllersChanged();
    void UpdateFlowControlState();
    void ReconnectAll();
    void RenumberDestinations (const CPNS::DeviceID& d, std::uint32_t n);

    // Setup data: 19-byte destination records of the outputs that are not hidden.
    std::vector<std::uint8_t> WriteSetupRecords (std::uint16_t room) const;
    std::uint32_t RestoreSetupRecords (const std::uint8_t* records, std::uint32_t length);

    // Outputs that are not internal and whose capabilities match (CapabilitiesMatch), in id order.
    std::uint32_t CountMatching (std::uint32_t include, std::uint32_t exclude) const;
    COutput* FindFirstMatching (std::uint32_t include, std::uint32_t exclude) const;
    // The next after `output`; null when none.
    COutput* FindNextMatching (const COutput* output, std::uint32_t include, std::uint32_t exclude) const;

    // Before the device's collections are cleared: no output tells a handler any more.
    void FreeHandlers() noexcept;
    void ReleaseAll();

private:
    std::vector<COutput*> m_Outputs;
};

} // namespace CPCHAI
