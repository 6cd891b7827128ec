/*
 * Tests the biquad section designs (bell, shelves and passes) and the two-lane cascade that runs
 * several sections on both channels at once. It also tests the LinearRamp, SmoothControls and
 * one-pole helpers. Designs are checked with responseDb, which evaluates a section's transfer
 * function on the unit circle, and with halfGainFrequency, which bisects for the midpoint of a
 * shelf. The lanes test compares the cascade with each section's own tick bit for bit, in both the
 * outputs and the memories the cascade writes back. The ramp tests count steps to pin down when
 * smoothing starts, continues and lands.
 */
#include "dsp/Biquad.h"
#include "dsp/BiquadLanes.h"
#include "dsp/SmoothControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <complex>
#include <numbers>

namespace biquadTest
{
namespace
{
using ombrel::detail::Biquad;
using ombrel::detail::LinearRamp;
using ombrel::detail::SmoothControls;

/** Magnitude response of the section in dB. */
double responseDb (const Biquad& f, double sampleRate, double frequency)
{
    // Here z is e^{-jω}, so it plays the role of z⁻¹: H = (b0 + b1 z⁻¹ + b2 z⁻²) / (1 + a1 z⁻¹ +
    // a2 z⁻²). That is why the denominator adds a1 and a2.
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const auto num = (double) f.b0 + (double) f.b1 * z + (double) f.b2 * z * z;
    const auto den = 1.0 + (double) f.a1 * z + (double) f.a2 * z * z;
    return 20.0 * std::log10 (std::abs (num / den));
}

/** The frequency a shelf was designed at: where its response is half its gain in dB. */
double halfGainFrequency (const Biquad& f, double sampleRate, double lo, double hi, double halfDb)
{
    // The bisection assumes the response rises with frequency, as a boosting high shelf does. 60
    // halvings of a span of about 22 kHz leave an error far below 1 Hz.
    for (int i = 0; i < 60; ++i)
    {
        const auto mid = 0.5 * (lo + hi);
        if (responseDb (f, sampleRate, mid) < halfDb)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

TEST (Biquad, BellReachesItsGainAtItsCentre)
{
    Biquad f;
    // At 20 Hz, far below a 1 kHz bell with Q 1, the response must be back to flat.
    f.bell (48000.0, 1000.0f, 6.0f, 1.0f);
    EXPECT_NEAR (responseDb (f, 48000.0, 1000.0), 6.0, 0.01);
    EXPECT_NEAR (responseDb (f, 48000.0, 20.0), 0.0, 0.05);
}

TEST (Biquad, ShelfAboveItsLimitDesignsAtFourTenthsOfTheRate)
{
    Biquad f;
    // 30 kHz is above the shelf limit of 0.4 × 48000 = 19200 Hz, so the shelf is designed there.
    // Half of its 6 dB gain, 3 dB, is reached at 19200 Hz.
    f.shelf (48000.0, 30000.0f, 6.0f, true);
    EXPECT_NEAR (responseDb (f, 48000.0, 19200.0), 3.0, 0.005);

    Biquad at19200;
    at19200.shelf (48000.0, 19200.0f, 6.0f, true);
    EXPECT_EQ (f.b0, at19200.b0);
    EXPECT_EQ (f.a1, at19200.a1);
    EXPECT_NEAR (halfGainFrequency (f, 48000.0, 1000.0, 23000.0, 3.0), 19200.0, 1.0);
}

TEST (Biquad, FrequencyGuards)
{
    struct Case { const char* what; float requested; float designed; };
    // Bells clamp to the range from 10 Hz to 0.45 fs, which is 21600 Hz at 48 kHz. A negative
    // request takes the lower limit.
    const Case cases[] = { { "bell above 0.45 fs", 30000.0f, 21600.0f },
                           { "bell below 10 Hz", 3.0f, 10.0f },
                           { "bell at a negative frequency", -50.0f, 10.0f } };
    for (const auto& c : cases)
    {
        Biquad asked, expected;
        asked.bell (48000.0, c.requested, 6.0f, 0.7f);
        expected.bell (48000.0, c.designed, 6.0f, 0.7f);
        EXPECT_EQ (asked.b0, expected.b0) << c.what;
        EXPECT_EQ (asked.a1, expected.a1) << c.what;
        EXPECT_EQ (asked.a2, expected.a2) << c.what;
    }

    Biquad hp, hp10;
    // The high pass uses the same 10 Hz floor, and the low pass the same 21600 Hz ceiling.
    hp.highPass (48000.0, 1.0f);
    hp10.highPass (48000.0, 10.0f);
    EXPECT_EQ (hp.a1, hp10.a1);
    Biquad lp, lpLimit;
    lp.lowPass (48000.0, 40000.0f);
    lpLimit.lowPass (48000.0, 21600.0f);
    EXPECT_EQ (lp.b0, lpLimit.b0);
}

TEST (Biquad, PassesAreThreeDecibelsDownAtTheirCorner)
{
    Biquad hp;
    hp.highPass (48000.0, 100.0f);
    // -3.01 dB is a gain of 1/√2 at the corner. Two octaves below it, at 25 Hz, the 12 dB per
    // octave slope puts the response past -23 dB.
    EXPECT_NEAR (responseDb (hp, 48000.0, 100.0), -3.01, 0.005);
    EXPECT_LT (responseDb (hp, 48000.0, 25.0), -23.0);

    Biquad lp;
    lp.lowPass (48000.0, 5000.0f);
    EXPECT_NEAR (responseDb (lp, 48000.0, 5000.0), -3.01, 0.005);

    Biquad bp;
    bp.bandPass (48000.0, 1000.0f, 2.0f);
    // A band pass peaks at exactly unity gain at its centre.
    EXPECT_NEAR (responseDb (bp, 48000.0, 1000.0), 0.0, 0.001);
}

TEST (Biquad, ZeroGainDesignsAreIdentitySections)
{
    // Zero gain must give b0 = 1 with matching numerator and denominator, so H(z) = 1 at every
    // frequency. This holds even at frequencies the guards clamp, such as 5 Hz and 30 kHz.
    for (const auto frequency : { 5.0f, 120.0f, 3000.0f, 30000.0f })
    {
        Biquad bell, low, high;
        bell.bell (44100.0, frequency, 0.0f, 0.9f);
        low.shelf (44100.0, frequency, 0.0f, false);
        high.shelf (44100.0, frequency, 0.0f, true);
        for (const auto* f : { &bell, &low, &high })
        {
            EXPECT_EQ (f->b0, 1.0f) << frequency;
            EXPECT_EQ (f->b1, f->a1) << frequency;
            EXPECT_EQ (f->b2, f->a2) << frequency;
        }
    }
}

TEST (Biquad, ChannelsKeepTheirOwnMemoryAndDesignsKeepIt)
{
    Biquad f;
    f.lowPass (48000.0, 1000.0f);
    // With empty memory, the first output for a unit impulse is b0. Channel 1 keeps its own
    // memory, so a zero input there still gives zero.
    EXPECT_EQ (f.tick (1.0f, 0), f.b0);
    EXPECT_EQ (f.tick (0.0f, 1), 0.0f);
    const auto s1 = f.s1[0];
    // A new design changes the coefficients only, and the running memory carries over.
    f.bell (48000.0, 500.0f, 3.0f, 1.0f);
    EXPECT_EQ (f.s1[0], s1);
    const auto b0 = f.b0;
    // clear does the reverse: it zeroes the memory and keeps the coefficients.
    f.clear();
    EXPECT_EQ (f.s1[0], 0.0f);
    EXPECT_EQ (f.s2[0], 0.0f);
    EXPECT_EQ (f.b0, b0);
}

// The two-lane cascade is an implementation of the sections' own tick: any difference in a last bit
// would change what the blocks built on it play.
TEST (BiquadLanes, FilterBothChannelsBitForBitAsTheSectionsDoOneByOne)
{
    const auto designed = [] (int variant) {
        std::array<Biquad, 3> sections;
        // Each variant moves the high-pass corner and the bell gain, so three different cascades
        // are compared.
        sections[0].highPass (96000.0, 20.0f + 40.0f * (float) variant);
        sections[1].bell (96000.0, 900.0f, -9.0f + 6.0f * (float) variant, 0.7f);
        sections[2].shelf (96000.0, 4200.0f, 6.0f, true);
        return sections;
    };
    for (const auto channels : { 1, 2 })
        for (const auto variant : { 0, 1, 2 })
        {
            auto reference = designed (variant);
            auto lanes = designed (variant);
            // Memories already under way, different per channel.
            for (auto* set : { &reference, &lanes })
                for (auto& f : *set)
                {
                    f.s1[0] = 0.125f;
                    f.s2[0] = -0.0625f;
                    f.s1[1] = -0.25f;
                    f.s2[1] = 0.5f;
                }

            std::vector<float> left (300), right (300);
            for (size_t i = 0; i < left.size(); ++i)
            {
                // sin(0) is zero, so the first left sample is exactly 1e-30; at later samples the
                // tiny offset is swamped.
                left[i] = std::sin (0.01f * (float) i) + (i % 7 == 0 ? 1e-30f : 0.0f);
                right[i] = 0.5f * std::cos (0.37f * (float) i);
            }
            auto expectedLeft = left, expectedRight = right;
            // The reference runs each channel sample by sample through sections 0, 1 and 2 in
            // order, using that channel's memory.
            for (int c = 0; c < channels; ++c)
                for (auto& x : c == 0 ? expectedLeft : expectedRight)
                    for (auto& f : reference)
                        x = f.tick (x, c);

            float* data[2] { left.data(), right.data() };
            ombrel::detail::BiquadLanes<3> cascade ({ &lanes[0], &lanes[1], &lanes[2] });
            for (int i = 0; i < (int) left.size(); ++i)
                ombrel::detail::storeLanes (data, channels, i, cascade.tick (ombrel::detail::laneSamples (data, channels, i)));
            // The memory checks below rely on store writing the lanes' memories back into the
            // sections.
            cascade.store (channels);

            SCOPED_TRACE (testing::Message() << channels << " channels, variant " << variant);
            EXPECT_EQ (std::memcmp (left.data(), expectedLeft.data(), left.size() * sizeof (float)), 0);
            EXPECT_EQ (std::memcmp (right.data(), expectedRight.data(), right.size() * sizeof (float)), 0);
            for (size_t k = 0; k < lanes.size(); ++k)
                for (int c = 0; c < 2; ++c)
                {
                    // A mono run leaves channel 1's memories as they were.
                    EXPECT_EQ (lanes[k].s1[c], reference[k].s1[c]) << "section " << k << " channel " << c;
                    EXPECT_EQ (lanes[k].s2[c], reference[k].s2[c]) << "section " << k << " channel " << c;
                }
        }
}

TEST (LinearRamp, RepeatedTargetDoesNotRestart)
{
    LinearRamp r;
    // 0.001 s at 48 kHz is 48 steps.
    r.reset (48000.0, 0.001); // 48 steps
    r.setCurrentAndTargetValue (0.0f);
    r.setTargetValue (1.0f);
    for (int i = 0; i < 10; ++i)
        r.getNextValue();
    const auto mid = r.getCurrentValue();
    r.setTargetValue (1.0f);
    r.setTargetValue (1.0f + 1.0e-8f); // within the tolerance of the present target
    // Setting the same target again, or one within the tolerance, neither restarts the ramp nor
    // moves its value.
    EXPECT_EQ (r.getCurrentValue(), mid);
    int steps = 0;
    while (r.isSmoothing())
    {
        r.getNextValue();
        ++steps;
    }
    // 48 - 10 = 38 steps remain, which shows the ramp carried on instead of starting its 48 steps
    // again.
    EXPECT_EQ (steps, 38);
    EXPECT_EQ (r.getCurrentValue(), 1.0f);
}

TEST (LinearRamp, LengthZeroJumpsAndSkipLands)
{
    LinearRamp jumping;
    // A ramp of zero length jumps straight to its target.
    jumping.reset (48000.0, 0.0);
    jumping.setTargetValue (0.5f);
    EXPECT_FALSE (jumping.isSmoothing());
    EXPECT_EQ (jumping.getCurrentValue(), 0.5f);

    LinearRamp r;
    r.reset (100);
    r.setTargetValue (2.0f);
    // reset(100) sets the length directly in steps. Skipping 50 of the 100 steps toward 2 lands
    // halfway, at 1.
    EXPECT_FLOAT_EQ (r.skip (50), 1.0f);
    EXPECT_TRUE (r.isSmoothing());
    // The second skip ends exactly on the target and stops the smoothing.
    EXPECT_EQ (r.skip (50), 2.0f);
    EXPECT_FALSE (r.isSmoothing());
}

TEST (SmoothControls, TickAtRestReturnsTheTargets)
{
    SmoothControls<3> controls;
    const float values[] = { 0.25f, -3.0f, 1000.0f };
    for (size_t k = 0; k < 3; ++k)
    {
        controls[k].reset (48000.0, 0.01);
        controls[k].setCurrentAndTargetValue (values[k]);
    }
    // Targets equal to the current values start no ramp, so tick returns them unchanged.
    controls.target ({ 0.25f, -3.0f, 1000.0f });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (controls.tick(), (std::array<float, 3> { 0.25f, -3.0f, 1000.0f }));
    EXPECT_FALSE (controls[0].isSmoothing());

    controls.target ({ 0.25f, 0.0f, 1000.0f });
    EXPECT_FALSE (controls[0].isSmoothing());
    EXPECT_TRUE (controls[1].isSmoothing());
    const auto next = controls.tick();
    EXPECT_EQ (next[0], 0.25f);
    // 0.01 s is 480 steps, so the first step from -3 toward 0 adds 3/480.
    EXPECT_FLOAT_EQ (next[1], -3.0f + 3.0f / 480.0f);
}

TEST (OnePole, CoefficientFollowsTheTimeConstant)
{
    // A time constant of 10 ms at 48 kHz is 480 samples, which gives exp(-1/480).
    EXPECT_FLOAT_EQ (ombrel::detail::onePoleCoefficient (48000.0, 10.0f), std::exp (-1.0f / 480.0f));
    // A control time of zero gives the coefficient of a 0.05 ms time constant.
    EXPECT_EQ (ombrel::detail::onePoleCoefficientForControl (48000.0, 0.0f),
               ombrel::detail::onePoleCoefficient (48000.0, 0.05f));
}
} // namespace

} // namespace biquadTest
