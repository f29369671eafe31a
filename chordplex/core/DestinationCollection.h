#pragma once

#include "chordplex/core/DestinationDeviceTable.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"

#include <cstdint>
#include <memory>

namespace CPG
{
class CCPContainerMessage;
}

namespace CPCHAI
{

class CFlowControl;

struct CDestinationItem
{
    enum Flag : std::uint8_t
    {
        kFlowCapable = 0x01
    };
    static constexpr std::uint32_t kFlowCapability = CPNS::Enums::IOC_FlowCapable;

    std::uint16_t tableIndex = 0;
    std::uint16_t number = 0;
    std::uint8_t flags = 0;
    std::uint8_t reserved1 = 0;
    std::uint8_t clockResolution = 0;
    std::uint8_t reserved2 = 0;
};

// One output's (or pipe's) list of remote inputs to send to. Items refer to
// the device's shared destination-device table, whose reachability they
// report. The owning output or pipe holds the API lock for every operation.
class CDestinationCollection
{
public:
    static constexpr std::uint32_t kResultNoDestination = 21;
    static constexpr std::uint32_t kResultTooMany = 23;
    static constexpr std::uint16_t kGrowStep = 2;

    CDestinationCollection (CDestinationDeviceTable& table, CFlowControl* flow, std::uint16_t capacity);
    ~CDestinationCollection();
    CDestinationCollection (const CDestinationCollection&) = delete;
    CDestinationCollection& operator= (const CDestinationCollection&) = delete;

    // API lock held (all below). Item i with the disabled flag set when its
    // device is not reachable; null when out of range or free.
    CPNS::Endpoint Get (std::uint16_t i) const;
    CPNS::Endpoint Get (std::uint16_t i, const CDestinationItem*& item) const;
    bool ContainsReachable (const CPNS::Endpoint& e) const;
    bool Contains (const CPNS::Endpoint& e) const;
    std::uint16_t CountActive (bool includeWaiting) const;
    bool IsActive (std::uint16_t i, bool includeWaiting) const;
    bool HasActive (bool includeWaiting) const;
    bool IsFlowFree (bool includeWaiting) const;
    // An endpoint already there counts only while its device is reachable:
    // one added while it waits gets a second item (sharing the entry).
    // result 23 when full.
    bool Add (const CPNS::Endpoint& e, std::uint32_t& result);
    // Removes every item for that endpoint, whatever its state, so that no
    // second item is left behind sending.
    bool Remove (const CPNS::Endpoint& e);
    bool RemoveAt (std::uint16_t i);
    // The first item for previous moves to next; any further item for
    // previous goes, as in Remove.
    bool Replace (const CPNS::Endpoint& previous, const CPNS::Endpoint& next);
    void Set (const CPNS::Endpoint& e);
    void Clear();
    bool IsExpired (std::uint16_t i) const;
    // Addresses the container to every active item, each endpoint once:
    // 0, 21 with nothing to send to, 23 when the list does not fit.
    std::uint32_t FillContainer (CPG::CCPContainerMessage& container, std::uint16_t header,
                                 const CPNS::Endpoint& source, std::uint32_t groups, bool includeWaiting) const;
    void SetClockResolution (const CPNS::Endpoint& e, std::uint8_t resolution);
    void SetFlowCapable (const CPNS::Endpoint& e, std::uint32_t capabilities);

    std::uint16_t GetCount() const noexcept { return m_Count; }
    std::uint16_t GetCapacity() const noexcept { return m_Capacity; }
    // Moves on with every add, removal, replacement or clear: a container
    // addressed from the list is stale once this differs from when it was.
    std::uint32_t GetChangeCount() const noexcept { return m_Changes; }
    CDestinationDeviceTable& GetTable() noexcept { return m_Table; }

private:
    bool IsStateActive (std::uint32_t state, bool includeWaiting) const noexcept;
    bool Matches (const CDestinationItem& item, const CPNS::Endpoint& e) const;
    CDestinationItem* Find (const CPNS::Endpoint& e);

    CDestinationDeviceTable& m_Table;
    CFlowControl* m_Flow;
    std::unique_ptr<CDestinationItem[]> m_Items;
    std::uint16_t m_Capacity;
    std::uint16_t m_Allocated = 0;
    std::uint16_t m_Count = 0;
    std::uint32_t m_Changes = 0;
};

} // namespace CPCHAI
