/*
 * Turns the framework's polyphase IIR half-band designs into four-lane allpass cascades and runs
 * them as the oversampler's stages. The constructor copies each stage's allpass coefficients and
 * works out a first-order allpass that delays by the fractional part of the framework's latency.
 * prepare() must come first, or up() and down() do nothing. up() runs the stages in order, each
 * doubling the length into its own buffer. The render edits the last stage's buffer in place, and
 * down() walks the stages back into the caller's buffer and then applies that fractional delay.
 */
#include "dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace ombrel::detail
{
namespace
{
// The lane order used throughout is channel 0 and 1 of the direct path, then channel 0 and 1 of
// the delayed path.
Floats4 load (float a, float b, float c, float d) noexcept
{
    return Floats4 { a, b, c, d };
}

/** The allpass coefficients of one of the framework's half-band designs: the direct path, then the
    delayed path without its leading delay. */
std::pair<std::vector<float>, std::vector<float>> halfBandPaths (float transitionWidth, float stopbandDb)
{
    const auto structure =
        juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    std::vector<float> direct, delayed;
    for (int i = 0; i < structure.directPath.size(); ++i)
        direct.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        delayed.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    return { direct, delayed };
}

void snap (float& v) noexcept
{
    // Values within ±1e-8 inclusive become 0, and so does NaN, because both comparisons are false
    // for it.
    if (! (v < -1.0e-8f || v > 1.0e-8f))
        v = 0.0f;
}
} // namespace

void Oversampler::AllpassPaths::design (const std::vector<float>& direct, const std::vector<float>& delayed)
{
    // The framework runs the first half (rounded up) of all sections as the direct path.
    directSections = (int) direct.size();
    delayedSections = (int) delayed.size();
    jassert (directSections == delayedSections || directSections == delayedSections + 1);
    alpha.assign ((size_t) directSections, Floats4 {});
    state.assign ((size_t) directSections, Floats4 {});
    for (int j = 0; j < directSections; ++j)
    {
        const auto d = direct[(size_t) j];
        // The delayed lanes' placeholder alpha is never applied: tick() keeps those lanes' old
        // values at this section, and tickOneChannel() stops the delayed path at delayedSections.
        const auto e = j < delayedSections ? delayed[(size_t) j] : 0.0f;
        alpha[(size_t) j] = load (d, d, e, e);
    }
}

Floats4 Oversampler::AllpassPaths::tick (Floats4 x) noexcept
{
    // Sections both paths share run on all four lanes at once.
    for (int j = 0; j < delayedSections; ++j)
    {
        const auto a = alpha[(size_t) j];
        auto& s = state[(size_t) j];
        // Each section is a transposed first-order allpass: y = a·x + s, then s = x − a·y.
        const auto y = a * x + s;
        s = x - a * y;
        x = y;
    }
    if (directSections > delayedSections)
    {
        const auto j = (size_t) delayedSections;
        const auto a = alpha[j];
        auto& s = state[j];
        const auto y = a * x + s;
        const auto next = x - a * y;
        // In the vector conditional a mask lane of −1 picks the first operand, so lanes 0 and 1
        // take the new state and output while lanes 2 and 3 keep theirs.
        constexpr Ints4 directLanes { -1, -1, 0, 0 };
        s = directLanes ? next : s;
        x = directLanes ? y : x;
    }
    return x;
}

void Oversampler::AllpassPaths::tickOneChannel (float& direct, float& delayed, int channel) noexcept
{
    // The direct path runs every section; the delayed path below stops at delayedSections,
    // matching the lanes tick() leaves untouched.
    for (int j = 0; j < directSections; ++j)
    {
        // One lane of the register is read and written by value: a reference to a vector element
        // is a GCC extension.
        const auto a = alpha[(size_t) j][channel];
        const auto y = a * direct + state[(size_t) j][channel];
        state[(size_t) j][channel] = direct - a * y;
        direct = y;
    }
    for (int j = 0; j < delayedSections; ++j)
    {
        // One lane of the register is read and written by value: a reference to a vector element
        // is a GCC extension.
        const auto a = alpha[(size_t) j][2 + channel];
        const auto y = a * delayed + state[(size_t) j][2 + channel];
        state[(size_t) j][2 + channel] = delayed - a * y;
        delayed = y;
    }
}

void Oversampler::AllpassPaths::clear() noexcept
{
    // Only filter memories are cleared here; reset() clears the stage's downsampling delay and
    // buffers itself.
    std::fill (state.begin(), state.end(), Floats4 {});
}

void Oversampler::AllpassPaths::snapToZero() noexcept
{
    for (auto& s : state)
        for (int lane = 0; lane < 4; ++lane)
        {
            auto v = s[lane];
            snap (v);
            s[lane] = v;
        }
}

void Oversampler::HalfBandStage::upsample (const float* const* input, int channels, int n) noexcept
{
    auto* out0 = samples[0].data();
    auto* out1 = samples[1].data();
    if (channels == 2)
    {
        const auto* in0 = input[0];
        const auto* in1 = input[1];
        for (int i = 0; i < n; ++i)
        {
            // Both paths see the same input sample; the direct path gives the even output sample
            // and the delayed path the odd one.
            const auto y = upPaths.tick (load (in0[i], in1[i], in0[i], in1[i]));
            out0[2 * i] = y[0];
            out1[2 * i] = y[1];
            out0[2 * i + 1] = y[2];
            out1[2 * i + 1] = y[3];
        }
    }
    else
    {
        const auto* in = input[0];
        for (int i = 0; i < n; ++i)
        {
            // The mono path uses lanes 0 and 2 only, leaving channel 1's memories alone.
            auto direct = in[i], delayed = in[i];
            upPaths.tickOneChannel (direct, delayed, 0);
            out0[2 * i] = direct;
            out0[2 * i + 1] = delayed;
        }
    }
    upPaths.snapToZero();
}

void Oversampler::HalfBandStage::downsample (float* const* output, int channels, int n) noexcept
{
    const auto* in0 = samples[0].data();
    const auto* in1 = samples[1].data();
    if (channels == 2)
    {
        auto* out0 = output[0];
        auto* out1 = output[1];
        auto delay0 = downDelay[0], delay1 = downDelay[1];
        for (int i = 0; i < n; ++i)
        {
            // Even samples feed the direct path and odd ones the delayed path. Each output
            // averages the direct result with the delayed result from one low-rate sample earlier,
            // and downDelay carries that value across calls.
            const auto y = downPaths.tick (load (in0[2 * i], in1[2 * i], in0[2 * i + 1], in1[2 * i + 1]));
            out0[i] = (delay0 + y[0]) * 0.5f;
            out1[i] = (delay1 + y[1]) * 0.5f;
            delay0 = y[2];
            delay1 = y[3];
        }
        downDelay[0] = delay0;
        downDelay[1] = delay1;
    }
    else
    {
        auto* out = output[0];
        auto delay = downDelay[0];
        for (int i = 0; i < n; ++i)
        {
            auto direct = in0[2 * i], delayed = in0[2 * i + 1];
            downPaths.tickOneChannel (direct, delayed, 0);
            out[i] = (delay + direct) * 0.5f;
            delay = delayed;
        }
        downDelay[0] = delay;
    }
    downPaths.snapToZero();
}

// rateFactor is 2 to the power stageCount, so 2 stages give 4.
Oversampler::Oversampler (int stageCount)
    : oversampling (std::make_unique<juce::dsp::Oversampling<float>> (
          2, (size_t) stageCount, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true)),
      stages ((size_t) stageCount),
      rateFactor (1 << stageCount)
{
    // The framework's maximum-quality designs: the first stage with half the transition width, each
    // further one with 10 dB less stopband attenuation.
    for (int n = 0; n < stageCount; ++n)
    {
        const auto widthScale = n == 0 ? 0.5f : 1.0f;
        // For example, stage 0 goes up with width 0.05 at −90 dB and down with width 0.06 at −75
        // dB; stage 1 uses 0.10 at −80 dB and 0.12 at −65 dB.
        const auto up = halfBandPaths (0.10f * widthScale, -90.0f + 10.0f * (float) n);
        const auto down = halfBandPaths (0.12f * widthScale, -75.0f + 10.0f * (float) n);
        stages[(size_t) n].upPaths.design (up.first, up.second);
        stages[(size_t) n].downPaths.design (down.first, down.second);
    }

    // The framework rounds its latency up to whole samples with a first-order Thiran allpass of
    // between 0.618 and 1.618 samples.
    oversampling->setUsingIntegerLatency (false);
    // The raw figure is read with integer latency off, then the setting is restored so latency()
    // reports the rounded-up whole number.
    const auto uncompensated = oversampling->getLatencyInSamples();
    oversampling->setUsingIntegerLatency (true);
    // Worked example: 3.3 samples gives fraction 0.7 and alpha 0.3 / 1.7 ≈ 0.18. 3.6 gives 0.4,
    // which is raised to 1.4, and alpha −0.4 / 2.4 ≈ −0.17. A whole number gives 1, which becomes
    // 0, so no extra delay is applied.
    auto fraction = 1.0f - (uncompensated - std::floor (uncompensated));
    if (fraction == 1.0f)
        fraction = 0.0f;
    else if (fraction < 0.618f)
        fraction += 1.0f;
    fractionalDelay = fraction > 0.0f;
    // The first-order Thiran allpass delaying by `fraction` of a sample.
    fractionAlpha = (1.0f - fraction) / (1.0f + fraction);
}

Oversampler::~Oversampler() = default;

void Oversampler::prepare (int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);
    // The framework object only reports the latency; preparing it settles its integer figure.
    oversampling->initProcessing (1);
    auto length = (size_t) maximumBlock;
    for (auto& stage : stages)
    {
        // Length doubles before assignment, so stage k holds maximumBlock × 2^(k+1) samples: 512
        // gives 1024 and 2048 for two stages.
        length *= 2;
        for (auto& channel : stage.samples)
            channel.assign (length, 0.0f);
    }
    // prepared is set before reset() so the fresh buffers and memories start from zero.
    prepared = true;
    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.upPaths.clear();
        stage.downPaths.clear();
        stage.downDelay[0] = stage.downDelay[1] = 0.0f;
        for (auto& channel : stage.samples)
            std::fill (channel.begin(), channel.end(), 0.0f);
    }
    // The fractional delay's memories are cleared too; otherwise the first block after a reset
    // would carry old samples.
    fractionInput[0] = fractionInput[1] = fractionOutput[0] = fractionOutput[1] = 0.0f;
}

