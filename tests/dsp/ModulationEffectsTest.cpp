#include "EffectTestSupport.h"

#include "dsp/ModulationEffects.h"

#include <set>

namespace modulationEffectsTest
{
namespace
{
using ombrel::Parameters;
using namespace korvane::test;

constexpr double rate = 48000.0;
// A rate of fs / 8192: the phase moves in exact steps and lands on the quarter points.
constexpr float exactRate = 5.859375f;

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

template <typename Block>
juce::AudioBuffer<float> run (const Parameters& p, juce::AudioBuffer<float> buffer, double sampleRate = rate)
{
    Block block;
    block.prepare (sampleRate, p);
    runInBlocks (buffer, [&] (auto& b) { block.process (b, p); });
    return buffer;
}

/** Magnitude of one frequency over a Hann-windowed stretch of one channel. */
double magnitudeAt (const juce::AudioBuffer<float>& buffer, double frequency, int start, int count)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / count);
        const auto angle = 2.0 * std::numbers::pi * frequency * i / rate;
        re += w * buffer.getSample (0, start + i) * std::cos (angle);
        im += w * buffer.getSample (0, start + i) * std::sin (angle);
    }
    return std::sqrt (re * re + im * im) / count;
}

TEST (Tremolo, FullDepthSineReachesSilence)
{
    Parameters p;
    p.tremoloRate = exactRate;
    p.tremoloDepth = 1.0f;
    p.tremoloShape = 0.0f;
    const auto out = run<ombrel::Tremolo> (p, constant (2, 8192, 1.0f));
    for (int i = 0; i < 8192; ++i)
    {
        const auto expected = 0.5 + 0.5 * std::sin (2.0 * std::numbers::pi * (i + 1) / 8192.0);
        ASSERT_NEAR (out.getSample (0, i), expected, 1e-5) << i;
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
    }
    EXPECT_LT (out.getSample (0, 6143), 1e-6f);  // the phase's three-quarter point

    // Shape 1 squares it off: the gain spends most of the cycle near its ends.
    p.tremoloShape = 1.0f;
    const auto square = run<ombrel::Tremolo> (p, constant (1, 8192, 1.0f));
    int nearEnds = 0;
    for (int i = 0; i < 8192; ++i)
        nearEnds += (square.getSample (0, i) < 0.05f || square.getSample (0, i) > 0.95f) ? 1 : 0;
    EXPECT_GT (nearEnds, 8192 * 3 / 4);
}

TEST (RingMod, FullMixLeavesOnlyTheSidebands)
{
    Parameters p;
    p.ringFrequency = 300.0f;
    p.ringMix = 1.0f;
    const auto out = run<ombrel::RingMod> (p, sine (1, 9600, 1000.0, rate));
    const auto sideband = magnitudeAt (out, 700.0, 4800, 4800);
    EXPECT_NEAR (magnitudeAt (out, 1300.0, 4800, 4800) / sideband, 1.0, 0.01);
    for (const auto f : { 1000.0, 300.0 })
        EXPECT_LT (20.0 * std::log10 (magnitudeAt (out, f, 4800, 4800) / sideband), -60.0) << f << " Hz";

    // Half mix: a gain of 0.5 + 0.5 sin, never inverting.
    p.ringMix = 0.5f;
    const auto half = run<ombrel::RingMod> (p, constant (1, 4800, 1.0f));
    for (int i = 0; i < 4800; ++i)
        ASSERT_GE (half.getSample (0, i), 0.0f) << i;
}

