#pragma once

#include "chordplex/runtime/Endpoint.h"

#include <cstdint>

namespace CPNS
{

class IInput;
class IBaseMessage;

// What an input tells the application: messages (or their recording copies)
// and sources arriving or leaving. CHAI thread, API lock held.
class IInput_NotificationHandler
{
public:
    enum SourceChangeCause : std::uint32_t
    {
        sourceAdded = 0,
        sourceRemoved = 1
    };

    virtual ~IInput_NotificationHandler() = default;
    virtual void OnInput_Message (IInput* input, IBaseMessage* message, bool recording) = 0;
    virtual void OnInput_SourceChange (IInput* input, const Endpoint& source, std::uint32_t cause) = 0;
};

} // namespace CPNS
