/*
 * Runs the Drive voicings and the two staged distortion models at the oversampler's rate, doing
 * all the work inside a callback that receives each oversampled block. Drive filters both channels
 * together in vector lanes and writes the waveshaper's input to per-channel rows. It shapes those
 * rows in place four or eight samples at a time, then runs the DC block and tone low-pass on the
 * way back. StagedDistortion::render serves both staged models: their process methods design the
 * filters and pass in the stage-gain and second-shaper functions. prepare must run before process
 * so the oversampler, rows and ramps are sized for the block.
 */
#include "dsp/Drive.h"
#include "dsp/BiquadLanes.h"
#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ombrel
{
namespace
{
// Keeps each control in 0..1, so a gain of 1.4 acts as 1.
float unit (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

// A 25 ms ramp at `rate`, parked at `value` so the first block starts there instead of gliding
// from an earlier setting.
void startRamp (detail::LinearRamp& ramp, double rate, float value) noexcept
{
    ramp.reset (rate, 0.025);
    ramp.setCurrentAndTargetValue (value);
}

/** The drive's waveshaper, in place: a distortion's two tanh stages, or an overdrive's biased one. */
template <typename F, typename I>
[[gnu::always_inline]] inline void driveShape (F& a, bool distortion, float offset) noexcept
{
    // Distortion: tanh, then 2.5 times that and tanh again, so the first clipping is squashed a
    // second time; 0.58 sets the output level.
    if (distortion)
    {
        detail::tanhLanes<F, I> (a);
        a = 2.5f * a;
        detail::tanhLanes<F, I> (a);
        a = 0.58f * a;
    }
    else
    {
        detail::tanhLanes<F, I> (a);
        // Overdrive: the input already carries the +0.12 bias, so subtracting `offset`, the
        // shaper's value at that bias, keeps silence near zero while the curve stays asymmetric.
        a = 0.75f * (a - offset);
    }
}

void shapeRow (float* row, int n, bool distortion, float offset) noexcept
{
    detail::shapeInPlace (row, n, [&] (detail::Floats4 a) noexcept {
        driveShape<detail::Floats4, detail::Ints4> (a, distortion, offset);
        return a;
    });
}

using Floats8 = float __attribute__ ((vector_size (32)));
using Ints8 = std::int32_t __attribute__ ((vector_size (32)));

/** shapeRow eight samples at a time, for processors with AVX2. The same operations lane for lane (AVX2 brings no
    fused multiply-add), so every sample is the four-lane form's bit for bit. */
[[gnu::target ("avx2")]] void shapeRowWide (float* row, int n, bool distortion, float offset) noexcept
{
    // Eight-sample steps; the leftover (for example 5 of n = 21) goes to the four-lane shapeRow.
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        Floats8 v;
        std::memcpy (&v, row + i, sizeof (v));
        driveShape<Floats8, Ints8> (v, distortion, offset);
        std::memcpy (row + i, &v, sizeof (v));
    }
    shapeRow (row + i, n - i, distortion, offset);
}

// Read once before any audio runs.
const bool wideShaping = []
{
    // __builtin_cpu_init must precede __builtin_cpu_supports when this runs during static
    // initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

void Drive::prepare (double deviceSampleRate, int maximumBlockSize)
{
    // Drive's sections and ramps are designed at twice the device rate, e.g. 96 kHz for a 48 kHz
    // device.
    oversampledRate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    // Two rows sized for the largest oversampled block, so the audio thread never allocates them.
    rows.prepare (2, oversampler.maximumBlockSize() * oversampler.factor());
    reset();
    startRamp (gainSmoothing, oversampledRate, 1.0f);
    startRamp (levelSmoothing, oversampledRate, 0.5f);
    // The 18 Hz DC block is fixed here; the input high-pass and tone low-pass are redesigned on
    // every process call.
    dcBlock.highPass (oversampledRate, 18.0f);
}

void Drive::reset() noexcept
{
    oversampler.reset();
    inputHighPass.clear();
    toneLowPass.clear();
    dcBlock.clear();
}

void Drive::process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level, bool distortion) noexcept
{
    gain = unit (gain);
    tone = unit (tone);
    level = unit (level);

    // The overdrive cuts more lows (220 Hz against 85 Hz); at tone 0.5 the low-pass sits at 4750
    // Hz for overdrive and 5050 Hz for distortion.
    inputHighPass.highPass (oversampledRate, distortion ? 85.0f : 220.0f);
    toneLowPass.lowPass (oversampledRate, (distortion ? 1800.0f : 1500.0f) + 6500.0f * tone);
    // Gain 0..1 maps to 2..34 for distortion and 1.2..17.2 for overdrive.
    gainSmoothing.setTargetValue (distortion ? 2.0f + 32.0f * gain : 1.2f + 16.0f * gain);
    levelSmoothing.setTargetValue (distortion ? 1.2f * level : 1.5f * level);

    // Stage by stage over the oversampled block: the filters run both channels together, and the
    // waveshaper in between runs four samples at a time on the vector tanh.
    const auto offset = detail::fastTanhOffset (0.12f);
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto n = block.numSamples;
        const auto channels = block.numChannels;
        auto* const first = rows[0];
        auto* const second = rows[1];
        // With no channels the ramps still step once per sample, so they stay in time with the
        // audio.
        if (channels == 0)
        {
            for (int i = 0; i < n; ++i)
            {
                gainSmoothing.getNextValue();
                levelSmoothing.getNextValue();
            }
            return;
        }

        // The shaper's input, one row per channel.
        detail::BiquadLanes<1> highPass ({ &inputHighPass });
        for (int i = 0; i < n; ++i)
        {
            const auto g = gainSmoothing.getNextValue();
            // laneSamples packs the channels' samples into one vector, so a single tick
            // high-passes both.
            const auto u = highPass.tick (detail::laneSamples (block.channels, channels, i));
            // Distortion feeds 1.25·g into the shaper; overdrive adds the +0.12 bias that `offset`
            // later removes. Example: g = 10 and u = 0.1 give 1.25 or 1.12.
            const auto a = distortion ? 1.25f * g * u : g * u + 0.12f;
            first[i] = a[0];
            second[i] = a[1];
        }
        // Hands the lane state back for the next block.
        highPass.store (channels);

        for (auto* row : { first, second })
        {
            if (wideShaping)
                shapeRowWide (row, n, distortion, offset);
            else
                shapeRow (row, n, distortion, offset);
            // A mono block shapes only the first row.
            if (channels == 1)
                break;
        }

        detail::BiquadLanes<2> output ({ &dcBlock, &toneLowPass });
        for (int i = 0; i < n; ++i)
        {
            const auto l = levelSmoothing.getNextValue();
            const auto shaped = (detail::Floats4) { first[i], second[i], 0.0f, 0.0f };
            // Overdrive blends 15% of the oversampled input back in before the DC block and tone.
            // block.channels still holds that input because the shaped signal lives in the rows.
            const auto v = distortion ? shaped : shaped + 0.15f * detail::laneSamples (block.channels, channels, i);
            // Level is applied after the output filters, per sample from its ramp.
            detail::storeLanes (block.channels, channels, i, l * output.tick (v));
        }
        output.store (channels);
    });
}

