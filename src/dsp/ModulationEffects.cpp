/*
 * Seven per-sample effects share one shape. prepare stores the rate and starts a SmoothControls
 * with 25 ms glides from the Parameters fields a helper gathers. process retargets those controls
 * once per block, ticks them once per sample and rewrites up to two channels in place. channelsOf
 * reduces the buffer to at most two write pointers and a sample count, so any channel beyond the
 * second passes through unchanged. The LFO effects keep a phase in [0, 1) that advances by rate
 * over sample rate; Phaser, Bitcrusher, StereoWidth and Stutter also hold signal state that
 * prepare clears, and Stutter alone allocates, in prepare.
 */
#include "dsp/ModulationEffects.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

float wrapped (float phase) noexcept
{
    return phase - std::floor (phase);
}

// Holds at most two channel pointers; entries past count stay null.
struct Channels
{
    int count = 0;
    int samples = 0;
    float* data[2] {};
};

Channels channelsOf (juce::AudioBuffer<float>& buffer) noexcept
{
    Channels c;
    c.count = std::min (buffer.getNumChannels(), 2);
    c.samples = buffer.getNumSamples();
    for (int ch = 0; ch < c.count; ++ch)
        c.data[ch] = buffer.getWritePointer (ch);
    return c;
}

// Each helper fixes the order in which process unpacks the ticked values.
std::array<float, 4> phaserControls (const Parameters& p) noexcept { return { p.phaserRate, p.phaserDepth, p.phaserFeedback, p.phaserMix }; }
std::array<float, 3> tremoloControls (const Parameters& p) noexcept { return { p.tremoloRate, p.tremoloDepth, p.tremoloShape }; }
std::array<float, 2> ringControls (const Parameters& p) noexcept { return { p.ringFrequency, p.ringMix }; }
std::array<float, 3> crushControls (const Parameters& p) noexcept { return { p.crushBits, p.crushRate, p.crushMix }; }
std::array<float, 2> widthControls (const Parameters& p) noexcept { return { p.widthAmount, p.widthBass }; }
std::array<float, 2> panControls (const Parameters& p) noexcept { return { p.panRate, p.panDepth }; }
std::array<float, 2> stutterControls (const Parameters& p) noexcept { return { p.stutterGate, p.stutterMix }; }
} // namespace

//==============================================================================
void Phaser::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, phaserControls (parameters));
    reset();
}

void Phaser::reset() noexcept
{
    phase = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        std::fill (std::begin (memory[c]), std::end (memory[c]), 0.0f);
        last[c] = 0.0f;
    }
}

void Phaser::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    // Multipliers that spread the six stages' corners from 0.7 to 1.3 times the swept frequency.
    constexpr float spread[stages] { 0.7f, 0.82f, 0.94f, 1.06f, 1.18f, 1.3f };
    const auto io = channelsOf (buffer);
    const auto fs = (float) sampleRate;
    controls.target (phaserControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [R, D, F, m] = controls.tick();
        phase = wrapped (phase + R / fs);

        // Coefficients are redesigned every 16 samples, while the phase still advances every
        // sample.
        if (i % 16 == 0)
            for (int c = 0; c < io.count; ++c)
            {
                // The right channel's LFO is 0.15 cycle ahead of the left.
                const auto lfo = 0.5f + 0.5f * std::sin (twoPi * (phase + 0.15f * (float) c));
                // Sweeps from 250 Hz up to 250 times 12 to the power D; at depth 1 the top is 3000
                // Hz.
                const auto f = 250.0f * std::pow (12.0f, D * lfo);
                for (int k = 0; k < stages; ++k)
                {
                    // Corners are capped at 0.4 fs, which keeps tan finite, and each is turned
                    // into a first-order allpass coefficient.
                    const auto t = std::tan (pi * std::min (spread[k] * f, 0.4f * fs) / fs);
                    coefficient[c][k] = (1.0f - t) / (1.0f + t);
                }
            }

        for (int c = 0; c < io.count; ++c)
        {
            const auto x = io.data[c][i];
            // Feedback comes from the last stage's output of the previous sample.
            auto u = x + F * last[c];
            for (int k = 0; k < stages; ++k)
            {
                const auto a = coefficient[c][k];
                // First-order allpass with one state variable per stage.
                const auto y = memory[c][k] - a * u;
                memory[c][k] = u + a * y;
                u = y;
            }
            last[c] = u;
            io.data[c][i] = x * (1.0f - m) + m * u;
        }
    }
}

