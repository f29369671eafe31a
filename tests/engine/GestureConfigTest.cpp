/*
 * Checks how a gesture configuration turns a raw reading into an output value, which kind of
 * output its fields select, and when two configurations are equal. The value tests run from a
 * table: each row edits a fresh configuration, feeds it to mapValue and compares the result with a
 * number worked out by hand. The predicate tests do the same with combinations of channel,
 * controller and resolution. Rows do not affect one another, so new ones can be added anywhere.
 */
#include "engine/GestureConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vimo;

namespace
{
GestureConfig leftPosX()
{
    return GestureConfig (handLeft, opennessOpen, gesturePositionX);
}

// Resolution 2 with two controller numbers is the combination that the predicate table below
// expects to be a dual output. The mapping rows use it because a dual output keeps negative values
// even in mode 0.
GestureConfig dual()
{
    auto c = leftPosX();
    c.channel = 1;
    c.midicc = 7;
    c.resolution = 2;
    c.midicc2 = 8;
    return c;
}

// The edit is applied to a left, open, X position configuration. The five inputs after it follow
// the argument order of mapValue, with the expected result last.
struct MapCase
{
    const char* what;
    std::function<void (GestureConfig&)> edit;
    int mode;
    std::uint64_t elapsed;
    double x, startValue, restReference;
    double expected;
};

const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Mode 0 clamps to 0..1 and mode 1 to -1..1. The limits are percentages of that range, so in mode
// 1 a min of 50 lies at 0 and the input range -1..1 is squeezed into 0..1. A curve of 100 raises
// the magnitude to the fifth power, 0.5 to 0.03125, and -100 takes the fifth root. Offset is in
// hundredths: 0.25 with offset 20 gives 0.45.
const MapCase mapCases[] = {
    {"defaults pass through", [] (auto&) {}, 0, 0, 0.25, 0, 0, 0.25},
    {"defaults clamp below", [] (auto&) {}, 0, 0, -0.5, 0, 0, 0.0},
    {"defaults clamp above", [] (auto&) {}, 0, 0, 1.7, 0, 0, 1.0},
    {"bipolar centre", [] (auto&) {}, 1, 0, 0.0, 0, 0, 0.0},
    {"bipolar lower bound", [] (auto&) {}, 1, 0, -1.0, 0, 0, -1.0},
    {"bipolar half", [] (auto&) {}, 1, 0, 0.5, 0, 0, 0.5},
    {"bipolar upper half, low end", [] (auto& c) { c.min = 50; }, 1, 0, -1.0, 0, 0, 0.0},
    {"bipolar upper half, high end", [] (auto& c) { c.min = 50; }, 1, 0, 1.0, 0, 0, 1.0},
    {"curve 100", [] (auto& c) { c.curve = 100; }, 0, 0, 0.5, 0, 0, 0.03125},
    {"curve -100", [] (auto& c) { c.curve = -100; }, 0, 0, 0.5, 0, 0, std::pow (0.5, 0.2)},
    {"a NaN curve bends nothing", [] (auto& c) { c.curve = notANumber; }, 0, 0, 0.5, 0, 0, 0.5},
    {"curve keeps the sign until the clamp", [] (auto& c) { c.curve = 100; }, 1, 0, -0.5, 0, 0, -0.03125},
    {"invert", [] (auto& c) { c.invert = true; }, 0, 0, -0.25, 0, 0, 0.25},
    {"scale", [] (auto& c) { c.scale = 2.0; }, 0, 0, 0.25, 0, 0, 0.5},
    {"offset", [] (auto& c) { c.offset = 20; }, 0, 0, 0.25, 0, 0, 0.45},
    {"max limits", [] (auto& c) { c.max = 50; }, 0, 0, 1.0, 0, 0, 0.5},
    {"dual negative", [] (auto& c) { c = dual(); }, 0, 0, -0.4, 0, 0, -0.4},
    {"dual negative with min",
     [] (auto& c)
     {
         // The limits act on the magnitude and the sign is put back afterwards: 0.2 + 0.4 * 0.8 =
         // 0.52, so the result is -0.52.
         c = dual();
         c.min = 20;
     },
     0, 0, -0.4, 0, 0, -0.52},
    {"dual zero ignores the limits",
     [] (auto& c)
     {
         // Zero stays zero here; applying the min of 20 would give 0.2 and leave a resting hand
         // with a steady output.
         c = dual();
         c.min = 20;
     },
     0, 0, 0.0, 0, 0, 0.0},
    {"dual positive", [] (auto& c) { c = dual(); }, 0, 0, 0.3, 0, 0, 0.3},
    {"attack halfway", [] (auto& c) { c.attack = 100; }, 0, 50, 1.0, 0, 0, std::pow (0.5, 1.33)},
    {"attack over", [] (auto& c) { c.attack = 100; }, 0, 100, 1.0, 0, 0, 1.0},
    {"attack starts at the rest value",
     [] (auto& c)
     {
         // At elapsed 0 the attack has made no progress, so the result is the rest value, 40 / 100
         // = 0.4, whatever the input is.
         c.attack = 100;
         c.rest = 40;
     },
     0, 0, 1.0, 0, 0, 0.4},
    {"attack from LAST uses the rest reference",
     [] (auto& c)
     {
         // A rest of 101 is not a percentage but selects the last argument, so the attack begins
         // at 0.7 and not at 1.01.
         c.attack = 100;
         c.rest = 101;
     },
     0, 0, 1.0, 0, 0.7, 0.7},
    {"latch at the offset returns rest",
     [] (auto& c)
     {
         // The start value 0.8 equals the offset 80 / 100, so the latch flips back to rest, which
         // is 0. In the next row the start value is 0.1, and the latch flips to 0.8. The input 0.3
         // plays no part in either.
         c.latch = true;
         c.offset = 80;
     },
     0, 0, 0.3, 0.8, 0, 0.0},
    {"latch elsewhere returns the offset",
     [] (auto& c)
     {
         c.latch = true;
         c.offset = 80;
     },
     0, 0, 0.3, 0.1, 0, 0.8},
    {"offset 101 starts from startValue", [] (auto& c) { c.offset = 101; }, 0, 0, 0.0, 0.35, 0, 0.35},
};
} // namespace

