/*
 * Tests the engine's metronome through the device callback. The Metronome fixture prepares a unity
 * rig at 48 kHz with silent input, runs 128-sample blocks and keeps both device outputs. Its
 * clicks scan finds each click and tells the accent from the plain click by counting zero
 * crossings. The tests compare click spacing, accents, restarts, gain, routing, recording and
 * device-stop state against numbers traced from tempo and level. Table-driven tests build a fresh
 * fixture for each case, so no metronome state carries over between cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EngineInspector.h"

namespace metronomeTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using korvane::test::DeviceBuffers;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
// 30 ms at 48 kHz is 1440 samples. A 1600 Hz accent makes 48 periods in that span, so 96
// crossings; 66 crossings is 33 periods.
constexpr int clickLength = 1440; // 30 ms

/** A click heard on the device output: where it starts (the click's first sample is 0, so this is
    one before the first non-zero sample) and whether it is the 1600 Hz accent. */
struct Click
{
    int start = 0;
    bool accent = false;
};

/** Silent input, unity rig, output on, the metronome at `bpm` switched on before the first block. */
struct Metronome
{
    explicit Metronome (float bpm, int beatsPerBar = 4)
    {
        korvane::test::useUnityRig (engine);
        EngineInspector::currentState (engine).bpm = bpm;
        engine.audioEnabled = true;
        engine.metronomeLevelDb = -6.0f;
        engine.metronomeBeatsPerBar = beatsPerBar;
        engine.prepare (rate, blockSize);
        // The metronome is switched on after prepare, so the first rendered block starts the bar.
        engine.metronomeEnabled = true;
    }

    /** Runs `samples` (a multiple of the block size) through the device callback and keeps both outputs. */
    void run (int samples)
    {
        // The input is never filled, so any non-zero output sample comes from the metronome.
        DeviceBuffers device (1, 2, blockSize);
        for (int done = 0; done < samples; done += blockSize)
        {
            device.run (engine, blockSize);
            for (int k = 0; k < 2; ++k)
                out[(size_t) k].insert (out[(size_t) k].end(), device.out[(size_t) k].begin(), device.out[(size_t) k].end());
        }
    }

    /** The clicks on output `channel`, told apart by their zero crossings: 96 for the accent, 66 otherwise. */
    std::vector<Click> clicks (int channel = 0) const
    {
        const auto& o = out[(size_t) channel];
        std::vector<Click> found;
        for (size_t i = 0; i < o.size(); ++i)
        {
            // Because the input is silent, the first non-zero sample marks a click.
            if (o[i] == 0.0f)
                continue;
            int crossings = 0;
            const auto end = std::min (o.size(), i + clickLength);
            for (auto j = i + 1; j < end; ++j)
                crossings += (o[j - 1] < 0.0f) != (o[j] < 0.0f) ? 1 : 0;
            // The threshold of 80 lies between 66 and 96 crossings. Clicks closer than clickLength
            // would merge into one.
            found.push_back ({ (int) i - 1, crossings > 80 });
            // Skips the rest of this click so that its later samples are not counted as new
            // clicks.
            i = end;
        }
        return found;
    }

    Engine engine;
    std::vector<float> out[2];
};
} // namespace

