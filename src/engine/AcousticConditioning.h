#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

#include "dsp/Biquad.h"
#include "dsp/SmoothControls.h"

namespace ombrel
{
struct Parameters;

/** The acoustic edition's conditioning of the pickup ahead of the effect chain: a high-pass against
    rumble, two cut-only notches against feedback and body resonances, a dynamic band that dips one
    frequency only while it is loud, and a polarity switch that glides instead of stepping.

    prepare allocates nothing and may run on any thread that does not render this rig; process is
    for the audio thread (no allocation, no lock). */
class AcousticConditioning
{
public:
    /** Coefficients are recomputed once per chunk of this many samples. */
    static constexpr int chunkSize = 16;

    /** Controls jump to the preset's clamped values (ramps of 40 ms, polarity 12 ms); filters,
        envelope and dynamic gain start from rest. */
    void prepare (double sampleRate, const Parameters& parameters) noexcept;

    /** Conditions up to two channels of `buffer` in place. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Present cut of the dynamic band in dB (0 at rest, negative while it dips). */
    float dynamicGainDb() const noexcept { return dynamicGain; }
    /** Present polarity gain, +1 or -1 at rest. */
    float polarityGain() const noexcept { return polarity.getCurrentValue(); }

private:
    enum Control
    {
        highPassFrequency,
        notch1Frequency,
        notch1Q,
        notch1Gain,
        notch2Frequency,
        notch2Q,
        notch2Gain
    };

    static std::array<float, 7> targetsOf (const Parameters& p) noexcept;
    void design (const Parameters& p, int samples) noexcept;

    double sampleRate = 48000.0;
    detail::SmoothControls<7> controls;
    detail::LinearRamp polarity;
    detail::Biquad highPass, notch1, notch2, dynamicBand, detector;
    float envelope = 0.0f;
    float dynamicGain = 0.0f;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
};

} // namespace ombrel
