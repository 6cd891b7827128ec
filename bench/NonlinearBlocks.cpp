/*
 * Each benchmark prepares its blocks once at 48 kHz for 128-sample blocks, then hands run() a
 * lambda that processes one block per iteration. run() restores the same stereo test block before
 * every call and toggles a flag that the lambdas turn into a gain of 0.8 or 0.7, so the control
 * changes every block. The range arguments registered with each BENCHMARK pick the mode or model,
 * and run() reports the timing as a fraction of real time at the shared rate and block size.
 */
#include "BenchBlocks.h"
#include "BenchSupport.h"

#include "dsp/Amplifier.h"
#include "dsp/Drive.h"
#include "dsp/InstrumentAmplifier.h"
#include "dsp/Saturation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Cost of each oversampled nonlinear block on one stereo block of 128 samples at 48 kHz, driven hard
// with a control that keeps moving so the ramps are exercised too.
namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

/** Runs `process` (buffer, flip) per iteration on a fresh copy of the test block. */
template <typename Process>
void run (benchmark::State& state, Process&& process)
{
    const auto input = korvane::bench::stereoBlock (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    bool flip = false;
    for (auto _ : state)
    {
        // The copy restores the unprocessed input each time, so the nonlinear blocks never work on
        // their own previous output and every iteration sees the same signal.
        buffer.makeCopyOf (input, true);
        // Alternating every iteration gives the lambdas a control change in each block.
        flip = ! flip;
        process (buffer, flip);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // These keep the processed samples observable, so the processing cannot be optimised away.
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}

ombrel::Parameters ampKnobs (int mode, bool flip)
{
    ombrel::Parameters p;
    p.ampMode = mode;
    // The gain alternates between 0.8 and 0.7 with the flip; the other knobs stay fixed.
    p.ampGain = flip ? 0.8f : 0.7f;
    p.ampBass = p.ampMid = p.ampTreble = p.ampPresence = 0.6f;
    p.ampLevel = 0.5f;
    return p;
}

// range(0): ampMode 0..2 (Amplifier) or 4..8 (ExpandedAmplifier; 8 has three stages).
void amplifier (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    // Modes below 4 build the plain Amplifier; mode 3 is never registered, so it never reaches
    // this branch.
    if (mode < 4)
    {
        auto amp = std::make_unique<ombrel::Amplifier>();
        amp->prepare (rate, blockSize);
        run (state, [&] (auto& b, bool flip) { amp->process (b, ampKnobs (mode, flip)); });
    }
    else
    {
        auto amp = std::make_unique<ombrel::ExpandedAmplifier>();
        amp->prepare (rate, blockSize);
        run (state, [&] (auto& b, bool flip) { amp->process (b, ampKnobs (mode, flip)); });
    }
}
// Eight runs: modes 0, 1, 2 and 4 to 8.
BENCHMARK (amplifier)->DenseRange (0, 2)->DenseRange (4, 8);

// range(0): 0 overdrive, 1 distortion voicing, 2 high gain, 3 smooth lead.
void drive (benchmark::State& state)
{
    // All three models are prepared, but only the one picked by range(0) is processed.
    auto drive = std::make_unique<ombrel::Drive>();
    auto highGain = std::make_unique<ombrel::HighGainDistortion>();
    auto smoothLead = std::make_unique<ombrel::SmoothLeadDistortion>();
    drive->prepare (rate, blockSize);
    highGain->prepare (rate, blockSize);
    smoothLead->prepare (rate, blockSize);
    const auto model = state.range (0);
    run (state, [&] (auto& b, bool flip) {
        const auto gain = flip ? 0.8f : 0.7f;
        // Models 0 and 1 share the Drive object and differ only in its last argument.
        if (model < 2)
            drive->process (b, gain, 0.5f, 0.5f, model == 1);
        else if (model == 2)
            highGain->process (b, gain, 0.5f, 0.5f);
        else
            smoothLead->process (b, gain, 0.5f, 0.5f);
    });
}
BENCHMARK (drive)->DenseRange (0, 3);

// range(0): product 1 (bass) or 2 (acoustic); range(1): ampMode 0..2.
void instrumentAmplifier (benchmark::State& state)
{
    // The flip here is only for the initial values; the lambda overwrites ampGain on every
    // iteration.
    auto p = ampKnobs ((int) state.range (1), false);
    p.product = (int) state.range (0);
    p.bassCrossover = 150.0f;
    p.bassBlend = 0.7f;
    auto amp = std::make_unique<ombrel::InstrumentAmplifier>();
    amp->prepare (rate, blockSize, p);
    run (state, [&] (auto& b, bool flip) {
        p.ampGain = flip ? 0.8f : 0.7f;
        amp->process (b, p);
    });
}
// Six runs: products 1 and 2, each with modes 0, 1 and 2.
BENCHMARK (instrumentAmplifier)->ArgsProduct ({ { 1, 2 }, { 0, 1, 2 } });

// range(0): 0 Fuzz, 1 Tape Saturation, 2 Octaver, 3..6 Power Amp modes 0..3.
void saturation (benchmark::State& state)
{
    const auto which = (int) state.range (0);
    auto fuzz = std::make_unique<ombrel::Fuzz>();
    auto tape = std::make_unique<ombrel::TapeSaturation>();
    auto octaver = std::make_unique<ombrel::Octaver>();
    auto powerAmp = std::make_unique<ombrel::PowerAmp>();
    fuzz->prepare (rate, blockSize, { 0.7f, 0.5f, 0.5f, 0.2f });
    tape->prepare (rate, blockSize, { 0.7f, 0.5f, 0.8f });
    octaver->prepare (rate, blockSize, { 0.7f, 0.5f, 0.5f, 0.5f });
    powerAmp->prepare (rate, blockSize);
    run (state, [&] (auto& b, bool flip) {
        const auto g = flip ? 0.8f : 0.7f;
        switch (which)
        {
            case 0: fuzz->process (b, { g, 0.5f, 0.5f, 0.2f }); break;
            case 1: tape->process (b, { g, 0.5f, 0.8f }); break;
            case 2: octaver->process (b, { g, 0.5f, 0.5f, 0.5f }); break;
            // Power Amp modes come from which - 3; for example, which = 5 selects mode 2.
            default: powerAmp->process (b, { which - 3, g, 0.5f, 0.5f, 0.5f, 0.5f }); break;
        }
    });
}
// Seven runs, 0 to 6.
BENCHMARK (saturation)->DenseRange (0, 6);
} // namespace
