#pragma once

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace ombrel
{
struct Parameters;

/** Makes an electric guitar's pickup signal sound like an acoustic guitar: a pickup correction, a resonant body
    per model (Dreadnought, Jumbo, Parlor, Parlor Pick; the last adds pick attack, string harmonics and diffusion)
    and body, top and air shelves, mixed with the input. All four bodies run on every sample, so a model change
    cross-fades over 40 ms. Nothing here allocates; up to two channels. */
class AcousticSimulator
{
public:
    static constexpr int models = 4;
    static constexpr int subBlock = 16;

    /** Designs the fixed filters and bodies, jumps the controls to the preset and clears every memory. */
    void prepare (double sampleRate, const Parameters& parameters) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;
    /** Clears every filter memory, diffusion line and envelope: the next call starts from silence. */
    void reset() noexcept;

    float modelWeight (int model) const noexcept { return weights[(size_t) model].getCurrentValue(); }
    const std::array<int, 4>& diffusionDelays() const noexcept { return delays; }

private:
    enum Control { body, top, air, attack, pickup, mix, level, controlCount };

    struct BodyBank
    {
        detail::Biquad lowShelf, bell, highShelf;
        std::array<detail::Biquad, 6> resonances;
    };

    struct ChannelState
    {
        float fast = 0.0f, slow = 0.0f, hold = 0.0f, peak = 0.0f;
        std::array<std::array<float, 512>, 4> lines {};
        std::array<int, 4> positions {};
    };

    static std::array<float, controlCount> targetsFor (const Parameters& parameters) noexcept;
    void designControlFilters() noexcept;

    double sampleRate = 48000.0;
    detail::SmoothControls<controlCount> controls;
    std::array<detail::LinearRamp, models> weights {};
    std::array<BodyBank, models> bodies {};

    detail::Biquad inputHighPass, attackHighPass, harmonicHighPass, harmonicLowPass, harmonicOutHighPass, harmonicOutLowPass,
        pickBodyHighPass, diffusionHighPass, outputLowPass;
    detail::Biquad pickupLowShelf, pickupBell, pickupHighShelf, bodyShelf, topShelf, airShelf;

    float fastCoefficient = 0.0f, slowCoefficient = 0.0f, holdCoefficient = 0.0f, peakCoefficient = 0.0f;
    std::array<int, 4> delays {};
    std::array<ChannelState, 2> channelStates {};
};

} // namespace ombrel