//==============================================================================
void Tremolo::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, tremoloControls (parameters));
    phase = 0.0f;
}

void Tremolo::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    const auto fs = (float) sampleRate;
    controls.target (tremoloControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [R, D, S] = controls.tick();
        phase = wrapped (phase + R / fs);
        const auto s = std::sin (twoPi * phase);
        // Shape S blends the sine toward tanh(6s), which flattens the peaks toward a square wave.
        const auto lfo = s * (1.0f - S) + S * std::tanh (6.0f * s);
        // Gain runs from 1 at the LFO top to 1 - D at its bottom, so D 0.5 swings between 0.5 and
        // 1.
        const auto gain = 1.0f - D * (0.5f - 0.5f * lfo);
        for (int c = 0; c < io.count; ++c)
            io.data[c][i] *= gain;
    }
}

//==============================================================================
void RingMod::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, ringControls (parameters));
    phase = 0.0f;
}

void RingMod::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    const auto fs = (float) sampleRate;
    controls.target (ringControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [f, m] = controls.tick();
        // The sine is read before the phase advances, so the first sample after prepare is scaled
        // by 1 - m.
        const auto s = std::sin (twoPi * phase);
        phase = wrapped (phase + f / fs);
        // Mix 1 is pure ring modulation, and mix 0 leaves the signal unchanged.
        const auto gain = m * s + (1.0f - m);
        for (int c = 0; c < io.count; ++c)
            io.data[c][i] *= gain;
    }
}

//==============================================================================
void Bitcrusher::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, crushControls (parameters));
    reset();
}

void Bitcrusher::reset() noexcept
{
    // Starting at 1 makes the first processed sample take a new hold.
    counter = 1.0;
    held[0] = held[1] = 0.0f;
}

void Bitcrusher::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    controls.target (crushControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [b, r, m] = controls.tick();
        if (counter >= 1.0)
        {
            // Keeps the fractional carry, so the hold period averages fs / r samples.
            counter -= std::floor (counter);
            // q steps per unit: b 8 gives 128, so 0.3 is held as 38/128 = 0.296875.
            const auto q = std::exp2 (b - 1.0f);
            for (int c = 0; c < io.count; ++c)
                held[c] = std::round (q * io.data[c][i]) / q;
        }
        for (int c = 0; c < io.count; ++c)
            io.data[c][i] = io.data[c][i] * (1.0f - m) + m * held[c];
        // Step r / fs, capped at 1 so that a rate above fs resamples every sample; r 4000 at 48
        // kHz holds about 12 samples.
        counter += std::min ((double) r / sampleRate, 1.0);
    }
}

//==============================================================================
void StereoWidth::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, widthControls (parameters));
    sideHighPass.clear();
}

void StereoWidth::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    controls.target (widthControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [W, B] = controls.tick();
        // The side high-pass is redesigned every 16 samples from the gliding B.
        if (i % 16 == 0)
            sideHighPass.highPass (sampleRate, B);

        if (io.count < 2)
        {
            // Nothing to widen; the filter still runs down on silence.
            sideHighPass.tick (0.0f, 0);
            continue;
        }

        const auto L = io.data[0][i], R = io.data[1][i];
        // Mid/side: W 1 keeps the filtered side at its level, W 0 collapses to mono, and W above 1
        // widens.
        const auto mid = (L + R) * 0.5f;
        // The side is a single signal, so only channel 0's filter state is used.
        const auto side = sideHighPass.tick ((L - R) * 0.5f, 0);
        io.data[0][i] = mid + W * side;
        io.data[1][i] = mid - W * side;
    }
}

//==============================================================================
void AutoPan::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, panControls (parameters));
    phase = 0.0f;
}

