/*
 * Tests the dynamics and level blocks at 48 kHz, driving them with DC, sine and noise buffers and
 * comparing against values worked out from the settings. Most tests feed steady levels through
 * runDc in 128-sample blocks. They then read either the last output sample or the block's own
 * state accessors, such as gain, isOpen, envelope or controls. Every block is prepared before it
 * processes, and some blocks also take their settings at prepare. Shared tests check that stereo
 * gain is linked, that reset() returns a block to silence, and that processing neither allocates
 * nor locks.
 */
#include "dsp/Dynamics.h"
#include "support/AllocationGuard.h"
#include "support/AudioBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace dynamicsTest
{
namespace
{
using namespace ombrel;
using korvane::test::expectBitIdentical;
using korvane::test::stereoNoise;
// The rate every test here runs at. One millisecond is 48 samples, so 25 ms is 1200 samples, 100
// ms is 4800 and 200 ms is 9600.
constexpr double rate = 48000.0;

// Returns a fresh two-channel buffer with DC `left` on channel 0 and `right` on channel 1. The
// fills write every sample, so the buffer needs no clear.
juce::AudioBuffer<float> constant (float left, float right, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, samples);
    return buffer;
}

/** Feeds `samples` of DC `level` (both channels) in blocks of 128 and returns the last output sample. */
template <typename Block, typename Settings>
float runDc (Block& block, const Settings& settings, float level, int samples)
{
    // Stays 0 when `samples` is zero or negative, because the loop then never runs.
    auto out = 0.0f;
    for (int done = 0; done < samples; done += 128)
    {
        // The last block is short when `samples` is not a multiple of 128. For example, 4800 runs
        // as 37 full blocks and one block of 64.
        auto buffer = constant (level, level, std::min (128, samples - done));
        block.process (buffer, settings);
        // Only channel 0's final sample is kept. Earlier blocks serve only to advance the block's
        // envelopes and ramps.
        out = buffer.getSample (0, buffer.getNumSamples() - 1);
    }
    return out;
}

//==============================================================================
TEST (Gate, OpensHoldsAtHalfThresholdAndClosesOnTime)
{
    Gate gate;
    gate.prepare (rate);
    // -20 dB is 0.1 linear. The gate closes only when its envelope drops under 0.55 of that, which
    // is 0.055.
    const Gate::Settings settings { -20.0f, 10.0f }; // threshold 0.1, closes below 0.055

    // 20 ms of 0.2, twice the threshold, must leave the gate fully open.
    runDc (gate, settings, 0.2f, 960); // 20 ms
    EXPECT_TRUE (gate.isOpen());
    EXPECT_GE (gate.gain(), 0.9999f);

    // 0.06 is below the threshold but above 0.55 of it: the gate stays open long after the hold.
    runDc (gate, settings, 0.06f, 48000);
    EXPECT_TRUE (gate.isOpen());
    EXPECT_GE (gate.gain(), 0.9999f);

    // A step to 0.05 lets the envelope fall from 0.06 to 0.055 in 30 ms · ln 2 ≈ 998 samples.
    int closedAfter = -1;
    // 48000 · 150 / 1000 = 7200 single-sample blocks, which is 150 ms. Using one sample per block
    // lets the open state be read after every sample.
    for (int n = 1; n <= 48000 * 150 / 1000; ++n)
    {
        auto one = constant (0.05f, 0.05f, 1);
        gate.process (one, settings);
        // Records only the first sample at which the gate reports closed.
        if (closedAfter < 0 && ! gate.isOpen())
            closedAfter = n;
    }
    // Trace: the envelope heads from 0.06 toward 0.05. Reaching 0.055 halves the 0.01 gap, which
    // takes ln 2 time constants: 0.030 s · 0.693 · 48000 ≈ 998 samples.
    EXPECT_NEAR (closedAfter, 998, 2);
    EXPECT_LT (gate.gain(), 1e-5f); // 150 ms after the step
}

TEST (Gate, ThresholdMinusTenOpensAtItsLevelAndHoldsAbove0174)
{
    Gate gate;
    gate.prepare (rate);
    // -10 dB is 0.316228 linear, so the close point is 0.55 · 0.316228 ≈ 0.174.
    const Gate::Settings settings { -10.0f, 50.0f };

    // 100 ms at 0.31 must not open the gate. This shows the open level is the clamped threshold
    // itself, with no margin below it.
    runDc (gate, settings, 0.31f, 4800);
    EXPECT_FALSE (gate.isOpen()) << "0.31 is just under 0.316";
    runDc (gate, settings, 0.32f, 128);
    EXPECT_TRUE (gate.isOpen());
    runDc (gate, settings, 0.2f, 48000);
    EXPECT_TRUE (gate.isOpen()) << "0.2 is above 0.55 · 0.316";

    // Silence: it closes once the envelope is below 0.174 and the 25 ms hold has run out, counted
    // from the last sample whose envelope was at or above 0.316.
    runDc (gate, settings, 0.5f, 128);
    // lastAbove is the last sample whose envelope was still at or above 0.316228. The hold is
    // measured from that sample, not from the start of the silence.
    int lastAbove = 0, closedAfter = -1;
    for (int n = 1; n <= 9600 && closedAfter < 0; ++n)
    {
        auto one = constant (0.0f, 0.0f, 1);
        gate.process (one, settings);
        if (gate.envelope() >= 0.316228f)
            lastAbove = n;
        if (! gate.isOpen())
        {
            closedAfter = n;
            // At the moment the gate closes, its envelope must already be under the 0.174 close
            // point. The hold running out is not enough by itself.
            EXPECT_LT (gate.envelope(), 0.55f * 0.316228f);
        }
    }
    EXPECT_GT (lastAbove, 0);
    // 1200 samples is the 25 ms hold at 48 kHz. Closing must come exactly one hold after the
    // envelope last reached the threshold.
    EXPECT_EQ (closedAfter, lastAbove + 1200);
}

TEST (Gate, ThresholdOutsideItsRangeIsClamped)
{
    struct Case
    {
        float thresholdDb, level;
        bool open;
    };
    // Below -100 dB the threshold is 1e-5 (closing below 5.5e-6); above -10 dB it is -10 dB (0.316).
    const Case cases[] {
        { -120.0f, 2e-5f, true }, { -120.0f, 5e-6f, false }, { -300.0f, 2e-5f, true },
        { 0.0f, 0.3f, false },    { 0.0f, 0.32f, true },     { 6.0f, 0.32f, true },
    };
    // Each case gets a fresh gate, so nothing carries over between thresholds. For example, a 0 dB
    // request behaves as -10 dB, so 0.3 stays shut and 0.32 opens.
    for (const auto& c : cases)
    {
        Gate gate;
        gate.prepare (rate);
        // 100 ms of DC at the case's level is all the gate sees before isOpen is read.
        runDc (gate, Gate::Settings { c.thresholdDb, 100.0f }, c.level, 4800);
        EXPECT_EQ (gate.isOpen(), c.open) << c.thresholdDb << " dB, level " << c.level;
    }
}

//==============================================================================
TEST (Compressor, SettlesOnItsStaticCurveWithClampedSettings)
{
    struct Case
    {
        float thresholdDb, ratio, makeupDb, mix, expectedGain;
    };
    // Case one: 0.5 is 13.98 dB over the -20 dB threshold, and ratio 4 leaves 3.495 dB. That gives
    // -16.505 dB ≈ 0.1495 out, a gain of 0.299. The ratio-20 case leaves 0.699 dB, giving 0.10838
    // out.
    const Case cases[] {
        { -20.0f, 4.0f, 0.0f, 1.0f, 0.14953488f / 0.5f },
        { -20.0f, 1.0f, 6.0f, 0.5f, 1.49763f },        // ratio 1: only the mix of makeup
        { -20.0f, 0.5f, 6.0f, 0.5f, 1.49763f },        // ratio below 1 compresses nothing
        { -20.0f, 40.0f, 0.0f, 1.0f, 0.10837984f / 0.5f }, // ratio above 20 is 20
        { -20.0f, 1.0f, -30.0f, 1.0f, 0.25118864f },   // makeup below -12 dB is -12 dB
        { -20.0f, 1.0f, 30.0f, 1.0f, 15.848932f },     // makeup above 24 dB is 24 dB
        { 10.0f, 4.0f, 0.0f, 1.0f, 1.0f },             // threshold above 0 dB is 0 dB: 0.5 is 6 dB under
        { -90.0f, 2.0f, 0.0f, 1.0f, 0.044721f },       // threshold below -60 dB is -60 dB
    };
    // The -60 dB case works the same way: 0.5 is 53.98 dB over 0.001, and ratio 2 leaves 26.99 dB.
    // That gives 0.02236 out, a gain of 0.0447.
    for (const auto& c : cases)
    {
        Compressor comp;
        comp.prepare (rate);
        // The third and fourth settings stay at 10 and 100 in every case. Only threshold, ratio,
        // makeup and mix vary.
        const Compressor::Settings settings { c.thresholdDb, c.ratio, 10.0f, 100.0f, c.makeupDb, c.mix };
        const auto out = runDc (comp, settings, 0.5f, 48000);
        // The tolerance scales with the expected gain, at 0.1 % of it.
        EXPECT_NEAR (out / 0.5f, c.expectedGain, c.expectedGain * 1e-3f)
            << "threshold " << c.thresholdDb << " ratio " << c.ratio << " makeup " << c.makeupDb << " mix " << c.mix;
    }
}

TEST (Compressor, MixZeroPassesTheInputUnchanged)
{
    Compressor comp;
    comp.prepare (rate);
    // Loud noise meets settings that would squeeze hard and add 24 dB of makeup. With mix 0, every
    // sample must still come back unchanged bit for bit.
    auto buffer = stereoNoise (4096, 0.9f);
    const auto original = buffer;
    comp.process (buffer, { -60.0f, 12.0f, 0.1f, 10.0f, 24.0f, 0.0f });
    expectBitIdentical (buffer, original);
}

//==============================================================================
TEST (Limiter, HoldsTheCeilingFromTheFirstSampleAndRecoversWithItsRelease)
{
    Limiter limiter;
    // The -12 dB ceiling is 0.251189 linear. The same settings go to prepare and process, so
    // nothing has to glide.
    const Limiter::Settings settings { -12.0f, 100.0f };
    limiter.prepare (rate, settings);

    auto buffer = constant (0.5f, 0.5f, 128);
    limiter.process (buffer, settings);
    // Every sample of the first block, sample 0 included, must already be at the ceiling. The
    // limiter therefore cannot approach its gain gradually.
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (buffer.getSample (1, i), 0.251189f, 1e-6f) << "sample " << i;
    // 0.251189 / 0.5 = 0.502377, the gain that maps the 0.5 input onto the ceiling.
    EXPECT_NEAR (limiter.gain(), 0.502377f, 1e-6f);

    // The input drops under the ceiling: the gain returns toward 1 with a 100 ms time constant.
    runDc (limiter, settings, 0.1f, 4800);
    // 4800 samples is one 100 ms time constant, leaving 1/e of the gap to 1. So the gain is 1 −
    // 0.4976 / 2.718 ≈ 0.817.
    EXPECT_NEAR (limiter.gain(), 1.0f - (1.0f - 0.502377f) / std::numbers::e_v<float>, 1e-3f);
}

//==============================================================================
TEST (Volume, PositionAndCurveSetTheGain)
{
    struct Case
    {
        float position;
        int curve;
        float gain;
    };
    // At position 0.5, curve 0 gives 0.5 and curve 1 gives 0.25. Position 1 on curve 1 gives 1,
    // and position 0 on curve 0 gives 0.
    const Case cases[] { { 0.5f, 0, 0.5f }, { 0.5f, 1, 0.25f }, { 1.0f, 1, 1.0f }, { 0.0f, 0, 0.0f } };
    for (const auto& c : cases)
    {
        Volume volume;
        // Preparing with the same settings the block then processes leaves no fade running, so 128
        // samples read the steady gain.
        volume.prepare (rate, { c.position, c.curve });
        EXPECT_FLOAT_EQ (runDc (volume, Volume::Settings { c.position, c.curve }, 0.8f, 128) / 0.8f, c.gain)
            << c.position << " curve " << c.curve;
    }
}

TEST (Volume, CurveChangeFadesOver15msEvenWithoutChannels)
{
    Volume volume;
    volume.prepare (rate, { 0.5f, 0 });
    const Volume::Settings taper { 0.5f, 1 };

    // 360 samples is 7.5 ms, half of the 15 ms fade from curve 0's 0.5 to curve 1's 0.25.
    EXPECT_NEAR (runDc (volume, taper, 1.0f, 360), 0.375f, 1e-4f); // halfway between 0.5 and 0.25

    // A buffer with no channels but 360 samples must still advance the fade by its length,
    // completing the 15 ms.
    juce::AudioBuffer<float> none (0, 360);
    volume.process (none, taper);
    // After 720 samples in all, the ramp at controls()[1] must have stopped.
    EXPECT_FALSE (volume.controls()[1].isSmoothing());
    // A single sample now reads the final curve-1 gain of 0.25.
    EXPECT_FLOAT_EQ (runDc (volume, taper, 1.0f, 1), 0.25f);
}

//==============================================================================
TEST (Boost, GainInDbAndToneShelf)
{
    Boost boost;
    const Boost::Settings flat { 6.0f, 0.0f };
    boost.prepare (rate, flat);
    // 6 dB is a factor of 1.9952623. With tone 0, 100 ms of DC must come out at exactly that
    // multiple.
    EXPECT_NEAR (runDc (boost, flat, 0.25f, 4800), 0.25f * 1.9952623f, 1e-5f);

    // Tone +1 lifts the top by 6 dB over the 1400 Hz shelf and leaves the lows alone.
    const auto gainAt = [] (float frequency)
    {
        Boost b;
        const Boost::Settings bright { 0.0f, 1.0f };
        b.prepare (rate, bright);
        juce::AudioBuffer<float> sine (2, 9600);
        for (int i = 0; i < sine.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                sine.setSample (c, i, 0.1f * std::sin (2.0f * std::numbers::pi_v<float> * frequency * (float) i / (float) rate));
        // RMS over samples 4800 to 9599. The first 100 ms is left out of the measurement.
        const auto before = sine.getRMSLevel (0, 4800, 4800);
        b.process (sine, bright);
        // The input level is read before process() because processing overwrites the buffer in
        // place. The result is the dB change over the same span.
        return juce::Decibels::gainToDecibels (sine.getRMSLevel (0, 4800, 4800) / before);
    };
    // 12 kHz is far above the 1400 Hz shelf and must gain 6 ± 0.3 dB. 60 Hz is far below it and
    // must stay within 0.1 dB of flat.
    EXPECT_NEAR (gainAt (12000.0f), 6.0f, 0.3f);
    EXPECT_NEAR (gainAt (60.0f), 0.0f, 0.1f);
}

//==============================================================================
TEST (AutoSwell, NoteAfterSilenceRisesWithTheAttackTime)
{
    AutoSwell swell;
    // -40 dB gives a threshold of 0.01 and half of it is 0.005, the level the hysteresis checks
    // straddle. A 200 ms attack is 9600 samples.
    const AutoSwell::Settings settings { 200.0f, 100.0f, -40.0f, 1.0f }; // threshold 0.01
    swell.prepare (rate, settings);

    // 100 ms of silence comes first, so the note arrives with the swell closed.
    runDc (swell, settings, 0.0f, 4800);
    // 9600 + 128 samples covers one full attack time constant plus a block.
    auto note = constant (0.5f, 0.5f, 9600 + 128);
    swell.process (note, settings);

    EXPECT_LT (note.getSample (0, 0), 0.5f * 0.01f) << "the note starts at gain 0";
    // The detector crosses 0.01 within a sample; 200 ms later the gain is at 1 − 1/e.
    EXPECT_NEAR (note.getSample (0, 9600) / 0.5f, 1.0f - 1.0f / std::numbers::e_v<float>, 0.01f);

    // Between half the threshold and the threshold the swell stays open; below half of it, it closes.
    runDc (swell, settings, 0.008f, 48000);
    EXPECT_TRUE (swell.isOpen());
    runDc (swell, settings, 0.004f, 48000);
    EXPECT_FALSE (swell.isOpen());
}

TEST (AutoSwell, MixZeroLeavesTheSignalUnchanged)
{
    AutoSwell swell;
    // Mix 0 must return the noise bit for bit, even though the attack, release and threshold are
    // all active.
    const AutoSwell::Settings settings { 500.0f, 500.0f, -20.0f, 0.0f };
    swell.prepare (rate, settings);
    auto buffer = stereoNoise (4096);
    const auto original = buffer;
    swell.process (buffer, settings);
    expectBitIdentical (buffer, original);
}

//==============================================================================
/** Each detector block, with a loud left channel and a quiet right one, must scale both sides alike. */
TEST (Dynamics, OneGainForAllChannels)
{
    Gate gate;
    gate.prepare (rate);
    Compressor comp;
    comp.prepare (rate);
    AutoSwell swell;
    // Each block is prepared once and then fed one shaped burst through the table below.
    swell.prepare (rate, { 50.0f, 50.0f, -30.0f, 1.0f });
    Limiter limiter;
    limiter.prepare (rate, { -12.0f, 50.0f });

    // Each entry pairs a label, used only in failure messages, with a closure that runs its block
    // on fixed settings.
    const std::pair<const char*, std::function<void (juce::AudioBuffer<float>&)>> blocks[] {
        { "gate", [&] (auto& b) { gate.process (b, { -30.0f, 50.0f }); } },
        { "compressor", [&] (auto& b) { comp.process (b, { -30.0f, 8.0f, 1.0f, 50.0f, 3.0f, 1.0f }); } },
        { "swell", [&] (auto& b) { swell.process (b, { 50.0f, 50.0f, -30.0f, 1.0f }); } },
        { "limiter", [&] (auto& b) { limiter.process (b, { -12.0f, 50.0f }); } },
    };
    for (const auto& [name, process] : blocks)
    {
        // Left: a burst that rises and stops; right: a tenth of it.
        auto buffer = stereoNoise (9600, 0.8f);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // The left channel's noise is scaled linearly from 0 up toward 1 over samples 0 to
            // 4799, then by 0.02. The right channel is always a tenth of the left.
            const auto shaped = buffer.getSample (0, i) * (i < 4800 ? (float) i / 4800.0f : 0.02f);
            buffer.setSample (0, i, shaped);
            buffer.setSample (1, i, shaped * 0.1f);
        }
        const auto original = buffer;
        process (buffer);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Samples whose left input is exactly zero, such as i = 0 where the scale is 0, are
            // skipped to avoid dividing by zero. The right input is zero there too.
            if (original.getSample (0, i) != 0.0f)
            {
                // Equal output-to-input ratios on the two channels show that one gain was applied
                // to both, despite the 20 dB level gap.
                ASSERT_FLOAT_EQ (buffer.getSample (0, i) / original.getSample (0, i),
                                 buffer.getSample (1, i) / original.getSample (1, i))
                    << name << " sample " << i;
            }
        }
    }
}

