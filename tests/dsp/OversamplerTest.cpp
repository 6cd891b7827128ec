/*
 * Compares ombrel::detail::Oversampler with juce::dsp::Oversampling set up as half-band polyphase
 * IIR with maximum quality and integer latency: the same noise goes up through both, is shaped
 * alike at the high rate and comes back down, and each stage must match bit for bit over blocks of
 * changing length and channel count. Further tests check that reset restores the fresh state, that
 * an unprepared oversampler leaves its buffer unchanged, and that processing allocates nothing.
 */
#include "dsp/Oversampler.h"
#include "dsp/Shaping.h"
#include "support/AllocationGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace oversamplerTest
{
namespace
{
/** Noise with a loud start, a quiet stretch that lets the filter memories decay toward the snapping
    threshold, and silence at the end. */
juce::AudioBuffer<float> testSignal (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // The fixed seed makes each call return the same buffer, so expected and actual start
    // identical; one generator runs through the channels in turn, so the channels differ.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            // For 6000 samples: samples 0 to 1999 at full scale, 2000 to 2999 at 1e-6, the rest
            // zero.
            const auto gain = i < samples / 3 ? 1.0f : i < samples / 2 ? 1.0e-6f : 0.0f;
            buffer.setSample (c, i, gain * noise (random));
        }
    return buffer;
}

/** Something nonlinear to do at the oversampled rate, so the way down sees new samples. */
void shape (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::tanh (3.0f * x[i]) + 0.01f * (float) (i & 3);
}

bool sameBits (const float* a, const float* b, int n)
{
    // Compares bits rather than values, so 0.0 and -0.0 differ.
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

/** `channels` 0 alternates mono and stereo blocks over a stereo signal. */
struct OversamplerCase
{
    int stages, channels, maximumBlock;
};

TEST (Oversampler, MatchesTheFrameworkOversamplerBitForBit)
{
    // The last case alternates mono and stereo blocks; 37 is an odd maximum.
    const OversamplerCase cases[] { { 1, 2, 128 }, { 2, 2, 128 }, { 1, 1, 64 }, { 2, 1, 37 }, { 2, 0, 64 } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.stages << " stages, " << k.channels << " channels");
        // Two channels and `stages` as the framework's factor argument, matching the stereo
        // maximum the cases use.
        juce::dsp::Oversampling<float> framework (2, (size_t) k.stages,
                                                  juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        framework.initProcessing ((size_t) k.maximumBlock);
        ombrel::detail::Oversampler ours (k.stages);
        ours.prepare (k.maximumBlock);
        EXPECT_EQ (ours.latency(), framework.getLatencyInSamples());

        auto expected = testSignal (k.channels > 0 ? k.channels : 2, 6000);
        auto actual = testSignal (k.channels > 0 ? k.channels : 2, 6000);
        // Blocks of changing length, up to the prepared maximum.
        int start = 0;
        for (int b = 0; start < expected.getNumSamples(); ++b)
        {
            // Lengths run 1 + 29b modulo the maximum, cut at the buffer's end: for a maximum of
            // 128 they are 1, 30, 59, 88, 117, then 18.
            const auto n = std::min ({ 1 + (b * 29) % k.maximumBlock, expected.getNumSamples() - start });
            // With channels 0, even blocks are mono and odd ones stereo.
            const auto channels = k.channels > 0 ? k.channels : 1 + b % 2;
            juce::dsp::AudioBlock<float> frameworkBlock (expected.getArrayOfWritePointers(), (size_t) channels,
                                                         (size_t) start, (size_t) n);
            // The view refers to the same stretch of actual that frameworkBlock covers in
            // expected, so both work in place on matching samples.
            juce::AudioBuffer<float> view (actual.getArrayOfWritePointers(), channels, start, n);
            auto up = framework.processSamplesUp (frameworkBlock);
            auto block = ours.up (view, 0, n);
            ASSERT_EQ (block.numChannels, channels);
            // The reported length must equal the framework's oversampled length.
            ASSERT_EQ (block.numSamples, (int) up.getNumSamples());
            for (int c = 0; c < channels; ++c)
            {
                ASSERT_TRUE (sameBits (up.getChannelPointer ((size_t) c), block.channels[c], block.numSamples))
                    << "up, block at " << start;
                // Both are shaped identically, so the down stages see the same new input.
                shape (up.getChannelPointer ((size_t) c), block.numSamples);
                shape (block.channels[c], block.numSamples);
            }
            framework.processSamplesDown (frameworkBlock);
            ours.down (view, 0, n);
            for (int c = 0; c < channels; ++c)
                ASSERT_TRUE (sameBits (expected.getReadPointer (c, start), actual.getReadPointer (c, start), n))
                    << "down, block at " << start;
            start += n;
        }
    }
}

TEST (Oversampler, ResetReturnsToTheFreshState)
{
    // `used` takes noise and a reset; both then take identical signals and must give identical
    // bits.
    ombrel::detail::Oversampler used (2), fresh (2);
    used.prepare (128);
    fresh.prepare (128);
    auto noise = testSignal (2, 512);
    // The empty callback leaves the oversampled samples as they are.
    used.process (noise, [] (auto&) {});
    used.reset();

    auto a = testSignal (2, 512), b = testSignal (2, 512);
    used.process (a, [] (auto&) {});
    fresh.process (b, [] (auto&) {});
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameBits (a.getReadPointer (c), b.getReadPointer (c), 512));
}

TEST (Oversampler, UnpreparedOversamplerLeavesTheBufferAsItCame)
{
    ombrel::detail::Oversampler o (1);
    auto buffer = testSignal (2, 64);
    const auto original = testSignal (2, 64);
    const auto block = o.up (buffer, 0, 64);
    // Unprepared, up gives no channels but still the oversampled count, 128 for one stage on 64
    // samples.
    EXPECT_EQ (block.numChannels, 0);
    EXPECT_EQ (block.numSamples, 128);
    o.down (buffer, 0, 64);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (sameBits (buffer.getReadPointer (c), original.getReadPointer (c), 64));
}

TEST (Oversampler, ProcessingAllocatesNothing)
{
    ombrel::detail::Oversampler o (2);
    o.prepare (128);
    auto buffer = testSignal (2, 1024);
    // The guard spans the whole process call, callback included; fastTanh shapes only channel 0.
    korvane::test::RealtimeGuard guard;
    o.process (buffer, [] (auto& block) { ombrel::detail::fastTanh (block.channels[0], block.numSamples); });
    EXPECT_TRUE (guard.violations().clean());
}
} // namespace

} // namespace oversamplerTest
