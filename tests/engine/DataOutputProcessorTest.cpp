/*
 * Checks how a processor turns a gesture's decay into timed output values, by capturing the steps
 * it sends. The recording subclass replaces the clock with a settable time, so a test can move the
 * clock by hand, call tick and read exactly what that tick sent. startRamp itself sends a first
 * step, which must be taken or discarded before later ones are judged. The last tests use the real
 * clock and the timer thread, and wait for the outcome by polling.
 */
#include "engine/DataOutputProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using vimo::DataOutputProcessor;
using vimo::GestureConfig;

struct Step
{
    bool force;
    vimo::GestureId id;
    double value;
};

// Stores the steps instead of sending them. With a running timer the override is called on the
// timer thread while the test reads, so the list is reached only under the mutex and the clock
// value is atomic.
class RecordingProcessor : public DataOutputProcessor
{
public:
    RecordingProcessor (double lower = -16383.0, double upper = 16383.0) : DataOutputProcessor (lower, upper)
    {
        setClock ([this] { return time.load(); });
    }

    // The timer must stop here, not in the base destructor: by then the mutex and the step list
    // would be destroyed and a late tick would no longer reach this override.
    ~RecordingProcessor() override { stop(); }

    std::vector<Step> takeSteps()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto result = std::move (steps);
        steps.clear();
        return result;
    }

    std::atomic<std::int64_t> time{1000};
    std::function<void()> onSend;

protected:
    void sendRampValue (bool force, const GestureConfig& config, double value) override
    {
        if (onSend)
            onSend();
        const std::lock_guard<std::mutex> lock (mutex);
        steps.push_back ({force, config.getGestureId(), value});
    }

private:
    std::mutex mutex;
    std::vector<Step> steps;
};

const GestureConfig leftOpenX (vimo::handLeft, vimo::opennessOpen, vimo::gesturePositionX);
const GestureConfig rightOpenX (vimo::handRight, vimo::opennessOpen, vimo::gesturePositionX);

// Turns a relative length into an absolute end time: a start of 1000 and a length of 300 end at
// 1300.
DataOutputProcessor::Ramp makeRamp (const GestureConfig& config, double from, double to, std::int64_t start,
                                    std::int64_t length)
{
    return {config, from, start, to, start + length};
}

TEST (DataOutputProcessor, DecayFollowsFastThenSlowCurveAndEndsWithForcedTarget)
{
    RecordingProcessor p;
    p.startRamp (makeRamp (leftOpenX, 16383.0, 0.0, 1000, 300));

    auto first = p.takeSteps();
    ASSERT_EQ (first.size(), 1u);
    EXPECT_DOUBLE_EQ (first[0].value, 16383.0);
    EXPECT_FALSE (first[0].force);
    EXPECT_TRUE (p.isRamping (leftOpenX.getGestureId()));

    // Progress is the elapsed share of the time raised to 0.33, which moves fast at first: at 3 of
    // 300 the share is 0.01, its power about 0.22, and the value is already down to about 12799.
    for (std::int64_t t : {3, 37, 150, 299})
    {
        p.time = 1000 + t;
        p.tick();
        auto steps = p.takeSteps();
        ASSERT_EQ (steps.size(), 1u) << t;
        EXPECT_NEAR (steps[0].value, 16383.0 - 16383.0 * std::pow (t / 300.0, 0.33), 1e-6) << t;
        EXPECT_FALSE (steps[0].force) << t;
    }

    // Going back from 1299 to 1150 works because the value depends on the clock and not on earlier
    // ticks. Half the time gives 0.5^0.33, about 0.796, which leaves about 3350.
    p.time = 1150;
    p.tick();
    EXPECT_NEAR (p.takeSteps()[0].value, 3350.0, 5.0);

    // The end time itself and the tick after both send the target with force;
    // only the tick past the end removes the ramp.
    for (std::int64_t t : {1300, 1301})
    {
        p.time = t;
        p.tick();
        auto steps = p.takeSteps();
        ASSERT_EQ (steps.size(), 1u);
        EXPECT_TRUE (steps[0].force);
        EXPECT_EQ (steps[0].value, 0.0);
    }
    EXPECT_FALSE (p.isRamping (leftOpenX.getGestureId()));

    p.time = 1310;
    p.tick();
    EXPECT_TRUE (p.takeSteps().empty());
}

