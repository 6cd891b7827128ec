// Cost of the acoustic edition's input steps per 128-sample block at 48 kHz: the pickup and microphone
// mix followed by the conditioning, and the feedback finder while it listens.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "BenchBlocks.h"
#include "BenchSupport.h"
#include "engine/EngineImpl.h"

namespace
{
using ombrel::Engine;

constexpr double rate = 48000.0;
constexpr int block = 128;

void BM_AcousticMixAndConditioning (benchmark::State& state)
{
    Engine engine;
    engine.micEnabled = true;
    engine.pickupDelayMs = 2.0f;
    ombrel::State preset;
    preset.product = static_cast<decltype (preset.product)> (2);
    preset.acousticDynamicOn = 1.0f;
    preset.acousticNotch1Gain = -6.0f;
    auto host = std::make_unique<Engine::Impl> (engine, true);
    host->prepare (rate, block, preset);
    const auto p = host->currentParameters;

    const auto input = korvane::bench::stereoBlock (block);
    juce::AudioBuffer<float> view (2, block);
    for (auto _ : state)
    {
        view.copyFrom (0, 0, input, 0, 0, block);
        view.copyFrom (1, 0, input, 0, 0, block);
        host->mixAcousticInput (view, input.getReadPointer (0), input.getReadPointer (1));
        host->acousticConditioning.process (view, p);
        benchmark::DoNotOptimize (view.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, block);
}
BENCHMARK (BM_AcousticMixAndConditioning);

void BM_FeedbackFinder (benchmark::State& state)
{
    ombrel::FeedbackFinder finder;
    finder.prepare (rate);
    std::atomic<bool> requested { true };
    std::atomic<float> frequency { 0.0f };
    const auto input = korvane::bench::stereoBlock (block);
    for (auto _ : state)
    {
        // A search that ends (found or timed out) is asked for again, so every block listens.
        requested.store (true, std::memory_order_relaxed);
        finder.process (input.getReadPointer (0), block, requested, frequency);
        benchmark::DoNotOptimize (finder.s1.data());
    }
    korvane::bench::reportRealtimeFraction (state, rate, block);
}
BENCHMARK (BM_FeedbackFinder);

} // namespace
