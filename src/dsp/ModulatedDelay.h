#pragma once

#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace ombrel
{

/** A short sine-modulated stereo delay with three voicings: the Chorus, the Flanger and the Rotary
    (which delays only the band above 800 Hz and swirls both bands). Mixes its own wet signal; works in
    place on one or two channels. */
class ModulatedDelay
{
public:
    enum class Voicing { chorus = 0, flanger = 1, rotary = 2 };

    explicit ModulatedDelay (Voicing v) noexcept : voicing (v) {}

    /** Sizes and clears the 60 ms lines and sets the controls {rate Hz, depth, feedback, mix} without a
        glide. Allocates. */
    void prepare (double sampleRate, const std::array<float, 4>& controls);

    /** Audio thread: glides toward `controls` {rate Hz, depth, feedback, mix} and processes `buffer` in
        place (channel 0 only for a mono buffer). */
    void process (juce::AudioBuffer<float>& buffer, const std::array<float, 4>& controls) noexcept;

    /** Clears the lines and band states (silence), keeping the controls and phases. */
    void reset() noexcept;

    Voicing getVoicing() const noexcept { return voicing; }
    int getLineLength() const noexcept { return lineLength; }
    const detail::SmoothControls<4>& smoothControls() const noexcept { return controls; }

private:
    const Voicing voicing;
    detail::SmoothControls<4> controls;
    std::array<std::vector<float>, 2> lines;
    std::array<float, 2> lowBand {};
    double sampleRate = 48000.0;
    int lineLength = 0;
    int writeIndex = 0;
    std::array<float, 2> phases {};
    float crossover = 0.0f;
};

/** The Vibrato effect: a pitch vibrato from a delay swinging between 2 and 8 ms, blended with the dry
    signal. Works in place on one or two channels. */
class Vibrato
{
public:
    /** Sizes and clears the 12 ms lines and sets rate, depth and mix from `parameters` without a
        glide. Allocates. */
    void prepare (double sampleRate, const Parameters& parameters);

    /** Audio thread: reads `vibratoRate`, `vibratoDepth` and `vibratoMix` and processes `buffer` in
        place. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Clears the lines (silence), keeping the controls and phase. */
    void reset() noexcept;

    int getLineLength() const noexcept { return lineLength; }

private:
    detail::SmoothControls<3> controls;
    std::array<std::vector<float>, 2> lines;
    double sampleRate = 48000.0;
    int lineLength = 0;
    int writeIndex = 0;
    float phase = 0.0f;
};

} // namespace ombrel