TEST (Dynamics, ResetReturnsEveryBlockToSilence)
{
    Gate gate;
    gate.prepare (rate);
    Compressor comp;
    comp.prepare (rate);
    Boost boost;
    boost.prepare (rate, { 12.0f, 1.0f });
    AutoSwell swell;
    swell.prepare (rate, { 20.0f, 20.0f, -40.0f, 1.0f });
    Limiter limiter;
    limiter.prepare (rate, { -6.0f, 200.0f });

    // Full-scale noise runs through all five blocks in turn, leaving their envelopes, ramps and
    // filter memory active before the reset.
    auto loud = stereoNoise (2048, 1.0f);
    gate.process (loud, {});
    comp.process (loud, {});
    boost.process (loud, { 12.0f, 1.0f });
    swell.process (loud, { 20.0f, 20.0f, -40.0f, 1.0f });
    limiter.process (loud, { -6.0f, 200.0f });

    // reset() is called without a new prepare(). It alone must bring each block back to its silent
    // start.
    gate.reset();
    comp.reset();
    boost.reset();
    swell.reset();
    limiter.reset();

    // After reset the gate is closed at gain 0, the compressor shows no reduction, and the limiter
    // rests at unity.
    EXPECT_EQ (gate.gain(), 0.0f);
    EXPECT_FALSE (gate.isOpen());
    EXPECT_EQ (gate.envelope(), 0.0f);
    EXPECT_EQ (comp.envelope(), 0.0f);
    EXPECT_EQ (comp.reductionDb(), 0.0f);
    EXPECT_EQ (swell.gain(), 0.0f);
    EXPECT_EQ (limiter.gain(), 1.0f);

    // Silence into the reset boost must come out as exact zero, so no filter memory can survive
    // the reset.
    auto silence = constant (0.0f, 0.0f, 256);
    boost.process (silence, { 12.0f, 1.0f });
    EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f) << "the shelf forgot its memory";
}

