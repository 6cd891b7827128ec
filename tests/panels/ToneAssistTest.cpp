/*
 * Checks ToneAssist::suggest, which turns CalibrationReadings and Options into a six-band EQ
 * suggestion, an optional ten-band octave curve, a confidence and an output compensation. It also
 * checks the _detail helpers for compensation and rounding to tenths. The fixtures place every
 * band exactly on fixed targets relative to the RMS level L, so any nonzero gain comes from style
 * and character offsets or from a deliberate deviation. The refusal tests fix the order of the
 * checks: early refusals zero the gains and confidence, while an octave refusal keeps the six-band
 * result. A final test runs suggest under an allocation guard.
 */
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "panels/ToneAssist.h"
#include "support/AllocationGuard.h"

namespace toneAssistTest
{
using namespace ombrel;
using ToneAssist::Options;
using ToneAssist::Suggestion;

namespace
{
// Per-band targets in dB relative to L for the six EQ bands, from low to high. Index 5 is 8000 Hz.
constexpr std::array<float, 6> sixTargets { -9.0f, -7.0f, -11.0f, -16.0f, -24.0f, -32.0f };
// The same for the ten octave bands, with index 0 at 31.25 Hz.
constexpr std::array<float, 10> octaveTargets { -23.0f, -14.0f, -9.0f, -7.0f, -10.0f, -13.0f, -18.0f, -24.0f, -30.0f, -40.0f };
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

const char* const ready = "Local suggestion ready. Compare and adjust it by ear.";
const char* const sparse = "Play varied notes and chords across the neck for a fuller spectrum.";
const char* const spectrum = "The spectrum measurement was invalid. Record again.";
const char* const octaveInvalid = "The octave-band measurement was invalid. Record again.";

/** A finished, clean measurement at L = -20, P = -6 with every band exactly on target. */
CalibrationReadings onTarget()
{
    // signalValid and progress 1 pass the quiet and unfinished checks. eqBandDb is an optional
    // that must be engaged before its bands are written.
    CalibrationReadings r;
    r.complete = true;
    r.signalValid = true;
    r.progress = 1.0f;
    r.eqBandDb.emplace();
    // L = -20 and P = -6 lie inside every accepted range, with P above L, so the check L <= P +
    // 0.25 passes.
    r.inputRmsDb = -20.0f;
    r.inputPeakDb = -6.0f;
    // Each band is L + target, so every deviation is zero. For example, band 5 is -20 - 32 = -52
    // dB.
    for (size_t i = 0; i < 6; ++i)
        (*r.eqBandDb)[i] = r.inputRmsDb + sixTargets[i];
    return r;
}

/** The same with all ten octave levels on target as well. */
CalibrationReadings onTargetWithOctaves()
{
    auto r = onTarget();
    // Without this loop the octave levels keep their defaults, and the six-band fixtures report no
    // octave curve. Here each level becomes L + target.
    for (size_t k = 0; k < 10; ++k)
        r.octaveBandDb[k] = r.inputRmsDb + octaveTargets[k];
    return r;
}

/** The worked example: on target except 8000 Hz, which is 6 dB above it. */
CalibrationReadings workedExample()
{
    // Band 5's target is -52 dB, so -46 dB is 6 dB above it.
    auto r = onTarget();
    (*r.eqBandDb)[5] = -46.0f;
    return r;
}

std::string text (const Suggestion& s) { return s.message; }
} // namespace

TEST (ToneAssistSuggest, ReproducesTheWorkedExample)
{
    // Options are style, character and limit in that order: style 0, character 0 and a 3 dB limit.
    // The 6 dB excess at 8000 Hz comes out as only -1.6 dB, and the octave curve stays off because
    // no octave levels were set.
    const auto s = ToneAssist::suggest (workedExample(), Options { 0, 0, 3.0f });
    ASSERT_TRUE (s.ok) << s.message;
    EXPECT_EQ (text (s), ready);
    EXPECT_EQ (s.sixBandDb, (std::array<float, 6> { 0.1f, 0.1f, 0.1f, 0.2f, 0.0f, -1.6f }));
    EXPECT_EQ (s.confidence, 1.0f);
    EXPECT_EQ (s.outputCompensationDb, -0.1f);
    EXPECT_EQ (s.bandCount, 6);
    EXPECT_FALSE (s.octaveReady);
    EXPECT_EQ (s.octaveBandCount, 0);
    EXPECT_EQ (s.octaveDb, (std::array<float, 10> {}));
}

TEST (ToneAssistSuggest, OnTargetGivesTheStyleAndCharacterOffsetsAlone)
{
    struct Case
    {
        int style, character;
        std::array<float, 6> expected;
    };
    // With zero deviation, each expected array is just that style and character's offsets, already
    // rounded to tenths.
    for (const auto& c : { Case { 0, 0, { 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.0f } },
                           Case { 0, 1, { -0.2f, -0.3f, 0.2f, 0.3f, -0.1f, -0.3f } },
                           Case { 7, 2, { 0.0f, 0.0f, 0.7f, 0.2f, -1.6f, -2.7f } },
                           Case { 5, 2, { -1.3f, -1.7f, -0.2f, 1.3f, -0.3f, -2.2f } } })
    {
        SCOPED_TRACE (testing::Message() << "style " << c.style << ", character " << c.character);
        const auto s = ToneAssist::suggest (onTarget(), Options { c.style, c.character, 3.0f });
        ASSERT_TRUE (s.ok) << s.message;
        EXPECT_EQ (s.sixBandDb, c.expected);
    }
}

TEST (ToneAssistSuggest, GainsAreLimitedToTheChosenCorrection)
{
    auto r = onTarget();
    (*r.eqBandDb)[5] = r.inputRmsDb + sixTargets[5] + 20.0f; // 8000 Hz far too bright
    // Band 5 sits 20 dB over its target. A 3 dB limit cuts it by exactly 3 dB, while with a 6 dB
    // limit the cut is -5.5, inside the limit rather than at it.
    EXPECT_EQ (ToneAssist::suggest (r, Options { 0, 0, 3.0f }).sixBandDb[5], -3.0f);
    EXPECT_EQ (ToneAssist::suggest (r, Options { 0, 0, 6.0f }).sixBandDb[5], -5.5f);
}

TEST (ToneAssistSuggest, RefusalsComeInOrderWithTheirMessages)
{
    struct Case
    {
        const char* name;
        void (*spoil) (CalibrationReadings&, Options&);
        const char* message;
    };
    const char* const options = "Choose a supported style and a 3 or 6 dB correction limit.";
    const char* const unfinished = "Finish recording the guitar phrase first.";
    const char* const invalid = "The input measurement was invalid. Record again.";
    const char* const clipped = "The input clipped. Lower the interface gain and record again.";
    const char* const quiet = "The guitar is too quiet. Check the input and play a fuller phrase.";
    const char* const inconsistent = "The input measurement was inconsistent. Record again.";
    // Several spoilers break two checks at once, so the expected message shows which check runs
    // first. 'style 8' also clips, yet the options message wins. 'level NaN' also clips, yet
    // invalid wins. 'clipped flag' also fails signalValid, yet clipped wins.
    const Case cases[] = {
        // The options are looked at before anything else, even an unfinished measurement.
        { "limit 4", [] (CalibrationReadings& r, Options& o) { o.limitDb = 4.0f; r.complete = false; }, options },
        { "limit NaN", [] (CalibrationReadings&, Options& o) { o.limitDb = notANumber; }, options },
        { "style 8", [] (CalibrationReadings& r, Options& o) { o.style = 8; r.clipped = true; }, options },
        { "style -1", [] (CalibrationReadings&, Options& o) { o.style = -1; }, options },
        { "character -1", [] (CalibrationReadings&, Options& o) { o.character = -1; }, options },
        { "character 3", [] (CalibrationReadings&, Options& o) { o.character = 3; }, options },
        { "not complete", [] (CalibrationReadings& r, Options&) { r.complete = false; }, unfinished },
        { "still measuring", [] (CalibrationReadings& r, Options&) { r.measuring = true; r.inputRmsDb = notANumber; }, unfinished },
        { "level NaN", [] (CalibrationReadings& r, Options&) { r.inputRmsDb = notANumber; r.clipped = true; }, invalid },
        { "peak infinite", [] (CalibrationReadings& r, Options&) { r.inputPeakDb = infinity; }, invalid },
        { "clipped flag", [] (CalibrationReadings& r, Options&) { r.clipped = true; r.signalValid = false; }, clipped },
        { "peak exactly 0 dBFS", [] (CalibrationReadings& r, Options&) { r.inputPeakDb = 0.0f; }, clipped },
        { "signal not valid", [] (CalibrationReadings& r, Options&) { r.signalValid = false; }, quiet },
        { "level below -60", [] (CalibrationReadings& r, Options&) { r.inputRmsDb = -60.01f; }, quiet },
        { "peak below -45", [] (CalibrationReadings& r, Options&) { r.inputPeakDb = -45.01f; r.inputRmsDb = -50.0f; }, quiet },
        { "level above peak + 0.25", [] (CalibrationReadings& r, Options&) { r.inputRmsDb = -5.74f; }, inconsistent },
        { "a band NaN", [] (CalibrationReadings& r, Options&) { (*r.eqBandDb)[3] = notANumber; }, spectrum },
        { "a band above L + 1", [] (CalibrationReadings& r, Options&) { (*r.eqBandDb)[0] = -18.99f; }, spectrum },
        { "only 1600..8000 Hz usable",
          [] (CalibrationReadings& r, Options&) { (*r.eqBandDb)[0] = (*r.eqBandDb)[1] = (*r.eqBandDb)[2] = -120.0f; }, sparse },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto readings = onTarget();
        Options opts { 0, 0, 3.0f };
        // Each case starts from clean on-target readings and options 0, 0, 3 dB, changed only by
        // its spoiler.
        c.spoil (readings, opts);
        const auto s = ToneAssist::suggest (readings, opts);
        EXPECT_FALSE (s.ok);
        EXPECT_EQ (text (s), c.message);
        // Every refusal in this list leaves all six gains and the confidence at zero.
        EXPECT_EQ (s.sixBandDb, (std::array<float, 6> {}));
        EXPECT_EQ (s.confidence, 0.0f);
    }
}

TEST (ToneAssistSuggest, BoundaryReadingsAreAccepted)
{
    struct Case
    {
        const char* name;
        float level, peak;
    };
    // Exact edges pass: L = -60 with P = -45, and L = -5.75 with P = -6, where L equals P + 0.25.
    for (const auto& c : { Case { "L exactly -60, P exactly -45", -60.0f, -45.0f },
                           Case { "L exactly P + 0.25", -5.75f, -6.0f } })
    {
        SCOPED_TRACE (c.name);
        auto r = onTarget();
        r.inputRmsDb = c.level;
        r.inputPeakDb = c.peak;
        // The bands are rebuilt around the new L so that the band checks stay on target.
        for (size_t i = 0; i < 6; ++i)
            (*r.eqBandDb)[i] = c.level + sixTargets[i];
        const auto s = ToneAssist::suggest (r, Options { 0, 0, 6.0f });
        EXPECT_TRUE (s.ok) << s.message;
    }

    // A band exactly at L + 1 (-19 dB) is still valid. {} picks the default Options.
    auto r = onTarget();
    (*r.eqBandDb)[0] = r.inputRmsDb + 1.0f;
    EXPECT_TRUE (ToneAssist::suggest (r, {}).ok);
}

TEST (ToneAssistSuggest, ABandAtTheFloorOrFortyFourDbDownIsNotUsable)
{
    struct Case
    {
        const char* name;
        float level, peak;
        size_t band;
        float bandLevel;
        bool usable;
    };
    // A band is unusable at 44 dB or more below L (-30 - 44 = -74), or at an absolute -85 dB even
    // when that is only 35 dB below L = -50.
    for (const auto& c : { Case { "exactly 44 dB below L", -30.0f, -20.0f, 1, -74.0f, false },
                           Case { "43.99 dB below L", -30.0f, -20.0f, 1, -73.99f, true },
                           Case { "exactly -85 dB", -50.0f, -40.0f, 2, -85.0f, false },
                           Case { "-84.99 dB", -50.0f, -40.0f, 2, -84.99f, true } })
    {
        SCOPED_TRACE (c.name);
        auto r = onTarget();
        r.inputRmsDb = c.level;
        r.inputPeakDb = c.peak;
        for (size_t i = 0; i < 6; ++i)
            (*r.eqBandDb)[i] = std::max (c.level + sixTargets[i], -80.0f);
        (*r.eqBandDb)[c.band] = c.bandLevel;
        // Character 1 gives every on-target band a nonzero offset. A usable band's gain is
        // therefore nonzero, and a zero shows that the band was skipped.
        const auto s = ToneAssist::suggest (r, Options { 0, 1, 3.0f });
        ASSERT_TRUE (s.ok) << s.message;
        EXPECT_EQ (s.bandCount, c.usable ? 6 : 5);
        if (c.usable)
        {
            EXPECT_NE (s.sixBandDb[c.band], 0.0f);
        }
        else
        {
            EXPECT_EQ (s.sixBandDb[c.band], 0.0f) << "an unusable band gets neither gain nor offset";
        }
    }
}

TEST (ToneAssistSuggest, AnInvalidBandKeepsTheCountOfUsableBandsBeforeIt)
{
    // Band 1 is unusable and band 4 is invalid. Bands 0, 2 and 3 are counted before the invalid
    // one, giving 3 together with the spectrum message.
    auto r = onTarget();
    (*r.eqBandDb)[1] = -120.0f;
    (*r.eqBandDb)[4] = infinity;
    const auto s = ToneAssist::suggest (r, {});
    EXPECT_EQ (text (s), spectrum);
    EXPECT_EQ (s.bandCount, 3);
}

TEST (ToneAssistSuggest, AtLeastFourUsableBandsWithOneOfTheLowThree)
{
    struct Case
    {
        std::array<bool, 6> usable;
        bool ok;
    };
    // The passing cases have four usable bands with at least one of the lowest three. Both refused
    // cases have only three, either all low or all high.
    for (const auto& c : { Case { { false, false, true, true, true, true }, true },
                           Case { { false, true, true, true, true, false }, true },
                           Case { { true, false, false, true, true, true }, true },
                           Case { { false, false, false, true, true, true }, false },
                           Case { { true, true, true, false, false, false }, false } })
    {
        auto r = onTarget();
        int count = 0;
        for (size_t i = 0; i < 6; ++i)
        {
            if (! c.usable[i])
                (*r.eqBandDb)[i] = -120.0f;
            count += c.usable[i] ? 1 : 0;
        }
        const auto s = ToneAssist::suggest (r, {});
        SCOPED_TRACE (testing::Message() << "usable " << testing::PrintToString (c.usable));
        EXPECT_EQ (s.ok, c.ok) << s.message;
        EXPECT_EQ (s.bandCount, count);
        if (! c.ok)
        {
            EXPECT_EQ (text (s), sparse);
        }
    }
}

TEST (ToneAssistSuggest, AnUnusableBandGetsNoGainAndIsNoOnesNeighbour)
{
    // Bands 0, 1 and 3 deviate by +4, -4 and +4 dB around an unusable band 2, whose gain must stay
    // 0.
    auto r = onTarget();
    (*r.eqBandDb)[0] += 4.0f;
    (*r.eqBandDb)[1] -= 4.0f;
    (*r.eqBandDb)[2] = -120.0f;
    (*r.eqBandDb)[3] += 4.0f;
    const auto s = ToneAssist::suggest (r, Options { 0, 0, 3.0f });
    ASSERT_TRUE (s.ok) << s.message;
    // Counting 630 Hz as a neighbour with gain 0 would give 1.1 and -0.6 at 250 and 1600 Hz.
    EXPECT_EQ (s.sixBandDb, (std::array<float, 6> { -0.6f, 1.3f, 0.0f, -0.7f, 0.4f, 0.4f }));
}

TEST (ToneAssistSuggest, ConfidenceGrowsWithBandsLevelAndHeadroom)
{
    // On-target readings at L -20 and P -6 with all six bands give full confidence.
    auto r = onTarget();
    EXPECT_EQ (ToneAssist::suggest (r, {}).confidence, 1.0f);

    // A lower level, more headroom and only four usable bands change each term: 0.3 + 0.2667 + 0.1
    // + 0.05 = 0.716667.
    r.inputRmsDb = -45.0f;
    r.inputPeakDb = -3.0f;
    for (size_t i = 0; i < 6; ++i)
        (*r.eqBandDb)[i] = i < 4 ? r.inputRmsDb + sixTargets[i] : -120.0f;
    // 0.3 + 0.4 x 4/6 + 0.2 x 15/30 + 0.1 x 3/6
    EXPECT_NEAR (ToneAssist::suggest (r, {}).confidence, 0.716667f, 1e-5f);
}

TEST (ToneAssistOctaves, OnTargetOctavesTakeTheInterpolatedOffsets)
{
    // With every octave on target, the octave gains are the interpolated style and character
    // offsets alone. Character 1 below gives the second set.
    const auto clean = ToneAssist::suggest (onTargetWithOctaves(), Options { 0, 0, 3.0f });
    ASSERT_TRUE (clean.ok) << clean.message;
    EXPECT_TRUE (clean.octaveReady);
    EXPECT_EQ (clean.octaveBandCount, 10);
    EXPECT_EQ (clean.octaveDb, (std::array<float, 10> { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.2f, 0.0f, 0.0f }));

    const auto edge = ToneAssist::suggest (onTargetWithOctaves(), Options { 0, 1, 3.0f });
    EXPECT_EQ (edge.octaveDb, (std::array<float, 10> { -0.2f, -0.2f, -0.2f, -0.3f, 0.1f, 0.2f, 0.2f, -0.1f, -0.3f, -0.3f }));
}

TEST (ToneAssistOctaves, FiveUsableOctaveBandsAreEnoughAndFourAreNot)
{
    auto r = onTargetWithOctaves();
    // Bands 5 to 9 are made unusable, which leaves five.
    for (size_t k = 5; k < 10; ++k)
        r.octaveBandDb[k] = -120.0f;
    r.octaveBandDb[0] += 3.0f; // 31.25 Hz boomy: the mean of the five usable bands moves with it

    const auto five = ToneAssist::suggest (r, Options { 0, 0, 3.0f });
    ASSERT_TRUE (five.ok) << five.message;
    EXPECT_TRUE (five.octaveReady);
    // Worked through, (-3 + 0.6) x 0.35 = -0.84 rounds to -0.8, and 0.6 x 0.35 = 0.21 rounds to
    // 0.2.
    EXPECT_EQ (five.octaveBandCount, 5);
    // Deviations -3, 0, 0, 0, 0 less their mean -0.6, times 0.35.
    EXPECT_EQ (five.octaveDb, (std::array<float, 10> { -0.8f, 0.2f, 0.2f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }));

    // Reference compensation for a suggestion that uses no octave curve.
    const auto sixBandOnly = ToneAssist::suggest (onTarget(), Options { 0, 0, 3.0f });
    // With a fourth band gone, only four octave bands remain. octaveReady turns false and the
    // octave gains are zero, yet the suggestion is still ok and its compensation matches the
    // six-band-only result.
    r.octaveBandDb[4] = -120.0f;
    const auto four = ToneAssist::suggest (r, Options { 0, 0, 3.0f });
    EXPECT_TRUE (four.ok) << four.message;
    EXPECT_FALSE (four.octaveReady);
    EXPECT_EQ (four.octaveBandCount, 4);
    EXPECT_EQ (four.octaveDb, (std::array<float, 10> {}));
    EXPECT_EQ (four.outputCompensationDb, sixBandOnly.outputCompensationDb);
}

TEST (ToneAssistOctaves, AnInvalidOctaveLevelRefusesButKeepsTheSixBandResult)
{
    struct Case
    {
        size_t band;
        float level;
    };
    // Octave band 1 is unusable in both cases. The invalid band is 7 (NaN) or 3 (-18.9, above L +
    // 1 = -19), so the usable count before it is band - 1.
    for (const auto& c : { Case { 7, notANumber }, Case { 3, -18.9f } })
    {
        auto r = workedExample();
            for (size_t k = 0; k < 10; ++k)
            r.octaveBandDb[k] = r.inputRmsDb + octaveTargets[k];
        r.octaveBandDb[1] = -120.0f;
        r.octaveBandDb[c.band] = c.level;

        const auto s = ToneAssist::suggest (r, {});
        SCOPED_TRACE (testing::Message() << "octave band " << c.band);
        // The octave refusal still reports the worked example's six-band gains, confidence and
        // compensation.
        EXPECT_FALSE (s.ok);
        EXPECT_EQ (text (s), octaveInvalid);
        EXPECT_EQ (s.octaveBandCount, static_cast<int> (c.band) - 1);
        EXPECT_FALSE (s.octaveReady);
        EXPECT_EQ (s.sixBandDb, (std::array<float, 6> { 0.1f, 0.1f, 0.1f, 0.2f, 0.0f, -1.6f }));
        EXPECT_EQ (s.confidence, 1.0f);
        EXPECT_EQ (s.outputCompensationDb, -0.1f);
    }
}

TEST (ToneAssistCompensation, OnlyABoostingCurveIsCompensatedAndAtMostByThreeDb)
{
    // Band levels relative to L, handed to the compensation helper alongside the curve.
    const float sixRelative[6] = { -9.0f, -7.0f, -11.0f, -16.0f, -24.0f, -26.0f };
    float octaveRelative[10];
    for (size_t k = 0; k < 10; ++k)
        octaveRelative[k] = octaveTargets[k];

    struct Case
    {
        const char* name;
        int bands;
        float gain;
        float expected;
    };
    // A uniform +3 dB boost on six or ten bands is offset by -3 dB. Uniform cuts and a flat curve
    // give 0.
    for (const auto& c : { Case { "six bands +3 dB", 6, 3.0f, -3.0f }, Case { "ten bands +3 dB", 10, 3.0f, -3.0f },
                           Case { "six bands -3 dB", 6, -3.0f, 0.0f }, Case { "ten bands -6 dB", 10, -6.0f, 0.0f },
                           Case { "flat", 10, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        ParametricEq::Settings curve;
        curve.bandCount = c.bands;
        if (c.bands == 10)
            curve.frequencies = ParametricEq::octaveCentres;
        for (size_t i = 0; i < static_cast<size_t> (c.bands); ++i)
            curve.gains[i] = c.gain;
        const float result = ToneAssist::_detail::outputCompensationDb (curve, c.bands == 10 ? octaveRelative : sixRelative);
        EXPECT_EQ (result, c.expected);
        EXPECT_FALSE (std::signbit (result) && result == 0.0f) << "a zero compensation reads as -0";
    }
}

TEST (ToneAssistQuantise, NearestTenthWithHalvesAwayFromZero)
{
    struct Case
    {
        float in, out;
    };
    // Halves round away from zero: 0.25 becomes 0.3, -0.25 becomes -0.3 and -2.75 becomes -2.8.
    // 1.449 is below the half and becomes 1.4, and -0.04 becomes a positive 0.
    for (const auto& c : { Case { 0.25f, 0.3f }, Case { -0.25f, -0.3f }, Case { 0.24f, 0.2f }, Case { 1.449f, 1.4f },
                           Case { -2.75f, -2.8f }, Case { 3.0f, 3.0f }, Case { -0.04f, 0.0f } })
    {
        const float q = ToneAssist::_detail::quantiseTenth (c.in);
        EXPECT_EQ (q, c.out) << c.in;
        EXPECT_FALSE (std::signbit (q) && q == 0.0f) << c.in;
    }
}

TEST (ToneAssistRealtime, SuggestingNeverAllocates)
{
    // Octaves on target plus a 6 dB excess at 8000 Hz, with style 3, character 2 and a 6 dB limit,
    // run both the octave path and the limit path.
    auto r = onTargetWithOctaves();
    (*r.eqBandDb)[5] += 6.0f;
    // Allocations between the guard's creation and its release count as violations. Releasing
    // before the expectations keeps the test's own work outside the guard.
    korvane::test::RealtimeGuard guard;
    const auto s = ToneAssist::suggest (r, Options { 3, 2, 6.0f });
    guard.release();
    EXPECT_TRUE (s.ok);
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace toneAssistTest
