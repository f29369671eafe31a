#pragma once

#include "chordplex/devices/ICP2MIDILocalDevice_NotificationHandler.h"
#include "chordplex/devices/MIDIDevice.h"

#include <cstdint>
#include <type_traits>

namespace CPNS
{
class ICP2MIDILocalDevice;
class IHybridMIDILocalDevice;
class IMIDI2CPLocalDevice;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;
} // namespace CPNS

namespace CPCHAI
{

// One MIDI device kind over its interface: the factory and the operations,
// written once. A kind's interface declares the operations it offers; the
// others stay unused here. Operations take the CHAI lock unless they only
// switch active sensing.
template <typename Device, typename Interface> class CMIDIDeviceKind : public CMIDIDevice, public Interface
{
public:
    // Any thread; null when the device cannot be made.
    static Device* Create (CCHAICore* core, std::uint16_t model, std::uint32_t duplicateNumber, std::uint16_t module,
                           std::uint32_t duplicateMode, std::uint32_t capabilities, std::uint32_t extendedCapabilities,
                           const char* name)
    {
        return Make<Device> (core, model, duplicateNumber, module, duplicateMode, capabilities, extendedCapabilities,
                             name);
    }

    // The kind's bits added to the caller's words; a kind may fix a word instead.
    static std::uint32_t DeviceWord (std::uint32_t capabilities) noexcept { return capabilities | Device::kDeviceBits; }
    static std::uint32_t ExtendedWord (std::uint32_t capabilities) noexcept
    {
        return capabilities | Device::kExtendedBits;
    }

    explicit CMIDIDeviceKind (CDeviceManager& manager) : CMIDIDevice (Device::kObjectType, manager) {}

    operator CPNS::IBaseLocalDevice*() override { return this; }
    // The kind's own view only: a hybrid is neither of the kinds it combines.
    CPNS::IMIDI2CPLocalDevice* ToMIDI2CPLocalDevice() override { return ViewAs<CPNS::IMIDI2CPLocalDevice>(); }
    CPNS::ICP2MIDILocalDevice* ToCP2MIDILocalDevice() override { return ViewAs<CPNS::ICP2MIDILocalDevice>(); }
    CPNS::IHybridMIDILocalDevice* ToHybridMIDILocalDevice() override { return ViewAs<CPNS::IHybridMIDILocalDevice>(); }
    CPNS::IVMIDILinkInLocalDevice* ToVMIDILinkInLocalDevice() override
    {
        return ViewAs<CPNS::IVMIDILinkInLocalDevice>();
    }
    CPNS::IVMIDILinkOutLocalDevice* ToVMIDILinkOutLocalDevice() override
    {
        return ViewAs<CPNS::IVMIDILinkOutLocalDevice>();
    }
    CPNS::IVMIDILinkHybridLocalDevice* ToVMIDILinkHybridLocalDevice() override
    {
        return ViewAs<CPNS::IVMIDILinkHybridLocalDevice>();
    }
    void Panic() override { PanicLocked(); }
    std::uint32_t SendMIDI (std::uint16_t size, const std::uint8_t* bytes, bool immediate, std::uint16_t* consumed)
    {
        return SendMIDILocked (size, bytes, immediate, consumed);
    }
    void EnableActiveSensing (bool enabled) { SetActiveSensing (enabled); }
    bool IsActiveSensingEnabled() { return GetActiveSensing(); }
    std::uint32_t DataConsumed() { return SendDataConsumed(); }
    void RegisterNotificationHandler (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink) { RegisterSink (sink); }
    void UnregisterNotificationHandler (CPNS::ICP2MIDILocalDevice_NotificationHandler* sink) { UnregisterSink (sink); }
    using CBaseLocalDevice::RegisterNotificationHandler;
    using CBaseLocalDevice::UnregisterNotificationHandler;

private:
    template <typename View> View* ViewAs() noexcept
    {
        if constexpr (std::is_same_v<View, Interface>)
            return this;
        else
            return nullptr;
    }
};

} // namespace CPCHAI
