#pragma once

#include "chordplex/runtime/DeclarationWords.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>
#include <vector>

namespace CPCHAI
{

class CCHAICore;
class CCHAIDevice;
class CRemoteDevice;
struct WatchNotice;

// The core's remote devices; each adds itself when made and leaves when
// destroyed. CHAI thread or API lock held.
class CRemoteDeviceCollection
{
public:
    static constexpr std::uint16_t kWatchRefresh = 0x1203;
    static constexpr std::uint16_t kCheckService = 2;
    void Add (CRemoteDevice* device);
    void Remove (CRemoteDevice* device) noexcept;
    // A known device with that DeviceID, acquired; null when none.
    CRemoteDevice* FindKnown (const CPNS::DeviceID& identity) const;
    // Every device with that DeviceID takes the declared identity and becomes known, valid and unmarked.
    void UpdateFromDeclaration (const CPNS::DeviceID& identity, const CPNS::DeviceID& parent,
                                const CPG::CDeclarationWords& words, const CPNS::UTF8String& name,
                                const CPNS::UTF8String& machineName);
    // Reachability: by root (brand, model, duplicate number) or, for MarkUnreachable, by equal DeviceID.
    void MarkRootReachable (const CPNS::Endpoint& endpoint);
    void MarkRootUnreachable (const CPNS::Endpoint& endpoint);
    void MarkUnreachable (const CPNS::Endpoint& endpoint);
    // Every device of the old root takes the new brand, model and duplicate number, keeping its module.
    void ChangeIdentity (const CPNS::Endpoint& previous, const CPNS::DeviceID& next);
    // The remote check: every device whose module is 0, or every device of that brand and model, is
    // marked; each call of CheckNext asks the first marked one whether it is there (service code 2)
    // and unmarks it. False when none is marked.
    void MarkRootsForCheck();
    void MarkBrandModelForCheck (const CPNS::DeviceID& identity);
    bool CheckNext (CCHAICore& core);
    // Whether a device still waits for its check.
    bool IsCheckPending() const noexcept;
    // Every second: each valid device with a watcher is told the mask again (signal 0x1203).
    void RefreshWatches (CCHAIDevice& chaiDevice);
    // A watch notice from `sender` reaches the watchers of its devices whose mask has the notice's bit.
    void NotifyWatchers (const CPNS::DeviceID& sender, const WatchNotice& notice);
    std::uint16_t GetCount() const noexcept { return (std::uint16_t)m_Items.size(); }
    CRemoteDevice* GetAt (std::uint16_t index) const noexcept
    {
        return index < m_Items.size() ? m_Items[index] : nullptr;
    }

private:
    std::vector<CRemoteDevice*> m_Items;
};

} // namespace CPCHAI
