/*
 * Callback interface that hands its implementer the outcome of one signal query: a success flag
 * and two 16-bit values.
 */
#pragma once

#include <cstdint>

namespace CPNS
{

class IAsync;

// CHAI thread, API lock held.
class IRemoteDevice_SignalQueryNotificationHandler
{
public:
    virtual void OnRemoteDevice_SignalAnswer (IAsync* async, bool ok, std::uint16_t firstValue,
                                              std::uint16_t thirdValue) = 0;
    virtual ~IRemoteDevice_SignalQueryNotificationHandler() = default;
};

} // namespace CPNS
