#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class ICHAI;
class ICP2MIDILocalDevice;
class IController;
class IHybridMIDILocalDevice;
class IInput;
class ILocalDevice;
class IMIDI2CPLocalDevice;
class IOutput;
class IBaseLocalDevice_NotificationHandler;
class IBaseLocalDevice_SignalNotificationHandler;
class IBaseLocalDevice_SnapshotDataHandler;
class IPipe;
class ISharedDisplayClientLocalDevice;
class ISharedDisplayLocalDevice;
class IBaseLocalDevice_SmartConnectHandler;
class IBaseLocalDevice_SmartConnectWireHandler;
class IVMIDILinkHybridLocalDevice;
class IVMIDILinkInLocalDevice;
class IVMIDILinkOutLocalDevice;

// A device the CHAI hosts, as the application holds it. Every operation takes
// the CHAI's API lock unless it says "no lock"; the order of the operations is
// the interface's layout and does not change.
class IBaseLocalDevice : public virtual IObject
{
public:
    ~IBaseLocalDevice() override = default;

    // The device as its own kind; null unless it is of that kind.
    virtual ILocalDevice* ToLocalDevice() = 0;
    virtual IMIDI2CPLocalDevice* ToMIDI2CPLocalDevice() = 0;
    virtual ICP2MIDILocalDevice* ToCP2MIDILocalDevice() = 0;
    virtual IHybridMIDILocalDevice* ToHybridMIDILocalDevice() = 0;
    virtual IVMIDILinkInLocalDevice* ToVMIDILinkInLocalDevice() = 0;
    virtual IVMIDILinkOutLocalDevice* ToVMIDILinkOutLocalDevice() = 0;
    virtual IVMIDILinkHybridLocalDevice* ToVMIDILinkHybridLocalDevice() = 0;
    virtual ISharedDisplayLocalDevice* ToSharedDisplayLocalDevice() = 0;
    virtual ISharedDisplayClientLocalDevice* ToSharedDisplayClientLocalDevice() = 0;
    // No lock.
    virtual ICHAI* GetCHAI() = 0;
    // No lock. While set, the periodic work also supervises the outputs and pipes.
    virtual void SetPeriodicPortWork (bool enabled) = 0;
    virtual void SetSectionName (const SectionID& section, const UTF8String& name) = 0;
    virtual UTF8String GetSectionName (const SectionID& section) = 0;
    // Nests (true) or releases (false) a hold on the flow-control consumption reports.
    virtual void SetConsumptionHold (bool hold) = 0;

