/*
 * Tests the SessionLooper on its own, sample by sample: commands given through apply, recording up
 * to the capacity, playback with faded loop edges, overdub with a ceiling, the stop fade, clear,
 * and the level in dB. The Looper fixture records a loop by applying record and then ticking in
 * the given number of samples. playFromTheTop then starts playback and runs the looper until it is
 * past the fade-in and lined up at loop position 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/SessionLooper.h"

namespace sessionLooperTest
{
using ombrel::SessionLooper;

namespace
{
constexpr double rate = 48000.0;
// 240 samples at 48 kHz are the 5 ms fade used on play and stop.
constexpr int fadeSamples = 240; // 5 ms

/** A looper at 48 kHz holding a loop of `length` samples of `value` on both sides, at 0 dB. */
struct Looper
{
    explicit Looper (int length, float value = 1.0f)
    {
        looper.prepare (rate);
        looper.levelDb = 0.0f;
        // The looper records while samples are ticked in; the loop's length is set when a later
        // command ends the recording.
        looper.apply (SessionLooper::record);
        for (int i = 0; i < length; ++i)
            tick (value);
    }

    /** One sample through the looper; returns the left output. */
    float tick (float in = 0.0f)
    {
        float l = in, r = in;
        looper.tick (l, r);
        return l;
    }

    /** Plays until the fade-in is over and the next sample is at loop position 0. */
    void playFromTheTop()
    {
        looper.apply (SessionLooper::play);
        // Ticks through the whole 240-sample fade-in, then on until the position wraps back to 0.
        for (int i = 0; i <= fadeSamples; ++i)
            tick();
        while (looper.position != 0)
            tick();
    }

    SessionLooper looper;
};
} // namespace

TEST (SessionLooper, RecordingPastTheCapacityStartsPlayback)
{
    Looper loop (0);
    auto& looper = loop.looper;
    // 2880000 samples are 60 s at 48 kHz.
    ASSERT_EQ (looper.capacity, 2880000);

    // Filling the capacity ends the recording by itself and switches to play with the full length.
    for (int i = 0; i < looper.capacity; ++i)
        loop.tick (0.25f);
    EXPECT_EQ (looper.state.load(), SessionLooper::play);
    EXPECT_EQ (looper.mode, SessionLooper::play);
    EXPECT_EQ (looper.length, looper.capacity);
    EXPECT_EQ (looper.lengthSeconds.load(), 60.0f);

    // Playback has begun from the top and fades in.
    loop.tick (0.0f);
    // Playback starts at position 0, so a single tick moves it to 1.
    EXPECT_EQ (looper.position, 1);
    EXPECT_EQ (looper.length, looper.capacity);
}

TEST (SessionLooper, PlayAndOverdubNeedALoop)
{
    for (auto command : { SessionLooper::play, SessionLooper::overdub })
    {
        SessionLooper looper;
        looper.prepare (rate);
        // With no loop recorded, play and overdub leave the state at stop, and a tick passes the
        // input through unchanged.
        looper.apply (command);
        EXPECT_EQ (looper.state.load(), SessionLooper::stop) << command;

        float l = 0.5f, r = -0.5f;
        looper.tick (l, r);
        EXPECT_EQ (l, 0.5f);
        EXPECT_EQ (r, -0.5f);
    }
}

TEST (SessionLooper, AThreeSampleLoopIsSilentAtItsEnds)
{
    Looper loop (3);
    loop.playFromTheTop();

    // Positions 0 and 2 are loop edges and play silent; only the middle sample plays at its
    // recorded value of 1.
    EXPECT_EQ (loop.tick(), 0.0f);
    EXPECT_EQ (loop.tick(), 1.0f);
    EXPECT_EQ (loop.tick(), 0.0f);
}

