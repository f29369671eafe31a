/*
 * Times one value mapping with curve and attack set, sweeping the input from -1 to just past 1 so
 * that successive calls get different inputs.
 */
#include "engine/GestureConfig.h"

#include <benchmark/benchmark.h>

namespace
{
void mapValueWithCurveAndAttack (benchmark::State& state)
{
    vimo::GestureConfig config (vimo::handLeft, vimo::opennessOpen, vimo::gesturePositionX);
    config.curve = 40.0;
    config.attack = 200;
    double x = -1.0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (config.mapValue (vimo::GestureConfig::unipolar, 50, x, 0.0, 0.0));
        x = x > 1.0 ? -1.0 : x + 0.001;
    }
}
BENCHMARK (mapValueWithCurveAndAttack);
} // namespace
