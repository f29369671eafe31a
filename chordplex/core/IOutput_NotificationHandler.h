#pragma once

#include "chordplex/runtime/Endpoint.h"
#include "chordplex/runtime/Enums.h"
#include "chordplex/runtime/ParameterID.h"
#include "chordplex/runtime/Value.h"

#include <cstdint>

namespace CPNS
{

class IListID;
class IOutput;

// What an output tells the application; every operation has an empty
// default. Called on the calling or CHAI thread with the API lock held.
class IOutput_NotificationHandler
{
public:
    using DestinationChange = Enums::ODCOperations;
    static constexpr DestinationChange kAdded = Enums::ODC_Added;
    static constexpr DestinationChange kRemoved = Enums::ODC_Removed;
    static constexpr DestinationChange kUnreachable = Enums::ODC_Unreachable;
    static constexpr DestinationChange kReachableAgain = Enums::ODC_ReachableAgain;
    static constexpr DestinationChange kExpired = Enums::ODC_ExpiredAndRemoved;
    static constexpr DestinationChange kNoDestinationLeft = Enums::ODC_NoDestinationLeft;
    static constexpr DestinationChange kConnectReply = Enums::ODC_ConnectReply;
    static constexpr DestinationChange kRecording = Enums::ODC_RecordingDestination;
    using RefreshAttributes = CombinedEnums<Enums::RefreshValueAttributes, unsigned short>;

    virtual void OnOutput_FlowControl (IOutput*, bool) {}
    virtual void OnOutput_DataConsumed (IOutput*) {}
    virtual void OnOutput_DestinationChange (IOutput*, const Endpoint&, Enums::ODCOperations) {}
    // A destination input asks for its parameters' definitions again, or reports a current value of a
    // parameter that no controller of this output drives (source, parameter, value, text, attributes).
    virtual void OnOutput_RefreshParameterDefinition (IOutput*, const Endpoint&) {}
    // A destination input's value list changed: the reference names it (owner, kind, id) and is
    // released after the call, so a handler that keeps it acquires it. The selector form also
    // gives the list's new size.
    virtual void OnOutput_UpdateIndexListContent (IOutput*, IListID*) {}
    virtual void OnOutput_UpdateSelectorItemListContent (IOutput*, IListID*, std::uint16_t) {}
    // The selector form also gives the item's position scaled to 0-65535 (0 when the sender left it out).
    virtual void OnOutput_RefreshCurrentModifierParameterValue (IOutput*, const Endpoint& /*source*/,
                                                                const ParameterID&, const Value&, const char* /*text*/,
                                                                RefreshAttributes)
    {
    }
    virtual void OnOutput_RefreshCurrentSelectorParameterValue (IOutput*, const Endpoint& /*source*/,
                                                                const ParameterID&, std::uint16_t /*value*/,
                                                                const char* /*text*/, RefreshAttributes,
                                                                std::uint16_t /*scaledPosition*/)
    {
    }
    virtual void OnOutput_RefreshCurrentTextParameterValue (IOutput*, const Endpoint& /*source*/, const ParameterID&,
                                                            const char* /*text*/, RefreshAttributes)
    {
    }

    virtual ~IOutput_NotificationHandler() = default;
};

} // namespace CPNS
