#pragma once

#include "chordplex/runtime/Enums.h"

#include <cstdint>

namespace CPCHAI
{

// The application-message numbers and marks that stand for MIDI, shared by
// both directions of the translation so that they cannot drift apart.
namespace MIDIMessageNumbers
{
constexpr std::uint16_t kGateOff = CPNS::Enums::EGM_Off;
constexpr std::uint16_t kGateOn = CPNS::Enums::EGM_On;
// A note-off that came as a note-on with velocity 0, so that it goes back out the same way.
constexpr std::uint16_t kZeroVelocityMark = 0x8000;
// Voice ids 0xFF00 + note tie a note's pressure to it.
constexpr std::uint16_t kVoiceOfNote0 = 0xFF00;
constexpr std::uint16_t kVoiceOfNote127 = 0xFF7F;
constexpr std::uint16_t kAftertouch = 0x80;
constexpr std::uint16_t kPitchBend = 0x81;
constexpr std::uint16_t kProgram = 0x160;
constexpr std::uint16_t kSongSelect = 0x209;
constexpr std::uint16_t kSongPosition = 0x20A;
constexpr std::uint16_t kSongSelectAlt = 0x20B;
constexpr std::uint16_t kTuneRequest = 0x20E;
// A controller message of this source type carries 14 bits: coarse and fine controller.
constexpr std::uint16_t kFineSourceType = CPNS::Enums::PMS_FourteenBit;
} // namespace MIDIMessageNumbers

} // namespace CPCHAI
