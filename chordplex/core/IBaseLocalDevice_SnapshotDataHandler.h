#pragma once

#include <cstdint>

namespace CPNS
{

class IBaseLocalDevice;

// Serves the setup-data kinds a local device keeps itself (every kind but 1,
// the stack's own "DISD" data). Called on the CHAI thread with the API lock
// held; true when the handler takes the request, which it then answers, now
// or later, with the device's ReplyCollectSnapshotData,
// ReplyRestoreSnapshotData or ReplyToRequest and the transaction id.
class IBaseLocalDevice_SnapshotDataHandler
{
public:
    virtual bool OnBaseLocalDevice_CollectSnapshotData (IBaseLocalDevice* device, std::uint16_t transactionId,
                                                        std::uint16_t kind, std::uint32_t reference,
                                                        std::uint32_t offset, std::uint16_t longest) = 0;
    virtual bool OnBaseLocalDevice_RestoreSnapshotData (IBaseLocalDevice* device, std::uint16_t transactionId,
                                                        std::uint16_t kind, std::uint32_t reference,
                                                        std::uint32_t offset, std::uint16_t length, bool last,
                                                        const std::uint8_t* block) = 0;

    virtual ~IBaseLocalDevice_SnapshotDataHandler() = default;
};

} // namespace CPNS
