#pragma once

#include "chordplex/core/EndpointRefArray.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/SectionID.h"

#include <cstdint>
#include <vector>

namespace CPCHAI
{

class CBaseLocalDevice;
class CInput;

// The inputs of one local device by id, with the table of remote devices
// their source lists refer to. API lock held for every operation.
class CInputCollection
{
public:
    static constexpr std::uint64_t kDefaultSection = 0x4800000000000000ull;
    static constexpr std::uint16_t kMaxInputs = 32767;

    CInputCollection() = default;
    ~CInputCollection();
    CInputCollection (const CInputCollection&) = delete;
    CInputCollection& operator= (const CInputCollection&) = delete;

    // A null section part becomes the default one; a null part or an index
    // of 0xFFFF picks the next free index of that part. A pair already used,
    // a full device or a failed registration gives null.
    CInput* Create (CBaseLocalDevice& device, const char* name, std::uint32_t capabilities,
                    const CPNS::SectionID& section);

    CInput* Find (std::uint16_t id) const noexcept;
    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Inputs.size(); }
    CInput* GetAt (std::uint16_t i) const noexcept { return i < m_Inputs.size() ? m_Inputs[i] : nullptr; }
    // Over the inputs that are not hidden.
    std::uint32_t GetCapabilityUnion() const noexcept;
    std::uint32_t CountSources() const noexcept;
    bool HasSourceDevice (const CPNS::DeviceID& id) const;
    bool HasSourceEndpoint (const CPNS::Endpoint& e) const;
    void ExpireSources();
    void FlushPendingParameters();
    // Before the device's collections are cleared: no input tells a handler any more.
    void FreeHandlers() noexcept;
    void ReleaseAll();

private:
    CEndpointRefArray m_Table;
    std::vector<CInput*> m_Inputs; // by id, which is the creation order
};

} // namespace CPCHAI
