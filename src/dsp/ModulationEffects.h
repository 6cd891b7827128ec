#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace ombrel
{

/** Six one-pole all-pass stages per channel swept from 250 Hz up to 3 kHz by a sine, with feedback;
    the second channel's sweep leads by 0.15 of a cycle. */
class Phaser
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept;

private:
    static constexpr int stages = 6;
    detail::SmoothControls<4> controls;  // rate, depth, feedback, mix
    float phase = 0.0f;
    float coefficient[2][stages] {};
    float memory[2][stages] {};
    float last[2] {};
    double sampleRate = 48000.0;
};

/** Amplitude modulation from a sine that the shape control squares off; the gain swings between
    1 − depth and 1. */
class Tremolo
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept { phase = 0.0f; }

private:
    detail::SmoothControls<3> controls;  // rate, depth, shape
    float phase = 0.0f;
    double sampleRate = 48000.0;
};

/** Multiplies the signal by a sine carrier, blended with the dry signal by the mix. */
class RingMod
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept { phase = 0.0f; }

private:
    detail::SmoothControls<2> controls;  // frequency, mix
    float phase = 0.0f;
    double sampleRate = 48000.0;
};

/** Sample-and-hold at `crushRate` with quantisation to a continuous bit depth. */
class Bitcrusher
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept;

private:
    detail::SmoothControls<3> controls;  // bits, rate, mix
    double counter = 1.0;  // double, so that a rate dividing the sample rate holds for whole samples
    float held[2] {};
    double sampleRate = 48000.0;
};

/** Mid/side width: the side below the bass frequency is removed and the rest scaled (0 mono, 1 as is,
    2 twice as wide). A mono buffer passes unchanged. */
class StereoWidth
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept { sideHighPass.clear(); }

private:
    detail::SmoothControls<2> controls;  // width, bass frequency
    detail::Biquad sideHighPass;
    double sampleRate = 48000.0;
};

/** Constant-power panning by a sine. A mono buffer only advances the phase. */
class AutoPan
{
public:
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    void reset() noexcept { phase = 0.0f; }

private:
    detail::SmoothControls<2> controls;  // rate, depth
    float phase = 0.0f;
    double sampleRate = 48000.0;
};

/** Tempo-synced repeats: each slice of a note value is captured while the previous capture plays four
    times, gated and faded at both ends. A change of slice length restarts at the next slice boundary. */
class Stutter
{
public:
    /** Allocates the two stereo capture buffers (2.01 s each) and resets the play state. */
    void prepare (double sampleRate, const Parameters& parameters);
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    /** Restarts the capture cycle, keeping the controls. Cheap enough for every slice: after a restart
        the first slice plays live while it is captured, so no older capture is ever heard again. */
    void reset() noexcept;

    /** The slice length in samples the tempo and division ask for, within the capture capacity. */
    int requestedSliceLength (const Parameters& parameters) const noexcept;
    int getCapacity() const noexcept { return capacity; }
    int getSliceLength() const noexcept { return sliceLength; }

private:
    void restart (int length) noexcept;

    detail::SmoothControls<2> controls;  // gate, mix
    std::array<std::array<std::vector<float>, 2>, 2> captures;  // [buffer][channel]
    int capacity = 0;
    int position = 0;
    int sliceLength = 0;
    int repeats = 0;
    int writeBuffer = 0;
    int readBuffer = 1;
    bool playing = false;
    double sampleRate = 48000.0;
};

} // namespace ombrel
