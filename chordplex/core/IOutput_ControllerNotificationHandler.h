#pragma once

#include "chordplex/runtime/ControllerAssignment.h"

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

    virtual ~IOutput_ControllerNotificationHandler() = default;
};

} // namespace CPNS
