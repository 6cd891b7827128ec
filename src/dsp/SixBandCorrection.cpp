/*
 * A parametric equaliser of up to `maxBands` bell sections plus a blendable low-cut and high-cut,
 * with every parameter ramped so that changes glide. `prepare` snaps all ramps to a curve and
 * clears the filters; `process` first moves the ramp targets to the new curve, then steps the
 * ramps per sample. Every `coefficientInterval` samples it designs the bells and cuts again from
 * the ramps' current values. Each cut is crossfaded in by its own mix ramp. While nothing is
 * shaping, only the output gain is applied and every filter is kept cleared.
 */
#include "dsp/SixBandCorrection.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

namespace
{
float gainFromDb (float db) noexcept
{
    // 0 dB gives 1, -6 dB about 0.501, +6 dB about 1.995.
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

void SixBandCorrection::prepare (double newSampleRate, const ParametricEq::Settings& curve) noexcept
{
    sampleRate = newSampleRate;
    // Only the first `bands` sections are processed; all `maxBands` entries are still ramped.
    bands = std::clamp (curve.bandCount, 0, maxBands);

    // Band parameters and the output gain glide over 35 ms, the cut switches over 20 ms.
    for (auto& v : values)
        v.reset (sampleRate, 0.035);
    output.reset (sampleRate, 0.035);
    lowCutMix.reset (sampleRate, 0.02);
    highCutMix.reset (sampleRate, 0.02);

    for (int j = 0; j < maxBands; ++j)
    {
        // The ramps are laid out with the gains first, the frequencies from `frequencyOffset` and
        // the Qs from `qOffset`, then the two cut corners.
        values[(size_t) j].setCurrentAndTargetValue (curve.gains[(size_t) j]);
        values[(size_t) (frequencyOffset + j)].setCurrentAndTargetValue (curve.frequencies[(size_t) j]);
        values[(size_t) (qOffset + j)].setCurrentAndTargetValue (curve.qs[(size_t) j]);
    }
    values[lowCutIndex].setCurrentAndTargetValue (curve.lowCutHz);
    values[highCutIndex].setCurrentAndTargetValue (curve.highCutHz);
    output.setCurrentAndTargetValue (gainFromDb (curve.outputDb));
    lowCutMix.setCurrentAndTargetValue (curve.lowCutEnabled ? 1.0f : 0.0f);
    highCutMix.setCurrentAndTargetValue (curve.highCutEnabled ? 1.0f : 0.0f);

    // Cleared sections and no active band mean the first call starts from silent filters.
    clearSections();
    active.fill (false);
}

void SixBandCorrection::setTargets (const ParametricEq::Settings& curve) noexcept
{
    for (int j = 0; j < maxBands; ++j)
    {
        values[(size_t) j].setTargetValue (curve.gains[(size_t) j]);
        values[(size_t) (frequencyOffset + j)].setTargetValue (curve.frequencies[(size_t) j]);
        values[(size_t) (qOffset + j)].setTargetValue (curve.qs[(size_t) j]);
    }
    values[lowCutIndex].setTargetValue (curve.lowCutHz);
    values[highCutIndex].setTargetValue (curve.highCutHz);
    output.setTargetValue (gainFromDb (curve.outputDb));
    lowCutMix.setTargetValue (curve.lowCutEnabled ? 1.0f : 0.0f);
    highCutMix.setTargetValue (curve.highCutEnabled ? 1.0f : 0.0f);
}

// Only the gains and cut mixes count, each of which must be at rest at exactly 0. A bell at 0 dB
// is skipped anyway, and the output gain is applied on both paths.
bool SixBandCorrection::flat() const noexcept
{
    for (int j = 0; j < bands; ++j)
        if (values[(size_t) j].isSmoothing() || values[(size_t) j].getCurrentValue() != 0.0f)
            return false;

    for (const auto* mix : { &lowCutMix, &highCutMix })
        if (mix->isSmoothing() || mix->getCurrentValue() != 0.0f)
            return false;

    return true;
}

void SixBandCorrection::clearSections() noexcept
{
    for (auto& s : sections)
        s.clear();
    lowCut.clear();
    highCut.clear();
}

void SixBandCorrection::process (juce::AudioBuffer<float>& buffer, const ParametricEq::Settings& curve) noexcept
{
    setTargets (curve);

    const auto isFlat = flat();
    // Keeping the filters cleared while flat means a band or cut that comes back starts from zero
    // memory.
    if (isFlat)
        clearSections();

    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    // When not flat, sample 0 is always a coefficient sample, so `active` is filled in again
    // before any band is ticked.
    active.fill (false);

    // A ramp at rest gives its target and stays as it is: only moving ones need a step per sample.
    const bool valuesAtRest = std::none_of (values.begin(), values.end(), [] (const auto& v) { return v.isSmoothing(); });
    for (int i = 0; i < samples; ++i)
    {
        if (! valuesAtRest)
            for (auto& v : values)
                v.getNextValue();
        const auto e = lowCutMix.getNextValue();
        const auto h = highCutMix.getNextValue();

        if (! isFlat && i % coefficientInterval == 0)
        {
            for (int j = 0; j < bands; ++j)
            {
                const auto gain = values[(size_t) j].getCurrentValue();
                // A band whose gain is exactly 0 is skipped and cleared, so it holds no old memory
                // when its gain moves again.
                active[(size_t) j] = gain != 0.0f;
                if (active[(size_t) j])
                    sections[(size_t) j].bell (sampleRate, values[(size_t) (frequencyOffset + j)].getCurrentValue(), gain,
                                               values[(size_t) (qOffset + j)].getCurrentValue());
                else
                    sections[(size_t) j].clear();
            }
            lowCut.highPass (sampleRate, values[lowCutIndex].getCurrentValue());
            highCut.lowPass (sampleRate, values[highCutIndex].getCurrentValue());
        }

        const auto o = output.getNextValue();

        if (isFlat)
        {
            for (int c = 0; c < channels; ++c)
                data[c][i] *= o;
            continue;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto y = data[c][i];
            for (int j = 0; j < bands; ++j)
                if (active[(size_t) j])
                    y = sections[(size_t) j].tick (y, c);
            // The cut is blended in: a mix of 0.5 gives halfway between the incoming and the
            // filtered sample. At 0 the filter is not ticked at all.
            if (e > 0.0f)
                y += e * (lowCut.tick (y, c) - y);
            if (h > 0.0f)
                y += h * (highCut.tick (y, c) - y);
            data[c][i] = o * y;
        }

        // Once a mix has reached 0, its filter is cleared, so switching the cut back on starts
        // from silence.
        if (e == 0.0f)
            lowCut.clear();
        if (h == 0.0f)
            highCut.clear();
    }
}

} // namespace ombrel
