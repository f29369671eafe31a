#pragma once

#include "chordplex/core/IHookedObject.h"
#include "chordplex/runtime/ControllerAssignment.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/DeviceID.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class ICHAI;
class IListID;
class IRemoteDevice_ControllerInfoNotificationHandler;
class IRemoteDevice_DestinationDeviceNotificationHandler;
class IRemoteDevice_DestinationNotificationHandler;
class IRemoteDevice_IndexListNotificationHandler;
class IRemoteDevice_InputInfoNotificationHandler;
class IRemoteDevice_ParameterInfoNotificationHandler;
class IRemoteDevice_ParameterListNotificationHandler;
class IRemoteDevice_SelectorItemsNotificationHandler;
class IRemoteDevice_NameNotificationHandler;
class IRemoteDevice_OutputInfoNotificationHandler;
class IRemoteDevice_PropertyNotificationHandler;
class IRemoteDevice_RestoreNotificationHandler;
class IRemoteDevice_SnapshotNotificationHandler;
class IRemoteDevice_WatcherNotificationHandler;
class IRemoteDevice_SignalQueryNotificationHandler;
class IRemoteDevice_ConnectedDevicesNotificationHandler;

// The CHAI's proxy of a device seen on the network. Any application thread;
// every operation takes the CHAI's API lock. A request returns its IAsync, or
// null (and tells nobody) when the handler is null, the device is not valid
// or the arguments are refused; its handler is called once on the CHAI thread.
// A command sends one message at once and answers 0 when the CHAI port took
// it, 1 when not, 27 when the device is not valid, 21 when an Endpoint it
// needs is null. Output number 0xFFFF in a destination command means every
// output of the device.
class IRemoteDevice : public virtual IHookedObject
{
public:
    virtual ICHAI* GetCHAI() = 0;
    virtual bool IsValid() = 0;
    // Cancels the identity request still running: its handler hears once that it failed, then is forgotten.
    virtual void CancelPendingRequest() = 0;
    virtual DeviceID GetDeviceID() = 0;
    virtual DeviceID GetParentDeviceID() = 0;
    virtual std::uint32_t GetDeviceCapabilities() = 0;
    virtual std::uint32_t GetOutputCapabilities() = 0;
    virtual std::uint32_t GetInputCapabilities() = 0;
    virtual std::uint32_t GetOwnDeviceCapabilities() = 0;
    virtual std::uint32_t GetOwnOutputCapabilities() = 0;
    virtual std::uint32_t GetOwnInputCapabilities() = 0;
    virtual std::uint32_t GetExtendedDeviceCapabilities() = 0;
    virtual UTF8String GetName() = 0;
    virtual UTF8String GetMachineName() = 0;
    virtual std::uint32_t GetCHAIGroups() = 0;
    // Renames the device, changes its duplicate number and mode (255 keeps the mode) and its CHAI
    // groups, as far as the device allows; the groups are kept here at once.
    virtual std::uint8_t SendGenericChange (const UTF8String& name, std::uint8_t duplicateMode,
                                            std::uint32_t duplicateNumber, std::uint32_t groups) = 0;

