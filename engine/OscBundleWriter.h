#pragma once

#include <cstddef>

namespace vimo
{

// Builds one immediate OSC bundle holding one message with a single float32,
// in a buffer allocated once. Not thread-safe: the caller serialises use.
class OscBundleWriter
{
public:
    static constexpr std::size_t bufferSize = 1024;

    // The longest address (in bytes, without its terminator) whose bundle
    // still fits the buffer.
    static constexpr std::size_t maxAddressLength = bufferSize - 29;

    // False, with nothing to send, when the address is empty, too long or
    // the packet cannot be built; never throws.
    bool build (const char* address, std::size_t addressLength, float value) noexcept;

    const char* data() const noexcept { return buffer; }
    std::size_t size() const noexcept { return packetSize; }

private:
    char buffer[bufferSize] = {};
    std::size_t packetSize = 0;
};

} // namespace vimo
