#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ombrel
{
class NamBackend;
struct Parameters;

/** The gain, tone and 20 Hz high-pass around the amplifier capture (Amplifier with ampMode 3). The gain knob
    sets the level into the capture: 0.28 is unity, 0 is -6.72 dB, 1 is +17.28 dB, before namAmpInputDb. */
class NamAmplifierStage
{
public:
    /** Jumps the gains to the preset's values, designs the high-pass and clears the filters. */
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    /** Input gain, the capture, then tone, high-pass and output gain, in place on up to two channels. */
    void process (juce::AudioBuffer<float>& buffer, NamBackend& capture, const Parameters& parameters) noexcept;
    /** Clears the filter memories; gains and designs stay. */
    void reset() noexcept;

private:
    double sampleRate = 48000.0;
    detail::LinearRamp inputGain, outputGain;
    // Bass, mid, treble, presence, then the fixed high-pass.
    std::array<detail::Biquad, 5> sections {};
};

/** The cuts, mix and level after the cabinet model (Cabinet effect). */
class CabinetPostStage
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    /** Low cut and high cut on the cabinet's output, mixed with `dry` (the input aligned with the cabinet's
        latency, at least as long and as wide as `buffer`) and scaled by the level. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, const Parameters& parameters) noexcept;
    void reset() noexcept;
    /** Samples the mix and level take to reach a new setting. */
    int rampLength() const noexcept { return mix.getRampLength(); }

private:
    double sampleRate = 48000.0;
    detail::LinearRamp mix, level;
    detail::Biquad lowCut, highCut;
};

/** The gains, DC blocker and calibrated mix around the pedal capture (NAM Zodod). */
class NamPedalStage
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    /** Input gain, the capture, then (when the calibration mode allows) the DC blocker, output gain and the mix
        with `dry`, the pedal's input before its input gain. */
    void process (juce::AudioBuffer<float>& buffer, NamBackend& capture, const juce::AudioBuffer<float>& dry,
                  const Parameters& parameters) noexcept;
    /** Clears the DC blocker's memories. */
    void reset() noexcept;

private:
    detail::LinearRamp inputGain, outputGain, mix;
    double pole = 0.0;
    double previousInput[2] {};
    double previousOutput[2] {};
};

} // namespace ombrel
