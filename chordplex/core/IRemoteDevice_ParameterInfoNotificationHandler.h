#pragma once

#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/SectionID.h"
#include "chordplex/runtime/UTF8String.h"

#include <cstdint>

namespace CPNS
{

class IAsync;
class IListID;

// The description of a remote device's parameter, by its kind, or the failure. A list is the reference of
// the device's list (null when the description names none), released after the call: acquire it to keep
// it. CHAI thread, API lock held.
class IRemoteDevice_ParameterInfoNotificationHandler
{
public:
    virtual void OnRemoteDevice_ModifierParameterInfo (IAsync* async, const SectionID& section,
                                                       const ParameterID& parameter, const UTF8String& name,
                                                       IListID* indexList, std::uint16_t value, const UTF8String& text2,
                                                       const UTF8String& text3, const UTF8String& text4,
                                                       std::uint16_t v3, std::uint16_t v4, std::uint16_t v5,
                                                       std::uint16_t v6) = 0;
    virtual void OnRemoteDevice_SelectorParameterInfo (IAsync* async, const SectionID& section,
                                                       const ParameterID& parameter, const UTF8String& name,
                                                       IListID* indexList, std::uint16_t value, IListID* selectorItems,
                                                       std::uint16_t v3, std::uint16_t v4, std::uint16_t v5) = 0;
    virtual void OnRemoteDevice_TextParameterInfo (IAsync* async, const SectionID& section,
                                                   const ParameterID& parameter, const UTF8String& name,
                                                   IListID* indexList, std::uint16_t v2, std::uint16_t v3,
                                                   std::uint16_t v4) = 0;
    virtual void OnRemoteDevice_ParameterInfoFailed (IAsync* async, const SectionID& requested) = 0;
    virtual ~IRemoteDevice_ParameterInfoNotificationHandler() = default;
};

} // namespace CPNS
