/*
 * Tests for the four oversampled saturation blocks: fuzz, tape, octaver and power amp. Each test
 * builds a Blocks set and feeds it buffers cut into 128-sample views by render. It then checks
 * exact output, spectra, internal filter coefficients, control ramps, reported latency, or that
 * process neither allocates nor locks. Blocks keep state between calls, so every run that is
 * compared gets an instance of its own.
 */
#include "dsp/Saturation.h"
#include "support/AllocationGuard.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace saturationTest
{
namespace
{
using namespace korvane::test;
using ombrel::Fuzz;
using ombrel::Octaver;
using ombrel::PowerAmp;
using ombrel::TapeSaturation;

// Host rate. The blocks run internally at twice this rate, which is why the presence-shelf test
// designs its reference filter at 2 * rate.
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** Every block of the four saturation types, prepared at 48 kHz for blocks of 128. */
struct Blocks
{
    Fuzz fuzz;
    TapeSaturation tape;
    Octaver octaver;
    PowerAmp powerAmp;

    // Defaulted controls let a test set up only the block it checks. The power amp takes no
    // controls at preparation and starts from values of its own.
    Blocks (const Fuzz::Controls& f = {}, const TapeSaturation::Controls& t = {}, const Octaver::Controls& o = {})
    {
        fuzz.prepare (rate, blockSize, f);
        tape.prepare (rate, blockSize, t);
        octaver.prepare (rate, blockSize, o);
        powerAmp.prepare (rate, blockSize);
    }
};

template <typename Block, typename Controls>
void render (Block& block, juce::AudioBuffer<float>& buffer, const Controls& controls)
{
    // Splits the buffer into views of at most blockSize samples, so process never gets more than
    // it was prepared for; the last view may be shorter.
    inBlocks (buffer, blockSize, [&] (auto& b) { block.process (b, controls); });
}

TEST (Saturation, SilenceInGivesExactSilenceOutForEveryBlockAndModel)
{
    const auto silentAfter = [] (auto&& process) {
        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        process (buffer);
        return exactlySilent (buffer);
    };

    // Negative, zero and positive bias, each with gain at both ends; even a nonzero bias must
    // leave silent input exactly silent.
    for (auto bias : { -1.0f, 0.0f, 0.6f })
        for (auto gain : { 0.0f, 1.0f })
        {
            const Fuzz::Controls c { gain, 0.5f, 1.0f, bias };
            auto blocks = std::make_unique<Blocks> (c);
            EXPECT_TRUE (silentAfter ([&] (auto& b) { render (blocks->fuzz, b, c); }))
                << "fuzz gain " << gain << " bias " << bias;
        }
    for (auto drive : { 0.0f, 1.0f })
    {
        const TapeSaturation::Controls c { drive, 0.5f, 1.0f };
        auto blocks = std::make_unique<Blocks> (Fuzz::Controls {}, c);
        EXPECT_TRUE (silentAfter ([&] (auto& b) { render (blocks->tape, b, c); })) << "tape drive " << drive;
    }
    {
        const Octaver::Controls c { 1.0f, 1.0f, 1.0f, 0.5f };
        auto blocks = std::make_unique<Blocks> (Fuzz::Controls {}, TapeSaturation::Controls {}, c);
        EXPECT_TRUE (silentAfter ([&] (auto& b) { render (blocks->octaver, b, c); })) << "octaver";
    }
    // The check covers all four power-amp modes.
    for (int mode = 0; mode < 4; ++mode)
    {
        const PowerAmp::Controls c { mode, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f };
        auto blocks = std::make_unique<Blocks>();
        EXPECT_TRUE (silentAfter ([&] (auto& b) { render (blocks->powerAmp, b, c); })) << "power amp " << mode;
    }
}

TEST (Saturation, OctaverDownVoiceAloneIsStrongestAnOctaveBelow)
{
    const Octaver::Controls c { 1.0f, 0.0f, 0.0f, 0.5f };
    auto blocks = std::make_unique<Blocks> (Fuzz::Controls {}, TapeSaturation::Controls {}, c);
    // A 2^16 = 65536-point FFT puts bins 48000 / 65536 ≈ 0.73 Hz apart, so the one-bin tolerance
    // below is that tight.
    constexpr int order = 16;
    constexpr int size = 1 << order;
    // The first 24000 samples (half a second) are rendered but skipped, so the measurement sees
    // only the settled output.
    auto buffer = sineBuffer (220.0, rate, 24000 + size, 0.5f);
    render (blocks->octaver, buffer, c);

    // Magnitude spectrum of the settled part, Hann-windowed.
    std::vector<float> data (2 * size, 0.0f);
    const auto* x = buffer.getReadPointer (0, 24000);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[i] * (0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * i / size));
    // JUCE's frequency-only transform needs an array of 2 * size floats and leaves the magnitudes
    // in the first half.
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
    // The search starts at bin 1 to skip DC and stops at size / 2, the Nyquist bin. For the 220 Hz
    // input the peak is expected at 110 Hz, about bin 150.
    const auto strongest = std::max_element (data.begin() + 1, data.begin() + size / 2) - data.begin();
    EXPECT_NEAR ((double) strongest * rate / size, 110.0, rate / size);
}

TEST (Saturation, OctaverDryAloneIsTheInputThroughTheOversampler)
{
    const Octaver::Controls c { 0.0f, 0.0f, 1.0f, 0.5f };
    for (auto frequency : { 20.0, 100.0, 1000.0, 5000.0, 10000.0 })
    {
        auto blocks = std::make_unique<Blocks> (Fuzz::Controls {}, TapeSaturation::Controls {}, c);
        auto buffer = sineBuffer (frequency, rate, 96000, 0.5f);
        render (blocks->octaver, buffer, c);
        // Measures channel 1 over its second second. Every test frequency is a whole number of
        // hertz, so that second holds whole periods and amplitudeAt is exact. Dividing by the 0.5
        // input amplitude gives the gain, which must be within 0.1 dB of unity.
        const auto gain = amplitudeAt (buffer.getReadPointer (1, 48000), 48000, frequency, rate) / 0.5;
        EXPECT_NEAR (decibels (gain), 0.0, 0.1) << frequency << " Hz";
    }
}

TEST (Saturation, PowerAmpModesOutsideTheTableUseTheNearestColumn)
{
    struct Case
    {
        int mode, same;
    };
    // Modes 7 and 4 must render bit for bit like mode 3, and mode -2 like mode 0, so out-of-range
    // modes land on the nearest end of 0..3.
    for (const auto c : { Case { 7, 3 }, Case { 4, 3 }, Case { -2, 0 } })
    {
        const auto renderMode = [] (int mode) {
            auto buffer = sineBuffer (330.0, rate, 8192, 0.4f);
            // A fresh Blocks for each render, so both compared runs start from the same state.
            auto blocks = std::make_unique<Blocks>();
            render (blocks->powerAmp, buffer, PowerAmp::Controls { mode, 0.7f, 0.6f, 0.5f, 0.3f, 0.8f });
            return buffer;
        };
        EXPECT_TRUE (bitIdentical (renderMode (c.mode), renderMode (c.same))) << c.mode << " vs " << c.same;
    }
}

TEST (Saturation, PowerAmpPresenceShelfSitsLowerForTheClassAModel)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        Blocks blocks;
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        // The shelf is read after one short block of silence with these controls. The reference
        // uses the same Biquad::shelf call at the oversampled rate: 2900 Hz for mode 1 and 4300 Hz
        // for the others.
        blocks.powerAmp.process (buffer, PowerAmp::Controls { mode, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f });
        ombrel::detail::Biquad expected;
        expected.shelf (2.0 * rate, mode == 1 ? 2900.0f : 4300.0f, 6.0f, true);
        // Exact equality: the block's coefficients must come from the very same computation, not
        // just a close one.
        EXPECT_EQ (blocks.powerAmp.presenceSection().b0, expected.b0) << "mode " << mode;
        EXPECT_EQ (blocks.powerAmp.presenceSection().a1, expected.a1) << "mode " << mode;
    }
}

