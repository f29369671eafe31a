#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/ControllerAssignment.h"
#include "chordplex/runtime/ControllerID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IOutput;

// A named value source on an output, driving one parameter of the devices
// the output sends to. Every operation but the getters takes the API lock.
class IController : public virtual IObject
{
public:
    virtual IOutput* GetOutput() = 0;
    virtual ControllerID GetControllerID() const = 0;
    virtual UTF8String GetName() const = 0;
    virtual std::uint16_t GetUserValue() const = 0;
    virtual std::uint32_t GetDefaultKind() const = 0;
    virtual std::uint16_t GetDefaultNumber() const = 0;
    virtual const CPCHAI::CControllerAssignment* GetAssignment() const = 0;
    virtual void Assign (const CPCHAI::CControllerAssignment& assignment) = 0;
    virtual void ResetAssignment() = 0;
    virtual std::uint32_t Learn() = 0;
    virtual std::uint32_t SendValue (std::uint16_t value, std::uint32_t mode) = 0;
    virtual std::uint32_t SendValueEx (std::uint16_t value, std::uint32_t mode, bool writeEnable, bool touch,
                                       std::uint32_t automationState) = 0;
    virtual std::uint32_t SendValueDown() = 0;
    virtual std::uint32_t SendValueUp() = 0;

protected:
    ~IController() override = default;
};

} // namespace CPNS