TEST (GestureConfigMapValue, followsTheMappingSteps)
{
    for (const auto& c : mapCases)
    {
        SCOPED_TRACE (c.what);
        auto config = leftPosX();
        c.edit (config);
        EXPECT_NEAR (config.mapValue (c.mode, c.elapsed, c.x, c.startValue, c.restReference), c.expected, 1e-12);
    }
}

TEST (GestureConfigPredicates, outputKinds)
{
    struct Case
    {
        std::uint32_t channel;
        int midicc, resolution, midicc2;
        bool midi, dual, osc, chordPlex, output, midiChannel;
    };
    // Channels 1 to 16 count as MIDI, 17 as OSC and 18 as ChordPlex; 0, 19 and the largest
    // unsigned value match nothing. A valid channel alone is not an output: controller -1 or 130
    // gives none, and resolution 1 needs a second controller.
    const Case cases[] = {
        {1, -1, 0, -1, false, false, false, false, false, true},
        {0, 7, 0, -1, false, false, false, false, false, false},
        {17, 7, 0, -1, false, false, true, false, true, false},
        {18, 7, 0, -1, false, false, false, true, true, false},
        {1, 7, 1, -1, false, false, false, false, false, true},
        {1, 7, 1, 39, true, false, false, false, true, true},
        {16, 7, 2, 8, true, true, false, false, true, true},
        {1, 128, 0, -1, true, false, false, false, true, true},
        {1, 129, 0, -1, true, false, false, false, true, true},
        {1, 130, 0, -1, false, false, false, false, false, true},
        {19, 7, 0, -1, false, false, false, false, false, false},
        {0xFFFFFFFFu, 7, 0, -1, false, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "channel " << c.channel << " cc " << c.midicc << " res " << c.resolution
                                         << " cc2 " << c.midicc2);
        auto g = leftPosX();
        g.channel = c.channel;
        g.midicc = c.midicc;
        g.resolution = c.resolution;
        g.midicc2 = c.midicc2;
        EXPECT_EQ (g.isMidiOutput(), c.midi);
        EXPECT_EQ (g.isDualMidiOutput(), c.dual);
        EXPECT_EQ (g.isOscOutput(), c.osc);
        EXPECT_EQ (g.isOscChannel(), c.osc);
        EXPECT_EQ (g.isChordPlexOutput(), c.chordPlex);
        EXPECT_EQ (g.isChordPlexChannel(), c.chordPlex);
        EXPECT_EQ (g.hasOutput(), c.output);
        EXPECT_EQ (g.isMidiChannel(), c.midiChannel);
    }
}

TEST (GestureConfigPredicates, advancedSettingsAndEquality)
{
    GestureConfig plain;
    EXPECT_FALSE (plain.hasAdvancedSettings());
    EXPECT_EQ (plain, GestureConfig());

    const std::function<void (GestureConfig&)> edits[] = {
        [] (auto& c) { c.midicc2 = 5; },        [] (auto& c) { c.scale = 2; },
        [] (auto& c) { c.invert = true; },      [] (auto& c) { c.min = 1; },
        [] (auto& c) { c.max = 99; },           [] (auto& c) { c.curve = 3; },
        [] (auto& c) { c.attack = 1; },         [] (auto& c) { c.decay = 1; },
        [] (auto& c) { c.resolution = 1; },     [] (auto& c) { c.latch = true; },
        [] (auto& c) { c.scale = notANumber; }, [] (auto& c) { c.curve = notANumber; },
    };
    for (const auto& edit : edits)
    {
        // Starts from the defaults again, so the one edited field must account for both results.
        auto c = plain;
        edit (c);
        EXPECT_TRUE (c.hasAdvancedSettings());
        EXPECT_NE (c, plain);
    }

    auto withNan = plain;
    // NaN compares unequal to itself, so a configuration holding one differs even from its own
    // copy. Code that uses equality to detect changes will see a change each time.
    withNan.min = notANumber;
    EXPECT_NE (withNan, withNan);

    const GestureConfig full (handRight, opennessClosed, gestureYaw, false, 3, 7, 10, 20, true, true, 1, 2.0, true, 5.0,
                              95.0, -30.0, 100, 200, 1, 8, true);
    // Yaw 0xA00, closed 0x20 and right 0x2 combine to 0xA22. Decay and the second controller come
    // late in a long list of plain numbers, where a shifted argument would still compile.
    EXPECT_EQ (full.getGestureId(), 0xA22u);
    EXPECT_EQ (GestureConfig (full), full);
    EXPECT_EQ (full.decay, 200u);
    EXPECT_EQ (full.midicc2, 8);
}
