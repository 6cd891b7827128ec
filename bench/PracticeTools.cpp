#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "engine/EngineImpl.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

std::vector<float> guitarLikeBlock()
{
    std::vector<float> block ((size_t) blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[(size_t) i] = 0.4f * std::sin (0.0144f * (float) i) + 0.1f * std::sin (0.0433f * (float) i);
    return block;
}

// The tuner's share of the device callback: low-pass, decimation and FIFO writes for one block,
// with the analysis thread running and draining the FIFO as it does in the engine.
void feedTuner (benchmark::State& state)
{
    std::atomic<float> frequency { 0.0f }, confidence { 0.0f };
    ombrel::Tuner tuner (frequency, confidence);
    tuner.prepare (rate);
    const auto block = guitarLikeBlock();

    for (auto _ : state)
    {
        tuner.feed (block.data(), blockSize, false);
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}
BENCHMARK (feedTuner)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// The click and the looper for one block, as the callback runs them per sample: the metronome
// sounding a click all the time and the looper overdubbing a loop.
void clickAndLooperTicks (benchmark::State& state)
{
    ombrel::Engine engine;
    ombrel::Engine::Impl rig (engine, false);
    rig.prepare (rate, blockSize, ombrel::State {});
    engine.metronomeEnabled = true;
    engine.metronomeLevelDb = -12.0f;

    auto& looper = engine.looper;
    looper.apply (ombrel::SessionLooper::record);
    float l = 0.1f, r = -0.1f;
    for (int i = 0; i < 4800; ++i)
        looper.tick (l, r);
    looper.apply (ombrel::SessionLooper::overdub);

    const auto block = guitarLikeBlock();
    std::array<float, blockSize> left {}, right {};
    for (auto _ : state)
    {
        rig.beginMetronomeBlock();
        looper.apply (ombrel::SessionLooper::none);
        for (int i = 0; i < blockSize; ++i)
        {
            // Keep a click sounding in every block.
            if (rig.clickSample > 1000)
                rig.metronomePhase = 1.0;
            auto a = block[(size_t) i];
            auto b = block[(size_t) i];
            looper.tick (a, b);
            const auto click = rig.metronomeStep();
            left[(size_t) i] = a + click;
            right[(size_t) i] = b + click;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}
BENCHMARK (clickAndLooperTicks)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// One analysis of the pitch detector over the widest lag range (the bass edition, 25 Hz at the
// 6300 Hz decimated rate of 44.1 kHz), on the low B of a five-string bass.
void tunerAnalysisBassRange (benchmark::State& state)
{
    constexpr double decimatedRate = 6300.0;
    std::array<float, ombrel::Tuner::ringSize> samples {};
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 30.87 * (double) i / decimatedRate);
    std::array<float, ombrel::Tuner::largestLag + 1> scratch {};

    for (auto _ : state)
    {
        auto reading = ombrel::Tuner::detect (samples, decimatedRate, true, scratch);
        benchmark::DoNotOptimize (reading);
    }
}
BENCHMARK (tunerAnalysisBassRange)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
} // namespace
