/*
 * Times the EQ's dB response at 1000 log-spaced frequencies, once for a 6-band curve without cuts
 * and once for a 10-band curve with both cuts at 48 kHz.
 */
#include <array>
#include <cmath>

#include "BenchSupport.h"
#include "model/ParametricEq.h"

namespace
{
using ombrel::ParametricEq::Settings;

// What an editor or the main window pays to draw one curve: the response at every pixel of a
// 1000-pixel-wide graph, spaced logarithmically from 20 Hz to 20 kHz.
constexpr int curvePixels = 1000;

std::array<double, curvePixels> pixelFrequencies()
{
    std::array<double, curvePixels> f {};
    for (int x = 0; x < curvePixels; ++x)
        f[(size_t) x] = 20.0 * std::pow (1000.0, x / double (curvePixels - 1));
    return f;
}

Settings busyCurve (int bands, bool cuts)
{
    Settings curve;
    curve.bandCount = bands;
    curve.frequencies = ombrel::ParametricEq::octaveCentres;
    for (size_t i = 0; i < curve.gains.size(); ++i)
        curve.gains[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (1.0f + 0.5f * static_cast<float> (i));
    curve.lowCutEnabled = cuts;
    curve.highCutEnabled = cuts;
    curve.lowCutHz = 80.0f;
    curve.highCutHz = 9000.0f;
    return curve;
}

void curve1000Pixels (benchmark::State& state)
{
    const auto curve = busyCurve (static_cast<int> (state.range (0)), state.range (1) != 0);
    const auto frequencies = pixelFrequencies();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (double f : frequencies)
            sum += ombrel::ParametricEq::responseDb (curve, 48000.0, f);
        benchmark::DoNotOptimize (sum);
    }
    // Counting each pixel as an item makes the reported rate responses per second.
    state.SetItemsProcessed (state.iterations() * curvePixels);
}
BENCHMARK (curve1000Pixels)->ArgNames ({ "bands", "cuts" })->Args ({ 6, 0 })->Args ({ 10, 1 });
} // namespace
