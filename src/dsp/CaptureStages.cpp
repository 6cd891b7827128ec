/*
 * Runs gain, tone and mix stages around a NamBackend capture: the amplifier stage scales the
 * input, runs the capture, then applies a five-section tone chain and an output level; the cabinet
 * post stage filters its buffer and blends it with a dry buffer; the pedal stage scales the input,
 * runs the capture and, for some calibration choices, removes DC and blends the result with dry.
 * Each prepare jumps the ramps to the current parameter values without fading and clears the
 * filters. Each process call then retargets the ramps, so parameter changes glide. Buffers are
 * processed in place, two channels at most.
 */
#include "dsp/CaptureStages.h"

#include "dsp/BiquadLanes.h"
#include "dsp/NamBackend.h"
#include "model/Parameters.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
float gainFromDb (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

float ampInputGain (const Parameters& p) noexcept
{
    // ampGain maps to (g − 0.28) × 24 dB: 0.28 gives 0 dB, 1 gives +17.28 dB and 0 gives −6.72 dB.
    // namAmpInputDb, clamped to ±24 dB, is added on top.
    return gainFromDb ((std::clamp (p.ampGain, 0.0f, 1.0f) - 0.28f) * 24.0f + std::clamp (p.namAmpInputDb, -24.0f, 24.0f));
}

float ampOutputGain (const Parameters& p) noexcept
{
    // ampLevel 1 gives a linear gain of 1.5, about +3.5 dB.
    return 1.5f * std::clamp (p.ampLevel, 0.0f, 1.0f);
}

int channelsOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    return std::min (buffer.getNumChannels(), 2);
}

/** Multiplies every sample by the ramp's next value, the same for all channels. */
void applyRamp (detail::LinearRamp& ramp, float* const* data, int channels, int samples) noexcept
{
    for (int i = 0; i < samples; ++i)
    {
        const auto g = ramp.getNextValue();
        for (int c = 0; c < channels; ++c)
            data[c][i] *= g;
    }
}

void jumpTo (detail::LinearRamp& ramp, double sampleRate, double seconds, float value) noexcept
{
    // reset sets the ramp length and setCurrentAndTargetValue jumps with no glide.
    ramp.reset (sampleRate, seconds);
    ramp.setCurrentAndTargetValue (value);
}
} // namespace

//==============================================================================
void NamAmplifierStage::prepare (double rate, const Parameters& parameters) noexcept
{
    sampleRate = rate;
    jumpTo (inputGain, rate, 0.03, ampInputGain (parameters));
    jumpTo (outputGain, rate, 0.03, ampOutputGain (parameters));
    // Section 4, a fixed 20 Hz high-pass, is designed only here; process redesigns sections 0..3
    // on every call.
    sections[4].highPass (rate, 20.0f);
    reset();
}

void NamAmplifierStage::reset() noexcept
{
    for (auto& section : sections)
        section.clear();
}

void NamAmplifierStage::process (juce::AudioBuffer<float>& buffer, NamBackend& capture, const Parameters& p) noexcept
{
    inputGain.setTargetValue (ampInputGain (p));
    outputGain.setTargetValue (ampOutputGain (p));

    // Maps 0..1 to −0.5..0.5 so the knob centre is flat, e.g. ampBass 1 gives +8 dB and ampMid 0
    // gives −9 dB.
    const auto knob = [] (float value) { return std::clamp (value, 0.0f, 1.0f) - 0.5f; };
    sections[0].shelf (sampleRate, 180.0f, knob (p.ampBass) * 16.0f, false);
    sections[1].bell (sampleRate, 750.0f, knob (p.ampMid) * 18.0f, 0.7f);
    sections[2].shelf (sampleRate, 2200.0f, knob (p.ampTreble) * 16.0f, true);
    sections[3].shelf (sampleRate, 4200.0f, knob (p.ampPresence) * 12.0f, true);

    const auto channels = channelsOf (buffer);
    const auto samples = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    // Input gain comes before the capture, so it sets how hard the capture is driven.
    applyRamp (inputGain, data, channels, samples);

    capture.process (buffer, p.namCalibrated, p.namReferenceDbU);

    // Both channels side by side through the tone sections.
    if (channels == 0)
    {
        // Without channels the output ramp still advances by the block length, so its glide keeps
        // pace with time.
        for (int i = 0; i < samples; ++i)
            outputGain.getNextValue();
        return;
    }
    detail::BiquadLanes<5> tone ({ &sections[0], &sections[1], &sections[2], &sections[3], &sections[4] });
    for (int i = 0; i < samples; ++i)
    {
        const auto o = outputGain.getNextValue();
        // Output gain is applied after the tone chain, one ramp value per sample shared by both
        // channels.
        detail::storeLanes (data, channels, i, tone.tick (detail::laneSamples (data, channels, i)) * o);
    }
    tone.store (channels);
}

//==============================================================================
void CabinetPostStage::prepare (double rate, const Parameters& parameters) noexcept
{
    sampleRate = rate;
    jumpTo (mix, rate, 0.025, std::clamp (parameters.cabMix, 0.0f, 1.0f));
    jumpTo (level, rate, 0.025, gainFromDb (parameters.cabLevelDb));
    reset();
}

