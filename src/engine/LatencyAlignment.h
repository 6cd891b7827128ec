#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace ombrel
{

/** Delays up to two channels in place by a whole number of samples, so that two signals with different
    latencies line up where they meet. A change of delay glides by 1/64 sample per sample, interpolating
    between neighbouring samples, instead of jumping and clicking; the first call after a reset adopts
    its delay at once. */
class LatencyAlignment
{
public:
    /** Sizes both lines to `lineSize` samples (delays up to lineSize - 2) and resets. Allocates. */
    void prepare (int lineSize);

    /** Clears the lines; the next process() adopts its delay at once. */
    void reset() noexcept;

    /** Delays channels 0 and 1 of `buffer` by `delaySamples` (limited to 0 .. size - 2). */
    void process (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept;

    int lineSize() const noexcept { return size; }
    float delay() const noexcept { return currentDelay; }

private:
    std::array<std::vector<float>, 2> lines { std::vector<float> (2, 0.0f), std::vector<float> (2, 0.0f) };
    int size = 2;
    int writeIndex = 0;
    float currentDelay = 0.0f;
    bool jump = true;
};

} // namespace ombrel
