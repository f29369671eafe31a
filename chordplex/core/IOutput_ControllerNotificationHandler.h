#pragma once

#include "chordplex/runtime/ControllerAssignment.h"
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
    // The input that a controller drives reports the parameter's current value; the selector form also
    // gives the item's position scaled to 0-65535 (0 when the sender left it out).
    virtual void OnOutput_ControllerRefreshCurrentModifierValue (IController*, const Value&, const char* /*text*/,
                                                                 std::uint16_t /*attributes*/)
    {
    }
    virtual void OnOutput_ControllerRefreshCurrentSelectorValue (IController*, std::uint16_t /*value*/,
                                                                 const char* /*text*/, std::uint16_t /*attributes*/,
                                                                 std::uint16_t /*scaledPosition*/)
    {
    }
    virtual void OnOutput_ControllerRefreshCurrentTextValue (IController*, const char* /*text*/,
                                                             std::uint16_t /*attributes*/)
    {
    }
    virtual void OnOutput_ControllerAssignmentChange (IController*, const CPCHAI::CControllerAssignment&,
                                                      const char* /*name*/)
    {
    }
    virtual void OnOutput_ControllerLearnChange (IController*, bool /*learning*/) {}

    virtual ~IOutput_ControllerNotificationHandler() = default;
};

} // namespace CPNS
