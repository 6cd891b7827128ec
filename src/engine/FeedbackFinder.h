#pragma once

#include <array>
#include <atomic>
#include <cmath>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The acoustic feedback finder: one Goertzel detector per semitone from 80 Hz up (57 of them).
    On request it listens for a tone that keeps growing on the same semitone, frame after frame,
    and reports its frequency; it gives up after eight seconds. Audio thread only, except prepare. */
struct FeedbackFinder
{
    static constexpr int detectorCount = 57;
    static constexpr int frameLength = 2048;
    /** Rising frames in a row that make a ringing tone. */
    static constexpr int risingFramesToReport = 12;

    double sampleRate = 48000.0;
    std::array<float, detectorCount> coefficients {};
    std::array<float, detectorCount> s1 {}, s2 {};
    int samplesAccumulated = 0;
    float resultFrequency = 0.0f;

    int frames = 0;
    int risingFrames = 0;
    int lastPeakBin = 0;
    int totalSamples = 0;
    float lastLevelDb = 0.0f;
    bool active = false;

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
        frames = risingFrames = lastPeakBin = totalSamples = 0;
        lastLevelDb = 0.0f;
        active = false;
    }

    /** Listens to `n` samples while `requested` is set. A found frequency is stored in `frequency`
        and the request cleared; so is a request that timed out, with `frequency` left at 0. */
    void process (const float* samples, int n, std::atomic<bool>& requested, std::atomic<float>& frequency) noexcept;

private:
    void analyseFrame (std::atomic<bool>& requested, std::atomic<float>& frequency) noexcept;
};

} // namespace ombrel
