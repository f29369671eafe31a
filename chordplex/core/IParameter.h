#pragma once

#include "chordplex/core/IObject.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/UTF8String.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPNS
{

class IInput;
class ISelectorItemList;

// A named, numbered value of an input that other devices drive. Every
// operation takes the API lock.
class IParameter : public virtual IObject
{
public:
    ~IParameter() override = default;

    virtual IInput* GetInput() = 0;
    virtual ParameterID GetParameterID() = 0;
    virtual UTF8String GetName() = 0;
    virtual ISelectorItemList* GetSelectorItemList() = 0;
    virtual std::uint32_t RefreshCurrentModifierValue (std::uint16_t index, const Value& value, const UTF8String& text,
                                                       std::uint16_t attributes) = 0;
    virtual std::uint32_t RefreshCurrentSelectorValue (std::uint16_t index, std::uint16_t value,
                                                       std::uint16_t attributes) = 0;
    virtual std::uint32_t RefreshCurrentTextValue (std::uint16_t index, const UTF8String& text,
                                                   std::uint16_t attributes) = 0;
    virtual void SetValueState (std::uint16_t index, std::uint16_t value) = 0;
    // Modifiers only (else 17): one more data type the parameter takes, with three values; 22 without memory.
    virtual std::uint32_t AddSupportedDataType (std::uint32_t dataType, const Value& v1, const Value& v2,
                                                const Value& v3) = 0;
};

} // namespace CPNS
