/*
 * Tests the equalizer, wah and resonant filter, mostly by measuring the steady-sine gain of a
 * freshly prepared block against dB values derived from the Parameters. Two tests inspect internal
 * state instead: the high-cut biquad's coefficients and the mode-weight crossfade ramps. Audio
 * runs through the EffectTestSupport helpers, so every measurement also fails if the audio path
 * allocates or locks.
 */
#include "EffectTestSupport.h"

#include "dsp/FilterEffects.h"

namespace filterEffectsTest
{
namespace
{
using ombrel::Equalizer;
using ombrel::Parameters;
using ombrel::ResonantFilter;
using ombrel::Wah;
using namespace korvane::test;

// Baseline equalizer settings for one mode: mid and pivot at 1 kHz, cuts at 20 Hz and 20 kHz. All
// other fields keep their Parameters defaults.
Parameters flatEqualizer (int mode)
{
    Parameters p;
    p.eqMode = mode;
    p.eqMidFreq = 1000.0f;
    p.eqMidQ = 1.0f;
    p.eqPivot = 1000.0f;
    p.eqLowCut = 20.0f;
    p.eqHighCut = 20000.0f;
    return p;
}

// A new block is built and prepared with the same p it processes, so no filter state or ramp
// carries over from an earlier measurement.
template <typename Block>
double gainDb (double frequency, double sampleRate, const Parameters& p)
{
    Block block;
    block.prepare (sampleRate, p);
    return sineGainDb (frequency, sampleRate, [&] (auto& b) { block.process (b, p); });
}

TEST (Equalizer, GraphicModeAtZeroIsExactWhateverTheLevel)
{
    auto p = flatEqualizer (0);
    p.eqLevel = 9.0f;
    p.eqLow = 6.0f;  // the other chains run too, unheard
    p.eqTilt = -8.0f;
    Equalizer eq;
    eq.prepare (48000.0, p);
    auto buffer = noise (2, 5000);
    const auto dry = buffer;
    // Uses blocks of 100 samples, so 5000 samples run as 50 blocks.
    runInBlocks (buffer, [&] (auto& b) { eq.process (b, p); }, 100);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), dry.getSample (c, i)) << c << " " << i;
}

TEST (Equalizer, TiltPivotsAroundItsFrequency)
{
    auto p = flatEqualizer (2);
    p.eqTilt = 6.0f;
    // A 6 dB tilt gives −3.01 dB one decade below the 1 kHz pivot, 0 at the pivot and +2.99 dB one
    // decade above.
    const struct { double frequency, db; } cases[] { { 100.0, -3.01 }, { 1000.0, 0.0 }, { 10000.0, 2.99 } };
    for (const auto& c : cases)
        EXPECT_NEAR (gainDb<Equalizer> (c.frequency, 48000.0, p), c.db, 0.05) << c.frequency << " Hz";

    // The studio and tilt outputs carry the level.
    p.eqLevel = -6.0f;
    // At the pivot the tilt adds nothing, so the -6 dB level is all that is heard.
    EXPECT_NEAR (gainDb<Equalizer> (1000.0, 48000.0, p), -6.0, 0.05);
}

TEST (Equalizer, HighCutStaysBelowNyquist)
{
    auto p = flatEqualizer (2);
    Equalizer eq;
    eq.prepare (44100.0, p);
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    // One block of silence is processed before the high-cut section is read.
    eq.process (block, p);

    ombrel::detail::Biquad expected;
    // 19845 Hz is 0.45 · 44100. That is below both the requested 20000 Hz and the 22050 Hz Nyquist
    // frequency, and the coefficients must match exactly.
    expected.lowPass (44100.0, 19845.0f);
    const auto& actual = eq.section (Equalizer::highCut);
    EXPECT_EQ (actual.b0, expected.b0);
    EXPECT_EQ (actual.b1, expected.b1);
    EXPECT_EQ (actual.a1, expected.a1);
    EXPECT_EQ (actual.a2, expected.a2);
}

