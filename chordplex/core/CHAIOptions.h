#pragma once

#include "chordplex/runtime/FrameFormat.h"

#include <cstdint>

namespace CPCHAI
{

class CDeviceKindFactory;
class ICHAIClock;

// How a CHAI is built. The application takes the defaults; tests point it at
// their own manager, step its clock and shorten its fixed pauses.
struct CCHAIOptions
{
    static constexpr std::uint32_t kDefaultDisconnectPauseMs = 500;
    static constexpr std::uint32_t kDefaultDeclarationPauseMs = 3;
    static constexpr std::uint32_t kDefaultReconnectPauseMs = 2;
    // The brand the CHAI's local devices carry: neither 0 (no device) nor 1
    // (the CHAIs' own devices, hidden from every application).
    static constexpr std::uint16_t kDefaultBrandWord = 0x5649;
    static constexpr const char* kDefaultBrandName = "VIMO";

    std::uint16_t port = 0; // 0: the network manager's own port
    std::uint32_t frameCheckConstant = CPG::kDefaultFrameCheckConstant;
    ICHAIClock* clock = nullptr; // null: the monotonic clock; must outlive the CHAI
    std::uint32_t disconnectPauseMs = kDefaultDisconnectPauseMs;
    std::uint32_t declarationPauseMs = kDefaultDeclarationPauseMs;
    std::uint32_t reconnectPauseMs = kDefaultReconnectPauseMs; // after an output's reconnect
    std::uint16_t brandWord = kDefaultBrandWord;
    const char* brandName = kDefaultBrandName; // a text that outlives the CHAI
    // Null: the ICHAI operations of the MIDI, virtual MIDI link and shared display kinds give null.
    const CDeviceKindFactory* deviceKinds = nullptr; // must outlive the CHAI
};

} // namespace CPCHAI
