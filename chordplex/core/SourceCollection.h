#pragma once

#include "chordplex/core/EndpointRefArray.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>
#include <memory>

namespace CPG
{
class CCPContainerMessage;
}

namespace CPCHAI
{

struct CSourceItem
{
    static constexpr std::uint8_t kLifetime = 4;

    std::uint16_t tableIndex = 0;
    std::uint16_t number = 0;
    std::uint8_t lifetime = 0;
    std::uint8_t reserved = 0;
    // Flags (bit 0), or a 16-bit value such as a watcher's interest mask.
    std::uint16_t value = 0;
};

// The remote endpoints that talk to an input or pipe, or watch a device: an
// item lives while something refreshes it, its owner ageing all items one
// step per period. The owner holds the API lock for every operation.
class CSourceCollection
{
public:
    static constexpr std::uint32_t kResultTooMany = 23;
    static constexpr std::uint16_t kGrowStep = 2;

    explicit CSourceCollection (CEndpointRefArray& table) : m_Table (table) {}
    ~CSourceCollection();
    CSourceCollection (const CSourceCollection&) = delete;
    CSourceCollection& operator= (const CSourceCollection&) = delete;

    // API lock held (all below). True when a new item was added.
    bool AddOrRefresh (const CPNS::Endpoint& e);
    bool AddOrRefreshWithValue (const CPNS::Endpoint& e, std::uint16_t value);
    bool RefreshDevice (const CPNS::DeviceID& id);
    void SetFlag (const CPNS::Endpoint& e, bool bit);
    // Lifetime 0 for every item matching e (null: all; equal DeviceID; e a
    // root: same brand, model and duplicate number).
    bool Expire (const CPNS::Endpoint& e);
    // The first item at lifetime 0, removed; null when none.
    CPNS::Endpoint RemoveFirstExpired();
    void AgeAll();
    bool Remove (const CPNS::Endpoint& e);
    bool ContainsDevice (const CPNS::DeviceID& id) const;
    std::uint32_t FillContainer (CPG::CCPContainerMessage& container, std::uint16_t header,
                                 const CPNS::Endpoint& source, std::uint32_t groups, bool onePerDevice,
                                 bool flaggedOnly) const;
    std::uint32_t FillWatchTargets (std::uint16_t mask, CPG::CCPContainerMessage& container, std::uint16_t header,
                                    const CPNS::Endpoint& source, std::uint32_t groups) const;

    CPNS::Endpoint Get (std::uint16_t i) const;
    const CSourceItem* GetItem (std::uint16_t i) const noexcept { return i < m_Count ? &m_Items[i] : nullptr; }
    std::uint16_t GetCount() const noexcept { return m_Count; }

private:
    bool Add (const CPNS::Endpoint& e, std::uint16_t value);
    CSourceItem* Find (const CPNS::Endpoint& e);
    void RemoveAt (std::uint16_t i);
    template <typename Pick>
    std::uint32_t Fill (CPG::CCPContainerMessage& container, std::uint16_t header, const CPNS::Endpoint& source,
                        std::uint32_t groups, bool onePerDevice, Pick&& pick) const;

    CEndpointRefArray& m_Table;
    std::unique_ptr<CSourceItem[]> m_Items;
    std::uint16_t m_Allocated = 0;
    std::uint16_t m_Count = 0;
};

} // namespace CPCHAI