float Oversampler::latency() const noexcept
{
    return oversampling->getLatencyInSamples();
}

int Oversampler::latencySamples() const noexcept
{
    // With integer latency enabled the framework's figure is normally whole already; rounding only
    // guards the conversion.
    return (int) std::lround (latency());
}

Oversampler::Block Oversampler::up (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    Block block;
    // numSamples is filled before the early return so an empty block still tells callers how far
    // to advance.
    block.numSamples = n * rateFactor;
    // Filter states exist for two channels; a third channel would be left as it came.
    block.numChannels = juce::jmin (2, buffer.getNumChannels());
    // An oversampler that was never prepared hands back nothing: the buffer then stays as it came.
    if (block.numChannels == 0 || n <= 0 || ! prepared)
    {
        block.numChannels = 0;
        return block;
    }
    jassert (n <= maximumBlock);

    // A mono buffer points both inputs at channel 0; upsample() then reads input[0] only.
    const float* input[2] { buffer.getReadPointer (0, start),
                            buffer.getReadPointer (block.numChannels - 1, start) };
    auto length = n;
    auto channels = block.numChannels;
    for (auto& stage : stages)
    {
        stage.upsample (input, channels, length);
        // The framework runs every later stage over both channels of the stage before it.
        channels = 2;
        input[0] = stage.samples[0].data();
        input[1] = stage.samples[1].data();
        length *= 2;
    }
    // The block aliases the last stage's buffer, so the render edits it in place and down() reads
    // those same samples.
    for (int c = 0; c < block.numChannels; ++c)
        block.channels[c] = stages.back().samples[c].data();
    return block;
}