TEST (Equalizer, ModeChangeCrossfadesOverTwentyMilliseconds)
{
    auto p = flatEqualizer (0);
    p.eqLow = 12.0f;
    Equalizer eq;
    eq.prepare (48000.0, p);
    p.eqMode = 1;
    runSilence (480, [&] (auto& b) { eq.process (b, p); });
    // 480 samples is 10 ms, half the 20 ms crossfade, so each weight is at 0.5.
    EXPECT_NEAR (eq.modeWeight (0).getCurrentValue(), 0.5f, 1e-4f);
    EXPECT_NEAR (eq.modeWeight (1).getCurrentValue(), 0.5f, 1e-4f);
    runSilence (479, [&] (auto& b) { eq.process (b, p); });
    EXPECT_TRUE (eq.modeWeight (1).isSmoothing());
    // The 960th sample ends the 20 ms crossfade exactly, leaving mode 1 at weight 1 and mode 0 at
    // 0.
    runSilence (1, [&] (auto& b) { eq.process (b, p); });
    EXPECT_FALSE (eq.modeWeight (1).isSmoothing());
    EXPECT_EQ (eq.modeWeight (1).getCurrentValue(), 1.0f);
    EXPECT_EQ (eq.modeWeight (0).getCurrentValue(), 0.0f);
}

Parameters pedal (float position)
{
    Parameters p;
    p.wahMode = 0;
    p.wahPosition = position;
    p.wahQ = 2.0f;
    p.wahMix = 1.0f;
    return p;
}

TEST (Wah, PedalSweepsFrom250To3500Hz)
{
    // A centre gain of 1.7 times the input is about 4.61 dB.
    const auto peakDb = 20.0 * std::log10 (1.7);
    const struct { float position; double frequency, db, tolerance; } cases[] {
        { 0.0f, 250.0, peakDb, 0.01 },
        { 1.0f, 3500.0, peakDb, 0.01 },
        { 1.0f, 30.0, -20.0, 0.05 },  // far below the band only the tenth of the input is left
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainDb<Wah> (c.frequency, 48000.0, pedal (c.position)), c.db, c.tolerance)
            << "position " << c.position << " at " << c.frequency << " Hz";
}

TEST (Wah, AutoModeFollowsThePickingEnvelope)
{
    const struct { float amplitude, position; float centre; } cases[] {
        { 0.0f, 1.0f, 250.0f },   // silence: the pedal position does not count
        { 0.5f, 0.0f, 3500.0f },  // loud playing opens it fully
    };
    for (const auto& c : cases)
    {
        auto p = pedal (c.position);
        p.wahMode = 1;
        p.wahSensitivity = 1.0f;
        Wah wah;
        wah.prepare (48000.0, p);
        auto buffer = sine (2, 4800, 220.0, 48000.0, c.amplitude);
        // 100 ms of a 220 Hz sine at the case's amplitude runs before the centre frequency is
        // read.
        runInBlocks (buffer, [&] (auto& b) { wah.process (b, p); });
        EXPECT_NEAR (wah.centreFrequency(), c.centre, 0.5f) << c.amplitude;
    }
}

TEST (ResonantFilter, CutoffIsLimitedBelowNyquist)
{
    Parameters p;
    p.filterCutoff = 16000.0f;
    p.filterResonance = 0.7071f;
    p.filterMix = 1.0f;
    // A 16 kHz cutoff at a 32 kHz rate is limited to 12.8 kHz, 0.4 of the rate. There the 0.7071
    // resonance gives −3.01 dB, as at an unlimited 1 kHz cutoff.
    EXPECT_NEAR (gainDb<ResonantFilter> (12800.0, 32000.0, p), -3.01, 0.05);

    p.filterCutoff = 1000.0f;
    EXPECT_NEAR (gainDb<ResonantFilter> (1000.0, 48000.0, p), -3.01, 0.05);
    // 100 Hz, a decade below the 1 kHz cutoff, must pass within 0.01 dB.
    EXPECT_NEAR (gainDb<ResonantFilter> (100.0, 48000.0, p), 0.0, 0.01);
}

} // namespace

} // namespace filterEffectsTest
