#pragma once

#include <limits>

#include "dsp/Biquad.h"
#include "dsp/Oversampler.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** A fuzz pedal: one hard-driven, biased tanh stage with an asymmetric clamp, at twice the device
    rate. The bias (-1..1) makes the clipping asymmetric. */
class Fuzz
{
public:
    struct Controls
    {
        float gain = 0.0f, tone = 0.0f, level = 0.0f, bias = 0.0f;
    };

    /** Off the audio thread: sizes the oversampler, clears every memory and sets the ramps (25 ms at
        the oversampled rate) to `start` without ramping. */
    void prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start);

    /** Audio thread: one or two channels in place. */
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::SmoothControls<4>& controlRamps() const noexcept { return ramps; }

private:
    detail::Oversampler oversampler { 1 };
    double rate = 96000.0;
    detail::SmoothControls<4> ramps;
    detail::Biquad inputHighPass, toneLowPass, dcBlock;
    /** tanh of the bias stage's offset, taken again only when the (ramped) bias moves. */
    float offsetOf = std::numeric_limits<float>::quiet_NaN(), offset = 0.0f;
};

/** Tape saturation: pre-emphasis, a tanh stage normalised by its drive, de-emphasis and a head bump,
    mixed with the clean signal. */
class TapeSaturation
{
public:
    struct Controls
    {
        float drive = 0.0f, tone = 0.0f, mix = 0.0f;
    };

    void prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start);
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }

private:
    detail::Oversampler oversampler { 1 };
    double rate = 96000.0;
    detail::SmoothControls<3> ramps;
    detail::Biquad inputHighPass, preEmphasis, deEmphasis, headBump, toneLowPass;
};

/** An analogue-style octaver: a square wave one octave down that follows the input's envelope, the
    full-wave rectified input one octave up, and the dry signal. */
class Octaver
{
public:
    struct Controls
    {
        float down = 0.0f, up = 0.0f, dry = 0.0f, tone = 0.0f;
    };

    void prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start);
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }

private:
    detail::Oversampler oversampler { 1 };
    double rate = 96000.0;
    detail::SmoothControls<4> ramps;
    detail::Biquad detector, upHighPass, downHighPass, upToneLowPass, downToneLowPass;
    float envelope[2] {};
    float sign[2] { 1.0f, 1.0f };
    bool armed[2] {};
};

/** A power amplifier stage in four voicings (`powerAmpMode` 0..3, nearest column outside) with a
    supply sag that lowers the drive as the level rises. Every control is clamped to 0..1. */
class PowerAmp
{
public:
    struct Controls
    {
        int mode = 0;
        float drive = 0.0f, sag = 0.0f, level = 0.0f, resonance = 0.0f, presence = 0.0f;
    };

    /** Off the audio thread: sizes the oversampler, clears every memory and sets the ramps to drive
        0.25, sag 0.35 and level 0.65, which glide to the preset's values over the first 25 ms. */
    void prepare (double deviceSampleRate, int maximumBlockSize);
    void process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

    /** Audio thread: back to silence (filter memories, envelopes and the oversampler cleared); the
        controls keep their values. For a block leaving the layout. */
    void reset() noexcept;

    int latencySamples() const noexcept { return oversampler.latencySamples(); }
    const detail::SmoothControls<3>& controlRamps() const noexcept { return ramps; }
    const detail::Biquad& presenceSection() const noexcept { return presence; }

private:
    detail::Oversampler oversampler { 1 };
    double rate = 96000.0;
    detail::SmoothControls<3> ramps;
    detail::Biquad inputHighPass, resonance, presence, lowPass, highPass16;
    float envelope[2] {};
};

} // namespace ombrel
