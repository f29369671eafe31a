/*
 * Holds the settings of one gesture, tells which kind of output they amount to, and maps a raw
 * gesture value to an output level. mapValue works in a fixed order: invert, curve, scale and
 * offset, range, then attack, with latch leaving early. It changes no state, so the start value,
 * rest reference and elapsed time must come from the caller.
 */
#include "engine/GestureConfig.h"

#include <algorithm>
#include <cmath>

namespace vimo
{

namespace
{
double signOf (double v) noexcept
{
    return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0);
}

// Controller numbers -1..129; the unsigned compare keeps -1 out.
bool isController (std::int32_t cc) noexcept
{
    return (std::uint32_t)cc <= 129u;
}
} // namespace

GestureConfig::GestureConfig (int h, int o, int t) : hand (h), openness (o), type (t) {}

GestureConfig::GestureConfig (int h, int o, int t, bool enabled_, std::uint32_t channel_, int midicc_, int offset_,
                              int rest_, bool mute_, bool solo_, int linked_, double scale_, bool invert_, double min_,
                              double max_, double curve_, std::uint32_t attack_, std::uint32_t decay_, int resolution_,
                              int midicc2_, bool latch_)
    : hand (h), openness (o), type (t), enabled (enabled_), channel (channel_), midicc (midicc_), offset (offset_),
      rest (rest_), mute (mute_), solo (solo_), linked (linked_), scale (scale_), invert (invert_), min (min_),
      max (max_), curve (curve_), attack (attack_), decay (decay_), resolution (resolution_), midicc2 (midicc2_),
      latch (latch_)
{
}

GestureId GestureConfig::getGestureId() const noexcept
{
    // Combines the same three parts as Gesture::processValues, so a value finds its configuration
    // by equal ids.
    return (GestureId)hand | (GestureId)openness | (GestureId)type;
}

bool GestureConfig::isMidiOutput() const noexcept
{
    // The second controller number counts only when resolution is not 0, so -1 is fine there for a
    // plain output.
    return isMidiChannel() && isController (midicc) && (resolution == 0 || isController (midicc2));
}

bool GestureConfig::isDualMidiOutput() const noexcept
{
    return isMidiOutput() && resolution == 2;
}

bool GestureConfig::hasOutput() const noexcept
{
    return isMidiOutput() || channel == oscChannel || channel == chordPlexChannel;
}

bool GestureConfig::hasAdvancedSettings() const noexcept
{
    // Written as "all equal" so that a NaN in any double counts as a difference.
    const bool plain = scale == 1.0 && ! invert && min == 0.0 && max == 100.0 && curve == 0.0 && attack == 0 &&
                       decay == 0 && resolution == 0 && midicc2 == -1 && ! latch;
    return ! plain;
}

double GestureConfig::mapValue (int mode, std::uint64_t elapsedMs, double x, double startValue,
                                double restReference) const noexcept
{
    if (invert)
        x = -x;

    // Only a positive or a negative curve bends; 0 (or a NaN) leaves x as it is.
    if (curve > 0.0 || curve < 0.0)
    {
        // A curve of 25 gives p = 2 and turns -0.5 into -0.25; -25 uses the exponent 1/2 and gives
        // about -0.71. The power is taken of the magnitude, as a negative base would give NaN.
        const double p = std::abs (curve) / 25.0 + 1.0;
        const double magnitude = std::abs (x);
        x = signOf (x) * std::pow (magnitude, curve > 0.0 ? p : 1.0 / p);
    }

    const double lo = min / 100.0;
    const double hi = max / 100.0;
    const double span = hi - lo;
    // Bipolar stretches the percentages to -1..1: min 25 and max 75 become -0.5 and 0.5.
    const double lower = mode == bipolar ? 2.0 * lo - 1.0 : lo;
    const double upper = mode == bipolar ? 2.0 * hi - 1.0 : hi;

    const double r = rest == markerStartOrLast ? restReference : rest / 100.0;
    const double o = offset == markerStartOrLast ? startValue : offset / 100.0;

    // Switches between two levels and ignores x: with offset 100 and rest 0, a start value of 0
    // gives 1 and a start value of 1 gives 0.
    if (latch)
        return o == startValue ? r : o;

    double u = x * span * scale + o;

    double s = 1.0;
    if (isDualMidiOutput())
    {
        // The sign is set aside so that range and attack work on the magnitude, and it is put back
        // at the return; u = 0 gives s = 0 and so a result of 0.
        s = signOf (u);
        u = std::abs (u);
    }

    // For bipolar, lower plus span is the middle of the range, so x = 0 without offset lands
    // there: -0.5 + 0.5 = 0 for 25..75.
    u += lower;
    if (mode == bipolar)
        u += span;

    u = std::max (u, lower);
    u = std::min (u, upper);

    // Fades from the rest level to u, slowly at first: halfway through the attack, with r = 0 and
    // u = 1, the result is about 0.4. This follows the clamp, so r itself is not limited to the
    // range.
    if (attack != 0 && elapsedMs < (std::uint64_t)attack)
        u = r - (r - u) * std::pow ((double)elapsedMs / (double)attack, 1.33);

    return s * u;
}

bool GestureConfig::operator== (const GestureConfig& o) const noexcept
{
    // Doubles are compared exactly, and a NaN makes a configuration unequal even to itself. A new
    // field has to be added here, or changes to it go unnoticed.
    return hand == o.hand && openness == o.openness && type == o.type && enabled == o.enabled && channel == o.channel &&
           midicc == o.midicc && offset == o.offset && rest == o.rest && mute == o.mute && solo == o.solo &&
           linked == o.linked && scale == o.scale && invert == o.invert && min == o.min && max == o.max &&
           curve == o.curve && attack == o.attack && decay == o.decay && resolution == o.resolution &&
           midicc2 == o.midicc2 && latch == o.latch;
}

} // namespace vimo
