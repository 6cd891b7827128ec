#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"
#include "model/ParametricEq.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ombrel
{

/** The rig's smoothed parametric equaliser: the six-band instrument input correction and the ten-band
    Tone Assist EQ. Every value of the curve is ramped (35 ms; the cuts fade in and out over 20 ms), so
    live edits do not click. A flat curve with both cuts off costs only its output gain. */
class SixBandCorrection
{
public:
    static constexpr int maxBands = ParametricEq::maxBands;

    /** Jumps every ramp to `curve`, fixes the band count and clears every section. */
    void prepare (double sampleRate, const ParametricEq::Settings& curve) noexcept;

    /** Audio thread: filters up to two channels of `buffer` in place, gliding toward `curve`. */
    void process (juce::AudioBuffer<float>& buffer, const ParametricEq::Settings& curve) noexcept;

    /** Audio thread: clears every section's memories, so the next call starts from rest. */
    void reset() noexcept { clearSections(); }

    int bandCount() const noexcept { return bands; }
    const detail::LinearRamp& gainRamp (int band) const noexcept { return values[(size_t) band]; }
    const detail::LinearRamp& lowCutWeight() const noexcept { return lowCutMix; }
    const detail::LinearRamp& highCutWeight() const noexcept { return highCutMix; }
    const detail::Biquad& lowCutSection() const noexcept { return lowCut; }
    const detail::Biquad& highCutSection() const noexcept { return highCut; }

private:
    static constexpr int frequencyOffset = maxBands;
    static constexpr int qOffset = 2 * maxBands;
    static constexpr int lowCutIndex = 3 * maxBands;
    static constexpr int highCutIndex = lowCutIndex + 1;
    static constexpr int valueCount = highCutIndex + 1;
    static constexpr int coefficientInterval = 16;

    void setTargets (const ParametricEq::Settings& curve) noexcept;
    bool flat() const noexcept;
    void clearSections() noexcept;

    // Gains (dB), frequencies (Hz) and Qs of the ten bands, then the low-cut and high-cut frequencies.
    std::array<detail::LinearRamp, valueCount> values {};
    detail::LinearRamp output;
    detail::LinearRamp lowCutMix, highCutMix;
    int bands = 6;
    double sampleRate = 48000.0;
    std::array<detail::Biquad, maxBands> sections {};
    detail::Biquad lowCut, highCut;
    std::array<bool, maxBands> active {};
};

} // namespace ombrel
