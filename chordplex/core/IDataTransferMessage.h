#pragma once

#include "chordplex/core/IBaseMessage.h"

#include <cstdint>

namespace CPNS
{

// One numbered block of bulk data, at most 1024 bytes. Accessors take no lock.
class IDataTransferMessage : public virtual IBaseMessage
{
public:
    ~IDataTransferMessage() override = default;

    virtual void SetNumber (std::uint16_t number) = 0;
    virtual std::uint16_t GetNumber() const = 0;
    virtual std::uint32_t GetSendBufferLength() const = 0;
    // 0; 11 with nothing changed past 1024 bytes; 6 without data.
    virtual std::uint32_t WriteSendBuffer (std::uint32_t offset, std::uint32_t size, const void* data) = 0;
    virtual std::uint16_t GetReceiveBufferLength() const = 0;
    // The bytes copied: at most size, none from the length on.
    virtual std::uint16_t ReadReceiveBuffer (std::uint16_t offset, std::uint16_t size, void* buffer) const = 0;
};

} // namespace CPNS