TEST (DataOutputProcessor, RampStartingLaterHoldsItsStartValueForcedUntilThen)
{
    RecordingProcessor p;
    p.startRamp (makeRamp (leftOpenX, 8000.0, 0.0, 1100, 300));
    p.time = 1099;
    p.tick();
    const auto before = p.takeSteps();
    ASSERT_EQ (before.size(), 2u); // the step of startRamp and this tick
    for (const auto& step : before)
    {
        EXPECT_TRUE (step.force);
        EXPECT_EQ (step.value, 8000.0);
    }

    p.time = 1100; // the curve begins
    p.tick();
    const auto atStart = p.takeSteps();
    ASSERT_EQ (atStart.size(), 1u);
    // Zero progress gives the start value again, so only the force flag shows the change from
    // holding to following the curve.
    EXPECT_FALSE (atStart[0].force);
    EXPECT_EQ (atStart[0].value, 8000.0);
}

TEST (DataOutputProcessor, RampWithNothingToDoSendsTargetOnceForcedAndKeepsNoRamp)
{
    struct Case
    {
        const char* name;
        double from;
        std::int64_t length;
    };
    // No curve is needed or possible in these cases: the values are equal, the length would be a
    // zero divisor, or the start is unset or not finite. The target must still go out.
    const Case cases[] = {
        {"start equals target", 500.0, 300},
        {"zero decay", 16383.0, 0},
        {"nothing sent yet", DataOutputProcessor::unsetValue, 300},
        {"NaN start", std::nan (""), 300},
        {"infinite start", HUGE_VAL, 300},
    };

    for (const auto& c : cases)
    {
        RecordingProcessor p;
        p.startRamp (makeRamp (leftOpenX, c.from, 500.0, 1000, c.length));
        auto steps = p.takeSteps();
        ASSERT_EQ (steps.size(), 1u) << c.name;
        EXPECT_TRUE (steps[0].force) << c.name;
        EXPECT_EQ (steps[0].value, 500.0) << c.name;
        EXPECT_FALSE (p.isRamping (leftOpenX.getGestureId())) << c.name;
    }
}

TEST (DataOutputProcessor, NewRampReplacesRunningOneAndCancelStopsIt)
{
    RecordingProcessor p;
    p.startRamp (makeRamp (leftOpenX, 16383.0, 0.0, 1000, 300));
    p.startRamp (makeRamp (rightOpenX, 100.0, 0.0, 1000, 300));
    // Ramps are kept by gesture id, so this replaces the first one. The negative start tells the
    // two apart: at 1100 the old ramp would give a positive value, the new one gives about -2433.
    p.startRamp (makeRamp (leftOpenX, -8000.0, 0.0, 1000, 300));
    p.takeSteps();

    p.time = 1100;
    p.tick();
    auto steps = p.takeSteps();
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_EQ (steps[0].id, leftOpenX.getGestureId()); // id order
    EXPECT_LT (steps[0].value, 0.0);
    EXPECT_EQ (steps[1].id, rightOpenX.getGestureId());

    p.cancelRamp (leftOpenX.getGestureId());
    p.time = 1110;
    p.tick();
    steps = p.takeSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].id, rightOpenX.getGestureId());
}

TEST (DataOutputProcessor, StepsAreClampedToTheLimits)
{
    RecordingProcessor p (-1.0, 1.0);
    // Only the sent value is limited. The curve still runs from -3, so the output stays at -1
    // until the computed value rises above it.
    p.startRamp (makeRamp (leftOpenX, -3.0, 1.0, 1000, 300));
    EXPECT_EQ (p.takeSteps()[0].value, -1.0);

    p.time = 1010; // -3 + 4 * (10/300)^0.33 is still below -1
    p.tick();
    EXPECT_EQ (p.takeSteps()[0].value, -1.0);

    p.time = 1200;
    p.tick();
    const double v = p.takeSteps()[0].value;
    EXPECT_GT (v, -1.0);
    EXPECT_LT (v, 1.0);
}

TEST (DataOutputProcessor, ClampFiniteSendsNaNToLowerLimit)
{
    // NaN compares false with both limits, so a plain clamp would let it through. It needs its own
    // case, while infinities go to the nearer limit.
    EXPECT_EQ (DataOutputProcessor::clampFinite (std::nan (""), -1.0, 1.0), -1.0);
    EXPECT_EQ (DataOutputProcessor::clampFinite (HUGE_VAL, -1.0, 1.0), 1.0);
    EXPECT_EQ (DataOutputProcessor::clampFinite (-HUGE_VAL, -1.0, 1.0), -1.0);
    EXPECT_EQ (DataOutputProcessor::clampFinite (0.25, -1.0, 1.0), 0.25);
}