void CabinetPostStage::reset() noexcept
{
    lowCut.clear();
    highCut.clear();
}

void CabinetPostStage::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dry, const Parameters& p) noexcept
{
    // Cut frequencies are clamped to 20..400 Hz and 1..20 kHz and redesigned on every call.
    lowCut.highPass (sampleRate, std::clamp (p.cabLowCut, 20.0f, 400.0f));
    highCut.lowPass (sampleRate, std::clamp (p.cabHighCut, 1000.0f, 20000.0f));
    mix.setTargetValue (std::clamp (p.cabMix, 0.0f, 1.0f));
    level.setTargetValue (gainFromDb (p.cabLevelDb));

    // Only channels and samples present in both buffers are written; samples past the dry buffer's
    // length keep the unfiltered wet signal.
    const auto channels = std::min (channelsOf (buffer), dry.getNumChannels());
    const auto samples = std::min (buffer.getNumSamples(), dry.getNumSamples());
    auto* const* data = buffer.getArrayOfWritePointers();
    const auto* const* dryData = dry.getArrayOfReadPointers();

    // Both channels side by side through the two cuts.
    if (channels == 0)
    {
        for (int i = 0; i < samples; ++i)
            mix.getNextValue(), level.getNextValue();
        return;
    }
    detail::BiquadLanes<2> cuts ({ &lowCut, &highCut });
    for (int i = 0; i < samples; ++i)
    {
        const auto m = mix.getNextValue();
        const auto L = level.getNextValue();
        const auto y = cuts.tick (detail::laneSamples (data, channels, i));
        for (int c = 0; c < channels; ++c)
            data[c][i] = L * (dryData[c][i] * (1.0f - m) + m * y[c]);
    }
    cuts.store (channels);
}

//==============================================================================
void NamPedalStage::prepare (double rate, const Parameters& parameters) noexcept
{
    jumpTo (inputGain, rate, 0.025, gainFromDb (parameters.namZododInputDb));
    jumpTo (outputGain, rate, 0.025, gainFromDb (parameters.namZododOutputDb));
    jumpTo (mix, rate, 0.025, parameters.namZododMix);
    // About 2 Hz: removes the offset a capture may add without touching the lowest notes.
    pole = std::exp (-4.0 * juce::MathConstants<double>::pi / rate);
    reset();
}

void NamPedalStage::reset() noexcept
{
    // History is kept per channel in double precision.
    std::fill (std::begin (previousInput), std::end (previousInput), 0.0);
    std::fill (std::begin (previousOutput), std::end (previousOutput), 0.0);
}

void NamPedalStage::process (juce::AudioBuffer<float>& buffer, NamBackend& capture, const juce::AudioBuffer<float>& dry,
                             const Parameters& p) noexcept
{
    inputGain.setTargetValue (gainFromDb (p.namZododInputDb));
    outputGain.setTargetValue (gainFromDb (p.namZododOutputDb));
    mix.setTargetValue (p.namZododMix);

    const auto channels = channelsOf (buffer);
    const auto samples = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    applyRamp (inputGain, data, channels, samples);

    capture.process (buffer, p.namZododCalibrated, p.namReferenceDbU);

    // The output stage belongs to captures whose levels the chosen calibration can use; otherwise the capture's
    // output stands as it is.
    const auto levels = capture.calibration();
    // Calibration 0 always uses the output stage, 1 needs a known input level, and 2 needs both
    // levels. Otherwise the call returns here, and the output and mix ramps do not advance for
    // this block.
    const bool outputStage = p.namZododCalibrated == 0
                          || (p.namZododCalibrated == 1 && levels.inputLevelDbu.has_value())
                          || (p.namZododCalibrated == 2 && levels.inputLevelDbu.has_value() && levels.outputLevelDbu.has_value());
    if (! outputStage)
        return;

    const auto mixedChannels = std::min (channels, dry.getNumChannels());
    const auto mixedSamples = std::min (samples, dry.getNumSamples());
    const auto* const* dryData = dry.getArrayOfReadPointers();
    // Scaling the difference by (1 + pole) / 2 gives the DC blocker a gain of exactly 1 at
    // Nyquist.
    const auto half = (1.0 + pole) / 2.0;

    for (int i = 0; i < mixedSamples; ++i)
    {
        const auto o = outputGain.getNextValue();
        const auto m = mix.getNextValue();
        for (int c = 0; c < mixedChannels; ++c)
        {
            const double x = data[c][i];
            // One pole and one zero at DC: a constant input decays to zero output.
            const auto y = half * (x - previousInput[c]) + pole * previousOutput[c];
            previousInput[c] = x;
            previousOutput[c] = y;
            // Output gain applies only to the filtered wet signal before the mix; m = 1 gives o ×
            // y, and m = 0 gives dry only.
            data[c][i] = o * (float) y * m + (1.0f - m) * dryData[c][i];
        }
    }
}

} // namespace ombrel
