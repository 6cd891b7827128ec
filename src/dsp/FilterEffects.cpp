/*
 * Implements three filter effects that work in place on at most the first two channels. Equalizer
 * glides sixteen controls and three mode weights, redesigns its thirteen biquad sections once per
 * 32-sample sub-block from the ramp values, runs the graphic, studio and tilt cascades side by
 * side and blends them by the weights. Wah and ResonantFilter step their SmoothControls every
 * sample and share one trapezoidal state-variable step, recomputing its prewarped coefficient only
 * every eighth sample. prepare must run before process, since it places the ramps and clears
 * filter memory through reset.
 */
#include "dsp/FilterEffects.h"

#include "dsp/BiquadLanes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ombrel
{

namespace
{
constexpr float pi = 3.1415927f;

/** One step of the trapezoidal (topology-preserving) state-variable filter for one channel, with
    coefficient g and damping k. */
struct StateVariableStep
{
    float bandPass, lowPass;
};

StateVariableStep stateVariableStep (float x, float g, float k, float& ic1, float& ic2) noexcept
{
    // h solves the filter's implicit feedback in closed form, so one pass gives the band-pass
    // output without iteration; each integrator state then becomes 2 · output − old state, the
    // trapezoidal rule's memory.
    const auto h = 1.0f / (1.0f + g * (g + k));
    const auto bp = h * ic1 + h * g * (x - ic2);
    ic1 = 2.0f * bp - ic1;
    const auto lp = ic2 + g * bp;
    ic2 = 2.0f * lp - ic2;
    return { bp, lp };
}

/** Prewarped coefficient for a centre or cutoff frequency, kept below 0.4 · fs. */
float prewarped (float frequency, double sampleRate) noexcept
{
    const auto fs = (float) sampleRate;
    // Clamping to 0.4 · fs keeps the tangent's argument at most 0.4π, away from its pole at π/2:
    // at 48 kHz a 20 kHz request becomes 19.2 kHz and g ≈ 3.08.
    return std::tan (pi * std::min (frequency, 0.4f * fs) / fs);
}

std::array<float, 5> wahControls (const Parameters& p) noexcept
{
    // The mode becomes exactly 0 or 1 so it can glide like any control and act as the crossfade
    // weight between pedal and envelope sweep.
    return { p.wahPosition, p.wahSensitivity, p.wahQ, p.wahMix, p.wahMode != 0 ? 1.0f : 0.0f };
}

std::array<float, 3> filterControls (const Parameters& p) noexcept
{
    return { p.filterCutoff, p.filterResonance, p.filterMix };
}
} // namespace

//==============================================================================
std::array<float, Equalizer::controlCount> Equalizer::controlsOf (const Parameters& p) noexcept
{
    // Order matters: design reads 0–5 as graphic gains, 6 studio low, 7–9 mid frequency, gain and
    // Q, 10 studio high, 11 level (used by process), 12 tilt, 13 pivot, 14 low cut, 15 high cut.
    return { p.eq100, p.eq250, p.eq630, p.eq1600, p.eq4000, p.eq8000, p.eqLow, p.eqMidFreq, p.eqMidGain,
             p.eqMidQ, p.eqHigh, p.eqLevel, p.eqTilt, p.eqPivot, p.eqLowCut, p.eqHighCut };
}

void Equalizer::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    const auto values = controlsOf (parameters);
    for (int k = 0; k < controlCount; ++k)
    {
        controls[(size_t) k].start (sampleRate, 0.035, values[(size_t) k]);
    }
    for (int m = 0; m < 3; ++m)
    {
        // Only the weight whose index equals eqMode is 1; it glides over 20 ms, against 35 ms for
        // the controls.
        weights[(size_t) m].start (sampleRate, 0.02, parameters.eqMode == m ? 1.0f : 0.0f);
    }
    // Only the filter memories are cleared here; coefficients are designed at the first sub-block
    // of process.
    reset();
}

void Equalizer::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
}

void Equalizer::design (const std::array<float, controlCount>& v) noexcept
{
    constexpr float graphicFrequencies[] { 100.0f, 250.0f, 630.0f, 1600.0f, 4000.0f, 8000.0f };
    for (int k = 0; k < 6; ++k)
        sections[(size_t) k].bell (sampleRate, graphicFrequencies[k], v[(size_t) k], 1.1f);

    sections[studioLow].shelf (sampleRate, 120.0f, v[6], false);
    sections[studioMid].bell (sampleRate, v[7], v[8], v[9]);
    sections[studioHigh].shelf (sampleRate, 5000.0f, v[10], true);

    const auto tilt = v[12], pivot = v[13];
    // Tilt is split evenly around the pivot: tilt 6 gives a −3 dB low shelf and a +3 dB high
    // shelf, a 6 dB slope between the extremes.
    sections[tiltLow].shelf (sampleRate, pivot, -tilt / 2.0f, false);
    sections[tiltHigh].shelf (sampleRate, pivot, tilt / 2.0f, true);
    sections[lowCut].highPass (sampleRate, v[14]);
    sections[highCut].lowPass (sampleRate, v[15]);
}