TEST (Dynamics, ProcessingNeitherAllocatesNorLocks)
{
    Gate gate;
    gate.prepare (rate);
    Compressor comp;
    comp.prepare (rate);
    Volume volume;
    volume.prepare (rate, {});
    Boost boost;
    boost.prepare (rate, {});
    AutoSwell swell;
    swell.prepare (rate, {});
    Limiter limiter;
    limiter.prepare (rate, {});

    auto buffer = stereoNoise (128);
    // A zero-channel buffer of 64 samples runs through the same path as the 128-sample stereo one.
    juce::AudioBuffer<float> none (0, 64);
    // The guard is armed only after every prepare(), so only the process calls are checked.
    korvane::test::RealtimeGuard guard;
    for (int block = 0; block < 50; ++block)
    {
        // Cycles through 0 to 6, changing thresholds, ratio, makeup, volume and boost settings on
        // every block so ramps keep moving under the guard.
        const auto moving = (float) (block % 7);
        for (auto* b : { &buffer, &none })
        {
            gate.process (*b, { -40.0f - moving, 20.0f });
            comp.process (*b, { -20.0f, 2.0f + moving, 5.0f, 50.0f, moving, 0.7f });
            // block % 2 switches the volume curve on every block, restarting its fade each time.
            volume.process (*b, { moving / 7.0f, block % 2 });
            boost.process (*b, { moving, moving / 7.0f - 0.5f });
            swell.process (*b, { 30.0f + moving, 40.0f, -40.0f, 0.8f });
            limiter.process (*b, { -moving, 30.0f });
        }
    }
    // Any allocation or lock in the 600 process calls fails the test. That is 50 rounds, times two
    // buffers, times six blocks.
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

} // namespace dynamicsTest
