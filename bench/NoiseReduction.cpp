// Cost of the input noise reduction on one stereo block of 128 samples at 48 kHz, with a profile
// in force and the reduction on: two 256-point transforms per channel every 64 samples.
#include <cmath>
#include <random>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "engine/NoiseReduction.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

/** A profile of white noise at -60 dBFS RMS. */
juce::var flatProfile()
{
    juce::Array<juce::var> power;
    for (int k = 0; k < ombrel::NoiseReduction::binCount; ++k)
        power.add (128.0e-6);
    auto* object = new juce::DynamicObject();
    object->setProperty ("schema", 1);
    object->setProperty ("sampleRate", rate);
    object->setProperty ("fftSize", 256);
    object->setProperty ("hopSize", 64);
    object->setProperty ("noiseRmsDb", -60.0);
    object->setProperty ("power", power);
    return juce::var (object);
}

void BM_NoiseReductionStereo (benchmark::State& state)
{
    ombrel::NoiseReduction reduction;
    reduction.prepare (rate);
    reduction.restoreProfile (flatProfile());
    reduction.setSettings ({ true, 12.0f });

    // A quiet note over the noise, so that gains move rather than sit at the floor.
    juce::AudioBuffer<float> input (2, block), buffer (2, block);
    std::mt19937 rng (1);
    std::normal_distribution<float> noise (0.0f, 0.001f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            input.setSample (ch, i, 0.01f * std::sin (0.0576f * (float) i) + noise (rng));

    // The device callback runs with denormals flushed.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        reduction.process (buffer, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    if (! reduction.status().profileReady)
        state.SkipWithError ("the profile was not taken up");
    korvane::bench::reportRealtimeFraction (state, rate, block);
}
BENCHMARK (BM_NoiseReductionStereo);
} // namespace
