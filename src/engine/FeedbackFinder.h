#pragma once

#include <array>
#include <cmath>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The acoustic feedback finder's state: one Goertzel detector per semitone from 80 Hz up
    (57 of them), with its accumulators and the frequency it found. */
struct FeedbackFinder
{
    static constexpr int detectorCount = 57;

    double sampleRate = 48000.0;
    std::array<float, detectorCount> coefficients {};
    std::array<float, detectorCount> s1 {}, s2 {};
    int samplesAccumulated = 0;
    float resultFrequency = 0.0f;

    /** Coefficients 2·cos(2π·f / rate) for f = 80·2^(k/12) Hz; every accumulator and the result zeroed. */
    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        for (int k = 0; k < detectorCount; ++k)
        {
            const auto f = 80.0 * std::pow (2.0, k / 12.0);
            coefficients[(size_t) k] = (float) (2.0 * std::cos (juce::MathConstants<double>::twoPi * f / rate));
        }
        s1.fill (0.0f);
        s2.fill (0.0f);
        samplesAccumulated = 0;
        resultFrequency = 0.0f;
    }
};

} // namespace ombrel
