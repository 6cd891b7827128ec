/*
 * Times the steady cost of each delay, reverb, filter and modulation block from the dsp library.
 * Each benchmark builds and prepares one block at the shared rate, then wraps its process call in
 * a lambda that runBlocks drives: two hundred untimed calls, then the timed loop, then a real-time
 * fraction report from the same rate and block size. busyParameters gives every benchmark one
 * shared set of settings, and the model or voicing comes from the benchmark's range argument.
 */
#include "BenchBlocks.h"
#include "BenchSupport.h"

#include "dsp/FilterEffects.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/ModulationEffects.h"
#include "dsp/StereoDelay.h"
#include "dsp/StereoReverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Cost of one 128-sample stereo block at 48 kHz for each delay, reverb, filter and modulation block.
namespace
{
// The same values prepare every block and are passed to reportRealtimeFraction; one block is 128 /
// 48000 s, about 2.67 ms, of audio.
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

/** Settings that exercise every path: all models audible where there is a choice. */
ombrel::Parameters busyParameters()
{
    // delayMode and reverbMode are not set here, because the delay and reverb benchmarks set them
    // from their range argument.
    ombrel::Parameters p;
    p.bpm = 120.0f;
    p.delayTime = 380.0f;
    p.delayFeedback = 0.5f;
    p.delayMix = 0.4f;
    p.delayTone = 0.6f;
    p.delaySync = false;
    p.reverbDecay = 0.6f;
    p.reverbDamping = 0.4f;
    p.reverbMix = 0.3f;
    p.reverbWidth = 0.8f;
    p.reverbPreDelay = 20.0f;
    p.eq100 = 3.0f; p.eq1600 = -4.0f; p.eqLow = 2.0f; p.eqMidFreq = 800.0f; p.eqMidGain = 3.0f; p.eqMidQ = 1.0f;
    p.eqHigh = -2.0f; p.eqLevel = 1.0f; p.eqTilt = 4.0f; p.eqPivot = 900.0f; p.eqLowCut = 60.0f; p.eqHighCut = 12000.0f;
    p.wahPosition = 0.4f; p.wahSensitivity = 0.6f; p.wahQ = 3.0f; p.wahMix = 1.0f; p.wahMode = 1;
    p.filterCutoff = 1200.0f; p.filterResonance = 2.0f; p.filterMix = 0.8f;
    p.vibratoRate = 5.0f; p.vibratoDepth = 0.6f; p.vibratoMix = 1.0f;
    p.phaserRate = 0.8f; p.phaserDepth = 0.7f; p.phaserFeedback = 0.5f; p.phaserMix = 0.5f;
    p.tremoloRate = 5.0f; p.tremoloDepth = 0.8f; p.tremoloShape = 0.5f;
    p.ringFrequency = 440.0f; p.ringMix = 0.7f;
    p.crushBits = 6.0f; p.crushRate = 12000.0f; p.crushMix = 0.8f;
    p.widthAmount = 1.5f; p.widthBass = 150.0f;
    p.panRate = 2.0f; p.panDepth = 0.8f;
    p.stutterDivision = 2.0f; p.stutterGate = 0.6f; p.stutterMix = 1.0f;
    return p;
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    // One buffer is passed to every call, warm-up and timed alike.
    auto buffer = korvane::bench::stereoBlock (blockSize);
    // Past every glide, so the steady cost is measured.
    for (int i = 0; i < 200; ++i)
        process (buffer);
    for (auto _ : state)
    {
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        // ClobberMemory makes the compiler treat all memory as written, so the processing can't be
        // dropped or hoisted out of the loop.
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}

// range(0): the model (0 digital, 1 tape, 2 ping-pong, 3 analog).
void delay (benchmark::State& state)
{
    auto p = busyParameters();
    // DenseRange (0, 3) below runs this four times, once for each delayMode value from 0 to 3.
    p.delayMode = (int) state.range (0);
    ombrel::StereoDelay block;
    block.prepare (rate);
    runBlocks (state, [&] (auto& b) { block.process (b, p); });
}
BENCHMARK (delay)->DenseRange (0, 3);

// range(0): the model (0 plate, 1 hall, 2 room, 3 shimmer); from 2 on the shimmer tank runs too.
void reverb (benchmark::State& state)
{
    auto p = busyParameters();
    p.reverbMode = (int) state.range (0);
    ombrel::StereoReverb block;
    block.prepare (rate);
    runBlocks (state, [&] (auto& b) { block.process (b, p); });
}
BENCHMARK (reverb)->DenseRange (0, 3);

// range(0): the voicing (0 chorus, 1 flanger, 2 rotary).
void modulatedDelay (benchmark::State& state)
{
    // The third control is 0.5 only for voicing 1 and 0.0 otherwise, and the same array is given
    // to prepare and to every process call.
    const std::array<float, 4> controls { 1.2f, 0.7f, state.range (0) == 1 ? 0.5f : 0.0f, 0.5f };
    ombrel::ModulatedDelay block ((ombrel::ModulatedDelay::Voicing) state.range (0));
    block.prepare (rate, controls);
    runBlocks (state, [&] (auto& b) { block.process (b, controls); });
}
BENCHMARK (modulatedDelay)->DenseRange (0, 2);

// This is for blocks whose prepare takes the full Parameters as well as the rate; p is const, so
// each call sees the same settings.
template <typename Block>
void inlineBlock (benchmark::State& state)
{
    const auto p = busyParameters();
    Block block;
    block.prepare (rate, p);
    runBlocks (state, [&] (auto& b) { block.process (b, p); });
}
BENCHMARK (inlineBlock<ombrel::Vibrato>);
BENCHMARK (inlineBlock<ombrel::Equalizer>);
BENCHMARK (inlineBlock<ombrel::Wah>);
BENCHMARK (inlineBlock<ombrel::ResonantFilter>);
BENCHMARK (inlineBlock<ombrel::Phaser>);
BENCHMARK (inlineBlock<ombrel::Tremolo>);
BENCHMARK (inlineBlock<ombrel::RingMod>);
BENCHMARK (inlineBlock<ombrel::Bitcrusher>);
BENCHMARK (inlineBlock<ombrel::StereoWidth>);
BENCHMARK (inlineBlock<ombrel::AutoPan>);
BENCHMARK (inlineBlock<ombrel::Stutter>);
} // namespace
