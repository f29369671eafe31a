/*
 * Lets the application configure a receiving port, describe the parameters it offers and answer
 * its sources. Incoming traffic does not come back through these methods: it reaches the handlers
 * registered here, split into messages and source changes, recording copies, clock and parameters.
 * Signals, parameter refreshes and data-consumed notices go the other way. None of the methods is
 * const, so even reading a name needs a non-const pointer.
 */
#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;
class IIndexList;
class IParameter;
class ISelectorItemList;
class IInput_NotificationHandler;
class IInput_ClockListenerControlNotificationHandler;
class IInput_ParameterNotificationHandler;

// The receiving port of a local device. Every operation takes the API lock.
class IInput : public virtual IObject
{
public:
    ~IInput() override = default;

    virtual IBaseLocalDevice* GetLocalDevice() = 0;
    // Callbacks run with the API lock held, and the operations here take that same lock. A handler
    // that waits for another thread which is itself calling an input therefore deadlocks.
    virtual void RegisterNotificationHandler (IInput_NotificationHandler* handler) = 0;
    virtual void UnregisterNotificationHandler (IInput_NotificationHandler* handler) = 0;
    // Uses the same handler interface as ordinary messages; the recording argument of
    // OnInput_Message tells the two apart when one object is registered for both.
    virtual void RegisterRecordingNotificationHandler (IInput_NotificationHandler* handler) = 0;
    virtual void UnregisterRecordingNotificationHandler (IInput_NotificationHandler* handler) = 0;
    virtual void RegisterClockListenerHandler (IInput_ClockListenerControlNotificationHandler* handler) = 0;
    virtual void UnregisterClockListenerHandler (IInput_ClockListenerControlNotificationHandler* handler) = 0;
    virtual void RegisterParameterHandler (IInput_ParameterNotificationHandler* handler) = 0;
    virtual void UnregisterParameterHandler (IInput_ParameterNotificationHandler* handler) = 0;
    virtual std::uint16_t GetInputID() = 0;
    virtual void SetCapabilities (std::uint32_t capabilities) = 0;
    virtual std::uint32_t GetCapabilities() = 0;
    virtual void SetName (const char* name) = 0;
    virtual UTF8String GetName() = 0;
    virtual UTF8String GetFullName() = 0;
    virtual void SetSectionID (const SectionID& section) = 0;
    virtual SectionID GetSectionID() = 0;
    virtual bool HasCapability (std::uint32_t mask) = 0;
    virtual Endpoint GetEndpoint() = 0;
    // Value A, the three texts and value B describe the modifier to whoever lists it.
    virtual IParameter* CreateModifierParameter (const char* name, std::uint16_t number, IIndexList* indexes,
                                                 std::uint16_t valueA, const char* text1, const char* text2,
                                                 const char* text3, std::uint16_t valueB, std::uint16_t attribute1,
                                                 std::uint16_t attribute2, std::uint16_t attribute3) = 0;
    // Takes an item list besides the index list. A message that picks no item still reaches
    // OnInput_SelectorParameter, with null value and text.
    virtual IParameter* CreateSelectorParameter (const char* name, std::uint16_t number, IIndexList* indexes,
                                                 ISelectorItemList* items, std::uint16_t attribute1,
                                                 std::uint16_t attribute2, std::uint16_t attribute3) = 0;
    virtual IParameter* CreateTextParameter (const char* name, std::uint16_t number, IIndexList* indexes,
                                             std::uint16_t attribute1, std::uint16_t attribute2,
                                             std::uint16_t attribute3) = 0;
    // Unlike the other three kinds, this one takes neither a number nor an index list from the
    // caller.
    virtual IParameter* CreateAutoTextParameter (const char* name, std::uint16_t attribute) = 0;
    virtual void RemoveAllParameters() = 0;
    virtual std::uint32_t SendRefreshParameterDefinition() = 0;
    // The answer holds only while the lock is held, so a source may come or go right after the
    // return; OnInput_SourceChange reports such changes.
    virtual bool HasSource() = 0;
    // A service signal to the sources; the flags need the to-device bit 0x1000.
    virtual std::uint32_t SendSignal (std::uint32_t flags, std::uint16_t v1, std::uint16_t v2, std::uint16_t v3,
                                      std::uint16_t v4, const char* text, const Endpoint& endpoint) = 0;
    virtual std::uint32_t SendDataConsumed() = 0;
    // Sets the step size in which OnInput_ClockSync reports positions: with resolution 4 it passes
    // 24 x 4 = 96, and the position counts those steps.
    virtual std::uint32_t SetClockResolution (std::uint8_t resolution) = 0;
};

} // namespace CPNS
