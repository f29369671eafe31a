#pragma once

#include <cstdint>

namespace CPNS
{

class IAsync;

// One block of a remote device's setup data; ok false with zero fields on failure. CHAI thread, API lock held.
class IRemoteDevice_SnapshotNotificationHandler
{
public:
    virtual void OnRemoteDevice_SnapshotData (IAsync* async, bool ok, std::uint8_t blockFormat, std::uint8_t dataKind,
                                              std::uint32_t reference, std::uint32_t nextOffset, std::uint16_t length,
                                              bool lastBlock, const std::uint8_t* bytes) = 0;
    virtual ~IRemoteDevice_SnapshotNotificationHandler() = default;
};

} // namespace CPNS