TEST (Bitcrusher, FourBitsHeldForFortyEightSamples)
{
    Parameters p;
    p.crushBits = 4.0f;
    p.crushRate = 1000.0f;
    p.crushMix = 1.0f;
    auto input = noise (2, 4800, 3, 0.9f);
    const auto out = run<ombrel::Bitcrusher> (p, input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
        {
            const auto v = out.getSample (c, i);
            ASSERT_EQ (v * 8.0f, std::round (v * 8.0f)) << "a multiple of 1/8";
            // A new value is taken every 48 samples, from the input at that sample.
            if (i % 48 == 0)
                ASSERT_EQ (v, std::round (8.0f * input.getSample (c, i)) / 8.0f) << i;
            else
                ASSERT_EQ (v, out.getSample (c, i - 1)) << i;
        }
}

TEST (StereoWidth, ZeroIsMonoAndAMonoBufferPassesUnchanged)
{
    Parameters p;
    p.widthAmount = 0.0f;
    p.widthBass = 120.0f;
    const auto input = noise (2, 3000);
    const auto out = run<ombrel::StereoWidth> (p, input);
    for (int i = 0; i < 3000; ++i)
    {
        const auto mid = (input.getSample (0, i) + input.getSample (1, i)) * 0.5f;
        ASSERT_EQ (out.getSample (0, i), mid);
        ASSERT_EQ (out.getSample (1, i), mid);
    }

    p.widthAmount = 2.0f;
    const auto mono = noise (1, 3000);
    const auto unchanged = run<ombrel::StereoWidth> (p, mono);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (unchanged.getSample (0, i), mono.getSample (0, i));
}

TEST (StereoWidth, BassBecomesMonoAndTheRestScales)
{
    Parameters p;
    p.widthAmount = 2.0f;
    p.widthBass = 200.0f;
    // A pure side signal: far above the bass frequency it doubles, far below it disappears.
    const struct { double frequency, db; } cases[] { { 5000.0, 6.02 }, { 20.0, -30.0 } };
    for (const auto& c : cases)
    {
        auto side = sine (2, 48000, c.frequency, rate);
        juce::FloatVectorOperations::negate (side.getWritePointer (1), side.getReadPointer (1), 48000);
        const auto out = run<ombrel::StereoWidth> (p, side);
        const auto db = 20.0 * std::log10 (rms (out, 0, 24000, 24000) / rms (side, 0, 24000, 24000));
        if (c.db > 0.0)
            EXPECT_NEAR (db, c.db, 0.05) << c.frequency;
        else
            EXPECT_LT (db, c.db) << c.frequency;
    }
}

TEST (AutoPan, FullDepthAtThePeakSilencesTheLeft)
{
    Parameters p;
    p.panRate = exactRate;
    p.panDepth = 1.0f;
    // The sine uses the phase before it advances: sample 2048 sees the phase at a quarter.
    const auto out = run<ombrel::AutoPan> (p, constant (2, 2049, 1.0f));
    EXPECT_NEAR (out.getSample (0, 2048), 0.0f, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 2048), std::sqrt (2.0f), 1e-6f);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (1, 0), 1.0f);

    const auto mono = run<ombrel::AutoPan> (p, constant (1, 4096, 0.25f));
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (mono.getSample (0, i), 0.25f);
}

Parameters stutterAt (float bpm, float division)
{
    Parameters p;
    p.bpm = bpm;
    p.stutterDivision = division;
    p.stutterGate = 1.0f;
    p.stutterMix = 1.0f;
    return p;
}

TEST (Stutter, SliceFollowsTempoAndDivision)
{
    ombrel::Stutter stutter;
    stutter.prepare (rate, stutterAt (120.0f, 0.0f));
    EXPECT_EQ (stutter.getCapacity(), 96484);
    const struct { float bpm, division; int slice; } cases[] {
        { 120.0f, 1.0f, 12000 }, { 120.0f, 3.0f, 3000 }, { 30.0f, 0.0f, 96000 },
        { 120.0f, 2.5f, 3000 },    // halves round away from zero
        { 120.0f, 7.0f, 3000 },    // divisions beyond a thirty-second are clamped
        { 20.0f, 0.0f, 96483 },    // longer than the capture: capacity - 1
        { 1.0e6f, 3.0f, 32 },      // at least 32 samples
        { 0.0f, 0.0f, 96483 },     // no tempo at all still gives a usable slice
    };
    for (const auto& c : cases)
        EXPECT_EQ (stutter.requestedSliceLength (stutterAt (c.bpm, c.division)), c.slice) << c.bpm << " " << c.division;
}

