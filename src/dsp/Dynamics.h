#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

// The rig's dynamics and level blocks. Every one is linked across channels: one detector follows the
// largest absolute sample of all channels and one gain multiplies every channel, so the stereo image
// never leans when one side is louder. A buffer without channels still moves each block's state on by
// its sample count (with a peak of 0), so time keeps passing for a block that hears nothing.
//
// prepare() is for the preparation thread; process() and reset() are for the audio thread and never
// allocate, lock or wait.

/** Noise gate: instant-attack envelope, opens at the threshold, closes below 0.55 of it once a 25 ms
    hold has run out; the gain opens in about 1.5 ms and closes with the release time. */
class Gate
{
public:
    struct Settings
    {
        float thresholdDb = -60.0f;
        float releaseMs = 100.0f;
    };

    void prepare (double sampleRate) noexcept;
    /** Back to a closed gate with a silent envelope. */
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    float envelope() const noexcept { return env; }
    float gain() const noexcept { return currentGain; }
    int holdCounter() const noexcept { return hold; }
    bool isOpen() const noexcept { return open; }

private:
    double sampleRate = 48000.0;
    float envelopeRelease = 0.0f;
    float gainAttack = 0.0f;
    int holdLength = 0;

    float env = 0.0f;
    float currentGain = 0.0f;
    int hold = 0;
    bool open = false;
};

/** Peak compressor with a 6 dB soft knee and a parallel (dry) mix; makeup lifts only the compressed part. */
class Compressor
{
public:
    struct Settings
    {
        float thresholdDb = -20.0f;
        float ratio = 4.0f;
        float attackMs = 10.0f;
        float releaseMs = 100.0f;
        float makeupDb = 0.0f;
        float mix = 1.0f;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    float envelope() const noexcept { return env; }
    float reductionDb() const noexcept { return smoothedReduction; }

private:
    double sampleRate = 48000.0;
    float env = 0.0f;
    float smoothedReduction = 0.0f;
};

/** Volume pedal: gain p·(1 − v) + p²·v for position p and curve v (0 linear, 1 audio taper); both glide
    over 15 ms, so a curve change fades between the two laws. */
class Volume
{
public:
    struct Settings
    {
        float position = 1.0f;
        int curve = 0;
    };

    /** Ramps start at `settings` without moving. */
    void prepare (double sampleRate, const Settings& settings) noexcept;
    /** Nothing to silence: the block holds no audio. */
    void reset() noexcept {}
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    const detail::SmoothControls<2>& controls() const noexcept { return ramps; }

private:
    detail::SmoothControls<2> ramps;
};

/** Clean boost: a gain in dB through a 1400 Hz high shelf of 6 dB per unit of tone. */
class Boost
{
public:
    struct Settings
    {
        float db = 0.0f;
        float tone = 0.0f;
    };

    void prepare (double sampleRate, const Settings& settings) noexcept;
    /** Clears the shelf's memory; the controls stay where they are. */
    void reset() noexcept;
    /** Processes the first two channels. */
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    const detail::SmoothControls<2>& controls() const noexcept { return ramps; }
    const detail::Biquad& shelf() const noexcept { return filter; }

private:
    double sampleRate = 48000.0;
    detail::SmoothControls<2> ramps;
    detail::Biquad filter;
};

/** Auto swell: notes that start after a pause fade in over the attack time; the swell closes again once
    the level falls below half the threshold. */
class AutoSwell
{
public:
    struct Settings
    {
        float attackMs = 300.0f;
        float releaseMs = 200.0f;
        float thresholdDb = -40.0f;
        float mix = 1.0f;
    };

    void prepare (double sampleRate, const Settings& settings) noexcept;
    /** Closed, silent envelope, gain 0; the controls stay where they are. */
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    float envelope() const noexcept { return env; }
    float gain() const noexcept { return currentGain; }
    bool isOpen() const noexcept { return open; }
    const detail::SmoothControls<4>& controls() const noexcept { return ramps; }

private:
    double sampleRate = 48000.0;
    detail::SmoothControls<4> ramps;
    float detectorAttack = 0.0f;
    float detectorRelease = 0.0f;

    float env = 0.0f;
    float currentGain = 0.0f;
    bool open = false;
};

/** Peak limiter without look-ahead: instant attack to the ceiling, recovery with the release time. */
class Limiter
{
public:
    struct Settings
    {
        float ceilingDb = -1.0f;
        float releaseMs = 100.0f;
    };

    void prepare (double sampleRate, const Settings& settings) noexcept;
    /** Back to unity gain; the controls stay where they are. */
    void reset() noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;

    float gain() const noexcept { return currentGain; }
    const detail::SmoothControls<2>& controls() const noexcept { return ramps; }

private:
    double sampleRate = 48000.0;
    detail::SmoothControls<2> ramps;
    float currentGain = 1.0f;
};

} // namespace ombrel
