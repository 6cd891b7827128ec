/*
 * Times one biquad bell and the correction equaliser on one 128-sample stereo block at 48 kHz. The
 * equaliser runs flat, fully engaged, or switching between two curves every block. Neither loop
 * restores its buffer, so each iteration filters the previous output.
 */
#include "BenchBlocks.h"
#include "BenchSupport.h"

#include "dsp/Biquad.h"
#include "dsp/SixBandCorrection.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

juce::AudioBuffer<float> stereoBlock()
{
    return korvane::bench::stereoBlock (blockSize);
}

// One bell on one stereo block.
void biquadBell (benchmark::State& state)
{
    ombrel::detail::Biquad f;
    f.bell (rate, 1000.0f, 6.0f, 1.0f);
    auto buffer = stereoBlock();
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* d = buffer.getWritePointer (c);
            for (int i = 0; i < blockSize; ++i)
                d[i] = f.tick (d[i], c) * 0.5f;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}
BENCHMARK (biquadBell);

// The correction equaliser: range(0) = 0 flat, 1 all bands and both cuts on, 2 all bands gliding.
void correction (benchmark::State& state)
{
    ombrel::ParametricEq::Settings curve;
    curve.bandCount = 10;
    // With argument 0 the gains keep their defaults and both cuts stay as set by Settings.
    if (state.range (0) >= 1)
    {
        curve.gains = { 3.0f, -2.0f, 4.0f, -5.0f, 2.0f, 1.0f, -3.0f, 2.0f, 1.5f, -1.0f };
        curve.lowCutEnabled = curve.highCutEnabled = true;
    }
    ombrel::SixBandCorrection eq;
    eq.prepare (rate, curve);
    // A mirror of the curve with every gain negated, used only by the gliding case.
    auto other = curve;
    for (auto& g : other.gains)
        g = -g;
    auto buffer = stereoBlock();
    bool flip = false;
    for (auto _ : state)
    {
        // Only argument 2 alternates. Each block then asks for the opposite gain on all ten bands,
        // so every band is always moving toward a new target. Arguments 0 and 1 pass the same
        // curve every time.
        if (state.range (0) == 2)
            flip = ! flip;
        eq.process (buffer, flip ? other : curve);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}
BENCHMARK (correction)->Arg (0)->Arg (1)->Arg (2);
} // namespace
