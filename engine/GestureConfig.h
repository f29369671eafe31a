#pragma once

#include "engine/GestureId.h"

#include <cstdint>

namespace vimo
{

// The output configuration of one gesture: a plain value record, copied by the
// document, the ports, the ramps and the editors. Safe to use on any thread.
class GestureConfig
{
public:
    static constexpr std::uint32_t oscChannel = 17;
    static constexpr std::uint32_t chordPlexChannel = 18;
    static constexpr int pitchWheelController = 128;
    static constexpr int channelPressureController = 129;
    static constexpr int markerStartOrLast = 101; // offset: value at presence start; rest: stay put

    enum MapMode
    {
        unipolar = 0, // MIDI and ChordPlex: 0..1, or -1..1 for the dual form
        bipolar = 1   // OSC: -1..1
    };

    GestureConfig() = default;
    GestureConfig (int hand, int openness, int type);
    GestureConfig (int hand, int openness, int type, bool enabled, std::uint32_t channel, int midicc, int offset,
                   int rest, bool mute, bool solo, int linked, double scale, bool invert, double min, double max,
                   double curve, std::uint32_t attack, std::uint32_t decay, int resolution, int midicc2, bool latch);

    GestureId getGestureId() const noexcept;

    bool isMidiOutput() const noexcept;
    bool isDualMidiOutput() const noexcept;
    bool isOscOutput() const noexcept { return channel == oscChannel; }
    bool isChordPlexOutput() const noexcept { return channel == chordPlexChannel; }
    bool hasOutput() const noexcept;
    bool isMidiChannel() const noexcept { return channel - 1u < 16u; }
    bool isOscChannel() const noexcept { return isOscOutput(); }
    bool isChordPlexChannel() const noexcept { return isChordPlexOutput(); }

    bool hasAdvancedSettings() const noexcept;

    // elapsedMs: time since the current attack began; startValue: the port's
    // last mapped value at that moment; restReference: its last output value.
    double mapValue (int mode, std::uint64_t elapsedMs, double x, double startValue,
                     double restReference) const noexcept;

    bool operator== (const GestureConfig& other) const noexcept;
    bool operator!= (const GestureConfig& other) const noexcept { return ! operator== (other); }

    std::int32_t hand = 0;
    std::int32_t openness = 0;
    std::int32_t type = 0;
    bool enabled = true;
    std::uint32_t channel = 1;
    std::int32_t midicc = -1;
    std::int32_t offset = 0;
    std::int32_t rest = 0;
    bool mute = false;
    bool solo = false;
    std::int32_t linked = 0;
    double scale = 1.0;
    bool invert = false;
    double min = 0.0;
    double max = 100.0;
    double curve = 0.0;
    std::uint32_t attack = 0;
    std::uint32_t decay = 0;
    std::int32_t resolution = 0;
    std::int32_t midicc2 = -1;
    bool latch = false;
};

} // namespace vimo
