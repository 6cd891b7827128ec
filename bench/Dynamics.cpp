/*
 * Times six dynamics blocks (gate, compressor, volume, boost, auto swell, limiter) on one
 * 128-sample stereo block at 48 kHz through the shared run template. Each block only needs
 * process(buffer, settings). Gate and compressor are prepared with the rate alone. The other four
 * are prepared with the rate and the same settings they are then run with.
 */
#include "BenchBlocks.h"
#include "BenchSupport.h"

#include "dsp/Dynamics.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

juce::AudioBuffer<float> stereoBlock()
{
    return korvane::bench::stereoBlock (blockSize);
}

/** One stereo block through `block` per iteration; the input is restored each time so the detectors see
    a steady signal instead of one that the block has already shrunk. */
template <typename Block, typename Settings>
void run (benchmark::State& state, Block& block, const Settings& settings)
{
    const auto input = stereoBlock();
    auto buffer = input;
    for (auto _ : state)
    {
        // The restore is inside the timed loop, so every figure includes one block copy on top of
        // the block's own work.
        buffer.makeCopyOf (input, true);
        block.process (buffer, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}

void gate (benchmark::State& state)
{
    ombrel::Gate block;
    block.prepare (rate);
    // Gate and compressor get their settings only at process time; prepare sees just the rate.
    run (state, block, ombrel::Gate::Settings { -40.0f, 100.0f });
}
BENCHMARK (gate);

void compressor (benchmark::State& state)
{
    ombrel::Compressor block;
    block.prepare (rate);
    run (state, block, ombrel::Compressor::Settings { -30.0f, 4.0f, 5.0f, 100.0f, 6.0f, 0.8f });
}
BENCHMARK (compressor);

void volume (benchmark::State& state)
{
    ombrel::Volume block;
    // The same settings go to prepare and to every process call, so no parameter change happens
    // during measurement.
    const ombrel::Volume::Settings settings { 0.7f, 1 };
    block.prepare (rate, settings);
    run (state, block, settings);
}
BENCHMARK (volume);

void boost (benchmark::State& state)
{
    ombrel::Boost block;
    const ombrel::Boost::Settings settings { 9.0f, 0.4f };
    // As with volume, preparing with the settings that will be processed leaves nothing to glide
    // toward when timing starts.
    block.prepare (rate, settings);
    run (state, block, settings);
}
BENCHMARK (boost);

void autoSwell (benchmark::State& state)
{
    ombrel::AutoSwell block;
    const ombrel::AutoSwell::Settings settings { 300.0f, 200.0f, -40.0f, 1.0f };
    block.prepare (rate, settings);
    // Auto swell is measured on the steady restored block, so its behaviour is whatever this
    // constant input level produces.
    run (state, block, settings);
}
BENCHMARK (autoSwell);

void limiter (benchmark::State& state)
{
    ombrel::Limiter block;
    // The limiter is prepared and run with the same two settings values, unchanged for the whole
    // run.
    const ombrel::Limiter::Settings settings { -12.0f, 100.0f };
    block.prepare (rate, settings);
    run (state, block, settings);
}
BENCHMARK (limiter);
} // namespace
