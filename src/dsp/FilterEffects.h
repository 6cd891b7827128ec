#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ombrel
{

/** The Equalizer effect: a six-band graphic, a three-band studio parametric and a tilt with low and
    high cuts. All three chains run on every sample and are blended by 20 ms mode weights, so a mode
    change crossfades; `eqLevel` scales the studio and tilt outputs only. Works in place on up to two
    channels; coefficients follow the 35 ms control ramps every 32 samples. */
class Equalizer
{
public:
    /** The thirteen sections in chain order. */
    enum Section
    {
        graphic100, graphic250, graphic630, graphic1600, graphic4000, graphic8000,
        studioLow, studioMid, studioHigh,
        tiltLow, tiltHigh, lowCut, highCut,
        sectionCount
    };

    /** Sets every control and the mode weights to `parameters` without a glide and clears the
        filters. */
    void prepare (double sampleRate, const Parameters& parameters) noexcept;

    /** Audio thread: glides toward the equalizer fields of `parameters` and filters `buffer`. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Clears the filter memories (silence), keeping the controls. */
    void reset() noexcept;

    const detail::Biquad& section (Section s) const noexcept { return sections[(size_t) s]; }
    const detail::LinearRamp& modeWeight (int mode) const noexcept { return weights[(size_t) mode]; }

private:
    static constexpr int controlCount = 16;
    static constexpr int subBlock = 32;

    static std::array<float, controlCount> controlsOf (const Parameters& parameters) noexcept;
    void design (const std::array<float, controlCount>& values) noexcept;

    std::array<detail::LinearRamp, controlCount> controls;
    std::array<detail::LinearRamp, 3> weights;
    std::array<detail::Biquad, sectionCount> sections;
    double sampleRate = 48000.0;
};

/** The Wah effect: a resonant band-pass on a trapezoidal state-variable filter swept from 250 Hz to
    3500 Hz, by the pedal position or (auto mode) by the picking envelope; the two modes crossfade over
    25 ms. Keeps a tenth of the dry signal under the band. */
class Wah
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept;

    float centreFrequency() const noexcept { return centre; }

private:
    detail::SmoothControls<5> controls;  // position, sensitivity, q, mix, mode
    float envelope = 0.0f;
    float rise = 0.0f, fall = 0.0f;
    float g = 0.0f;
    float centre = 250.0f;
    float ic1[2] {}, ic2[2] {};
    double sampleRate = 48000.0;
};

/** The Resonant Filter effect: a trapezoidal state-variable low-pass with a resonance control, mixed
    with the dry signal. */
class ResonantFilter
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept;

private:
    detail::SmoothControls<3> controls;  // cutoff, resonance, mix
    float g = 0.0f;
    float ic1[2] {}, ic2[2] {};
    double sampleRate = 48000.0;
};

} // namespace ombrel