TEST (Metronome, ClicksAtTheRigTempoWithinItsRange)
{
    struct Case
    {
        float bpm;
        int spacing;
    };
    // Spacing is 60 / bpm × 48000 samples, so 120 bpm gives 24000. The expected values show tempo
    // held between 30 and 240 bpm: 300 gives 12000, and 10 gives 96000.
    const Case cases[] = { { 120.0f, 24000 }, { 300.0f, 12000 }, { 10.0f, 96000 }, { 30.0f, 96000 }, { 240.0f, 12000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm");
        Metronome metronome (c.bpm);
        // This gives four clicks, at 0, 1, 2 and 3 spacings. The extra two blocks let the last
        // click be heard.
        metronome.run (3 * c.spacing + 2 * blockSize);

        const auto clicks = metronome.clicks();
        ASSERT_EQ (clicks.size(), 4u);
        EXPECT_EQ (clicks[0].start, 0);
        for (size_t k = 1; k < clicks.size(); ++k)
            EXPECT_NEAR (clicks[k].start - clicks[k - 1].start, c.spacing, 1) << "click " << k;
    }
}

TEST (Metronome, AccentsTheFirstBeatOfEachBar)
{
    struct Case
    {
        int beatsPerBar;
        int period;
    };
    // Zero or negative beats per bar accent every click, and 13 is held to 12.
    const Case cases[] = { { 3, 3 }, { 1, 1 }, { 0, 1 }, { 12, 12 }, { 13, 12 }, { -4, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beatsPerBar << " beats per bar");
        Metronome metronome (240.0f, c.beatsPerBar);
        // At 240 bpm a beat is 12000 samples, so clicks fall at beats 0 to 24, which is 25 clicks.
        metronome.run (24 * 12000 + 2000);

        const auto clicks = metronome.clicks();
        ASSERT_EQ (clicks.size(), 25u);
        for (size_t k = 0; k < clicks.size(); ++k)
            EXPECT_EQ (clicks[k].accent, k % (size_t) c.period == 0) << "click " << k;
    }
}

TEST (Metronome, SwitchingOnRestartsTheBarAtTheFirstSample)
{
    Metronome metronome (240.0f, 4);
    // Clicks fall at 0, 12000 and 24000. The third is beat 3 of 4, so it is not accented.
    metronome.run (2 * 12000 + 6 * blockSize);
    EXPECT_EQ (metronome.clicks().back().accent, false);

    metronome.engine.metronomeEnabled = false;
    metronome.run (blockSize);
    // Only output 0 is cleared, so clicks() on channel 0 sees only what follows the switch-on.
    metronome.out[0].clear();
    metronome.engine.metronomeEnabled = true;
    metronome.run (12 * blockSize);

    const auto clicks = metronome.clicks();
    ASSERT_EQ (clicks.size(), 1u);
    EXPECT_EQ (clicks[0].start, 0);
    EXPECT_TRUE (clicks[0].accent);
    // The click's first sample is zero and its second is not, as the Click start convention
    // assumes.
    EXPECT_EQ (metronome.out[0][0], 0.0f);
    EXPECT_NE (metronome.out[0][1], 0.0f);
}

TEST (Metronome, ClickGainFollowsTheLevel)
{
    struct Case
    {
        float levelDb;
        bool enabled;
        float gain;
    };
    // The expected gains are 10^(dB/20) traced from the level. 0 dB reads as -6 dB (0.501), -70
    // reads as -60 dB (0.001), and a non-finite level reads as -24 dB (0.0631).
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), true, 0.063095726f },
        { std::numeric_limits<float>::infinity(), true, 0.063095726f },
        { -70.0f, true, 0.001f },
        { 0.0f, true, 0.50118723f },
        { -12.0f, true, 0.25118864f },
        { -12.0f, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.levelDb << " dB, enabled " << c.enabled);
        Metronome metronome (120.0f);
        metronome.engine.metronomeLevelDb = c.levelDb;
        metronome.engine.metronomeEnabled = c.enabled;
        // 1088 samples is more than twice the 480-sample ramp, so the smoothed gain has reached
        // its target.
        metronome.run (2 * 480 + blockSize); // the gain ramps over 10 ms

        EXPECT_NEAR (EngineInspector::host (metronome.engine).metronomeGain.getCurrentValue(), c.gain, 1e-6f);
    }
}

TEST (Metronome, GoesToTheRoutedOutputsAtTheirLevels)
{
    struct Case
    {
        int routing;
        bool output2Muted;
        bool onOutput1;
        bool onOutput2;
    };
    const Case cases[] = {
        { 0, false, true, true },  { 1, false, true, false }, { 2, false, false, true },
        { 2, true, false, false }, { 0, true, true, false },  { 7, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "routing " << c.routing << ", output 2 muted " << c.output2Muted);
        Metronome metronome (120.0f);
        EngineInspector::currentState (metronome.engine).output2Muted = c.output2Muted;
        // Prepares again after editing output2Muted, in the same order the constructor uses: state
        // first, then prepare.
        metronome.engine.prepare (rate, blockSize);
        metronome.engine.metronomeRouting = c.routing;
        // 12800 samples is under one 24000-sample beat at 120 bpm, so only the click at sample 0
        // sounds.
        metronome.run (100 * blockSize);

        EXPECT_EQ (metronome.clicks (0).size(), c.onOutput1 ? 1u : 0u);
        EXPECT_EQ (metronome.clicks (1).size(), c.onOutput2 ? 1u : 0u);
    }
}

TEST (Metronome, ClickStaysOutOfTheRecording)
{
    Metronome metronome (120.0f);
    korvane::test::armRecording (metronome.engine, 1024);
    metronome.run (1024);

    ASSERT_EQ (metronome.clicks().size(), 1u);
    // Capture channels 1 and 2 must stay exactly zero, because the only non-silent source is the
    // click.
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (metronome.engine.capture.buffer.getSample (1, i), 0.0f) << i;
        ASSERT_EQ (metronome.engine.capture.buffer.getSample (2, i), 0.0f) << i;
    }
}

TEST (Metronome, DeviceStopRestartsTheBar)
{
    Metronome metronome (240.0f);
    // 12128 samples hold clicks at 0 and 12000, so beatIndex has advanced twice.
    metronome.run (12000 + blockSize);
    auto& host = EngineInspector::host (metronome.engine);
    ASSERT_EQ (host.beatIndex, 2);

    metronome.engine.audioDeviceStopped();

    EXPECT_EQ (host.beatIndex, 0);
    EXPECT_EQ (host.clickSample, -1);
    EXPECT_EQ (host.metronomePhase, 1.0);
    EXPECT_FALSE (host.metronomeRunning);
}

} // namespace metronomeTest
