#pragma once

#include "dsp/Biquad.h"
#include "dsp/Oversampler.h"
#include "dsp/Shaping.h"
#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** The three "Zuvedo" guitar amplifier models (`ampMode` 0, 1, 2): a biased tanh stage (a second,
    softer one for the lead model), then a four-band tone stack, at twice the device rate. */
class Amplifier
{
public:
    /** Off the audio thread: sizes the oversampler for `maximumBlockSize`, clears every memory and
        sets the drive ramp to 1.0 and the level ramp to 0.7, not ramping. */
    void prepare (double deviceSampleRate, int maximumBlockSize);

    /** Audio thread: one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    /** Delay of the oversampler, in whole device samples. */
    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::Oversampler& oversampling() const noexcept { return oversampler; }

    const detail::LinearRamp& driveRamp() const noexcept { return drive; }
    const detail::LinearRamp& levelRamp() const noexcept { return level; }
    double processingRate() const noexcept { return rate; }

private:
    detail::Oversampler oversampler { 1 };
    detail::Biquad bass, mid, treble, presence;
    detail::Biquad inputHighPass, outputHighPass;
    detail::LinearRamp drive, level;
    detail::ShaperRows rows;
    double rate = 96000.0;
};

/** The five voiced guitar amplifier models (`ampMode` 4..8): one to three clipping stages with
    interstage filters, a supply sag driven by the first stage's envelope and a four-band tone stack,
    at twice the device rate. */
class ExpandedAmplifier
{
public:
    /** Off the audio thread: sizes the oversampler, sets the gain ramp to 0.28 and the level ramp to
        0.7 (25 ms, not ramping) and clears every memory. */
    void prepare (double deviceSampleRate, int maximumBlockSize);

    /** Audio thread: one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::Oversampler& oversampling() const noexcept { return oversampler; }

    const detail::SmoothControls<2>& gainAndLevel() const noexcept { return controls; }
    double processingRate() const noexcept { return rate; }

private:
    detail::Oversampler oversampler { 1 };
    detail::SmoothControls<2> controls;
    detail::Biquad inputHighPass, preEmphasis, bass, mid, treble, presence, highPass18, finalLowPass;
    detail::Biquad interstageHighPass[2], interstageLowPass[2];
    float envelope[2] {};
    detail::ShaperRows rows;
    double rate = 96000.0;
};

} // namespace ombrel