    // The mask replaces the device's watch mask, for every watcher of it.
    virtual void RegisterWatcherNotificationHandler (std::uint16_t mask,
                                                     IRemoteDevice_WatcherNotificationHandler* watcher) = 0;
    virtual void UnregisterWatcherNotificationHandler (IRemoteDevice_WatcherNotificationHandler* watcher) = 0;
    virtual IAsync* RequestName (std::uint16_t nameIndex, IRemoteDevice_NameNotificationHandler* handler,
                                 void* userPointer) = 0;
    // Property kinds 3 and 4 are refused.
    virtual IAsync* RequestProperty (std::uint32_t propertyKind, std::uint16_t index,
                                     IRemoteDevice_PropertyNotificationHandler* handler, void* userPointer) = 0;
    // Lookup modes: 1 first, 2 next after the number, 3 previous before it, 4 last, 5 the number itself.
    virtual IAsync* RequestInputInfo (std::uint32_t mode, std::uint16_t number,
                                      IRemoteDevice_InputInfoNotificationHandler* handler, void* userPointer) = 0;
    virtual IAsync* RequestOutputInfo (std::uint32_t mode, std::uint16_t number,
                                       IRemoteDevice_OutputInfoNotificationHandler* handler, void* userPointer) = 0;
    // Every destination of every output, with sub-devices also theirs.
    virtual std::uint8_t RemoveAllDestinations (bool withSubDevices) = 0;
    virtual std::uint8_t RemoveOutputDestinations (std::uint16_t output) = 0;
    // The destination at `index` of an output; with the device variant, a reachable destination's device is
    // asked for its identity before the handler hears it.
    virtual IAsync* RequestDestination (std::uint16_t output, std::uint16_t index,
                                        IRemoteDevice_DestinationNotificationHandler* handler, void* userPointer) = 0;
    virtual IAsync* RequestDestinationDevice (std::uint16_t output, std::uint16_t index,
                                              IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                              void* userPointer) = 0;
    virtual std::uint8_t AddDestination (std::uint16_t output, const Endpoint& destination) = 0;
    virtual std::uint8_t ReplaceDestination (std::uint16_t output, const Endpoint& previous, const Endpoint& next) = 0;
    virtual std::uint8_t RemoveDestination (std::uint16_t output, const Endpoint& destination) = 0;
    // Signal 0x5201 with the value, answered by one 0x9202.
    virtual IAsync* QuerySignal (std::uint16_t value, IRemoteDevice_SignalQueryNotificationHandler* handler,
                                 void* userPointer) = 0;
    // Signal 0x5208, answered by a 0x9209 per connected device and a final one.
    virtual IAsync* QueryConnectedDevices (std::uint8_t withSubDevices,
                                           IRemoteDevice_ConnectedDevicesNotificationHandler* handler,
                                           void* userPointer) = 0;
    virtual std::uint8_t RemoveAllRecordingDestinations (bool withSubDevices) = 0;
    virtual std::uint8_t RemoveOutputRecordingDestinations (std::uint16_t output) = 0;
    // As RequestDestination and RequestDestinationDevice, for the recording destinations.
    virtual IAsync* RequestRecordingDestination (std::uint16_t output, std::uint16_t index,
                                                 IRemoteDevice_DestinationNotificationHandler* handler,
                                                 void* userPointer) = 0;
    virtual IAsync* RequestRecordingDestinationDevice (std::uint16_t output, std::uint16_t index,
                                                       IRemoteDevice_DestinationDeviceNotificationHandler* handler,
                                                       void* userPointer) = 0;
    virtual std::uint8_t AddRecordingDestination (std::uint16_t output, const Endpoint& destination) = 0;
    virtual std::uint8_t ReplaceRecordingDestination (std::uint16_t output, const Endpoint& previous,
                                                      const Endpoint& next) = 0;
    virtual std::uint8_t RemoveRecordingDestination (std::uint16_t output, const Endpoint& destination) = 0;
    // Lookup modes 1..5 as for inputs and outputs.
    virtual IAsync* RequestParameterInfo (std::uint32_t mode, const SectionID& section, std::uint16_t value,
                                          const ParameterID& parameter,
                                          IRemoteDevice_ParameterInfoNotificationHandler* handler,
                                          void* userPointer) = 0;
    virtual IAsync* RequestParameterList (const ParameterID& parameter, std::uint16_t first, std::uint16_t second,
                                          IRemoteDevice_ParameterListNotificationHandler* handler,
                                          void* userPointer) = 0;
    // The list must be one of this device's selector item lists; all: every item from the first index.
    virtual IAsync* RequestSelectorItems (IListID* list, std::uint16_t first, bool all,
                                          IRemoteDevice_SelectorItemsNotificationHandler* handler,
                                          void* userPointer) = 0;
    virtual IAsync* RequestControllerInfo (std::uint32_t mode, const SectionID& section, std::uint16_t value,
                                           const ControllerID& controller,
                                           IRemoteDevice_ControllerInfoNotificationHandler* handler,
                                           void* userPointer) = 0;
    // The list must be one of this device's index lists.
    virtual IAsync* RequestIndexListTexts (IListID* list, std::uint16_t first, bool all,
                                           IRemoteDevice_IndexListNotificationHandler* handler, void* userPointer) = 0;
    // The named parameter is shown to the device's controller handlers.
    virtual std::uint8_t AssignController (const ControllerID& controller,
                                           const CPCHAI::CControllerAssignment& assignment,
                                           const UTF8String& parameterName) = 0;
    // One block of the device's setup data from the offset, at most `longest` bytes.
    virtual IAsync* CollectSnapshotData (std::uint32_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                         std::uint16_t longest, IRemoteDevice_SnapshotNotificationHandler* handler,
                                         void* userPointer) = 0;
    // One block of 1 to 1024 bytes; null (nothing sent) otherwise.
    virtual IAsync* RestoreSnapshotData (std::uint8_t dataKind, std::uint32_t reference, std::uint32_t offset,
                                         std::uint16_t length, bool lastBlock, const std::uint8_t* bytes,
                                         IRemoteDevice_RestoreNotificationHandler* handler, void* userPointer) = 0;
    // Command 0 ends the device's learn, another starts one on the controller; 31 while this
    // CHAI hears a learn running on the network.
    virtual std::uint8_t Learn (std::uint8_t command, const ControllerID& controller) = 0;
    // Asks the device to start a smart-connect exchange with `peer`.
    virtual std::uint8_t SmartConnectWire (const DeviceID& peer) = 0;
};

} // namespace CPNS
