/*
 * Builds repeatable test signals as float vectors, seeded uniform noise and a sampled sine, and
 * copies a left and a right vector into a two-channel JUCE buffer.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace korvane::test
{

/** Uniform noise in [-1, 1), the same for the same seed. */
inline std::vector<float> noiseSamples (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) length);
    for (auto& x : out)
        x = random.nextFloat() * 2.0f - 1.0f;
    return out;
}

inline std::vector<float> sineSamples (double frequency, int length, float amplitude, double sampleRate)
{
    std::vector<float> out ((size_t) length);
    // Sample n is amplitude times sin(2π·f·n/rate), evaluated in double; 1000 Hz at 48 kHz repeats
    // every 48 samples.
    for (int n = 0; n < length; ++n)
        out[(size_t) n] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate);
    return out;
}

inline juce::AudioBuffer<float> stereoBuffer (const std::vector<float>& left, const std::vector<float>& right)
{
    // The buffer length comes from left alone, so right is expected to be the same length.
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

} // namespace korvane::test
