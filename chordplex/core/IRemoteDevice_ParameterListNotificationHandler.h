#pragma once

#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/Value.h"

namespace CPNS
{

class IAsync;

// A remote parameter's three values; on failure ok false, the requested ParameterID and zero values.
// CHAI thread, API lock held.
class IRemoteDevice_ParameterListNotificationHandler
{
public:
    virtual void OnRemoteDevice_ParameterList (IAsync* async, bool ok, const ParameterID& parameter, const Value& first,
                                               const Value& second, const Value& third) = 0;
    virtual ~IRemoteDevice_ParameterListNotificationHandler() = default;
};

} // namespace CPNS