TEST (DataOutputProcessor, TimerDrivesRampToItsEnd)
{
    RecordingProcessor p;
    p.setClock (nullptr); // the real monotonic clock
    const auto start = p.now();
    p.start();
    p.startRamp (makeRamp (leftOpenX, 1000.0, 0.0, start, 30));

    std::vector<Step> all;
    for (int i = 0; i < 200 && p.isRamping (leftOpenX.getGestureId()); ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        auto steps = p.takeSteps();
        all.insert (all.end(), steps.begin(), steps.end());
    }
    p.stop();
    auto rest = p.takeSteps();
    all.insert (all.end(), rest.begin(), rest.end());

    EXPECT_FALSE (p.isRamping (leftOpenX.getGestureId()));
    ASSERT_GE (all.size(), 3u);
    EXPECT_TRUE (all.back().force);
    EXPECT_EQ (all.back().value, 0.0);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE (all[i].value, all[i - 1].value);
}

// Polls every millisecond until done returns true or the limit passes. The condition is tested
// before the deadline, so a result that turns true during the last sleep still counts.
bool eventually (const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds (5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

TEST (DataOutputProcessor, TimerSleepsWithoutRampsAndWakesForTheNextOne)
{
    RecordingProcessor p;
    p.setClock (nullptr);
    p.start();
    ASSERT_TRUE (eventually ([&] { return p.getTimer().isSleeping(); }));
    const auto ticksWhileIdle = p.getTimer().getTickCount();
    EXPECT_EQ (ticksWhileIdle, 0u);

    const auto start = p.now();
    p.startRamp (makeRamp (leftOpenX, 1000.0, 0.0, start, 10));
    ASSERT_TRUE (eventually ([&] { return ! p.isRamping (leftOpenX.getGestureId()); }));
    // This relies on the final forced step being recorded by the time isRamping returns false.
    EXPECT_TRUE (p.takeSteps().back().force);
    EXPECT_GT (p.getTimer().getTickCount(), ticksWhileIdle);
    EXPECT_TRUE (eventually ([&] { return p.getTimer().isSleeping(); }));
    p.stop();
}

// Ramps added at every moment: while the timer thread goes idle, ticks, is
// started and stopped. Each one must still end on its target with force once
// the timer runs.
TEST (DataOutputProcessor, StartStopChurnNeverLosesARamp)
{
    RecordingProcessor p;
    p.setClock (nullptr);
    std::vector<GestureConfig> configs;
    for (int s = 0; s < vimo::numGestureSlots; ++s)
    {
        const auto id = vimo::getGestureIdForSlot (s);
        configs.emplace_back ((int)vimo::getGestureHand (id), (int)vimo::getGestureOpenness (id),
                              (int)vimo::getGestureType (id));
    }

    std::atomic<bool> adding{true};
    auto addRamps = [&] (unsigned seed)
    {
        std::srand (seed);
        // 400 rounds over 40 slots give each gesture ten ramps. Random lengths of 1 to 5 and
        // random pauses below 4 ms vary how the ramps overlap.
        for (int i = 0; i < 400; ++i)
        {
            const auto now = p.now();
            p.startRamp (
                makeRamp (configs[(size_t)(i % vimo::numGestureSlots)], 1000.0 + i, -1.0, now, std::rand() % 5 + 1));
            std::this_thread::sleep_for (std::chrono::microseconds (std::rand() % 4000));
        }
        adding = false;
    };

    // The timer left running: ramps arrive while it ticks and while it goes idle.
    p.start();
    addRamps (1);

    // Started and stopped over and over while ramps arrive.
    adding = true;
    // The first run left adding false, so it had to be set again before this thread starts, or the
    // loop below could end at once.
    std::thread gesture (addRamps, 2);
    for (unsigned i = 0; adding; ++i)
    {
        if (i % 2 == 0)
            p.start();
        else
            p.stop();
        std::this_thread::sleep_for (std::chrono::microseconds (std::rand() % 3000));
    }
    gesture.join();

    // The loop may have ended with the timer stopped, so it is started once more to let the
    // remaining ramps finish.
    p.start();
    ASSERT_TRUE (eventually (
        [&]
        {
            for (const auto& c : configs)
                if (p.isRamping (c.getGestureId()))
                    return false;
            return true;
        }));
    p.stop();

    // Steps come in the order sent, so each gesture keeps its final one. The ramps start at 1000
    // or more, so -1 can only be the target.
    std::map<vimo::GestureId, Step> last;
    for (const auto& step : p.takeSteps())
        last[step.id] = step;
    ASSERT_EQ (last.size(), configs.size());
    for (const auto& [id, step] : last)
    {
        EXPECT_TRUE (step.force) << vimo::getGestureName (id);
        EXPECT_EQ (step.value, -1.0) << vimo::getGestureName (id);
    }
}

} // namespace
