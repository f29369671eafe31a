#pragma once

#include "chordplex/runtime/ControllerAssignment.h"
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPNS
{

class IController;

// What an output tells the application about its controllers; empty
// defaults. Called with the API lock held.
class IOutput_ControllerNotificationHandler
{
public:
    virtual void OnOutput_ControllerAssignmentChange (IController*, const CPCHAI::CControllerAssignment&, const char*)
    {
    }
    virtual void OnOutput_ControllerLearnChange (IController*, bool) {}
    // The input that a controller drives reports the parameter's current value.
    virtual void OnOutput_ControllerRefreshCurrentModifierValue (IController*, const Value&, const UTF8String&,
                                                                 std::uint16_t)
    {
    }
    virtual void OnOutput_ControllerRefreshCurrentSelectorValue (IController*, std::uint16_t, const UTF8String&,
                                                                 std::uint16_t)
    {
    }
    virtual void OnOutput_ControllerRefreshCurrentTextValue (IController*, const UTF8String&, std::uint16_t) {}

    virtual ~IOutput_ControllerNotificationHandler() = default;
};

} // namespace CPNS