void StagedDistortion::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &stageA, &stageB, &stageC, &stageD, &toneLowPass, &dcBlock })
        f->clear();
}

void StagedDistortion::prepareStages (double deviceSampleRate, int maximumBlockSize, float gainStart, float levelStart)
{
    // Replaces the constructor's 48 kHz estimate with the real device rate times the oversampling
    // factor.
    oversampledRate = oversampler.factor() * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    // Three rows: per-sample first-stage gain, second-stage gain and level.
    rows.prepare (3, oversampler.maximumBlockSize() * oversampler.factor());
    reset();
    startRamp (controls[0], oversampledRate, gainStart);
    startRamp (controls[1], oversampledRate, levelStart);
}

template <typename Gains, typename SecondShape>
void StagedDistortion::render (juce::AudioBuffer<float>& buffer, float gain, float level, Stages stages, Gains&& gains,
                               SecondShape&& secondShape) noexcept
{
    controls.target ({ unit (gain), unit (level) });
    const auto offset = detail::fastTanhOffset (stages.bias);

    // Stage by stage over the whole oversampled block, so both clipping stages run four samples at
    // a time.
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto n = block.numSamples;
        auto* firstGains = rows[0];
        auto* secondGains = rows[1];
        auto* levels = rows[2];
        // The controls tick once per oversampled sample into the rows, so every channel uses the
        // same ramp values and the ramps do not advance once per channel.
        for (int i = 0; i < n; ++i)
        {
            const auto [g, l] = controls.tick();
            const auto k = gains (g);
            firstGains[i] = k.first;
            secondGains[i] = k.second;
            levels[i] = l;
        }
        for (int c = 0; c < block.numChannels; ++c)
        {
            auto* samples = block.channels[c];
            for (int i = 0; i < n; ++i)
                samples[i] = firstGains[i] * stageB.tick (stageA.tick (samples[i], c), c) + stages.bias;
            detail::shapeInPlace (samples, n,
                                  [offset] (detail::Floats4 x) noexcept { return detail::tanh4 (x) - offset; });
            for (int i = 0; i < n; ++i)
                samples[i] = secondGains[i] * stageD.tick (stageC.tick (samples[i], c), c);
            detail::shapeInPlace (samples, n, secondShape);
            for (int i = 0; i < n; ++i)
                samples[i] = stages.outputGain * levels[i] * toneLowPass.tick (dcBlock.tick (samples[i], c), c);
        }
    });
}

