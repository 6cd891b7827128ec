#pragma once

#include <array>
#include <cmath>
#include <vector>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The tuner's feed side: the low-pass, the decimation to about 6 kHz and the sample FIFO the
    pitch detector reads. The host rig owns one and re-prepares it for every sample rate. */
class Tuner
{
public:
    static constexpr int fifoSize = 16384;
    static constexpr int ringSize = 1024;

    Tuner() : fifo (fifoSize), fifoStorage ((size_t) fifoSize, 0.0f) {}

    /** Resets the FIFO, the analysis ring and the feed state, and designs the decimation for `rate`:
        factor max(1, round(rate / 6000)) and a Butterworth low-pass at min(0.45 · rate, 1600) Hz. */
    void prepare (double rate) noexcept
    {
        fifo.reset();
        ring.fill (0.0f);
        ringWriteIndex = 0;
        totalReceived = 0;
        decimationCounter = 0;

        decimationFactor = std::max (1, (int) std::round (rate / 6000.0));
        decimatedRate = rate / decimationFactor;

        filterState = { 0.0f, 0.0f };
        const auto fc = std::min (0.45 * rate, 1600.0);
        const auto w = juce::MathConstants<double>::twoPi * fc / rate;
        const auto alpha = std::sin (w) / std::sqrt (2.0);
        const auto cosW = std::cos (w);
        const auto norm = 1.0 + alpha;
        b0 = (float) ((1.0 - cosW) / 2.0 / norm);
        b1 = (float) ((1.0 - cosW) / norm);
        b2 = b0;
        a1 = (float) (-2.0 * cosW / norm);
        a2 = (float) ((1.0 - alpha) / norm);
    }

    int factor() const noexcept { return decimationFactor; }
    double rate() const noexcept { return decimatedRate; }

    juce::AbstractFifo fifo;
    std::vector<float> fifoStorage;
    std::array<float, ringSize> ring {};
    int ringWriteIndex = 0;
    juce::int64 totalReceived = 0;

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    std::array<float, 2> filterState {};
    int decimationFactor = 8;
    int decimationCounter = 0;
    double decimatedRate = 6000.0;
};

} // namespace ombrel
