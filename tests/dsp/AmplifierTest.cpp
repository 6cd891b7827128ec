/*
 * Tests the amplifier stage: Amplifier for modes below 4 and ExpandedAmplifier for modes 4 and up.
 * render picks between them the way the rig does and feeds the signal in 128-sample blocks at 48
 * kHz. knobs centres every tone control and lets gain and mid be set, so each case changes one
 * thing. The tests check exact silence for silent input, the drive and level ramps, clamping of
 * gain and mode, and the depth of the mid bell. They also check that distortion rises with gain,
 * that the oversampler latency is reported, and that processing neither allocates nor locks.
 */
#include "dsp/Amplifier.h"
#include "support/AllocationGuard.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

namespace amplifierTest
{
namespace
{
using namespace korvane::test;
using ombrel::Amplifier;
using ombrel::ExpandedAmplifier;
using ombrel::Parameters;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

Parameters knobs (int mode, float gain = 0.5f, float mid = 0.5f)
{
    Parameters p;
    p.ampMode = mode;
    p.ampGain = gain;
    p.ampBass = p.ampMid = p.ampTreble = p.ampPresence = 0.5f;
    // This line comes after the shared assignment, so the mid argument overrides its 0.5.
    p.ampMid = mid;
    p.ampLevel = 0.5f;
    return p;
}

/** Prepares a fresh block for the mode (Amplifier below 4, ExpandedAmplifier from 4 up, as the rig
    dispatches) and renders `buffer` through it in blocks of 128. */
void render (juce::AudioBuffer<float>& buffer, const Parameters& p)
{
    if (p.ampMode < 4)
    {
        Amplifier amp;
        amp.prepare (rate, blockSize);
        inBlocks (buffer, blockSize, [&] (auto& b) { amp.process (b, p); });
    }
    else
    {
        ExpandedAmplifier amp;
        amp.prepare (rate, blockSize);
        inBlocks (buffer, blockSize, [&] (auto& b) { amp.process (b, p); });
    }
}

// Mode 3 is left out because the rig never routes it to this block.
const int everyModel[] { 0, 1, 2, 4, 5, 6, 7, 8 };

TEST (Amplifier, SilenceInGivesExactSilenceOutForEveryModel)
{
    for (auto mode : everyModel)
        for (auto gain : { 0.0f, 1.0f })
        {
            juce::AudioBuffer<float> buffer (2, 4096);
            buffer.clear();
            render (buffer, knobs (mode, gain));
            // Exact silence, not just near-silence, is required at both ends of the gain range.
            EXPECT_TRUE (exactlySilent (buffer)) << "ampMode " << mode << " gain " << gain;
        }
}

TEST (Amplifier, DriveRampsFromOneToFullOverFortyMilliseconds)
{
    Amplifier amp;
    amp.prepare (rate, blockSize);
    // Before any processing the drive sits at 1 and the level at 0.7. The drive ramp spans 3840
    // samples at the oversampled rate.
    EXPECT_EQ (amp.driveRamp().getCurrentValue(), 1.0f);
    EXPECT_EQ (amp.driveRamp().getRampLength(), 3840);
    EXPECT_EQ (amp.levelRamp().getCurrentValue(), 0.7f);

    // 3840 oversampled samples are 1920 device samples: still gliding one sample before, there after.
    juce::AudioBuffer<float> buffer (2, 1919);
    buffer.clear();
    const auto p = knobs (0, 1.0f);
    amp.process (buffer, p);
    EXPECT_TRUE (amp.driveRamp().isSmoothing());
    // After 1919 device samples, 3838 of the 3840 steps from 1 toward 4.5 have been taken, which
    // leaves the drive just under the target and above 4.4.
    EXPECT_GT (amp.driveRamp().getCurrentValue(), 4.4f);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    amp.process (one, p);
    EXPECT_FALSE (amp.driveRamp().isSmoothing());
    // Gain 1 in mode 0 lands on exactly 4.5, the full drive of that mode.
    EXPECT_EQ (amp.driveRamp().getCurrentValue(), 4.5f);
}

TEST (Amplifier, GainOutsideTheKnobRangeGivesTheModesBaseAndFullDrive)
{
    struct Case
    {
        int mode;
        float gain, drive;
    };
    // Gain clamps to 0..1. Below the range each mode gets its base drive (1, 2, 5); above it each
    // mode gets its full drive (4.5, 14, 35).
    const Case cases[] { { 0, -1.0f, 1.0f }, { 1, -0.5f, 2.0f }, { 2, -3.0f, 5.0f },
                         { 0, 2.0f, 4.5f },  { 1, 9.0f, 14.0f }, { 2, 1.5f, 35.0f } };
    for (const auto& c : cases)
    {
        Amplifier amp;
        amp.prepare (rate, blockSize);
        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        // 4096 samples outlast the 1920-sample ramp, so the value read is the settled target.
        amp.process (buffer, knobs (c.mode, c.gain));
        EXPECT_EQ (amp.driveRamp().getCurrentValue(), c.drive) << "mode " << c.mode << " gain " << c.gain;
    }
}

// At -80 dBFS every shaper is linear, so the ratio of two renders is the mid bell alone: a bell's gain
// at its centre is exactly its decibel setting.
TEST (Amplifier, MidKnobAtZeroCutsNineDecibelsAtTheModesMidFrequency)
{
    struct Case
    {
        int mode;
        double frequency;
    };
    for (const auto c : { Case { 0, 750.0 }, Case { 1, 900.0 }, Case { 2, 900.0 } })
    {
        const auto measure = [&] (float mid) {
            // The first second lets the filters settle, and only the second half, from sample
            // 48000, is measured.
            auto buffer = sineBuffer (c.frequency, rate, 96000, 1.0e-4f);
            render (buffer, knobs (c.mode, 0.5f, mid));
            return amplitudeAt (buffer.getReadPointer (0, 48000), 48000, c.frequency, rate);
        };
        // Mid 0 against mid 0.5 gives the bell's -9 dB at 750 Hz for mode 0 and at 900 Hz for
        // modes 1 and 2.
        EXPECT_NEAR (decibels (measure (0.0f) / measure (0.5f)), -9.0, 0.05) << "mode " << c.mode;
    }
}

TEST (Amplifier, ModesOutsideTheirRangeRenderAsTheNearestModel)
{
    struct Case
    {
        int mode, same;
    };
    // Modes clamp to 0..8, and mode 3 renders as mode 2. Bit-identical output shows that the same
    // path was taken.
    for (const auto c : { Case { 12, 8 }, Case { 9, 8 }, Case { -3, 0 }, Case { 3, 2 } })
    {
        auto a = sineBuffer (440.0, rate, 8192, 0.3f);
        auto b = a;
        // Mode 3 never reaches the block in the rig (it is the capture path), but it takes the mode-2 law.
        render (a, knobs (c.mode, 0.7f));
        render (b, knobs (c.same, 0.7f));
        EXPECT_TRUE (bitIdentical (a, b)) << "ampMode " << c.mode << " vs " << c.same;
    }
}

TEST (Amplifier, DistortionRisesWithGainForEveryModel)
{
    for (auto mode : everyModel)
    {
        double previous = -1.0;
        // THD must rise strictly at each of the five gain steps. previous starts at -1, so the
        // first step always passes.
        for (auto gain : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            auto buffer = sineBuffer (1000.0, rate, 96000, 0.25f); // -12 dBFS
            render (buffer, knobs (mode, gain));
            // Distortion is measured over the second half, after the ramps and filters have
            // settled.
            const auto thd = harmonicDistortion (buffer.getReadPointer (0, 48000), 48000, 1000.0, rate);
            EXPECT_GT (thd, previous) << "ampMode " << mode << " gain " << gain;
            previous = thd;
        }
    }
}

TEST (Amplifier, ReportsTheRoundedLatencyOfItsOversampler)
{
    // Both classes must report the framework oversampler's latency for the same block size,
    // rounded to whole samples.
    const auto expected = frameworkOversamplerLatency (1, blockSize);
    EXPECT_GT (expected, 0);

    Amplifier amp;
    ExpandedAmplifier expanded;
    amp.prepare (rate, blockSize);
    expanded.prepare (rate, blockSize);
    EXPECT_EQ (amp.latencySamples(), expected);
    EXPECT_EQ (expanded.latencySamples(), expected);
}

TEST (Amplifier, ProcessesWithoutAllocatingOrLocking)
{
    Amplifier amp;
    ExpandedAmplifier expanded;
    amp.prepare (rate, blockSize);
    expanded.prepare (rate, blockSize);
    // all() supplies the buffer layouts that every mode is run over while the guard watches.
    ChannelLayouts layouts (blockSize);

    RealtimeGuard guard;
    for (auto mode : everyModel)
        for (auto* buffer : layouts.all())
        {
            if (mode < 4)
                amp.process (*buffer, knobs (mode, 0.9f));
            else
                expanded.process (*buffer, knobs (mode, 0.9f));
        }
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

} // namespace amplifierTest