TEST (SessionLooper, LoopEdgesFadeOverAQuarterOfTheLoopUpTo64Samples)
{
    struct Case
    {
        int length;
        int window;
    };
    // The window is a quarter of the loop with the fraction dropped, capped at 64: 1000 gives 64,
    // 100 gives 25, 8 gives 2 and 7 gives 1.
    for (const auto& c : { Case { 1000, 64 }, Case { 100, 25 }, Case { 8, 2 }, Case { 7, 1 } })
    {
        SCOPED_TRACE (c.length);
        Looper loop (c.length, 0.5f);
        loop.playFromTheTop();

        for (int idx = 0; idx < c.length; ++idx)
        {
            // The gain is the distance to the nearer loop end divided by the window, capped at 1.
            // For a loop of 7, index 3 gives 3/1, which is capped to 1.
            const auto edge = std::min ((float) std::min (idx, c.length - 1 - idx) / (float) c.window, 1.0f);
            ASSERT_FLOAT_EQ (loop.tick(), 0.5f * edge) << "index " << idx;
        }
    }
}

TEST (SessionLooper, OverdubAddsToTheLoopWithinItsCeiling)
{
    Looper loop (100, 0.9f);
    loop.looper.apply (SessionLooper::overdub);
    EXPECT_EQ (loop.looper.state.load(), SessionLooper::overdub);

    // 0.9 + 0.5 = 1.4 and 0.9 − 2.5 = −1.6 both pass the ceiling, so the stored samples are held
    // at ±0.98.
    for (int i = 0; i < 100; ++i)
        loop.tick (i % 2 == 0 ? 0.5f : -2.5f);

    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ (loop.looper.left[(size_t) i], i % 2 == 0 ? 0.98f : -0.98f) << i;
        EXPECT_EQ (loop.looper.right[(size_t) i], i % 2 == 0 ? 0.98f : -0.98f) << i;
    }
}

TEST (SessionLooper, StopFadesOutAndKeepsTheLoop)
{
    Looper loop (1000, 0.5f);
    loop.playFromTheTop();
    for (int i = 0; i < 100; ++i)
        loop.tick();

    loop.looper.apply (SessionLooper::stop);
    EXPECT_EQ (loop.looper.state.load(), SessionLooper::stop);
    // The starting value is above any output, so the first faded sample passes the strictly-lower
    // check.
    float previous = 1.0f;
    for (int i = 0; i < fadeSamples; ++i)
    {
        const auto out = loop.tick();
        // Each sample of the stop fade is strictly lower than the one before.
        EXPECT_LT (out, previous) << i;
        previous = out;
    }
    // After the 240 fade samples the output is silent, while the 1000-sample loop is kept.
    EXPECT_EQ (loop.tick(), 0.0f);
    EXPECT_EQ (loop.looper.length, 1000);

    // A stop while recording keeps what was recorded.
    loop.looper.apply (SessionLooper::record);
    for (int i = 0; i < 10; ++i)
        loop.tick (0.1f);
    loop.looper.apply (SessionLooper::stop);
    // A stop during recording sets the length to the 10 samples just recorded, replacing the old
    // 1000.
    EXPECT_EQ (loop.looper.length, 10);

    loop.looper.apply (SessionLooper::clear);
    EXPECT_EQ (loop.looper.length, 0);
    EXPECT_EQ (loop.looper.lengthSeconds.load(), 0.0f);
}

TEST (SessionLooper, PlaybackLevelFollowsDecibels)
{
    struct Case
    {
        float levelDb;
        float gain;
    };
    for (const auto& c : { Case { -70.0f, 0.001f }, Case { -60.0f, 0.001f }, Case { -6.0f, 0.50118723f },
                           Case { 0.0f, 1.0f }, Case { 6.0f, 1.0f } })
    {
        SessionLooper looper;
        looper.levelDb = c.levelDb;
        // apply, even with none, recomputes levelGain from levelDb with no prepare: −70 dB is
        // floored at 0.001 and +6 dB is held at a gain of 1.
        looper.apply (SessionLooper::none);
        EXPECT_NEAR (looper.levelGain, c.gain, 1e-6f) << c.levelDb;
    }
}

} // namespace sessionLooperTest
