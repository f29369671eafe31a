#pragma once

#include <cstdint>

namespace CPNS
{
class IBaseMessage;
}

namespace CPCHAI
{

// The MIDI bytes that one application message received on a MIDI device's
// input stands for. Writes into the caller's buffer and allocates nothing.
// Any thread; no lock (the message is the caller's for the call).
class CMessageToMIDI
{
public:
    static constexpr std::uint8_t kMaxBytes = 6;
    using Buffer = std::uint8_t[kMaxBytes];

    // Channel 0-15; the number of bytes written, 0 when the message makes none.
    static std::uint8_t EncodeChannel (std::uint8_t channel, CPNS::IBaseMessage& message, Buffer& out) noexcept;
    // The system input's selectors (song select, song position, tune request);
    // sysex blocks travel whole and are not encoded here.
    static std::uint8_t EncodeSystem (CPNS::IBaseMessage& message, Buffer& out) noexcept;
    // All notes off and reset all controllers on one channel: 6 bytes.
    static std::uint8_t EncodeSilence (std::uint8_t channel, Buffer& out) noexcept;
};

} // namespace CPCHAI
