/*
 * Tests the stereo delay through the shared effect helpers. It covers the synced time from tempo
 * and division, sample-exact echo placement within the time limits, and control clamping. It also
 * checks ping-pong alternation, a mode change that glides without clearing the lines, and mono
 * running like the left of identical stereo. Each run prepares the delay, settles every ramp on
 * silence, then feeds an impulse in blocks.
 */
#include "EffectTestSupport.h"

#include "dsp/StereoDelay.h"

namespace stereoDelayTest
{
namespace
{
using ombrel::Parameters;
using ombrel::StereoDelay;
using namespace korvane::test;

constexpr double rate = 48000.0;
// Ramps glide for at most 80 ms; 4096 samples of silence leave every one at rest.
constexpr int settle = 4096;

// Free-running 100 ms delay with no feedback, fully wet and tone at 1, so in the given mode the
// output is the delayed input alone.
Parameters echoOnly (int mode = 0)
{
    Parameters p;
    p.delaySync = false;
    p.delayTime = 100.0f;
    p.delayFeedback = 0.0f;
    p.delayMix = 1.0f;
    p.delayTone = 1.0f;
    p.delayMode = mode;
    p.bpm = 120.0f;
    return p;
}

/** A settled delay with `p`, then an impulse on both channels followed by `length` samples. */
juce::AudioBuffer<float> impulseResponse (StereoDelay& delay, const Parameters& p, int length, int channels = 2)
{
    delay.prepare (rate);
    const auto process = [&] (juce::AudioBuffer<float>& b) { delay.process (b, p); };
    // Settling on silence lets the ramps reach the parameter values before the impulse arrives,
    // which keeps the echo timing exact.
    runSilence (settle, process, channels);
    auto buffer = impulse (channels, length);
    runInBlocks (buffer, process);
    return buffer;
}

TEST (StereoDelay, SyncedBeatFollowsTempoAndDivision)
{
    struct Case { float bpm; int division; float milliseconds; };
    // The cases show division 0 as one beat, 1 as half a beat, 2 as three quarters and 3 as two
    // beats; at 120 bpm a beat is 500 ms.
    const Case cases[] {
        { 120.0f, 2, 375.0f }, { 120.0f, 0, 500.0f }, { 120.0f, 1, 250.0f }, { 120.0f, 3, 1000.0f },
        { 20.0f, 0, 2000.0f },  // below 30 bpm the beat counts as 2000 ms
        { 400.0f, 0, 200.0f },  // tempo limited to 300 bpm
        { 120.0f, 9, 1000.0f }, { 120.0f, -4, 500.0f },  // divisions clamped to 0..3
    };
    for (const auto& c : cases)
    {
        Parameters p;
        p.delaySync = true;
        p.bpm = c.bpm;
        p.delayDivision = c.division;
        EXPECT_FLOAT_EQ (StereoDelay::requestedMilliseconds (p), c.milliseconds) << c.bpm << " bpm, division " << c.division;
    }
}

TEST (StereoDelay, EchoArrivesExactlyAtTheDelayTime)
{
    struct Case { bool sync; float bpm; int division; float time; int expected; };
    // Expected positions at 48 kHz: 375 ms is 18000 samples, the 4000 ms limit is 192000, the 10
    // ms floor is 480, and the 2000 ms beat at 20 bpm is 96000.
    const Case cases[] {
        { true, 120.0f, 2, 0.0f, 18000 },    // 0.75 beat at 120 bpm
        { false, 0.0f, 0, 5000.0f, 192000 }, // 5000 ms limited to 4000
        { false, 0.0f, 0, 1.0f, 480 },       // at least 10 ms
        { true, 20.0f, 0, 0.0f, 96000 },
    };
    for (const auto& c : cases)
    {
        auto p = echoOnly();
        p.delaySync = c.sync;
        p.bpm = c.bpm;
        p.delayDivision = c.division;
        p.delayTime = c.time;
        StereoDelay delay;
        // The 256 extra samples let the echo show as both the first nonzero sample and the peak.
        const auto out = impulseResponse (delay, p, c.expected + 256);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (firstAbove (out, ch, 0.0f), c.expected) << "channel " << ch;
            EXPECT_EQ (peakIndex (out, ch, 0, out.getNumSamples()), c.expected) << "channel " << ch;
        }
    }
}

TEST (StereoDelay, ControlsAreLimited)
{
    auto p = echoOnly();
    p.delayFeedback = 0.95f;
    StereoDelay delay;
    delay.prepare (rate);
    // Before any process call the ramps sit at fixed values, feedback 0.3 and a delay of 0.42 s in
    // samples, not at the parameters' values.
    EXPECT_FLOAT_EQ (delay.feedbackRamp().getCurrentValue(), 0.3f);
    EXPECT_FLOAT_EQ (delay.delayRamp().getCurrentValue(), 0.42f * 48000.0f);
    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    delay.process (block, p);
    // The requested 0.95 feedback is limited to a target of 0.88.
    EXPECT_FLOAT_EQ (delay.feedbackRamp().getTargetValue(), 0.88f);

    // A negative tone sounds exactly like tone 0.
    auto dark = echoOnly();
    dark.delayTone = 0.0f;
    auto negative = dark;
    negative.delayTone = -3.0f;
    StereoDelay a, b;
    const auto outA = impulseResponse (a, dark, 5000);
    const auto outB = impulseResponse (b, negative, 5000);
    for (int i = 0; i < outA.getNumSamples(); ++i)
        ASSERT_EQ (outA.getSample (0, i), outB.getSample (0, i)) << i;
}

TEST (StereoDelay, PingPongEchoesAlternateLeftRightLeft)
{
    // Mode 2 is ping-pong. S = 4800 samples is the 100 ms delay.
    auto p = echoOnly (2);
    p.delayFeedback = 0.5f;
    StereoDelay delay;
    constexpr int S = 4800;
    const auto out = impulseResponse (delay, p, 3 * S + 256);

    // Each echo is one tone-filtered burst; the filter's tail is gone long before the next one.
    const auto burst = [&] (int channel, int at) { return rms (out, channel, at, 64); };
    // Echoes at S, 2S and 3S must land left, right, left. Each must peak exactly on time while the
    // other channel stays below 1e-9 RMS.
    const struct { int at; int loud; } echoes[] { { S, 0 }, { 2 * S, 1 }, { 3 * S, 0 } };
    for (const auto& e : echoes)
    {
        EXPECT_EQ (peakIndex (out, e.loud, e.at - 16, e.at + 64), e.at);
        EXPECT_GT (burst (e.loud, e.at), 1e-3);
        EXPECT_LT (burst (1 - e.loud, e.at), 1e-9) << "echo at " << e.at;
    }
    // Nothing may reach the right output before the first echo.
    EXPECT_LT (rms (out, 1, 0, S), 1e-9) << "the input enters the left line only";
}

TEST (StereoDelay, ModelChangeGlidesWithoutClearingTheLines)
{
    auto p = echoOnly (0);
    p.delayTime = 200.0f;
    StereoDelay delay;
    delay.prepare (rate);
    const auto process = [&] (juce::AudioBuffer<float>& b) { delay.process (b, p); };
    runSilence (settle, process);

    // An impulse enters in the digital model; the switch to ping-pong comes 1000 samples later.
    auto first = impulse (2, 1000);
    // The impulse enters at sample 0 of these 1000 samples, so its 200 ms (9600-sample) echo is
    // still pending when the mode changes.
    runInBlocks (first, process);
    p.delayMode = 2;
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    delay.process (one, p);
    int steps = 1;
    while (delay.pingPongRamp().isSmoothing())
    {
        one.clear();
        delay.process (one, p);
        ++steps;
    }
    // The ping-pong weight takes 3840 single-sample steps, 80 ms at 48 kHz, to reach 1.
    EXPECT_EQ (steps, 3840);
    EXPECT_EQ (delay.pingPongRamp().getCurrentValue(), 1.0f);

    // The echo of the impulse written before the switch still sounds 9600 samples after it.
    const auto echo = 9600 - 1000 - steps;
    juce::AudioBuffer<float> rest (2, echo + 64);
    rest.clear();
    runInBlocks (rest, process);
    EXPECT_EQ (peakIndex (rest, 0, 0, rest.getNumSamples()), echo);
    // A level above 0.5 shows the line content survived the switch rather than being cleared.
    EXPECT_GT (std::abs (rest.getSample (0, echo)), 0.5f);
}

TEST (StereoDelay, MonoBufferRunsLikeTheLeftOfIdenticalStereo)
{
    // Each of the four modes, with feedback, half mix and tone 0.4.
    for (const auto mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (mode);
        auto p = echoOnly (mode);
        p.delayFeedback = 0.6f;
        p.delayMix = 0.5f;
        p.delayTone = 0.4f;
        expectMonoRunsLikeLeftOfIdenticalStereo<StereoDelay> ([] (auto& d) { d.prepare (rate); },
                                                              [&] (auto& d, auto& b) { d.process (b, p); });
    }
}

} // namespace

} // namespace stereoDelayTest
