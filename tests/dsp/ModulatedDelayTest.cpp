/*
 * Checks that the chorus, flanger and rotary voicings of ModulatedDelay and the standalone Vibrato
 * produce exact sample positions and values for impulses and noise, measured at 48 kHz. Each test
 * builds a fresh effect, calls prepare with the controls it will use, then feeds a buffer through
 * runInBlocks. A few tests also read state straight from the effect: the smoothed controls, the
 * slice of the delay line, or the line length. The four-float control arrays are passed unchanged
 * to both prepare and process.
 */
#include "EffectTestSupport.h"

#include "dsp/ModulatedDelay.h"

namespace modulatedDelayTest
{
namespace
{
using ombrel::ModulatedDelay;
using ombrel::Parameters;
using ombrel::Vibrato;
using Voicing = ombrel::ModulatedDelay::Voicing;
using namespace korvane::test;

constexpr double rate = 48000.0;

// Sets only the three vibrato fields, so every other Parameters field keeps its default.
Parameters vibratoControls (float rateHz, float depth, float mix)
{
    Parameters p;
    p.vibratoRate = rateHz;
    p.vibratoDepth = depth;
    p.vibratoMix = mix;
    return p;
}

TEST (ModulatedDelay, DepthZeroIsAFixedDelay)
{
    struct Case { Voicing voicing; int samples; };
    const Case cases[] { { Voicing::chorus, 576 }, { Voicing::flanger, 48 } };  // 12 ms and 1 ms
    for (const auto& c : cases)
    {
        const std::array<float, 4> controls { 0.7f, 0.0f, 0.0f, 1.0f };
        ModulatedDelay delay (c.voicing);
        delay.prepare (rate, controls);
        // With depth and the third control both zero, the impulse has to come out once, at exactly
        // the fixed delay, and at full height. The exact 1.0 also shows that no fractional read or
        // gain touches it.
        auto buffer = impulse (2, 2000);
        runInBlocks (buffer, [&] (auto& b) { delay.process (b, controls); });
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (firstAbove (buffer, ch, 0.0f), c.samples);
            EXPECT_EQ (buffer.getSample (ch, c.samples), 1.0f);
            EXPECT_EQ (rms (buffer, ch, c.samples + 1, 2000 - c.samples - 1), 0.0);
        }
    }
}

TEST (ModulatedDelay, FlangerFeedbackRepeatsTheDelayedSignal)
{
    // The third control is 0.5 here, so each repeat comes back 48 samples after the previous one
    // at half its level. The right channel is checked at 48, 96 and 144, and at 47 and 100 to
    // confirm that nothing lands between repeats.
    const std::array<float, 4> controls { 0.3f, 0.0f, 0.5f, 1.0f };
    ModulatedDelay flanger (Voicing::flanger);
    flanger.prepare (rate, controls);
    auto buffer = impulse (2, 200);
    runInBlocks (buffer, [&] (auto& b) { flanger.process (b, controls); });
    const struct { int at; float value; } repeats[] { { 48, 1.0f }, { 96, 0.5f }, { 144, 0.25f }, { 47, 0.0f }, { 100, 0.0f } };
    for (const auto& r : repeats)
        EXPECT_EQ (buffer.getSample (1, r.at), r.value) << r.at;
}

TEST (ModulatedDelay, RotarySpeedGlidesOver650Milliseconds)
{
    ModulatedDelay rotary (Voicing::rotary);
    // Preparing at 0.8 and then processing at 6.0 makes control 0 glide between those two values.
    // 650 ms × 48000 = 31200 samples, so after 31199 samples the glide is still running and the
    // next sample ends it exactly on 6.0.
    rotary.prepare (rate, { 0.8f, 0.5f, 0.0f, 1.0f });
    const std::array<float, 4> fast { 6.0f, 0.5f, 0.0f, 1.0f };
    auto buffer = noise (2, 31199);
    runInBlocks (buffer, [&] (auto& b) { rotary.process (b, fast); });
    EXPECT_TRUE (rotary.smoothControls()[0].isSmoothing());
    auto one = noise (2, 1);
    rotary.process (one, fast);
    EXPECT_FALSE (rotary.smoothControls()[0].isSmoothing());
    EXPECT_EQ (rotary.smoothControls()[0].getCurrentValue(), 6.0f);
    // The other controls glide over 25 ms.
    EXPECT_EQ (ModulatedDelay (Voicing::chorus).smoothControls()[0].getRampLength(), 0);
    ModulatedDelay chorus (Voicing::chorus);
    chorus.prepare (rate, fast);
    EXPECT_EQ (chorus.smoothControls()[0].getRampLength(), 1200);
    EXPECT_EQ (rotary.smoothControls()[3].getRampLength(), 1200);
}

TEST (ModulatedDelay, MonoBufferRunsLikeTheLeftChannel)
{
    for (const auto voicing : { Voicing::chorus, Voicing::flanger, Voicing::rotary })
    {
        const std::array<float, 4> controls { 1.3f, 0.8f, voicing == Voicing::flanger ? 0.6f : 0.0f, 0.6f };
        ModulatedDelay mono (voicing), stereo (voicing);
        mono.prepare (rate, controls);
        stereo.prepare (rate, controls);
        auto one = noise (1, 10000);
        // The left input of the stereo buffer is overwritten with the mono noise while the right
        // keeps different noise. Matching left outputs therefore show that the right channel never
        // feeds into the left.
        auto two = noise (2, 10000, 99);
        two.copyFrom (0, 0, one, 0, 0, 10000);
        runInBlocks (one, [&] (auto& b) { mono.process (b, controls); });
        runInBlocks (two, [&] (auto& b) { stereo.process (b, controls); });
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << (int) voicing << " " << i;
    }
}

TEST (Vibrato, DepthZeroIsTheIdentity)
{
    Vibrato vibrato;
    const auto p = vibratoControls (5.0f, 0.0f, 1.0f);
    vibrato.prepare (rate, p);
    auto buffer = noise (2, 10000);
    // A copy of the input is kept, and the processed buffer must equal it bit for bit even at full
    // mix.
    const auto dry = buffer;
    runInBlocks (buffer, [&] (auto& b) { vibrato.process (b, p); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10000; ++i)
            ASSERT_EQ (buffer.getSample (c, i), dry.getSample (c, i)) << c << " " << i;
}

TEST (Vibrato, DelaySwingsBetweenTwoAndEightMilliseconds)
{
    // A 1 Hz vibrato at full depth: the impulse reappears between 96 and 384 samples later.
    for (const auto start : { 0, 12000, 24000, 36000 })
    {
        Vibrato vibrato;
        const auto p = vibratoControls (1.0f, 1.0f, 1.0f);
        vibrato.prepare (rate, p);
        // Silence is run first only to advance the LFO phase to the chosen offset.
        runSilence (start, [&] (auto& b) { vibrato.process (b, p); });
        auto buffer = impulse (2, 600);
        runInBlocks (buffer, [&] (auto& b) { vibrato.process (b, p); });
        const auto at = firstAbove (buffer, 0, 0.0f);
        EXPECT_GE (at, 95) << start;
        EXPECT_LE (at, 384) << start;
    }
}

TEST (Vibrato, LinesAreSizedAtPreparation)
{
    Vibrato vibrato;
    // Line lengths are fixed by the rate handed to prepare, and the exact values are checked.
    vibrato.prepare (192000.0, vibratoControls (5.0f, 0.5f, 0.5f));
    EXPECT_EQ (vibrato.getLineLength(), 2308);
    ModulatedDelay chorus (Voicing::chorus);
    chorus.prepare (48000.0, { 1.0f, 1.0f, 0.0f, 0.5f });
    EXPECT_EQ (chorus.getLineLength(), 2884);
}

} // namespace

} // namespace modulatedDelayTest
