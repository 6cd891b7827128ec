#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace korvane::test
{

/** Two channels of `samples` uniform noise in -level..level, the same for the same seed. */
inline juce::AudioBuffer<float> stereoNoise (int samples, float level = 0.5f, unsigned seed = 1)
{
    juce::AudioBuffer<float> buffer (2, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-level, level);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, d (rng));
    return buffer;
}

/** Fails at the first sample where the two buffers differ in any bit of any channel. */
inline void expectBitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

} // namespace korvane::test
