#pragma once

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/CHAICore.h"
#include "chordplex/core/DeviceManager.h"
#include "chordplex/devices/LocalDeviceFactory.h"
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
        return MakeLocalDevice<Device> (core, model, duplicateNumber, module, duplicateMode,
                                        Device::DeviceWord (capabilities), Device::ExtendedWord (extendedCapabilities),
                                        name,
                                        [] (Device& device) { return device.GetTranslator().Setup (Device::kMode); });
    }

    void OnOutputsRemoved() override { m_Translator.ForgetOutputs(); }

private:
    CMIDITranslator m_Translator;
};

} // namespace CPCHAI
