#pragma once

#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <cstdint>
#include <new>

namespace CPCHAI
{

// The factory steps every device kind shares, under the CHAI lock: a root's
// duplicate number resolved, the device built and initialised with the
// kind's capability words and the class bit, the kind's own setup, and the device handed to
// the device manager. Null, with nothing left registered, when a step fails.
template <typename Device, typename Setup>
Device* MakeLocalDevice (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                         std::uint32_t duplicateMode, std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                         const char* name, Setup&& setup)
{
    if (core == nullptr)
        return nullptr;
    CPG::CMACMutexLock lock (core->GetMutex());
    CDeviceManager& manager = core->GetDeviceManager();
    CPNS::DeviceID identity (core->GetOptions().brandWord, model, duplicateNumber, module);
    if (module == 0 && ! manager.ResolveRootIdentity (identity, duplicateMode))
        return nullptr;
    // The class bit of the extended capabilities, as every device the manager makes has it.
    manager.AddClassBits (capabilities, extendedCapabilities);
    auto* device = new (std::nothrow) Device (manager);
    if (device == nullptr)
        return nullptr;
    if (! device->Init (model, identity.dupNumber, module, duplicateMode, capabilities, extendedCapabilities, name))
    {
        delete device;
        return nullptr;
    }
    if (! setup (*device) || ! manager.Adopt (device))
    {
        device->CCHAIObject::Release();
        return nullptr;
    }
    return device;
}

} // namespace CPCHAI