void AutoPan::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    const auto fs = (float) sampleRate;
    controls.target (panControls (parameters));

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [R, D] = controls.tick();
        const auto s = std::sin (twoPi * phase);
        phase = wrapped (phase + R / fs);
        // A mono buffer still advances the phase, so the sweep stays in time.
        if (io.count < 2)
            continue;
        // Equal power: the squared gains sum to 2 for any D up to 1. At D 1 and s 1, the left is
        // silent and the right gets the square root of 2.
        io.data[0][i] *= std::sqrt (std::max (1.0f - D * s, 0.0f));
        io.data[1][i] *= std::sqrt (std::max (1.0f + D * s, 0.0f));
    }
}

//==============================================================================
void Stutter::prepare (double newSampleRate, const Parameters& parameters)
{
    sampleRate = newSampleRate;
    // The product in single precision: 2.01 s at 48 kHz is 96480 samples, not one fewer.
    capacity = (int) (2.01f * (float) sampleRate) + 4;
    // Two capture buffers per channel: one records while the other plays.
    for (auto& capture : captures)
        for (auto& channel : capture)
            channel.assign ((size_t) capacity, 0.0f);
    controls.start (sampleRate, 0.025, stutterControls (parameters));
    restart (0);
}

void Stutter::reset() noexcept
{
    restart (0);
}

// Returns to recording: the next slice is captured and passed through unrepeated before any
// repeat.
void Stutter::restart (int length) noexcept
{
    position = 0;
    repeats = 0;
    writeBuffer = 0;
    readBuffer = 1;
    playing = false;
    sliceLength = length;
}

int Stutter::requestedSliceLength (const Parameters& parameters) const noexcept
{
    // Division 0..3 halves the beat up to three times: at 120 bpm and 48 kHz that gives 24000,
    // 12000, 6000 or 3000 samples.
    const auto division = std::clamp ((int) std::round (parameters.stutterDivision), 0, 3);
    // Worked out in double and limited before the conversion, so that no tempo can overflow it.
    const auto length = sampleRate * 60.0 / (double) parameters.bpm / (double) (1 << division);
    // The negated test sends NaN and short or negative lengths to 32; a very long or infinite
    // length is capped at capacity - 1.
    if (! (length >= 32.0))
        return 32;
    return (int) std::min (length, (double) (capacity - 1));
}

void Stutter::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto io = channelsOf (buffer);
    // Not prepared, so there is nothing to record into.
    if (capacity == 0)
        return;

    controls.target (stutterControls (parameters));
    const auto requested = requestedSliceLength (parameters);
    const auto fadeLimit = (float) (0.003 * sampleRate);

    for (int i = 0; i < io.samples; ++i)
    {
        const auto [G, m] = controls.tick();
        // A new slice length takes effect only at a slice boundary, and it restarts recording.
        if (position == 0 && requested != sliceLength)
            restart (requested);

        // Gate G keeps sound for that fraction of the slice, at least 1 sample.
        const auto gated = std::max (G * (float) sliceLength, 1.0f);
        const auto ramp = std::min (0.5f * gated, fadeLimit);
        const auto p = (float) position;
        // Trapezoid window that rises from 0 at the slice start and falls to 0 at the gate end
        // over ramp samples, at most 3 ms. With a 24000-sample slice, G 0.5 and 48 kHz, the gate
        // is 12000 and the ramp 144, so w is 0.5 at position 72 and 0 past 12000.
        const auto w = std::clamp (std::min ((gated - p) / ramp, p / ramp), 0.0f, 1.0f);

        for (int c = 0; c < io.count; ++c)
        {
            const auto x = io.data[c][i];
            // Every sample is recorded, even during repeats, so the write buffer ends up holding
            // the latest slice.
            captures[(size_t) writeBuffer][(size_t) c][(size_t) position] = x;
            // Until the first capture is ready, the window is applied to the live input.
            const auto v = playing ? captures[(size_t) readBuffer][(size_t) c][(size_t) position] : x;
            io.data[c][i] = x * (1.0f - m) + m * w * v;
        }

        if (++position >= sliceLength)
        {
            position = 0;
            // Each capture plays four times (repeats 0 to 3); then the buffers swap and the most
            // recent slice is repeated next.
            if (! playing || repeats >= 3)
            {
                std::swap (writeBuffer, readBuffer);
                playing = true;
                repeats = 0;
            }
            else
            {
                ++repeats;
            }
        }
    }
}

} // namespace ombrel
