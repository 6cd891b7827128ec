/*
 * Checks ParametricEq's response maths and its restoreOwned merge. responseDb gives the dB level
 * of a Settings curve at one frequency and sample rate, built from its band gains, its low and
 * high cuts and its output gain. Coefficients designs a single section and reports its linear
 * magnitude. Tests pin exact 0 dB for flat curves, peak gain, Butterworth cut slopes, the clamping
 * of design frequencies, bandCount gating, a -240 dB floor and NaN handling. restoreOwned takes
 * the current, preview and before curves: values still equal to the preview return to before, and
 * values changed since stay. A guard checks that neither path allocates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/ParametricEq.h"
#include "support/AllocationGuard.h"

namespace parametricEqTest
{
using namespace ombrel;
using ParametricEq::Coefficients;
using ParametricEq::Settings;

namespace
{
// Every gain stays zero while the frequencies (37 to 370 Hz), the Qs and the cut corners move,
// with the cut switches left at their defaults. A flat result therefore cannot depend on where the
// bands sit.
Settings flatButMoved()
{
    Settings curve;
    curve.bandCount = 10;
    for (size_t i = 0; i < 10; ++i)
    {
        curve.frequencies[i] = 37.0f * static_cast<float> (i + 1);
        curve.qs[i] = 0.3f + static_cast<float> (i);
    }
    curve.lowCutHz = 150.0f;
    curve.highCutHz = 3000.0f;
    return curve;
}
} // namespace

TEST (ParametricEqResponse, AFlatCurveIsExactlyZeroDbEverywhere)
{
    // Each rate is also probed at 0.49 of itself, just below Nyquist.
    for (const auto& curve : { Settings {}, flatButMoved() })
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (double f : { 1.0, 20.0, 31.25, 100.0, 1000.0, 8000.0, 19999.0, 0.49 * rate })
                EXPECT_EQ (ParametricEq::responseDb (curve, rate, f), 0.0) << rate << " Hz, at " << f;
}

TEST (ParametricEqResponse, APeakingBandReachesItsGainAtItsCentreOnTopOfTheOutputGain)
{
    Settings curve;
    curve.gains[2] = 6.0f;
    curve.frequencies[2] = 1000.0f;
    curve.outputDb = -4.0f;
    // A 6 dB band on top of -4 dB of output gain gives 2 dB at the band's centre.
    EXPECT_NEAR (ParametricEq::responseDb (curve, 48000.0, 1000.0), 2.0, 0.01);
    // Far from the band only the output gain remains.
    EXPECT_NEAR (ParametricEq::responseDb (curve, 48000.0, 20.0), -4.0, 0.05);
}

TEST (ParametricEqResponse, CutsAreMinusThreeDbAtTheCornerAndFallTwelveDbPerOctave)
{
    // Second-order Butterworth shapes: -3.01 dB at the corner, -12.3 dB one octave into the stop
    // band, and each further octave about 12 dB lower again. Tolerances cover the bilinear warp.
    struct Case
    {
        bool low;
        float cornerHz;
        double oneOctaveOut;
        double twoOctavesOut;
    };
    // The low-cut cases at 100 and 400 Hz probe below the corner, and the high-cut case at 1 kHz
    // probes above it, each one and two octaves out at 48 kHz.
    for (const auto& c : { Case { true, 100.0f, 50.0, 25.0 }, Case { true, 400.0f, 200.0, 100.0 },
                           Case { false, 1000.0f, 2000.0, 4000.0 } })
    {
        Settings curve;
        curve.lowCutEnabled = c.low;
        curve.highCutEnabled = ! c.low;
        curve.lowCutHz = c.cornerHz;
        curve.highCutHz = c.cornerHz;
        SCOPED_TRACE (testing::Message() << (c.low ? "low cut " : "high cut ") << c.cornerHz);
        EXPECT_NEAR (ParametricEq::responseDb (curve, 48000.0, c.cornerHz), -3.0, 0.05);
        const double oneOctave = ParametricEq::responseDb (curve, 48000.0, c.oneOctaveOut);
        EXPECT_NEAR (oneOctave, -12.3, 0.3);
        EXPECT_NEAR (oneOctave - ParametricEq::responseDb (curve, 48000.0, c.twoOctavesOut), 12.0, 0.5);
    }
}

// Asked frequencies are clamped to 10 Hz at the bottom and to 0.9 times Nyquist at the top. At 48
// kHz the top is 0.9 × 24000 = 21600 Hz, and at 44.1 kHz it is 0.9 × 22050 = 19845 Hz. Both 5 Hz
// and -100 Hz design as 10 Hz.
TEST (ParametricEqDesign, FrequenciesAreDesignedBetweenTenHzAndNineTenthsOfNyquist)
{
    struct Case
    {
        float asked;
        float designedAt;
        double rate;
    };
    for (const auto& c : { Case { 5.0f, 10.0f, 48000.0 }, Case { -100.0f, 10.0f, 48000.0 },
                           Case { 30000.0f, 21600.0f, 48000.0 }, Case { 30000.0f, 19845.0f, 44100.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.asked << " Hz at " << c.rate);
        EXPECT_EQ (Coefficients::peaking (5.0f, c.asked, 1.1f, c.rate),
                   Coefficients::peaking (5.0f, c.designedAt, 1.1f, c.rate));
        EXPECT_EQ (Coefficients::lowCut (c.asked, c.rate), Coefficients::lowCut (c.designedAt, c.rate));
        EXPECT_EQ (Coefficients::highCut (c.asked, c.rate), Coefficients::highCut (c.designedAt, c.rate));
    }
    // Within the range nothing moves.
    EXPECT_NE (Coefficients::peaking (5.0f, 21000.0f, 1.1f, 48000.0), Coefficients::peaking (5.0f, 21600.0f, 1.1f, 48000.0));
    // 11 Hz designs differently from 10 Hz, so the clamp acts only below the bound.
    EXPECT_NE (Coefficients::peaking (5.0f, 11.0f, 1.1f, 48000.0), Coefficients::peaking (5.0f, 10.0f, 1.1f, 48000.0));
}

TEST (ParametricEqDesign, AZeroGainBandIsTheUnitySectionWhateverItsFrequencyAndQ)
{
    // A zero-gain band gives exactly the default section, even with zero frequency and zero Q.
    EXPECT_EQ (Coefficients::peaking (0.0f, 1234.0f, 7.0f, 48000.0), Coefficients {});
    EXPECT_EQ (Coefficients::peaking (0.0f, 0.0f, 0.0f, 48000.0), Coefficients {});
    // The default section has unity magnitude.
    EXPECT_EQ (Coefficients {}.magnitude (48000.0, 440.0), 1.0);
}

TEST (ParametricEqResponse, BandsBeyondTheBandCountAreIgnored)
{
    // A default Settings counts six bands, so gains in slots 7 to 10 must leave the response bit
    // for bit unchanged until bandCount is raised to 10.
    Settings six;
    six.gains = { 3.0f, -2.0f, 1.0f, 0.0f, 4.0f, -6.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    Settings withUpperBands = six;
    withUpperBands.gains[6] = 12.0f;
    withUpperBands.gains[7] = -12.0f;
    withUpperBands.gains[8] = 9.0f;
    withUpperBands.gains[9] = 12.0f;

    for (double f : { 31.25, 100.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 })
        EXPECT_EQ (ParametricEq::responseDb (withUpperBands, 48000.0, f), ParametricEq::responseDb (six, 48000.0, f)) << f;

    withUpperBands.bandCount = 10;
    // Once all ten bands count, the upper gains of +12, -12, +9 and +12 dB move the 2 kHz response
    // by more than 6 dB.
    EXPECT_GT (std::abs (ParametricEq::responseDb (withUpperBands, 48000.0, 2000.0) - ParametricEq::responseDb (six, 48000.0, 2000.0)), 6.0);
}

TEST (ParametricEqResponse, TheFloorIsMinus240Db)
{
    Settings lowCut; // a high-pass has an exact zero at DC
    lowCut.lowCutEnabled = true;
    // The exact zero at DC would be minus infinity in dB; responseDb reports the -240 dB floor
    // instead.
    EXPECT_EQ (ParametricEq::responseDb (lowCut, 48000.0, 0.0), -240.0);

    Settings nearlySilent;
    nearlySilent.outputDb = -400.0f;
    // An output gain below the floor is clamped to -240 dB as well.
    EXPECT_EQ (ParametricEq::responseDb (nearlySilent, 48000.0, 1000.0), -240.0);
}

TEST (ParametricEqResponse, ANonFiniteAngularFrequencyGivesNaN)
{
    const auto section = Coefficients::peaking (6.0f, 1000.0f, 1.1f, 48000.0);
    // A zero sample rate, or an infinite or NaN frequency, gives NaN magnitude rather than a
    // clamped value.
    EXPECT_TRUE (std::isnan (section.magnitude (0.0, 1000.0)));
    EXPECT_TRUE (std::isnan (section.magnitude (48000.0, std::numeric_limits<double>::infinity())));
    EXPECT_TRUE (std::isnan (section.magnitude (48000.0, std::numeric_limits<double>::quiet_NaN())));
}

TEST (ParametricEqResponse, OctaveCentresAreTheTenOctaveBands)
{
    // Ten doublings from 31.25 Hz run 31.25, 62.5 and so on up to 16000 Hz.
    EXPECT_EQ (ParametricEq::octaveCentres.front(), 31.25f);
    for (size_t i = 1; i < ParametricEq::octaveCentres.size(); ++i)
        EXPECT_EQ (ParametricEq::octaveCentres[i], 2.0f * ParametricEq::octaveCentres[i - 1]);
}

// ---------------------------------------------------------------------------------------------------------------

namespace
{
// Every field differs from beforeCurve: gains of 1.5 to 10.5 dB, frequencies of 90 to 900 Hz, Q 2,
// both cuts on and -2.5 dB output.
Settings previewCurve()
{
    Settings p;
    p.bandCount = 10;
    for (size_t i = 0; i < 10; ++i)
    {
        p.gains[i] = 1.5f + static_cast<float> (i);
        p.frequencies[i] = 90.0f * static_cast<float> (i + 1);
        p.qs[i] = 2.0f;
    }
    p.lowCutHz = 80.0f;
    p.highCutHz = 9000.0f;
    p.outputDb = -2.5f;
    p.lowCutEnabled = true;
    p.highCutEnabled = true;
    return p;
}

// Mostly default, with a -1 dB band 1 and a 123 Hz band 9, so a restore to this curve is visible.
Settings beforeCurve()
{
    Settings b;
    b.gains[0] = -1.0f;
    b.frequencies[8] = 123.0f;
    b.bandCount = 10;
    return b;
}
} // namespace

TEST (ParametricEqRestore, AnUntouchedPreviewReturnsToBeforeButKeepsTheCurrentBandCount)
{
    auto current = previewCurve();
    // current equals the preview except for bandCount. Restoring gives beforeCurve but keeps
    // current's bandCount of 6.
    current.bandCount = 6;
    auto expected = beforeCurve();
    expected.bandCount = 6;
    EXPECT_EQ (ParametricEq::restoreOwned (current, previewCurve(), beforeCurve()), expected);
}

TEST (ParametricEqRestore, ValuesChangedAfterThePreviewStay)
{
    struct Case
    {
        const char* name;
        void (*change) (Settings&);
    };
    const Case cases[] = {
        { "gain of band 3", [] (Settings& s) { s.gains[2] = 7.25f; } },
        { "frequency of band 10", [] (Settings& s) { s.frequencies[9] = 15000.0f; } },
        { "Q of band 1", [] (Settings& s) { s.qs[0] = 0.5f; } },
        { "low cut corner", [] (Settings& s) { s.lowCutHz = 120.0f; } },
        { "high cut corner", [] (Settings& s) { s.highCutHz = 5000.0f; } },
        { "output", [] (Settings& s) { s.outputDb = 1.0f; } },
        { "low cut switch", [] (Settings& s) { s.lowCutEnabled = false; } },
        { "high cut switch", [] (Settings& s) { s.highCutEnabled = false; } },
        { "NaN gain", [] (Settings& s) { s.gains[4] = std::numeric_limits<float>::quiet_NaN(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto current = previewCurve();
        c.change (current);
        // Expected: before everywhere, except the one changed value, which current keeps.
        auto expected = beforeCurve();
        // The same change applied to before is the expected result: the changed field keeps
        // current's value, and every other field returns to before.
        c.change (expected);
        auto restored = ParametricEq::restoreOwned (current, previewCurve(), beforeCurve());
        // NaN never equals NaN, so the NaN slot is checked with isnan and then zeroed in both
        // structs, letting the struct comparison run.
        if (std::isnan (current.gains[4]))
        {
            EXPECT_TRUE (std::isnan (restored.gains[4]));
            expected.gains[4] = restored.gains[4] = 0.0f;
        }
        EXPECT_EQ (restored, expected);
    }
}

TEST (ParametricEqRestore, ANaNInTheLiveCurveNeverMatchesEvenANaNPreview)
{
    auto preview = previewCurve();
    preview.qs[3] = std::numeric_limits<float>::quiet_NaN();
    auto current = preview;
    // current's NaN Q compares unequal even to the preview's NaN, so it counts as changed and
    // stays. The gains still equal the preview, so they return to before.
    const auto restored = ParametricEq::restoreOwned (current, preview, beforeCurve());
    EXPECT_TRUE (std::isnan (restored.qs[3]));
    EXPECT_EQ (restored.gains, beforeCurve().gains);
}

TEST (ParametricEqRealtime, EvaluatingAndRestoringNeverAllocates)
{
    Settings curve = previewCurve();
    double sum = 0.0;
    // The guard watches from its construction until release: 200 evaluations and one restore must
    // record no violations.
    korvane::test::RealtimeGuard guard;
    for (int i = 0; i < 200; ++i)
        sum += ParametricEq::responseDb (curve, 48000.0, 20.0 * std::pow (1000.0, i / 200.0));
    curve = ParametricEq::restoreOwned (curve, previewCurve(), beforeCurve());
    guard.release();
    EXPECT_TRUE (guard.violations().clean());
    // A finite sum confirms that every evaluation produced a number.
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace parametricEqTest