TEST (Saturation, ControlsStartWherePreparationPutsThem)
{
    // The fuzz ramps must start at the preparation values and must not be smoothing, so the first
    // block does not glide in from some other value.
    Blocks blocks ({ 0.3f, 0.4f, 0.5f, -0.2f });
    const auto& fuzz = blocks.fuzz.controlRamps();
    const float fuzzStart[] { 0.3f, 0.4f, 0.5f, -0.2f };
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (fuzz[k].getCurrentValue(), fuzzStart[k]);
        EXPECT_FALSE (fuzz[k].isSmoothing());
    }

    // The power amp always starts from its own values and glides to the preset's over 25 ms.
    const auto& power = blocks.powerAmp.controlRamps();
    // The power amp fixes these start values itself, because Blocks prepares it without controls.
    const float powerStart[] { 0.25f, 0.35f, 0.65f };
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (power[k].getCurrentValue(), powerStart[k]);
        // 2400 steps is 25 ms at the oversampled 96 kHz.
        EXPECT_EQ (power[k].getRampLength(), 2400);
    }
    juce::AudioBuffer<float> buffer (2, 1199);
    buffer.clear();
    // Targets outside 0..1 (2.0 and -1.0) check that the ramps aim at clamped values.
    const PowerAmp::Controls target { 0, 2.0f, -1.0f, 0.9f, 0.5f, 0.5f };
    blocks.powerAmp.process (buffer, target);
    // After 1199 input samples the 2400-step ramp is still moving. One more sample, 1200 in all,
    // ends it, so the ramp advances twice per input sample.
    EXPECT_TRUE (power[0].isSmoothing());
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    blocks.powerAmp.process (one, target);
    EXPECT_FALSE (power[0].isSmoothing());
    EXPECT_EQ (power[0].getCurrentValue(), 1.0f); // clamped
    EXPECT_EQ (power[1].getCurrentValue(), 0.0f);
    EXPECT_EQ (power[2].getCurrentValue(), 0.9f);
}