void Oversampler::down (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || n <= 0 || ! prepared)
        return;

    // Stage s turns n << (s + 1) samples into n << s in the previous stage's buffer. For two
    // stages and n = 256, stage 1 turns 1024 into 512, then stage 0 turns 512 into 256 in the
    // buffer.
    for (auto s = stages.size() - 1; s > 0; --s)
    {
        float* output[2] { stages[s - 1].samples[0].data(), stages[s - 1].samples[1].data() };
        stages[s].downsample (output, 2, n << s);
    }
    // As in up(), a mono buffer gets the same pointer twice, and only output[0] is written.
    float* output[2] { buffer.getWritePointer (0, start), buffer.getWritePointer (channels - 1, start) };
    stages.front().downsample (output, channels, n);

    if (fractionalDelay)
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = output[c];
            auto previousIn = fractionInput[c], previousOut = fractionOutput[c];
            for (int i = 0; i < n; ++i)
            {
                const auto x = samples[i];
                // This is the first-order allpass y[n] = x[n−1] + a·(x[n] − y[n−1]), with its
                // memories kept per channel across calls.
                previousOut = previousIn + fractionAlpha * (x - previousOut);
                previousIn = x;
                samples[i] = previousOut;
            }
            fractionInput[c] = previousIn;
            fractionOutput[c] = previousOut;
        }
}

} // namespace ombrel::detail
