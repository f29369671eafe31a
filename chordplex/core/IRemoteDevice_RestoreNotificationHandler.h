#pragma once

#include <cstdint>

namespace CPNS
{

class IAsync;

// The status of one restored block: 0, the serving device's own code, 1 for a reply of another
// kind, 14 for a time-out or cancel. CHAI thread, API lock held.
class IRemoteDevice_RestoreNotificationHandler
{
public:
    virtual void OnRemoteDevice_RestoreResult (IAsync* async, std::uint8_t status, std::uint32_t reference,
                                               std::uint32_t offset) = 0;
    virtual ~IRemoteDevice_RestoreNotificationHandler() = default;
};

} // namespace CPNS