TEST (Saturation, EachTypeReportsTheRoundedLatencyOfItsOversampler)
{
    // One 2x stage at this block size. A positive value keeps the comparisons below from passing
    // trivially at zero.
    const auto expected = frameworkOversamplerLatency (1, blockSize);
    EXPECT_GT (expected, 0);
    Blocks blocks;
    EXPECT_EQ (blocks.fuzz.latencySamples(), expected);
    EXPECT_EQ (blocks.tape.latencySamples(), expected);
    EXPECT_EQ (blocks.octaver.latencySamples(), expected);
    EXPECT_EQ (blocks.powerAmp.latencySamples(), expected);
}

TEST (Saturation, ProcessesWithoutAllocatingOrLocking)
{
    // The blocks are prepared with one set of controls and processed with others, so the ramps are
    // moving during the guarded calls.
    Blocks blocks ({ 0.5f, 0.5f, 0.5f, 0.2f }, { 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f, 0.5f });
    ChannelLayouts layouts (blockSize);

    RealtimeGuard guard;
    // Stereo, mono and zero-channel buffers, each run through every block and all four power-amp
    // modes.
    for (auto* buffer : layouts.all())
    {
        blocks.fuzz.process (*buffer, { 0.9f, 0.2f, 0.6f, -0.4f });
        blocks.tape.process (*buffer, { 0.9f, 0.2f, 0.6f });
        blocks.octaver.process (*buffer, { 0.9f, 0.2f, 0.6f, 0.1f });
        for (int mode = 0; mode < 4; ++mode)
            blocks.powerAmp.process (*buffer, { mode, 0.9f, 0.2f, 0.6f, 0.1f, 0.7f });
    }
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

} // namespace saturationTest
