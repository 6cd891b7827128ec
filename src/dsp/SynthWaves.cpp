// The sound of the synthesizer: voice envelopes and oscillators, the twelve waves, the chiptune pulse,
// the arpeggiator and the output stage.

#include "dsp/GuitarSynthVoice.h"

#include <cmath>

namespace ombrel
{

namespace
{
constexpr float twoPi = 6.283185307179586f;

// Returns the fractional part in [0, 1), also for negative input: wrap(-0.25) is 0.75, which lets
// pulse measure the phase past its falling edge.
float wrap (float t) noexcept
{
    return t - std::floor (t);
}

/** PolyBLEP correction of a unit step at phase 0 for a phase increment dt. */
float blep (float t, float dt) noexcept
{
    // Just after the wrap, u runs from 0 to 1 and the correction from -1 to 0; just before it, u
    // runs from -1 to 0 and the correction from 0 to 1. With dt 0.1 and t 0.05, u is 0.5 and the
    // result is -0.25. Outside both windows nothing is corrected.
    if (t < dt)
    {
        const auto u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const auto u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

float saw (float phase, float dt) noexcept
{
    // The naive ramp falls by 2 at phase 0, and subtracting the correction rounds off that drop
    // over one increment on each side.
    return 2.0f * phase - 1.0f - blep (phase, dt);
}

float pulse (float phase, float duty, float dt) noexcept
{
    // Rises at phase 0, so the correction is added there, and falls at duty, so a second
    // correction is taken at the phase measured from duty and subtracted.
    return (phase < duty ? 1.0f : -1.0f) + blep (phase, dt) - blep (wrap (phase - duty), dt);
}

/** The brightness blend of the basic waves: c < 0 fades toward the fundamental alone, c > 0 adds
    upper partials. */
float brightness (float base, float fundamental, float upper, float c) noexcept
{
    // c is expected in [-1, 1]: c = -1 leaves only the fundamental, and c = -0.5 mixes half the
    // base with half the fundamental.
    if (c < 0.0f)
        return base * (1.0f + c) - c * fundamental;
    if (c > 0.0f)
        return base + c * upper;
    return base;
}

/** sin(k·x) for k = 0..count by the Chebyshev recurrence; partials at or above `limit` are 0. */
template <std::size_t N>
void harmonicSines (std::array<float, N>& s, float x, int count, float f, float limit) noexcept
{
    // Each step uses sin((k+1)x) = 2cos x sin(kx) - sin((k-1)x), so s needs count + 1 entries, and
    // entries above count are not written.
    const auto twoCos = 2.0f * std::cos (x);
    s[0] = 0.0f;
    s[1] = std::sin (x);
    for (int k = 1; k < count; ++k)
        s[(size_t) k + 1] = twoCos * s[(size_t) k] - s[(size_t) k - 1];
    // Because k·f falls as k falls, clearing from the top down and stopping at the first partial
    // under limit clears every one at or above it: with f 1000, limit 4500 and count 5, only s[5]
    // is cleared.
    for (int k = count; k >= 1 && (float) k * f >= limit; --k)
        s[(size_t) k] = 0.0f;
}

// Semitone offsets of three patterns (up, down, up and back). arpLengths gives how many entries of
// each row are used.
constexpr int arpIntervals[3][6] = { { 0, 4, 7, 12, 0, 0 }, { 12, 7, 4, 0, 0, 0 }, { 0, 4, 7, 12, 7, 4 } };
constexpr int arpLengths[3] = { 4, 4, 6 };

// Highest harmonic each Guitar Synth wave reads (Pixel Bell has partials of its own).
constexpr int wavePartials[12] = { 3, 5, 7, 12, 9, 8, 10, 12, 4, 5, 1, 5 };

// A floor of 0.35 plus resonant bumps centred at 420 Hz and 2300 Hz. At 420 Hz the weight is about
// 0.35 + 1.1 + 0.14, or 1.59.
float formantWeight (float partialHz) noexcept
{
    const auto low = (partialHz - 420.0f) / 240.0f;
    const auto high = (partialHz - 2300.0f) / 1000.0f;
    return 0.35f + 1.1f / (1.0f + low * low) + 0.65f / (1.0f + high * high);
}
} // namespace

const std::array<float, 13>& GuitarSynthVoice::InversePowers::of (float p) noexcept
{
    // Recomputes k^-p for k = 1..12 only when the exponent changes, so a steady character costs no
    // logarithms. With p = 2, values[3] is 1/9.
    if (p != exponent)
    {
        exponent = p;
        values[0] = 0.0f;
        for (int k = 1; k <= 12; ++k)
            values[(size_t) k] = std::exp (-p * std::log ((float) k));
    }
    return values;
}

float GuitarSynthVoice::frequencyMultiplier() noexcept
{
    // control[1] selects a whole-octave shift, rounded and clamped to -1..2, giving multipliers
    // from 0.5 to 4.
    if (instanceKind == chiptune)
        return std::exp2 ((float) (int) std::clamp (std::round (control[1]), -1.0f, 2.0f));

    if (instanceKind == arpeggiator)
    {
        // The interval is read before the phase advances, so a step change takes effect on the
        // next call. Each call adds control[0]/deviceRate to the phase, and the step moves on each
        // time it passes 1. arpStep wraps at 12, a multiple of both 4 and 6, so the pattern never
        // skips when it wraps.
        const auto pattern = (int) std::clamp (std::round (control[1]), 0.0f, 2.0f);
        const auto interval = arpIntervals[pattern][arpStep % arpLengths[pattern]];
        const auto multiplier = std::exp2 ((float) interval / 12.0f);
        arpPhase += (double) control[0] / deviceRate;
        if (arpPhase >= 1.0)
        {
            arpPhase -= 1.0;
            arpStep = (arpStep + 1) % 12;
        }
        return multiplier;
    }

    return 1.0f;
}

float GuitarSynthVoice::renderVoices (float multiplier) noexcept
{
    const auto synth = instanceKind == guitarSynth;
    const auto steadyPitch = wave == 5 || wave == 10;
    const auto fadesInVibrato = wave == 4 || wave == 6 || wave == 7;
    const auto secondRatio = 1.001f + 0.009f * motion;
    float sum = 0.0f;

    for (auto& v : voices)
    {
        // One-pole smoothing toward the target, using the attack coefficient while rising and the
        // release coefficient while falling.
        v.amplitude += (v.targetAmplitude - v.amplitude) * (v.targetAmplitude > v.amplitude ? attackCoefficient : releaseCoefficient);
        // A voice that is released and below 1e-7 is set to 0 and skipped, so its phase, glide and
        // age stay where they are.
        if (v.targetAmplitude == 0.0f && v.amplitude < 1.0e-7f)
        {
            v.amplitude = 0.0f; // silent voices are frozen
            continue;
        }

        v.frequency += (v.targetFrequency - v.frequency) * glideCoefficient;
        v.age += inverseRate;
        const auto f = multiplier * v.frequency;

        auto vib = 1.0f;
        if (synth && ! steadyPitch)
        {
            // For waves 4, 6 and 7, vibrato fades in over the first 0.22 s of the voice's age. The
            // depth is in octaves: with motion 1 and vibratoSine 1 the pitch rises by 2^0.018,
            // about 22 cents.
            const auto fade = fadesInVibrato ? std::min (v.age / 0.22f, 1.0f) : 1.0f;
            vib = std::exp2 (fade * motion * vibratoSine * 0.018f);
        }
        // Clamped to [1e-6, 0.4] cycles per step, which keeps blep's dt above zero and its two
        // windows from overlapping.
        const auto inc = std::clamp (f * vib * inverseRate, 1.0e-6f, 0.4f);

        float value;
        if (instanceKind == chiptune)
            value = pulse (v.phase, control[0], inc);
        else if (instanceKind == arpeggiator)
        {
            const auto p = (float) arpPhase;
            // Ramps from 0 to 1 over the first and last 2.5% of each arpeggio step, dipping the
            // level to 0.75 at step boundaries.
            const auto dip = std::min ({ p / 0.025f, (1.0f - p) / 0.025f, 1.0f });
            value = (0.65f * saw (v.phase, inc) - 0.25f * pulse (v.phase, 0.5f, inc)) * (0.75f + 0.25f * dip);
        }
        else
            value = synthValue (v, f, inc);

        // All phases advance after the value is taken and share the same vibrato-bent increment.
        // phase2 runs at 1.001 to 1.010 times the rate depending on motion, and the bell phases
        // run at fixed inharmonic ratios.
        v.phase = wrap (v.phase + inc);
        v.phase2 = wrap (v.phase2 + inc * secondRatio);
        v.bellPhase[0] = wrap (v.bellPhase[0] + inc);
        v.bellPhase[1] = wrap (v.bellPhase[1] + inc * 2.756f);
        v.bellPhase[2] = wrap (v.bellPhase[2] + inc * 5.404f);
        v.bellPhase[3] = wrap (v.bellPhase[3] + inc * 8.933f);

        sum += v.amplitude * value;
    }
    return sum;
}

float GuitarSynthVoice::synthValue (Voice& v, float f, float inc) noexcept
{
    const auto L = partialLimit;
    const auto phi = v.phase;
    const auto x = twoPi * phi;
    const auto age = v.age;
    const auto C = character;
    const auto M = motion;
    // Maps gatedCharacterValue 0..1 onto brightness's -1..1.
    const auto c = 2.0f * (gatedCharacterValue - 0.5f);

    int partials = 1;
    bool second = false;
    // Only the harmonics some active wave reads are computed, and the detuned set only when Silk
    // Strings (3) is active.
    for (int k = 0; k < waveCount; ++k)
        if (waveWeights[(size_t) k].getCurrentValue() > 1.0e-5f)
        {
            partials = std::max (partials, wavePartials[k]);
            second = second || k == 3;
        }

    std::array<float, 13> s;
    harmonicSines (s, x, partials, f, L);
    std::array<float, 13> s2 {};
    if (second)
        harmonicSines (s2, twoPi * v.phase2, 12, f * (1.001f + 0.009f * M), L);
    const auto s1 = s[1];

    float value = 0.0f;
    for (int k = 0; k < waveCount; ++k)
    {
        const auto weight = waveWeights[(size_t) k].getCurrentValue();
        if (weight <= 1.0e-5f)
            continue;

        float w = 0.0f;
        switch (k)
        {
            case 0: // Neon Saw
                w = brightness (saw (phi, inc), -0.63661975f * s1, -0.15f * s[2] - 0.1f * s[3], c);
                break;
            case 1: // Neon Square
                w = brightness (pulse (phi, 0.5f, inc), 1.2732395f * s1, 0.16f * s[3] + 0.08f * s[5], c);
                break;
            case 2: // Neon Triangle
                w = brightness (-0.81f * (s1 - s[3] / 9.0f + s[5] / 25.0f - s[7] / 49.0f), -0.81f * s1,
                                0.14f * s[3] - 0.07f * s[5], c);
                break;
            case 3: // Silk Strings
            {
                // Harmonic h is weighted by h^-(1.1 + 0.65(1 - C)), so h^-1.1 at C = 1 and h^-1.75
                // at C = 0. Motion moves up to 35% of the level onto the detuned set.
                const auto& power = stringsPowers.of (1.1f + 0.65f * (1.0f - C));
                const auto direct = 1.0f - 0.35f * M, detuned = 0.35f * M;
                float sum = 0.0f;
                for (int h = 1; h <= 12; ++h)
                    sum += formantWeight ((float) h * f) * (direct * s[(size_t) h] + detuned * s2[(size_t) h]) * power[(size_t) h];
                w = 0.7f * sum;
                break;
            }
            case 4: // Solo Violin
            {
                const auto& power = violinPowers.of (1.05f + 0.75f * (1.0f - C));
                float sum = 0.0f;
                for (int h = 1; h <= 9; ++h)
                {
                    const auto hf = (float) h * f;
                    const auto body = (hf - 520.0f) / 260.0f, bridge = (hf - 1550.0f) / 650.0f;
                    sum += s[(size_t) h] * (0.85f / (1.0f + body * body) + 0.5f + 0.5f / (1.0f + bridge * bridge)) * power[(size_t) h];
                }
                w = 0.65f * sum;
                break;
            }
            case 5: // Chapel Organ
            {
                // The chiff adds extra 2nd and 3rd harmonics at note start, decaying with a time
                // constant of releaseSeconds (at least 20 ms).
                const auto chiff = std::exp (-age / std::max (releaseSeconds, 0.02f));
                w = (0.62f * s1 + (0.1f + 0.35f * C) * s[2] + (0.04f + 0.24f * C) * s[3] + (0.02f + 0.2f * C) * s[4]
                     + 0.12f * C * s[6] + 0.08f * C * s[8] + (0.2f * s[2] + 0.14f * s[3]) * chiff)
                  * (0.96f + 0.04f * M * vibratoSine);
                break;
            }
            case 6: // Sunburst Brass
            {
                // Harmonics follow a geometric series: h = 2 gets q, h = 3 gets q², with q from
                // 0.5 at C = 0 to 0.75 at C = 1. The swell rises from 0.25 to 1 over 60 ms.
                const auto q = 0.5f + 0.25f * C;
                auto qk = q;
                float sum = 0.0f;
                for (int h = 2; h <= 10; ++h)
                {
                    sum += qk * s[(size_t) h];
                    qk *= q;
                }
                const auto swell = 0.25f + 0.75f * std::min (age / 0.06f, 1.0f);
                w = 0.7f * s1 + 0.48f * swell * sum;
                break;
            }
            case 7: // Beacon Trumpet
            {
                const auto& power = trumpetPowers.of (0.8f + 0.6f * (1.0f - C));
                // The resonance centre moves from 1400 Hz at C = 0 to 2800 Hz at C = 1. The blare
                // decays from 1 toward 0.78.
                const auto centre = 1400.0f + 1400.0f * C;
                float sum = 0.0f;
                for (int h = 2; h <= 12; ++h)
                {
                    const auto u = ((float) h * f - centre) / 1300.0f;
                    sum += s[(size_t) h] * (0.7f / (1.0f + u * u) + 0.25f) * power[(size_t) h];
                }
                const auto blare = 0.78f + 0.22f * std::exp (-8.0f * age);
                w = blare * (0.35f * s1 + sum);
                break;
            }
            case 8: // Cinema Hit
            {
                const auto base = 0.44f * saw (phi, inc) + 0.25f * saw (v.phase2, 1.004f * inc) + 0.25f * s[2];
                // Rises linearly over 8 ms, then decays with a time constant of releaseSeconds (at
                // least 30 ms).
                w = brightness (base, -0.44f * s1, -0.1f * s[3] - 0.07f * s[4], c)
                  * std::min (age / 0.008f, 1.0f) * std::exp (-age / std::max (releaseSeconds, 0.03f));
                break;
            }
            case 9: // Pixel Pulse
            {
                // cos(2π(φ − 1/16)) from sin x and cos x.
                const auto fundamental = f < L ? 0.38979813f * (std::cos (x) * 0.92387953f + s1 * 0.38268343f) : 0.0f;
                w = brightness (0.8f * pulse (phi, 0.125f, inc), fundamental, 0.1f * s[3] + 0.07f * s[5], c);
                break;
            }
            case 10: // Pixel Bell
            {
                const auto release = std::max (releaseSeconds, 0.02f);
                // K scales only the upper partials. Each higher partial decays faster, at 1.1 to
                // 6.5 times age/release. The attack lasts 14 ms at motion 0 and 2 ms at motion 1.
                const auto K = 0.25f + 1.5f * C;
                const auto partial = [&] (int i, float ratio)
                { return ratio * f < L ? std::sin (twoPi * v.bellPhase[i]) : 0.0f; };
                w = std::min (age / (0.002f + 0.012f * (1.0f - M)), 1.0f)
                  * (0.8f * partial (0, 1.0f) * std::exp (-1.1f * age / release)
                     + 0.28f * K * partial (1, 2.756f) * std::exp (-2.3f * age / release)
                     + 0.12f * K * partial (2, 5.404f) * std::exp (-4.1f * age / release)
                     + 0.055f * K * partial (3, 8.933f) * std::exp (-6.5f * age / release));
                break;
            }
            default: // 11 Console Bass
                w = brightness (0.8f * s1 + 0.07f * s[3] + 0.02f * s[5], 0.8f * s1, 0.18f * s[3] + 0.07f * s[5], c);
                break;
        }
        // Weights come from smoothed values, so switching waves crossfades instead of clicking.
        value += weight * w;
    }
    return value;
}

float GuitarSynthVoice::outputStage (float sum) noexcept
{
    auto y = dcBlocker.tick (sum, 0);

    // Filter coefficients are redesigned once every 16 calls, not per sample. For the guitar synth
    // control[0] is the cutoff, while chiptune, which uses control[0] as its duty, gets a fixed
    // 7000 Hz.
    if (toneCountdown <= 0)
    {
        const auto cutoff = instanceKind == chiptune ? 7000.0f : instanceKind == arpeggiator ? 4300.0f : control[0];
        toneFilter.lowPass (deviceRate, cutoff);
        toneCountdown = 16;
    }
    --toneCountdown;

    return toneFilter.tick (y, 0);
}

} // namespace ombrel
