/*
 * Tests the six-band correction EQ, which takes a ParametricEq::Settings curve. A flat curve must
 * pass audio bit for bit without allocating, and the band gains and output level ramp to their
 * targets. Bands above the sixth are ramped but never applied, and the low cut fades in, fades out
 * and clears its state when off. Each test prepares with an initial curve, then processes through
 * run in 128-sample views.
 */
#include "dsp/SixBandCorrection.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace sixBandCorrectionTest
{
namespace
{
using ombrel::SixBandCorrection;
using Curve = ombrel::ParametricEq::Settings;

// Seeded uniform noise in ±0.5; the same seed gives the same buffer, so copies can be compared
// sample for sample.
juce::AudioBuffer<float> noise (int samples, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer (2, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, d (rng));
    return buffer;
}

/** Runs `buffer` through `eq` in blocks of 128 with `curve`. */
void run (SixBandCorrection& eq, juce::AudioBuffer<float>& buffer, const Curve& curve)
{
    for (int start = 0; start < buffer.getNumSamples(); start += 128)
    {
        const auto n = std::min (128, buffer.getNumSamples() - start);
        // The view assumes two channels, as every buffer in these tests has.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, n);
        eq.process (block, curve);
    }
}

void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (SixBandCorrection, FlatCurveIsBitExact)
{
    SixBandCorrection eq;
    Curve curve;
    eq.prepare (48000.0, curve);
    auto buffer = noise (4096);
    // Kept for comparison: a flat curve must change no bit.
    const auto original = buffer;
    {
        korvane::test::RealtimeGuard guard;
        run (eq, buffer, curve);
        EXPECT_TRUE (guard.violations().clean());
    }
    expectIdentical (buffer, original);
}

TEST (SixBandCorrection, BandRampsToItsGainAndReadsItAtItsCentre)
{
    SixBandCorrection eq;
    Curve curve;
    eq.prepare (48000.0, curve);
    // Changed after prepare, so the band starts at 0 dB and has to ramp.
    curve.gains[0] = 6.0f;

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    eq.process (one, curve);
    // After the first call, 1678 more single-sample calls leave the ramp still moving, and the
    // 1680th call ends it. The gain ramp therefore lasts 1680 samples, which is 35 ms at 48 kHz.
    for (int i = 1; i < 1679; ++i)
        eq.process (one, curve);
    EXPECT_TRUE (eq.gainRamp (0).isSmoothing());
    eq.process (one, curve);
    EXPECT_FALSE (eq.gainRamp (0).isSmoothing());
    EXPECT_EQ (eq.gainRamp (0).getCurrentValue(), 6.0f);

    // A steady 100 Hz sine at the band's centre, measured after the filter has settled.
    const auto frequency = (double) curve.frequencies[0];
    juce::AudioBuffer<float> sine (2, 48000);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, (float) (0.25 * std::sin (2.0 * std::numbers::pi * frequency * i / 48000.0)));
    auto filtered = sine;
    run (eq, filtered, curve);
    // Only the second half of the second is measured, which leaves out the filter's start-up
    // transient.
    const auto tail = 24000;
    const auto gainDb = 20.0 * std::log10 (filtered.getRMSLevel (1, tail, 24000) / sine.getRMSLevel (1, tail, 24000));
    // At its own centre frequency, the band must read as the set 6 dB within 0.05 dB.
    EXPECT_NEAR (gainDb, 6.0, 0.05);
}

TEST (SixBandCorrection, SixBandInstanceFiltersOnlyItsBands)
{
    SixBandCorrection six, reference;
    six.prepare (48000.0, Curve {});
    reference.prepare (48000.0, Curve {});

    Curve curve;
    // Ten bands go to the six-band instance. sixOnly keeps the same first six gains and zeroes the
    // rest, so identical output means bands 6 to 9 were ignored.
    curve.bandCount = 10;
    curve.gains = { 3.0f, 0.0f, -4.0f, 0.0f, 0.0f, 2.0f, 12.0f, -12.0f, 9.0f, 6.0f };
    auto sixOnly = curve;
    sixOnly.bandCount = 6;
    for (int j = 6; j < 10; ++j)
        sixOnly.gains[(size_t) j] = 0.0f;

    auto a = noise (8192);
    auto b = a;
    run (six, a, curve);
    run (reference, b, sixOnly);
    EXPECT_EQ (six.bandCount(), 6);
    // Band 7 still ramps to its target, even though it never filters the signal.
    EXPECT_EQ (six.gainRamp (7).getCurrentValue(), -12.0f); // ramped, never filtered
    expectIdentical (a, b);
}

TEST (SixBandCorrection, LowCutFadesInAndRestsAtZeroOnceOff)
{
    SixBandCorrection eq;
    Curve curve;
    curve.lowCutHz = 200.0f;
    eq.prepare (48000.0, curve);

    // The cutoff is set before prepare, but the cut is enabled only now, so its weight fades in
    // from zero.
    curve.lowCutEnabled = true;
    juce::AudioBuffer<float> dc (2, 1);
    int steps = 0;
    do
    {
        dc.setSample (0, 0, 1.0f);
        dc.setSample (1, 0, 1.0f);
        eq.process (dc, curve);
        ++steps;
    } while (eq.lowCutWeight().isSmoothing());
    // The fade takes 960 single-sample steps, 20 ms at 48 kHz. The section has been fed DC, so its
    // state is nonzero.
    EXPECT_EQ (steps, 960);
    EXPECT_NE (eq.lowCutSection().s1[0], 0.0f);

    auto buffer = noise (48000);
    run (eq, buffer, curve);

    // After disabling and 1024 more samples, the weight must be at rest and the section's state
    // cleared to exactly zero.
    curve.lowCutEnabled = false;
    auto more = noise (1024, 7);
    run (eq, more, curve);
    EXPECT_FALSE (eq.lowCutWeight().isSmoothing());
    EXPECT_EQ (eq.lowCutSection().s1[0], 0.0f);
    EXPECT_EQ (eq.lowCutSection().s2[1], 0.0f);

    // Off again, the curve is flat: the noise passes untouched.
    auto last = noise (512, 9);
    const auto original = last;
    run (eq, last, curve);
    // With the cut faded out, sample 300 of the next noise block must pass unchanged.
    EXPECT_EQ (last.getSample (0, 300), original.getSample (0, 300));
}

TEST (SixBandCorrection, OutputGainRampsOnAFlatCurve)
{
    SixBandCorrection eq;
    Curve curve;
    eq.prepare (48000.0, curve);
    // Only the output level changes; -6 dB is about 0.501 as a linear gain.
    curve.outputDb = -6.0f;
    juce::AudioBuffer<float> ones (2, 2048);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 2048);
    run (eq, ones, curve);
    // The first sample still sits near unity because the gain glides; by sample 2047 it must have
    // reached 10^(-6/20).
    EXPECT_GT (ones.getSample (0, 0), 0.99f);
    EXPECT_NEAR (ones.getSample (1, 2047), std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
}
} // namespace

} // namespace sixBandCorrectionTest
