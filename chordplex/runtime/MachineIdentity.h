#pragma once

#include <cstdint>

namespace CPG
{

// The machine's persistent identifier, kept in the user's ChordPlex
// preferences and shared with the other ChordPlex programs; created on first
// use. Two processes asking at once end with the same value. Any thread; no
// lock of the stack is taken.
std::uint32_t GetMachineID();
bool SetMachineID (std::uint32_t machineId);

// The local network manager listens on a fixed port; the stored preference is
// not consulted. Any thread.
bool GetTCPIPPort (std::uint16_t& port);
bool SetTCPIPPort (std::uint16_t port);

// Folds 16 UUID bytes into 4: byte k is the sum, modulo 256, of bytes k, k+4,
// k+8 and k+12 (k = 0 least significant).
std::uint32_t FoldUUIDToMachineID (const std::uint8_t (&uuid)[16]) noexcept;

} // namespace CPG
