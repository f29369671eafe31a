#pragma once

#include "chordplex/core/IHookedObject.h"
#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

class IEventMessage;
class IModifierMessage;
class ISelectorMessage;
class ITextMessage;
class IMIDISysexMessage;
class IDataTransferMessage;

// What every application message shares: its kind views, time stamp, sender
// and the destinations it was addressed to. Accessors take no lock; a message
// is used by one thread at a time (built, sent or delivered under the API lock).
class IBaseMessage : public virtual IHookedObject
{
public:
    ~IBaseMessage() override = default;

    // Null unless the message is of that kind.
    virtual IEventMessage* ToEventMessage() = 0;
    virtual IModifierMessage* ToModifierMessage() = 0;
    virtual ISelectorMessage* ToSelectorMessage() = 0;
    virtual ITextMessage* ToTextMessage() = 0;
    virtual IMIDISysexMessage* ToMIDISysexMessage() = 0;
    virtual IDataTransferMessage* ToDataTransferMessage() = 0;
    virtual std::uint16_t GetTimeStampFlags() const = 0;
    virtual std::uint32_t GetTimeStampSongPosition() const = 0;
    virtual std::uint64_t GetTimeStampSystemTime() const = 0;
    virtual Endpoint GetSource() const = 0;
    virtual std::uint16_t GetDestinationNumber() const = 0;
    // The null endpoint when the index is not below the list's capacity.
    virtual Endpoint GetDestination (std::uint16_t index) const = 0;
};

} // namespace CPNS
