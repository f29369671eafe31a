#pragma once

#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPNS
{

class IBaseMessage;
class IPipe;

// What a pipe tells the application: peers coming and going, messages, and
// the requests peers send about parameter values. CHAI thread, API lock held.
class IPipe_NotificationHandler
{
public:
    using RefreshAttributes = CombinedEnums<Enums::RefreshValueAttributes, unsigned short>;

    virtual ~IPipe_NotificationHandler() = default;

    virtual void OnPipe_PeerChange (IPipe*, const Endpoint& /*peer*/, bool /*connected*/) {}
    virtual void OnPipe_DataConsumed (IPipe*) {}
    virtual void OnPipe_Message (IPipe* pipe, IBaseMessage* message) = 0;
    virtual void OnPipe_RefreshCurrentModifierParameterValue (IPipe*, const Endpoint& /*sender*/, const ParameterID&,
                                                              const Value&, const char* /*text*/, RefreshAttributes)
    {
    }
    virtual void OnPipe_RefreshCurrentSelectorParameterValue (IPipe*, const Endpoint& /*sender*/, const ParameterID&,
                                                              std::uint16_t /*value*/, const char* /*text*/,
                                                              RefreshAttributes, std::uint16_t /*scaledPosition*/)
    {
    }
    virtual void OnPipe_RefreshCurrentTextParameterValue (IPipe*, const Endpoint& /*sender*/, const ParameterID&,
                                                          const char* /*text*/, RefreshAttributes)
    {
    }
    virtual void OnPipe_QueryCurrentParameterValues (IPipe*, const Endpoint& /*sender*/) {}
};

} // namespace CPNS
