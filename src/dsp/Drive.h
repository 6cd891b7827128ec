#pragma once

#include "dsp/Biquad.h"
#include "dsp/Oversampler.h"
#include "dsp/Shaping.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>

namespace ombrel
{

/** The Overdrive pedal and the legacy Distortion model: a high-pass, one waveshaper, a DC block and
    a tone low-pass at twice the device rate. Controls are 0..1; values outside are clamped. */
class Drive
{
public:
    /** Off the audio thread: sizes the oversampler, clears every memory and sets the gain ramp to 1.0
        and the level ramp to 0.5 (25 ms at the oversampled rate, not ramping). */
    void prepare (double deviceSampleRate, int maximumBlockSize);

    /** Audio thread: one or two channels in place, with the overdrive voicing or, when `distortion`
        is set, the distortion voicing. */
    void process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level, bool distortion) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::Oversampler& oversampling() const noexcept { return oversampler; }

    const detail::LinearRamp& gainRamp() const noexcept { return gainSmoothing; }
    const detail::LinearRamp& levelRamp() const noexcept { return levelSmoothing; }
    const detail::Biquad& toneSection() const noexcept { return toneLowPass; }
    double processingRate() const noexcept { return oversampledRate; }

private:
    detail::Oversampler oversampler { 1 };
    detail::Biquad inputHighPass, toneLowPass, dcBlock;
    detail::LinearRamp gainSmoothing, levelSmoothing;
    // The waveshaper's input and output per channel for one oversampled block.
    detail::ShaperRows rows;
    double oversampledRate = 96000.0;
};

/** What the two staged distortion models share: a fixed filter path around two clipping stages, a
    DC block and a tone low-pass, with gain and level ramped over 25 ms at the oversampled rate. */
class StagedDistortion
{
public:
    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::Oversampler& oversampling() const noexcept { return oversampler; }

    const detail::SmoothControls<2>& gainAndLevel() const noexcept { return controls; }
    const detail::Biquad& toneSection() const noexcept { return toneLowPass; }
    double processingRate() const noexcept { return oversampledRate; }

protected:
    explicit StagedDistortion (int stages) : oversampler (stages), oversampledRate (48000.0 * (1 << stages)) {}

    void prepareStages (double deviceSampleRate, int maximumBlockSize, float gainStart, float levelStart);

    /** The constants of the two clipping stages: the first stage's bias and the output gain. */
    struct Stages
    {
        float bias, outputGain;
    };

    /** Ramps gain and level toward the clamped controls and runs the filter path over every
        oversampled sample: tanh(k₁·a + bias) − tanh(bias) on the filtered input a, then
        `secondShape` (Floats4) on k₂ times the filtered result, where (k₁, k₂) = `gains` (g). */
    template <typename Gains, typename SecondShape>
    void render (juce::AudioBuffer<float>& buffer, float gain, float level, Stages stages, Gains&& gains,
                 SecondShape&& secondShape) noexcept;

    detail::Oversampler oversampler;
    detail::SmoothControls<2> controls;
    detail::Biquad stageA, stageB, stageC, stageD, toneLowPass, dcBlock;
    detail::ShaperRows rows;
    double oversampledRate;
};

/** "Forge High Gain": 2x oversampled. */
class HighGainDistortion : public StagedDistortion
{
public:
    HighGainDistortion() : StagedDistortion (1) {}

    /** Off the audio thread: sizes the oversampler, clears every memory and sets the gain ramp to 0.4
        and the level ramp to 0.5 (not ramping). Every section is designed per call. */
    void prepare (double deviceSampleRate, int maximumBlockSize);

    /** Audio thread: one or two channels in place; gain, tone and level are clamped to 0..1. */
    void process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level) noexcept;
};

/** "Forge Smooth Lead": 4x oversampled, gains in decibel steps for a smoother sweep. */
class SmoothLeadDistortion : public StagedDistortion
{
public:
    SmoothLeadDistortion() : StagedDistortion (2) {}

    /** Off the audio thread: sizes the oversampler, clears every memory, sets the gain ramp to 0.65
        and the level ramp to 0.25 (not ramping) and designs the fixed filter path. */
    void prepare (double deviceSampleRate, int maximumBlockSize);

    /** Audio thread: one or two channels in place; gain, tone and level are clamped to 0..1. */
    void process (juce::AudioBuffer<float>& buffer, float gain, float tone, float level) noexcept;

private:
    // The stage gains of the last ramped gain value.
    float lastGain = -1.0f;
    std::pair<float, float> lastGains { 1.0f, 0.5f };
};

} // namespace ombrel
