#pragma once

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/devices/MIDITranslator.h"
#include "chordplex/runtime/MACMutexLock.h"

#include <cstdint>
#include <new>

namespace CPCHAI
{

// What the MIDI device kinds share: their translator, the operations that
// reach it under the CHAI lock, and the factory steps. The translator goes
// before the base, taking the device's ports and registrations with it.
class CMIDIDevice : public CBaseLocalDevice
{
public:
    // API lock held.
    CMIDITranslator& GetTranslator() noexcept { return m_Translator; }

protected:
    CMIDIDevice (std::uint16_t objectType, CDeviceManager& manager)
        : CBaseLocalDevice (objectType, manager), m_Translator (*this)
    {
    }

    // Any thread; each takes the CHAI lock.
    void PanicLocked();
    std::uint32_t SendMIDILocked (std::uint16_t size, const std::uint8_t* bytes, bool immediate,
                                  std::uint16_t* consumed);
    void RegisterSink (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink);
    void UnregisterSink (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink);
    std::uint32_t SendDataConsumed();
    // A plain flag, no lock.
    void SetActiveSensing (bool enabled) noexcept { m_Translator.EnableActiveSensing (enabled); }
    bool GetActiveSensing() const noexcept { return m_Translator.IsActiveSensingEnabled(); }

    // Any thread; takes the CHAI lock. Builds the device, initialises it with
    // the kind's capability words, sets its translator up and hands it
    // to the device manager; null, with nothing left registered, when a step fails.
    template <typename Device>
    static Device* Make (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                         std::uint32_t duplicateMode, std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                         const char* name)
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
        if (! device->Init (model, identity.dupNumber, module, duplicateMode, Device::DeviceWord (capabilities),
                            Device::ExtendedWord (extendedCapabilities), name))
        {
            delete device;
            return nullptr;
        }
        if (! device->GetTranslator().Setup (Device::kMode) || ! manager.Adopt (device))
        {
            device->CCHAIObject::Release();
            return nullptr;
        }
        return device;
    }

private:
    CMIDITranslator m_Translator;
};

} // namespace CPCHAI