void HighGainDistortion::prepare (double deviceSampleRate, int maximumBlockSize)
{
    prepareStages (deviceSampleRate, maximumBlockSize, 0.4f, 0.5f);
}

void HighGainDistortion::process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level) noexcept
{
    const auto r = oversampledRate;
    // Every section is redesigned each call; only the tone follows a control, from 1800 Hz at tone
    // 0 to 7600 Hz at tone 1.
    stageA.highPass (r, 135.0f);
    stageB.shelf (r, 1100.0f, 3.5f, true);
    stageC.highPass (r, 175.0f);
    stageD.lowPass (r, 7500.0f);
    toneLowPass.lowPass (r, 1800.0f + 5800.0f * unit (tone));
    dcBlock.highPass (r, 22.0f);

    // Bias 0.08 and output gain 1.15; k₁ spans 5..48 and k₂ 2.4..4.0, so g = 0.5 gives 26.5 and
    // 3.2.
    render (
        buffer, gain, level, { 0.08f, 1.15f },
        [] (float g) noexcept { return std::pair { 5.0f + 43.0f * g, 2.4f + 1.6f * g }; },
        [] (detail::Floats4 x) noexcept { return 0.64f * detail::tanh4 (1.6f * detail::tanh4 (x)); });
}

void SmoothLeadDistortion::prepare (double deviceSampleRate, int maximumBlockSize)
{
    prepareStages (deviceSampleRate, maximumBlockSize, 0.65f, 0.25f);
    // The fixed path is designed once here; process only redesigns the tone low-pass.
    const auto r = oversampledRate;
    stageA.highPass (r, 100.0f);
    stageB.bell (r, 1450.0f, 2.5f, 0.65f);
    stageC.highPass (r, 105.0f);
    stageD.lowPass (r, 6200.0f);
    dcBlock.highPass (r, 18.0f);
}

void SmoothLeadDistortion::process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level) noexcept
{
    // Tone sweeps the low-pass from 2200 Hz to 6500 Hz.
    toneLowPass.lowPass (oversampledRate, 2200.0f + 4300.0f * unit (tone));

    // 0 to +24 dB and 0 to +18 dB across the gain control; the second stage takes half of its gain.
    // The powers are worked out again only when the ramped gain has moved.
    render (
        buffer, gain, level, { 0.035f, 1.2f },
        [this] (float g) noexcept {
            // lastGain starts at -1, outside 0..1, so the first sample computes the pair; at g = 1
            // it is about 15.85 and 3.97.
            if (g != lastGain)
            {
                lastGain = g;
                lastGains = { std::pow (10.0f, 1.2f * g), std::pow (10.0f, 0.9f * g) * 0.5f };
            }
            return lastGains;
        },
        [] (detail::Floats4 x) noexcept { return 0.55f * detail::tanh4 (x); });
}

} // namespace ombrel
