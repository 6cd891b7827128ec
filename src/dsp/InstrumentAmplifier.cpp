/*
 * Runs the amplifier at twice the device rate. Each block goes through the oversampler, whose
 * callback computes all three models per sample, mixes them by the gliding weights, passes the mix
 * through the four-band tone stack and scales it by the level. Every control lives in one ramp
 * indexed by the Ramp enum. targets turns Parameters into the array of values that prepare sets
 * without a glide and that process hands to the ramps as targets each block. Filter coefficients
 * are rebuilt from the ramps' current values every 16 oversampled samples, so prepare must run
 * before process.
 */
#include "dsp/InstrumentAmplifier.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// Oversampled samples between filter redesigns, so the coefficients follow the ramps in steps of
// this many samples rather than every sample.
constexpr int coefficientInterval = 16;

float unit (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}
} // namespace

InstrumentAmplifier::InstrumentAmplifier() : split (std::make_unique<juce::dsp::LinkwitzRileyFilter<float>>()) {}

InstrumentAmplifier::~InstrumentAmplifier() = default;

// The entry order must match the Ramp enum, since each value is paired with ramps[index]. The mode
// becomes one-hot weights: ampMode 1 gives {0, 1, 0}, and a value outside 0..2 gives all zeros, so
// the mixed output is 0.
std::array<float, InstrumentAmplifier::rampCount> InstrumentAmplifier::targets (const Parameters& p) const noexcept
{
    return { unit (p.ampGain),
             unit (p.ampBass),
             unit (p.ampMid),
             unit (p.ampTreble),
             unit (p.ampPresence),
             unit (p.ampLevel),
             std::clamp (p.bassCrossover, 60.0f, 350.0f),
             unit (p.bassBlend),
             p.ampMode == 0 ? 1.0f : 0.0f,
             p.ampMode == 1 ? 1.0f : 0.0f,
             p.ampMode == 2 ? 1.0f : 0.0f };
}

void InstrumentAmplifier::prepare (double deviceSampleRate, int maximumBlockSize, const Parameters& parameters)
{
    // The filters run inside the oversampled callback, so they are designed at twice the device
    // rate.
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    // The crossover receives up to twice the device block per call, hence the doubled size; a
    // block size below 1 counts as 1.
    split->prepare ({ rate, (juce::uint32) (2 * std::max (1, maximumBlockSize)), 2 });

    const auto values = targets (parameters);
    for (int r = 0; r < rampCount; ++r)
    {
        auto& ramp = ramps[(size_t) r];
        // The tone, level, crossover and blend ramps glide over 35 ms; the three model weights
        // glide over 25 ms.
        ramp.reset (rate, r < weight0 ? 0.035 : 0.025);
        ramp.setCurrentAndTargetValue (values[(size_t) r]);
    }

    // Clears the filter memories after the rate change, so no state from the old rate carries
    // over.
    reset();
}

void InstrumentAmplifier::reset() noexcept
{
    oversampler.reset();
    split->reset();
    for (auto* f : { &bassShelf, &midBell, &trebleShelf, &presenceShelf, &warmBell, &clearBell })
        f->clear();
}

void InstrumentAmplifier::designFilters (bool bassEdition) noexcept
{
    // Reads current ramp values rather than targets, so the filters track each glide in 16-sample
    // steps.
    split->setCutoffFrequency (ramps[crossover].getCurrentValue());

    const auto value = [this] (Ramp r) { return ramps[(size_t) r].getCurrentValue(); };
    // A control at 0.5 gives a flat band, and 0 or 1 give -12 or +12 (24 per unit of travel);
    // presence spans only plus or minus 8.
    bassShelf.shelf (rate, bassEdition ? 80.0f : 160.0f, (value (bass) - 0.5f) * 24.0f, false);
    midBell.bell (rate, bassEdition ? 450.0f : 850.0f, (value (mid) - 0.5f) * 24.0f, 0.75f);
    trebleShelf.shelf (rate, bassEdition ? 1800.0f : 3500.0f, (value (treble) - 0.5f) * 24.0f, true);
    presenceShelf.shelf (rate, bassEdition ? 3500.0f : 6000.0f, (value (presence) - 0.5f) * 16.0f, true);
    warmBell.bell (rate, 160.0f, 1.5f, 0.7f);
    clearBell.bell (rate, 320.0f, -2.5f, 0.8f);
}

