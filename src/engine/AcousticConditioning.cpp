#include "engine/AcousticConditioning.h"

#include <algorithm>
#include <cmath>

#include "model/Parameters.h"

namespace ombrel
{

std::array<float, 7> AcousticConditioning::targetsOf (const Parameters& p) noexcept
{
    // The notches only ever cut: a positive gain acts as 0 dB.
    return { std::clamp (p.acousticHpf, 20.0f, 250.0f),
             std::clamp (p.acousticNotch1Freq, 40.0f, 2000.0f),
             std::clamp (p.acousticNotch1Q, 1.0f, 20.0f),
             std::clamp (p.acousticNotch1Gain, -18.0f, 0.0f),
             std::clamp (p.acousticNotch2Freq, 40.0f, 2000.0f),
             std::clamp (p.acousticNotch2Q, 1.0f, 20.0f),
             std::clamp (p.acousticNotch2Gain, -18.0f, 0.0f) };
}

void AcousticConditioning::prepare (double rate, const Parameters& p) noexcept
{
    sampleRate = rate;
    controls.start (rate, 0.04, targetsOf (p));
    polarity.start (rate, 0.012, p.acousticPolarity < 0.5f ? 1.0f : -1.0f);
    for (auto* section : { &highPass, &notch1, &notch2, &dynamicBand, &detector })
        section->clear();
    envelope = 0.0f;
    dynamicGain = 0.0f;
    envelopeAttack = std::exp (-1.0f / (float) (0.005 * rate));
    envelopeRelease = std::exp (-1.0f / (float) (0.1 * rate));
    design (p, 0);
}

void AcousticConditioning::design (const Parameters& p, int samples) noexcept
{
    const auto& c = controls;
    highPass.highPass (sampleRate, c[highPassFrequency].getCurrentValue());
    notch1.bell (sampleRate, c[notch1Frequency].getCurrentValue(), c[notch1Gain].getCurrentValue(), c[notch1Q].getCurrentValue());
    notch2.bell (sampleRate, c[notch2Frequency].getCurrentValue(), c[notch2Gain].getCurrentValue(), c[notch2Q].getCurrentValue());

    // A Q outside its range (0 in a block that was never filled in) would make the band's
    // coefficients infinite or NaN; the detector and the band use the same clamped value.
    const auto dynamicQ = std::clamp (p.acousticDynamicQ, 0.3f, 10.0f);

    // The detector listens around the dynamic band's frequency, never below 60 Hz.
    const auto detectorFrequency = std::min (std::max (p.acousticDynamicFreq, 60.0f), (float) (0.45 * sampleRate));
    detector.bandPass (sampleRate, detectorFrequency, dynamicQ);

    // The dynamic band cuts by how far the detected level exceeds the threshold (ratio 0.75, at most
    // the range), fast into a cut and slowly out of it.
    auto target = 0.0f;
    if (p.acousticDynamicOn >= 0.5f)
    {
        const auto over = (20.0f * std::log10 (std::max (envelope, 1.0e-8f)) - p.acousticDynamicThreshold) * 0.75f;
        target = over < 0.0f ? 0.0f : -std::min (over, p.acousticDynamicRange);
    }
    if (samples > 0)
    {
        const auto seconds = target < dynamicGain ? 0.01 : 0.15;
        dynamicGain += (target - dynamicGain) * (1.0f - std::exp (-(float) samples / (float) (seconds * sampleRate)));
    }
    dynamicBand.bell (sampleRate, p.acousticDynamicFreq, dynamicGain, dynamicQ);
}

void AcousticConditioning::process (juce::AudioBuffer<float>& buffer, const Parameters& p) noexcept
{
    controls.target (targetsOf (p));
    polarity.setTargetValue (p.acousticPolarity < 0.5f ? 1.0f : -1.0f);

    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int start = 0; start < samples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, samples - start);
        for (auto& ramp : controls.ramps)
            ramp.skip (n);
        design (p, n);

        for (int i = start; i < start + n; ++i)
        {
            const auto g = polarity.getNextValue();
            if (channels == 0)
                continue;

            const auto mono = (data[0][i] + data[channels - 1][i]) * 0.5f;
            const auto d = std::abs (detector.tick (mono, 0));
            const auto c = d > envelope ? envelopeAttack : envelopeRelease;
            envelope = d + c * (envelope - d);

            for (int k = 0; k < channels; ++k)
            {
                auto y = highPass.tick (data[k][i], k);
                y = notch1.tick (y, k);
                y = notch2.tick (y, k);
                data[k][i] = dynamicBand.tick (y, k) * g;
            }
        }
    }
}

} // namespace ombrel
