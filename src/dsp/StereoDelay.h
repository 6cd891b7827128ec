#pragma once

#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace ombrel
{

/** The Delay effect: two 4.1 s lines read by four models (digital, tape, ping-pong, analog) whose
    signals are blended by gliding weights, so a model change never clears or resizes anything.
    Mixes its own wet signal with the dry input; works in place on one or two channels. */
class StereoDelay
{
public:
    /** Sizes and clears the lines; the ramps start from 420 ms, feedback 0.3, mix 0.18 and the digital
        model, so a fresh block glides to the preset's settings. Allocates. */
    void prepare (double sampleRate);

    /** Audio thread: reads the delay fields of `parameters` and processes `buffer` in place. A mono
        buffer gets channel 0 only; both lines still run on that input. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Clears the lines and filter states (silence), keeping the ramps where they are. */
    void reset() noexcept;

    /** The delay in milliseconds the controls ask for, before the 10 .. 4000 ms limits. */
    static float requestedMilliseconds (const Parameters& parameters) noexcept;

    int getLineLength() const noexcept { return lineLength; }
    const detail::LinearRamp& delayRamp() const noexcept { return delaySamples; }
    const detail::LinearRamp& feedbackRamp() const noexcept { return feedback; }
    const detail::LinearRamp& pingPongRamp() const noexcept { return pingPongWeight; }
    const std::vector<float>& leftLine() const noexcept { return lines[0].samples; }

private:
    /** One channel's line and the filter states of its wet path. */
    struct Line
    {
        std::vector<float> samples;
        float toneState = 0.0f;
        float darkState = 0.0f;

        /** The wet signal of the blended models for `read`, a sample read from this line: the tone
            low-pass (coefficient `t`), the tape model's saturation blended in by `tape`, and the
            analog model's darker (coefficient `a`) saturated copy blended in by `analog`. */
        float wet (float read, float t, float a, float tape, float analog) noexcept;
        void clear() noexcept;
    };

    Line lines[2]; // left, right
    detail::LinearRamp feedback, mix, delaySamples;
    detail::LinearRamp tapeWeight, pingPongWeight, analogWeight;
    double sampleRate = 48000.0;
    int lineLength = 0;
    int writeIndex = 0;
    float wowPhase = 0.0f;
};

} // namespace ombrel