void Equalizer::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    // Channels past the second are left untouched.
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    const auto targets = controlsOf (parameters);
    for (int k = 0; k < controlCount; ++k)
        controls[(size_t) k].setTargetValue (targets[(size_t) k]);
    for (int m = 0; m < 3; ++m)
        weights[(size_t) m].setTargetValue (parameters.eqMode == m ? 1.0f : 0.0f);

    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    // A 100-sample block runs as sub-blocks of 32, 32, 32 and 4; each ramp is advanced by the
    // sub-block length and that value designs every section for the whole sub-block.
    for (int start = 0; start < samples; start += subBlock)
    {
        const auto n = std::min (subBlock, samples - start);
        std::array<float, controlCount> values;
        for (int k = 0; k < controlCount; ++k)
            values[(size_t) k] = controls[(size_t) k].skip (n);
        design (values);
        // dB to linear: 6 dB gives about 2.0.
        const auto level = std::pow (10.0f, values[11] / 20.0f);

        // With no channels the mode weights still step once per sample, keeping them in time with
        // the controls just skipped.
        if (channels == 0)
        {
            for (int i = start; i < start + n; ++i)
                for (auto& weight : weights)
                    weight.getNextValue();
            continue;
        }

        // The three voicings' cascades, each over both channels side by side.
        const auto cascade = [this]<std::size_t... K> (int first, std::index_sequence<K...>) {
            return detail::BiquadLanes<sizeof...(K)> ({ &sections[(size_t) first + K]... });
        };
        auto graphic = cascade (graphic100, std::make_index_sequence<graphic8000 - graphic100 + 1> {});
        auto studio = cascade (studioLow, std::make_index_sequence<studioHigh - studioLow + 1> {});
        // Four sections: the two tilt shelves followed by the low and high cuts, so the cuts
        // belong to the tilt voicing only.
        auto tilt = cascade (tiltLow, std::make_index_sequence<highCut - tiltLow + 1> {});
        for (int i = start; i < start + n; ++i)
        {
            const auto w0 = weights[0].getNextValue();
            const auto w1 = weights[1].getNextValue();
            const auto w2 = weights[2].getNextValue();

            const auto x = detail::laneSamples (data, channels, i);
            const auto g = graphic.tick (x), s = studio.tick (x), t = tilt.tick (x);
            for (int c = 0; c < channels; ++c)
                data[c][i] = g[c] * w0 + level * (s[c] * w1 + t[c] * w2);
        }
        graphic.store (channels);
        studio.store (channels);
        tilt.store (channels);
    }
}

//==============================================================================
void Wah::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, wahControls (parameters));
    // Envelope follower: 5 ms rise for picking attacks, 130 ms fall.
    rise = detail::onePoleCoefficient (sampleRate, 5.0f);
    fall = detail::onePoleCoefficient (sampleRate, 130.0f);
    reset();
}

void Wah::reset() noexcept
{
    envelope = 0.0f;
    ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
}

void Wah::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    controls.target (wahControls (parameters));
    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    for (int i = 0; i < samples; ++i)
    {
        const auto [p, s, q, m, d] = controls.tick();

        float peak = 0.0f;
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, std::abs (data[c][i]));
        // One linked detector on the largest absolute sample of both channels; the rise
        // coefficient is used only while the peak exceeds the envelope.
        envelope = peak + (envelope - peak) * (peak > envelope ? rise : fall);

        // i = 0 always falls here, so each block starts with a fresh coefficient; between updates
        // g holds.
        if (i % 8 == 0)
        {
            // Sensitivity scales the envelope by 2 to 30 before clamping; d blends pedal position
            // and envelope, and centre spans 250 Hz (u = 0) to 3500 Hz (u = 1), about 935 Hz at u
            // = 0.5.
            const auto e = envelope * (2.0f + 28.0f * s);
            const auto u = p * (1.0f - d) + d * std::clamp (e, 0.0f, 1.0f);
            centre = 250.0f * std::pow (14.0f, u);
            g = prewarped (centre, sampleRate);
        }

        const auto k = 1.0f / q;
        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            const auto bp = stateVariableStep (x, g, k, ic1[c], ic2[c]).bandPass;
            // This band-pass peaks at 1/k at the centre, so 1.6 · k · bp keeps a peak gain of 1.6
            // whatever the Q; m crossfades with the dry signal.
            data[c][i] = x * (1.0f - m) + m * (1.6f * k * bp + 0.1f * x);
        }
    }
}

//==============================================================================
void ResonantFilter::prepare (double newSampleRate, const Parameters& parameters) noexcept
{
    sampleRate = newSampleRate;
    controls.start (sampleRate, 0.025, filterControls (parameters));
    reset();
}

void ResonantFilter::reset() noexcept
{
    ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.0f;
}

void ResonantFilter::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    controls.target (filterControls (parameters));
    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    for (int i = 0; i < samples; ++i)
    {
        const auto [f, r, m] = controls.tick();
        // As in the wah, block starts always recompute, so g never lags a whole block behind.
        if (i % 8 == 0)
            g = prewarped (f, sampleRate);

        // Resonance acts as Q: larger values mean less damping and a taller peak at the cutoff.
        const auto k = 1.0f / r;
        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            data[c][i] = x * (1.0f - m) + m * stateVariableStep (x, g, k, ic1[c], ic2[c]).lowPass;
        }
    }
}

} // namespace ombrel
