#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The input calibration measurement's state: the request word, the 16 band-pass filters and
    their usable flags. The first six bands are those of the six-band input correction, the last
    ten the octave bands of the ten-band Tone Assist EQ. */
class CalibrationAnalyser
{
public:
    static constexpr int bandCount = 16;
    static constexpr std::array<float, bandCount> centres { 100.0f, 250.0f, 630.0f, 1600.0f, 4000.0f, 8000.0f,
                                                            31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f,
                                                            2000.0f, 4000.0f, 8000.0f, 16000.0f };

    struct BandFilter
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        /** The centre lies below 0.45 · rate, so the band can be measured. */
        bool usable = false;
        /** The frequency the filter was designed at: min(centre, 0.4 · rate). */
        float designFrequency = 0.0f;
    };

    /** Request word: high 32 bits generation, low 32 bits the duration in ms. */
    std::atomic<std::uint64_t> request { 0 };
    /** Whether a measurement is running. */
    std::atomic<int> stateFlag { 0 };
    double sampleRate = 48000.0;
    std::array<BandFilter, bandCount> bands {};

    /** Cancels any measurement and builds the band filters (Q 1.1) for `rate`. */
    void prepare (double rate) noexcept
    {
        sampleRate = rate;

        auto word = request.load (std::memory_order_acquire);
        for (;;)
        {
            const auto generation = (word >> 32) + 1;
            if (request.compare_exchange_weak (word, (generation << 32), std::memory_order_release,
                                               std::memory_order_acquire))
                break;
        }
        stateFlag.store (0, std::memory_order_release);

        for (size_t k = 0; k < bands.size(); ++k)
        {
            auto& band = bands[k];
            const auto centre = (double) centres[k];
            band.usable = centre < 0.45 * rate;
            const auto f = std::min (centre, 0.4 * rate);
            band.designFrequency = (float) f;
            const auto w = juce::MathConstants<double>::twoPi * f / rate;
            const auto alpha = std::sin (w) / 2.2;
            const auto norm = 1.0 + alpha;
            band.b0 = (float) (alpha / norm);
            band.b1 = 0.0f;
            band.b2 = (float) (-alpha / norm);
            band.a1 = (float) (-2.0 * std::cos (w) / norm);
            band.a2 = (float) ((1.0 - alpha) / norm);
            band.s1 = band.s2 = 0.0f;
        }
    }
};

} // namespace ombrel
