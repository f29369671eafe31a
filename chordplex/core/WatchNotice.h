/*
 * Translates a received watch notice into a call on a watcher. Read turns the raw type and values
 * into a small record, and Tell later makes the matching call, so one record can serve several
 * watchers. The caller compares the mask bit with a watcher's mask in between, since Tell does not
 * look at it.
 */
#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPCHAI
{

// One watch notice (signal 0x9204) read once: which watcher operation it
// calls, the watch-mask bit it needs and the value it passes.
struct WatchNotice
{
    enum Call : std::uint8_t
    {
        kNone,
        kOutputsChanged,
        kInputsChanged,
        kOutputChanged,
        kDeviceChanged,
        kDeviceStateChanged,
        kDeviceEvent
    };
    static constexpr std::uint16_t kSignal = 0x9204;

    // These defaults are what an unknown notice keeps: no call, and a mask bit of 0 that matches
    // no mask.
    Call call = kNone;
    std::uint16_t maskBit = 0;
    std::uint16_t value = 0;
    // Filled for type 3 alone; the other types leave it default constructed.
    CPNS::Endpoint output;

    // Types above 5, and type 4 with a value other than 0 or 1, call nothing.
    static WatchNotice Read (const CPNS::DeviceID& sender, std::uint16_t type, std::uint16_t value,
                             std::uint16_t second) noexcept
    {
        WatchNotice notice;
        switch (type)
        {
            case 0:
            case 1:
                // Type 0 shares the call of type 1 but passes 0xFFFF in place of the received
                // value.
                notice = {kOutputsChanged, 0x01, type == 0 ? (std::uint16_t)0xFFFF : value, {}};
                break;
            case 2:
                notice = {kInputsChanged, 0x02, value, {}};
                break;
            case 3:
                // The value is the output's number on the sending device: value 5 from device D
                // names endpoint 5 of D.
                notice = {kOutputChanged, 0x04, value, CPNS::Endpoint (sender, value)};
                break;
            case 4:
                // Here the first value selects the call and the second is what the watcher gets:
                // (4, 1, 7) calls the device state operation with 7, while (4, 2, 7) leaves the
                // notice empty.
                if (value <= 1)
                    notice = {value == 0 ? kDeviceChanged : kDeviceStateChanged, 0x08, second, {}};
                break;
            case 5:
                notice = {kDeviceEvent, 0x10, value, {}};
                break;
            default:
                break;
        }
        return notice;
    }

    // Calls the operation on a watcher of either kind; `sender` goes to those that take one.
    template <typename Watcher> void Tell (Watcher& watcher, const CPNS::DeviceID& sender) const
    {
        // An operation that Watcher lacks fails to compile even if its notice never arrives, since
        // the template names each of them.
        switch (call)
        {
            case kOutputsChanged:
                Invoke (watcher, &Watcher::OnWatch_OutputsChanged, sender);
                break;
            case kInputsChanged:
                Invoke (watcher, &Watcher::OnWatch_InputsChanged, sender);
                break;
            case kOutputChanged:
                // Called directly, as this operation takes an endpoint and fits neither form of
                // Invoke.
                watcher.OnWatch_OutputChanged (output);
                break;
            case kDeviceChanged:
                Invoke (watcher, &Watcher::OnWatch_DeviceChanged, sender);
                break;
            case kDeviceStateChanged:
                Invoke (watcher, &Watcher::OnWatch_DeviceStateChanged, sender);
                break;
            case kDeviceEvent:
                Invoke (watcher, &Watcher::OnWatch_DeviceEvent, sender);
                break;
            default:
                break;
        }
    }

private:
    // The two overloads differ in the operation's signature, so the compiler picks the one that
    // fits the watcher: this one passes the sender along, the other drops it. An operation with
    // any other signature fits neither.
    template <typename Watcher>
    void Invoke (Watcher& watcher, void (Watcher::*operation) (const CPNS::DeviceID&, std::uint16_t),
                 const CPNS::DeviceID& sender) const
    {
        (watcher.*operation) (sender, value);
    }
    template <typename Watcher>
    void Invoke (Watcher& watcher, void (Watcher::*operation) (std::uint16_t), const CPNS::DeviceID&) const
    {
        (watcher.*operation) (value);
    }
};

} // namespace CPCHAI
