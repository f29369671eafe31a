#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class ICHAI;
class ILocalDevice;
class IBaseLocalDevice_NotificationHandler;
class IBaseLocalDevice_SignalNotificationHandler;
class IPipe;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class IBaseLocalDevice_SmartConnectHandler;
class IBaseLocalDevice_SmartConnectWireHandler;

// A device the CHAI hosts, as the application holds it. Every operation takes
// the CHAI's API lock unless it says "no lock".
class IBaseLocalDevice : public virtual IObject
{
public:
    ~IBaseLocalDevice() override = default;

    virtual ILocalDevice* ToLocalDevice() = 0;
    // Null unless the device is of that kind.
    virtual ISharedDisplayLocalDevice* ToSharedDisplayLocalDevice() = 0;
    virtual ISharedDisplayClientLocalDevice* ToSharedDisplayClientLocalDevice() = 0;
    // No lock.
    virtual ICHAI* GetCHAI() = 0;
    virtual void SetPeriodicPortWork (bool enabled) = 0;
    virtual void SetSectionName (const SectionID& section, const UTF8String& name) = 0;
    virtual UTF8String GetSectionName (const SectionID& section) = 0;
    // The new sub-device, or null when its module number is taken.
    virtual ILocalDevice* AddSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                        std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IBaseLocalDevice* GetFirstSubDevice() = 0;
    virtual IBaseLocalDevice* GetNextSiblingDevice() = 0;
    virtual IBaseLocalDevice* GetParentDevice() = 0;
    virtual std::uint32_t GetDeviceCapabilities() = 0;
    virtual std::uint32_t GetOutputCapabilities() = 0;
    virtual std::uint32_t GetInputCapabilities() = 0;
    virtual std::uint32_t GetOwnDeviceCapabilities() = 0;
    virtual std::uint32_t GetOwnOutputCapabilities() = 0;
    virtual std::uint32_t GetOwnInputCapabilities() = 0;
    virtual std::uint32_t GetExtendedDeviceCapabilities() = 0;
    virtual void RegisterNotificationHandler (IBaseLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IBaseLocalDevice_NotificationHandler* handler) = 0;
    // A wire handler makes the device a smart-connect initiator (capability 0x800000), a
    // smart-connect handler a responder (0x400000); null takes the role away.
    virtual void SetSmartConnectWireHandler (IBaseLocalDevice_SmartConnectWireHandler* handler) = 0;
    virtual void SetSmartConnectHandler (IBaseLocalDevice_SmartConnectHandler* handler) = 0;
    // No lock.
    virtual DeviceID GetDeviceID() = 0;
    // No lock; 7 for a sub-device asking for bit 0x8.
    virtual std::uint32_t SetExtendedDevCaps (std::uint32_t capabilities) = 0;
    virtual std::uint32_t GetExtendedDevCaps() = 0;
    virtual DeviceID GetParentDeviceID() = 0;
    virtual bool IsSelfOrAncestor (IBaseLocalDevice* device) = 0;
    virtual UTF8String GetBrandName() = 0;
    virtual UTF8String GetName() = 0;
    virtual void SetDisplayName (const UTF8String& name) = 0;
    virtual UTF8String GetDisplayName() = 0;
    // Kinds 1 to 7; empty for any other.
    virtual UTF8String GetFullName (std::uint32_t kind) = 0;
    virtual UTF8String GetPathName() = 0;
    // No lock.
    virtual std::uint32_t GetDuplicateMode() = 0;
    virtual void SetCapabilityBit0 (bool set) = 0;
    // 0; 37 for an id below 256; 17 when the id holds the other kind; 22 without memory.
    virtual std::uint32_t AddTextProperty (std::uint16_t id, const UTF8String& text) = 0;
    virtual std::uint32_t AddDataProperty (std::uint16_t id, const void* data) = 0;
    // Pipes, numbered from 0xFFFE down; walked from the highest number. Null when it cannot be made.
    virtual IPipe* AddPipe (bool synapse) = 0;
    virtual void RemoveAllPipes() = 0;
    virtual std::uint16_t GetPipeCount() = 0;
    virtual IPipe* GetFirstPipe() = 0;
    // The pipe numbered one lower; null for numbers at or below 0x8000 and for numbers no pipe has.
    virtual IPipe* GetNextPipe (std::uint16_t number) = 0;
    virtual IPipe* FindPipe (std::uint16_t number) = 0;
    // Signals the device does not answer itself go to these, in registration order.
    virtual void RegisterSignalNotificationHandler (IBaseLocalDevice_SignalNotificationHandler* handler) = 0;
    virtual void UnregisterSignalNotificationHandler (IBaseLocalDevice_SignalNotificationHandler* handler) = 0;
    // 0 when the port took the signal, 1 when not, 20 without the routing bit.
    virtual std::uint32_t SendSignal (const DeviceID& target, std::uint16_t code, std::uint16_t v1, std::uint16_t v2,
                                      std::uint16_t v3, std::uint16_t v4, const UTF8String& text,
                                      const Endpoint& endpoint) = 0;
    virtual std::uint32_t BroadcastSignal (std::uint16_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                           std::uint16_t v4, const UTF8String& text, const Endpoint& endpoint) = 0;

    // The device's smart-connect exchange, one at a time, numbered 1. Results: 0 sent, 1 not sent,
    // 18 wrong exchange state (or another exchange number), 32 the device lacks the role.
    // Not 0: the exchange's time-out stands still.
    virtual void SetSmartConnectKeepAlive (std::uint8_t keepAlive) = 0;
    // Initiator: offers the first 128 sections to the peer; `exchange` gets the exchange number.
    virtual std::uint32_t SmartConnectStart (const DeviceID& peer, std::uint16_t count, const SectionID* sections,
                                             std::uint16_t& exchange) = 0;
    virtual std::uint32_t SmartConnectRequestEndpoint (std::uint16_t exchange, const SectionID& section,
                                                       std::uint32_t value) = 0;
    virtual std::uint32_t SmartConnectRequestParameter (std::uint16_t exchange, const SectionID& section,
                                                        const ControllerID& controller, std::uint16_t v1,
                                                        std::uint16_t v2, std::uint16_t v3, std::uint16_t v4) = 0;
    virtual std::uint32_t SmartConnectSendSectionNotice (std::uint16_t exchange, const SectionID& section) = 0;
    // Responder.
    virtual std::uint32_t SmartConnectSendSectionValue (std::uint16_t exchange, const SectionID& section,
                                                        std::uint16_t value) = 0;
    virtual std::uint32_t SmartConnectReplyEndpoint (std::uint16_t exchange, const SectionID& section,
                                                     const Endpoint& endpoint) = 0;
    // The parameter's id and three description words, its text and its value.
    virtual std::uint32_t SmartConnectReplyParameter (std::uint16_t exchange, const SectionID& section,
                                                      const Endpoint& endpoint, const ParameterID& parameter,
                                                      std::uint16_t w1, std::uint16_t w2, std::uint16_t w3,
                                                      const UTF8String& text, std::uint16_t value) = 0;
    // Either role: ends the exchange at once and tells the handlers, whatever the send gives.
    virtual std::uint32_t SmartConnectEnd (std::uint16_t exchange, std::uint16_t reason) = 0;
};

} // namespace CPNS