void InstrumentAmplifier::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto values = targets (parameters);
    for (size_t r = 0; r < ramps.size(); ++r)
        ramps[r].setTargetValue (values[r]);

    // Any product value other than 1 selects the acoustic path.
    const bool bassEdition = parameters.product == 1;
    auto& lr = *split;

    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        // Each stride redesigns the filters once, and the last stride may be shorter: 40 samples
        // run as 16, 16 and 8.
        for (int start = 0; start < block.numSamples; start += coefficientInterval)
        {
            designFilters (bassEdition);
            const auto end = std::min (block.numSamples, start + coefficientInterval);
            for (int i = start; i < end; ++i)
            {
                // Every ramp advances once per sample, whether or not its value is used, so all
                // glides keep the same timing.
                std::array<float, rampCount> v;
                for (size_t r = 0; r < ramps.size(); ++r)
                    v[r] = ramps[r].getNextValue();
                const auto g = v[gain];
                const auto b = v[blend];
                // Gain 0..1 maps the clean models to a gain of 0.5..1.5.
                const auto cleanGain = g + 0.5f;
                // Drives of the two bass models and of the warm acoustic model, each with its
                // loudness normalisation.
                const auto d1 = 1.0f + 6.0f * g;
                const auto d2 = 1.0f + 30.0f * g;
                const auto d = 1.0f + 3.0f * g;
                // Dividing by the square root of the drive holds heavier drives near the same
                // level: at full gain d2 is 31 and n2 is about 0.18.
                const auto n1 = 1.0f / std::sqrt (d1);
                const auto n2 = 1.0f / std::sqrt (d2);
                const auto n = 1.0f / std::sqrt (d);

                for (int c = 0; c < block.numChannels; ++c)
                {
                    auto& x = block.channels[c][i];
                    float y;
                    if (bassEdition)
                    {
                        float low = 0.0f, high = 0.0f;
                        // Splits the sample into the bands below and above the crossover; the
                        // channel index keeps each channel's filter state apart.
                        lr.processSample (c, x, low, high);
                        const auto clean = cleanGain * (low + high);
                        // Blend b moves the high band from dry to saturated. At b 0, warm and
                        // driven both equal the plain band sum; at b 1, only the low band stays
                        // clean.
                        const auto dry = low + (1.0f - b) * high;
                        const auto warm = dry + b * std::tanh (d1 * high) * n1;
                        const auto driven = dry + b * std::tanh (d2 * high) * n2;
                        // All three models are computed every sample, so a weight glide crossfades
                        // between live signals.
                        y = v[weight0] * clean + v[weight1] * warm + v[weight2] * driven;
                    }
                    else
                    {
                        // The warm model saturates the input before its fixed lift; the clear
                        // model dips the clean signal.
                        const auto warm = warmBell.tick (std::tanh (d * x) * n, c);
                        const auto clean = cleanGain * x;
                        const auto clear = clearBell.tick (clean, c);
                        y = v[weight0] * clean + v[weight1] * warm + v[weight2] * clear;
                    }

                    y = bassShelf.tick (y, c);
                    y = midBell.tick (y, c);
                    y = trebleShelf.tick (y, c);
                    y = presenceShelf.tick (y, c);
                    // Level 0..1 gives an output gain of 0..1.5.
                    x = v[level] * 1.5f * y;
                }
            }
        }
    });
}

} // namespace ombrel
