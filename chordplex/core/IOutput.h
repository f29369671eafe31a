#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;
class IBaseMessage;
class IController;
class IInput;
class IOutput_ClockGeneratorNotificationHandler;
class IOutput_ControllerNotificationHandler;
class IOutput_NotificationHandler;

// The sending port of a local device, as the application holds it: its
// identity, its destinations and recording destinations, its controllers, the
// send path and the clock, signal and value-query operations. Every operation
// takes the CHAI's API lock unless it says "no lock". Results are 0 when done.
class IOutput : public virtual IObject
{
public:
    // No lock.
    virtual IBaseLocalDevice* GetLocalDevice() = 0;
    virtual void RegisterNotificationHandler (IOutput_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IOutput_NotificationHandler* handler) = 0;
    virtual void RegisterClockGeneratorNotificationHandler (IOutput_ClockGeneratorNotificationHandler* handler) = 0;
    virtual void UnregisterClockGeneratorNotificationHandler (IOutput_ClockGeneratorNotificationHandler* handler) = 0;
    virtual void RegisterControllerNotificationHandler (IOutput_ControllerNotificationHandler* handler) = 0;
    virtual void UnregisterControllerNotificationHandler (IOutput_ControllerNotificationHandler* handler) = 0;
    // No lock.
    virtual std::uint16_t GetOutputID() const = 0;
    // Unless plugged (0x1) or internal (0x1000000), the device becomes one with outputs.
    virtual void SetCapabilities (std::uint32_t capabilities) = 0;
    // No lock.
    virtual std::uint32_t GetCapabilities() const = 0;
    virtual UTF8String GetName() const = 0;
    virtual void SetName (const char* name) = 0;
    // No lock.
    virtual void SetSectionID (const SectionID& section) = 0;
    virtual SectionID GetSectionID() const = 0;
    // No lock: shares a port bit (0xFFF), bit 30 or 31, or the clock bits with c.
    virtual bool IsCompatible (std::uint32_t c) const = 0;
    // No lock: (device, output id).
    virtual Endpoint GetEndpoint() const = 0;
    // Null when it cannot be made.
    virtual IController* CreateController (const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                                           std::uint16_t defaultNumber, std::uint16_t userValue) = 0;
    virtual void DeleteControllers() = 0;
    virtual void ResetAllControllers() = 0;
    virtual bool HasReachableDestination() = 0;
    virtual void RemoveAllDestinations() = 0;
    // 38 for a null endpoint, 23 when the list is full.
    virtual std::uint32_t AddDestination (const Endpoint& e) = 0;
    // 2 when e is not a destination.
    virtual std::uint32_t RemoveDestination (const Endpoint& e) = 0;
    virtual std::uint16_t GetDestinationNumber() = 0;
    // The null endpoint out of range; disabled when not reachable.
    virtual Endpoint GetDestination (std::uint16_t index) = 0;
    // No lock: 0 none, 1 several, 2 one flow-capable, 3 one other.
    virtual std::uint32_t GetDestinationMode() const = 0;
    virtual bool HasReachableRecordingDestination() = 0;
    virtual void RemoveAllRecordingDestinations() = 0;
    virtual std::uint32_t AddRecordingDestination (const Endpoint& e) = 0;
    virtual std::uint32_t RemoveRecordingDestination (const Endpoint& e) = 0;
    virtual std::uint16_t GetRecordingDestinationNumber() = 0;
    virtual Endpoint GetRecordingDestination (std::uint16_t index) = 0;
    virtual void ResetTimeStamp() = 0;
    virtual void SetTimeStampFlag() = 0;
    virtual void SetTimeStampSongPosition (std::uint32_t position) = 0;
    virtual void SetTimeStampSystemTime (std::uint64_t time) = 0;
    virtual void SetTimeStampNow() = 0;
    virtual bool UpdateFlowControlState() = 0;
    // No lock.
    virtual void SetNetworkLearnExempt (bool exempt) = 0;
    // The message stays the caller's; the container takes a serialised copy.
    virtual std::uint32_t SendMessage (const IBaseMessage* message, bool flush) = 0;
    virtual std::uint32_t Send (const IBaseMessage* message) { return SendMessage (message, true); }
    virtual std::uint32_t Flush() = 0;
    // The code needs bit 0x1000.
    virtual std::uint32_t SendSignal (std::uint32_t code, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                      std::uint16_t v4, const char* text, const Endpoint& endpoint) = 0;
    virtual std::uint32_t SetClockDefinition (std::uint16_t clockID, std::uint8_t resolution) = 0;
    virtual std::uint32_t SendClockSync (std::uint16_t position) = 0;
    virtual std::uint32_t SetClockListener (IInput* input) = 0;
    virtual std::uint32_t SendClockCommand (std::uint32_t command) = 0;
    // Transport codes and positions to the local listener and the destinations; 7 without 0x8000 or
    // 0x80000. The relay flag travels only from an output that is not a clock generator (0x8000).
    virtual std::uint32_t SendClockCode1 (std::uint8_t flag) = 0;
    virtual std::uint32_t SendClockCode2 (std::uint8_t flag) = 0;
    virtual std::uint32_t SendClockCode3 (std::uint8_t flag) = 0;
    virtual std::uint32_t SendClockCode7 (std::uint8_t flag) = 0;
    // Code 8 when b, else 9.
    virtual std::uint32_t SendClockCode8Or9 (std::uint8_t flag, bool b) = 0;
    virtual std::uint32_t SendClockPosition4 (std::uint8_t flag, std::uint32_t position) = 0;
    virtual std::uint32_t SendClockPosition5 (std::uint8_t flag, std::uint32_t position) = 0;
    virtual std::uint32_t SendClockCode6 (std::uint8_t flag) = 0;
    virtual std::uint32_t QueryCurrentParameterValues() = 0;

protected:
    // The device owns its outputs.
    ~IOutput() override = default;
};

} // namespace CPNS