TEST (Stutter, EachCaptureRepeatsFourTimes)
{
    constexpr int S = 12000;
    const auto p = stutterAt (120.0f, 1.0f);
    const auto input = noise (2, 7 * S);
    const auto out = run<ombrel::Stutter> (p, input);

    // The first slice plays live; it and the next four slices sound the same capture; the sixth
    // plays what arrived during the fifth.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < S; ++i)
        {
            for (int k = 1; k < 5; ++k)
                ASSERT_EQ (out.getSample (c, k * S + i), out.getSample (c, i)) << "slice " << k << " sample " << i;
            ASSERT_EQ (out.getSample (c, 5 * S + i) == 0.0f, input.getSample (c, 4 * S + i) * out.getSample (c, i) == 0.0f);
        }
    EXPECT_EQ (out.getSample (0, S / 2), input.getSample (0, S / 2));  // inside the gate, past the fade
    EXPECT_EQ (out.getSample (0, 5 * S + S / 2), input.getSample (0, 4 * S + S / 2));
    EXPECT_EQ (out.getSample (0, 0), 0.0f);  // faded in from silence
}

TEST (Stutter, GateSilencesTheRestOfTheSlice)
{
    auto p = stutterAt (120.0f, 3.0f);
    p.stutterGate = 0.5f;
    const auto out = run<ombrel::Stutter> (p, constant (1, 3000, 1.0f));
    EXPECT_EQ (out.getSample (0, 750), 1.0f);
    EXPECT_EQ (out.getSample (0, 1500), 0.0f);
    EXPECT_EQ (rms (out, 0, 1500, 1500), 0.0);
    EXPECT_NEAR (out.getSample (0, 72), 0.5f, 1e-6f);  // 3 ms fades
}

TEST (Stutter, TempoChangeRestartsAtTheNextSlice)
{
    auto p = stutterAt (120.0f, 3.0f);
    ombrel::Stutter stutter;
    stutter.prepare (rate, p);
    runSilence (1000, [&] (auto& b) { stutter.process (b, p); });
    EXPECT_EQ (stutter.getSliceLength(), 3000);
    p.bpm = 60.0f;
    runSilence (2000, [&] (auto& b) { stutter.process (b, p); });
    EXPECT_EQ (stutter.getSliceLength(), 3000);
    runSilence (1, [&] (auto& b) { stutter.process (b, p); });
    EXPECT_EQ (stutter.getSliceLength(), 6000);
}

TEST (Stutter, ResetNeverReplaysAnEarlierCapture)
{
    const auto p = stutterAt (120.0f, 3.0f);
    ombrel::Stutter stutter;
    stutter.prepare (rate, p);
    auto loud = constant (2, 7000, 1.0f);
    runInBlocks (loud, [&] (auto& b) { stutter.process (b, p); });
    stutter.reset();
    // After the reset the live slice is captured and replayed; the earlier loud captures never sound.
    auto quiet = constant (2, 15000, 0.25f);
    runInBlocks (quiet, [&] (auto& b) { stutter.process (b, p); });
    for (int i = 0; i < 15000; ++i)
        ASSERT_LE (quiet.getSample (0, i), 0.25f) << i;
    EXPECT_EQ (quiet.getSample (0, 1500), 0.25f);
    EXPECT_EQ (quiet.getSample (0, 4500), 0.25f);
}

TEST (Phaser, AllPassChainKeepsTheLevel)
{
    Parameters p;
    p.phaserRate = 0.5f;
    p.phaserDepth = 1.0f;
    p.phaserFeedback = 0.0f;
    p.phaserMix = 1.0f;
    ombrel::Phaser phaser;
    phaser.prepare (rate, p);
    // The sweep moves the phase only; a steady tone keeps its level within the slow sweep's ripple.
    EXPECT_NEAR (sineGainDb (1000.0, rate, [&] (auto& b) { phaser.process (b, p); }), 0.0, 0.1);

    // Half mix notches where the chain turns the phase around.
    p.phaserMix = 0.5f;
    p.phaserDepth = 0.0f;
    p.phaserRate = 0.05f;
    ombrel::Phaser notch;
    notch.prepare (rate, p);
    double lowest = 0.0;
    for (const auto f : { 200.0, 400.0, 800.0, 1600.0, 3200.0 })
    {
        ombrel::Phaser fresh;
        fresh.prepare (rate, p);
        lowest = std::min (lowest, sineGainDb (f, rate, [&] (auto& b) { fresh.process (b, p); }));
    }
    EXPECT_LT (lowest, -6.0);
}

} // namespace

} // namespace modulationEffectsTest
