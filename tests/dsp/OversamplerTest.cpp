#include "dsp/Oversampler.h"
#include "dsp/Shaping.h"
#include "support/AllocationGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace
{
/** Noise with a loud start, a quiet stretch that lets the filter memories decay toward the snapping
    threshold, and silence at the end. */
juce::AudioBuffer<float> testSignal (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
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
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

struct OversamplerCase
{
    int stages, channels, maximumBlock;
};

TEST (Oversampler, MatchesTheFrameworkOversamplerBitForBit)
{
    const OversamplerCase cases[] { { 1, 2, 128 }, { 2, 2, 128 }, { 1, 1, 64 }, { 2, 1, 37 } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.stages << " stages, " << k.channels << " channels");
        juce::dsp::Oversampling<float> framework (2, (size_t) k.stages,
                                                  juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        framework.initProcessing ((size_t) k.maximumBlock);
        ombrel::detail::Oversampler ours (k.stages);
        ours.prepare (k.maximumBlock);
        EXPECT_EQ (ours.latency(), framework.getLatencyInSamples());

        auto expected = testSignal (k.channels, 6000);
        auto actual = testSignal (k.channels, 6000);
        // Blocks of changing length, up to the prepared maximum.
        int start = 0;
        for (int b = 0; start < expected.getNumSamples(); ++b)
        {
            const auto n = std::min ({ 1 + (b * 29) % k.maximumBlock, expected.getNumSamples() - start });
            juce::dsp::AudioBlock<float> frameworkBlock (expected.getArrayOfWritePointers(), (size_t) k.channels,
                                                         (size_t) start, (size_t) n);
            auto up = framework.processSamplesUp (frameworkBlock);
            auto block = ours.up (actual, start, n);
            ASSERT_EQ (block.numChannels, k.channels);
            ASSERT_EQ (block.numSamples, (int) up.getNumSamples());
            for (int c = 0; c < k.channels; ++c)
            {
                ASSERT_TRUE (sameBits (up.getChannelPointer ((size_t) c), block.channels[c], block.numSamples))
                    << "up, block at " << start;
                shape (up.getChannelPointer ((size_t) c), block.numSamples);
                shape (block.channels[c], block.numSamples);
            }
            framework.processSamplesDown (frameworkBlock);
            ours.down (actual, start, n);
            for (int c = 0; c < k.channels; ++c)
                ASSERT_TRUE (sameBits (expected.getReadPointer (c, start), actual.getReadPointer (c, start), n))
                    << "down, block at " << start;
            start += n;
        }
    }
}

TEST (Oversampler, ResetReturnsToTheFreshState)
{
    ombrel::detail::Oversampler used (2), fresh (2);
    used.prepare (128);
    fresh.prepare (128);
    auto noise = testSignal (2, 512);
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
    korvane::test::RealtimeGuard guard;
    o.process (buffer, [] (auto& block) { ombrel::detail::fastTanh (block.channels[0], block.numSamples); });
    EXPECT_TRUE (guard.violations().clean());
}

TEST (FastTanh, StaysWithinAMillionthOfTheLibraryTanh)
{
    // Every 61st float from 0 to 12 covers the small-argument range, the knee and the saturation.
    double worst = 0.0;
    for (auto bits = std::bit_cast<std::uint32_t> (0.0f); bits < std::bit_cast<std::uint32_t> (12.0f); bits += 61)
    {
        const auto x = std::bit_cast<float> (bits);
        const auto f = ombrel::detail::fastTanh (x);
        worst = std::max (worst, std::abs ((double) f - (double) std::tanh (x)));
        ASSERT_EQ (ombrel::detail::fastTanh (-x), -f) << x;
    }
    EXPECT_LE (worst, 1.0e-6);
}

TEST (FastTanh, EdgeValues)
{
    struct Case
    {
        float x, expected;
    };
    const Case cases[] { { 0.0f, 0.0f }, { 9.5f, 1.0f }, { -9.5f, -1.0f }, { 40.0f, 1.0f },
                         { INFINITY, 1.0f }, { -INFINITY, -1.0f }, { 1.0e-30f, 1.0e-30f } };
    for (const auto& k : cases)
        EXPECT_EQ (ombrel::detail::fastTanh (k.x), k.expected) << k.x;
    EXPECT_FALSE (std::signbit (ombrel::detail::fastTanh (0.0f)));
    EXPECT_TRUE (std::isnan (ombrel::detail::fastTanh (NAN)));
}

TEST (FastTanh, BufferAndSingleValuesAgreeBitForBit)
{
    float values[11];
    float expected[11];
    for (int i = 0; i < 11; ++i)
        expected[i] = ombrel::detail::fastTanh (values[i] = 0.37f * (float) (i - 5));
    ombrel::detail::fastTanh (values, 11);
    EXPECT_TRUE (sameBits (values, expected, 11));
}
} // namespace