    // Sub-devices share the parent's brand, model and duplicate number under
    // their own module number. Each gives the new device, or null when the
    // module number is taken or the kind cannot be made; a null name takes the parent's.
    virtual ILocalDevice* AddSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                        std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IMIDI2CPLocalDevice* AddMIDI2CPSubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                      std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual ICP2MIDILocalDevice* AddCP2MIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                      std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IHybridMIDILocalDevice* AddHybridMIDISubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                            std::uint32_t extendedCapabilities, const char* name) = 0;
    virtual IVMIDILinkOutLocalDevice* AddVMIDILinkOutSubDevice (std::uint16_t module, const char* name) = 0;
    virtual IVMIDILinkInLocalDevice* AddVMIDILinkInSubDevice (std::uint16_t module, const char* name) = 0;
    virtual IVMIDILinkHybridLocalDevice* AddVMIDILinkHybridSubDevice (std::uint16_t module, const char* name) = 0;
    virtual ISharedDisplayLocalDevice* AddSharedDisplaySubDevice (std::uint16_t module, std::uint8_t capabilities,
                                                                  std::uint32_t extendedCapabilities,
                                                                  const char* name) = 0;
    virtual ISharedDisplayClientLocalDevice* AddSharedDisplayClientSubDevice (std::uint16_t module,
                                                                              std::uint8_t capabilities,
                                                                              std::uint32_t extendedCapabilities,
                                                                              const char* name) = 0;
    // Sub-devices in creation order; null past the last, and for a root device's sibling.
    virtual IBaseLocalDevice* GetFirstSubDevice() = 0;
    virtual IBaseLocalDevice* GetNextSiblingDevice() = 0;
    virtual IBaseLocalDevice* GetParentDevice() = 0;

    // The aggregate words include the sub-devices; the own words are this device's.
    virtual std::uint32_t GetDeviceCapabilities() = 0;
    virtual std::uint32_t GetOutputCapabilities() = 0;
    virtual std::uint32_t GetInputCapabilities() = 0;
    virtual std::uint32_t GetOwnDeviceCapabilities() = 0;
    virtual std::uint32_t GetOwnOutputCapabilities() = 0;
    virtual std::uint32_t GetOwnInputCapabilities() = 0;
    virtual std::uint32_t GetExtendedDeviceCapabilities() = 0;
    virtual void RegisterNotificationHandler (IBaseLocalDevice_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IBaseLocalDevice_NotificationHandler* handler) = 0;
    // The setup-data kinds the application serves itself (capability 0x8000000 while installed).
    virtual void SetSnapshotDataHandler (IBaseLocalDevice_SnapshotDataHandler* handler) = 0;
    // A wire handler makes the device a smart-connect initiator (capability 0x800000), a
    // smart-connect handler a responder (0x400000); null takes the role away.
    virtual void SetSmartConnectWireHandler (IBaseLocalDevice_SmartConnectWireHandler* handler) = 0;
    virtual void SetSmartConnectHandler (IBaseLocalDevice_SmartConnectHandler* handler) = 0;
    // No lock.
    virtual DeviceID GetDeviceID() = 0;
    // No lock; 7 (and nothing stored) for a sub-device asking for bit 0x8.
    virtual std::uint32_t SetExtendedDevCaps (std::uint32_t capabilities) = 0;
    // No lock.
    virtual std::uint32_t GetExtendedDevCaps() = 0;
    // The null DeviceID for a root device.
    virtual DeviceID GetParentDeviceID() = 0;
    // False for null.
    virtual bool IsSelfOrAncestor (IBaseLocalDevice* device) = 0;
    virtual UTF8String GetBrandName() = 0;
    virtual UTF8String GetName() = 0;
    virtual void SetDisplayName (const UTF8String& name) = 0;
    virtual UTF8String GetDisplayName() = 0;
    // Kinds 1 to 7; empty for any other.
    virtual UTF8String GetFullName (std::uint32_t kind) = 0;
    virtual UTF8String GetPathName() = 0;
    // No lock.
    virtual Enums::DuplicateModes GetDuplicateMode() = 0;
    // No lock.
    virtual void SetCapabilityBit0 (bool set) = 0;
    // 0; 37 for an id below 256; 17 when the id holds the other kind; 22 without memory.
    virtual std::uint32_t AddTextProperty (std::uint16_t id, const UTF8String& text) = 0;
    virtual std::uint32_t AddDataProperty (std::uint16_t id, const void* data) = 0;

    // Outputs and inputs are numbered 0 to 0x7FFF in creation order; a number
    // with bit 0x8000 names none. Null when the port cannot be made.
    virtual IOutput* AddOutput (std::uint32_t capabilities, const char* name, const SectionID& section) = 0;
    virtual void RemoveAllOutputs() = 0;
    virtual std::uint16_t GetOutputCount() = 0;
    virtual IOutput* GetFirstOutput() = 0;
    virtual IOutput* GetLastOutput() = 0;
    // Null for the first output, and for a number no output has.
    virtual IOutput* GetPreviousOutput (std::uint16_t number) = 0;
    // Null for the last output, and for a number no output has.
    virtual IOutput* GetNextOutput (std::uint16_t number) = 0;
    virtual IOutput* FindOutput (std::uint16_t number) = 0;
    // Pending containers go out in output order: 0, or the result of the first
    // output that could not send (the outputs after it keep theirs).
    virtual std::uint32_t FlushOutputs() = 0;
    virtual IInput* AddInput (std::uint32_t capabilities, const char* name, const SectionID& section) = 0;
    virtual void RemoveAllInputs() = 0;
    virtual std::uint16_t GetInputCount() = 0;
    virtual IInput* GetFirstInput() = 0;
    virtual IInput* GetLastInput() = 0;
    virtual IInput* GetPreviousInput (std::uint16_t number) = 0;
    virtual IInput* GetNextInput (std::uint16_t number) = 0;
    virtual IInput* FindInput (std::uint16_t number) = 0;
    // A new output with one controller of the output's name; null when the
    // output cannot be made, else the controller (null when it cannot be made).
    virtual IController* AddOutputWithController (std::uint32_t capabilities, const char* name,
                                                  const SectionID& section, std::uint32_t kind,
                                                  std::uint32_t defaultKind, std::uint16_t defaultNumber,
                                                  std::uint16_t userValue) = 0;
    // Every output with controllers forgets their assignments and its destinations.
    virtual void ResetAllControllers() = 0;
    virtual void StopLearn() = 0;
    virtual bool IsLearning() = 0;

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

    // 19 bytes for each destination and recording destination of the outputs that are not hidden.
    virtual std::uint32_t GetInternalSnapshotDataSize() = 0;
    // Answers to the served setup-data requests the snapshot handler took: 0, or 9
    // when no live request has that transaction id or it is of another type.
    virtual std::uint32_t ReplyCollectSnapshotData (std::uint16_t transactionId, std::uint8_t blockFormat,
                                                    std::uint32_t nextOffset, std::uint16_t length, bool lastBlock,
                                                    const std::uint8_t* bytes) = 0;
    virtual std::uint32_t ReplyRestoreSnapshotData (std::uint16_t transactionId, std::uint8_t status,
                                                    std::uint32_t offset) = 0;
    virtual std::uint32_t ReplyToRequest (std::uint16_t transactionId) = 0;
};

} // namespace CPNS
