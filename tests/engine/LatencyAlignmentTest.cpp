/*
 * Checks LatencyAlignment, a two-channel delay line sized by prepare(), by running a rising ramp
 * through it and comparing each output sample with the ramp shifted by the delay. A requested
 * delay is clamped to the prepared size, and a change of request is not jumped to but approached
 * one sample of delay per 64 samples processed. Blocks with no channels still advance that glide,
 * and reset() lets the next request apply at once.
 */
#include "engine/LatencyAlignment.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace latencyAlignmentTest
{
namespace
{
using ombrel::LatencyAlignment;

/** Runs a ramp 1, 2, 3 ... through the line in blocks of 64 and returns channel 0 and channel 1. */
std::vector<float> run (LatencyAlignment& a, int samples, int delay, float start = 1.0f)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 64);
    float next = start;
    for (int done = 0; done < samples; done += 64)
    {
        for (int i = 0; i < 64; ++i, next += 1.0f)
        {
            buffer.setSample (0, i, next);
            buffer.setSample (1, i, -next);
        }
        a.process (buffer, delay);
        for (int i = 0; i < 64; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            // Channel 1 carries the negated ramp, so this holds only if both channels are delayed
            // by exactly the same amount.
            EXPECT_EQ (buffer.getSample (1, i), -buffer.getSample (0, i));
        }
    }
    return out;
}

TEST (LatencyAlignment, DelayTable)
{
    struct Case { int size; int request; int expected; };
    // The usable delay is size minus 2: a size of 258 caps a request of 300 at 256, and negative
    // requests act as 0.
    const Case cases[] = { { 258, 100, 100 }, { 258, 300, 256 }, { 258, -5, 0 }, { 258, 0, 0 }, { 8194, 8192, 8192 } };
    for (const auto& c : cases)
    {
        LatencyAlignment a;
        a.prepare (c.size);
        const auto out = run (a, 8192 + 640, c.request);
        for (size_t j = 0; j < out.size(); ++j)
        {
            // The ramp starts at 1, so with delay d the first d outputs are silence and sample j
            // reads j - d + 1; for example, d = 100 and j = 100 gives 1.
            const auto expected = (int) j < c.expected ? 0.0f : (float) ((int) j - c.expected + 1);
            ASSERT_EQ (out[j], expected) << "size " << c.size << " request " << c.request << " sample " << j;
        }
    }
}

TEST (LatencyAlignment, ChangeGlidesOneSampleIn64)
{
    LatencyAlignment a;
    a.prepare (258);
    run (a, 1024, 100);
    EXPECT_EQ (a.delay(), 100.0f);

    juce::AudioBuffer<float> buffer (2, 640);
    float t = 1025.0f;
    for (int i = 0; i < 640; ++i, t += 1.0f)
    {
        buffer.setSample (0, i, t);
        buffer.setSample (1, i, -t);
    }
    {
        korvane::test::RealtimeGuard guard;
        // Going from 100 to 110 over 640 samples at 1/64 per sample lands exactly on 110 at the
        // block's last sample.
        a.process (buffer, 110);
        EXPECT_TRUE (guard.violations().clean());
    }
    EXPECT_EQ (a.delay(), 110.0f);
    // Sample i reads at delay 100 + (i + 1)/64, interpolating between neighbours of the ramp.
    for (int i : { 0, 31, 63, 320, 639 })
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 1025.0f + (float) i - (100.0f + (float) (i + 1) / 64.0f)) << i;

    // A steady block after the glide: the ramp delayed by exactly 110, allocating nothing either.
    const auto steadyStart = t;
    for (int i = 0; i < 640; ++i, t += 1.0f)
    {
        buffer.setSample (0, i, t);
        buffer.setSample (1, i, -t);
    }
    {
        korvane::test::RealtimeGuard guard;
        a.process (buffer, 110);
        EXPECT_TRUE (guard.violations().clean());
    }
    for (int i = 0; i < 640; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), steadyStart + (float) i - 110.0f) << i;
        ASSERT_EQ (buffer.getSample (1, i), -buffer.getSample (0, i)) << i;
    }

    const auto after = run (a, 128, 110, t);
    EXPECT_EQ (after[0], t - 110.0f);
}

TEST (LatencyAlignment, WithoutChannelsTheLineStillAdvances)
{
    LatencyAlignment a;
    a.prepare (258);
    run (a, 64, 10);
    juce::AudioBuffer<float> none (0, 64);
    // The 64 channel-less samples move the delay from 10 toward 20 by 64/64 = 1, giving 11.
    a.process (none, 20);
    EXPECT_EQ (a.delay(), 11.0f);

    a.reset();
    const auto out = run (a, 64, 20);
    EXPECT_EQ (a.delay(), 20.0f);
    // After reset the delay is already 20, so ramp value 1 first appears at index 20.
    EXPECT_EQ (out[19], 0.0f);
    EXPECT_EQ (out[20], 1.0f);
}
} // namespace

} // namespace latencyAlignmentTest
