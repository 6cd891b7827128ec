/*
 * ModulatedDelay and Vibrato both write each input sample into a circular line per channel and
 * read it back at a delay swept by a sine LFO, then mix the result with the dry input in place.
 * Controls glide through SmoothControls, ticked once per sample, and one write index advances once
 * per sample for both channels. prepare sizes the lines and must come before process; until then
 * lineLength is 0 and process returns at once. Only the rotary voicing splits the signal at a
 * one-pole crossover and modulates the level of both bands.
 */
#include "dsp/ModulatedDelay.h"

#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

namespace
{
constexpr float twoPi = 6.2831855f;

// Keeps an LFO phase in [0, 1) by dropping its whole part: 1.3 becomes 0.3, and -0.2 becomes 0.8.
float wrapped (float phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

void ModulatedDelay::prepare (double newSampleRate, const std::array<float, 4>& values)
{
    sampleRate = newSampleRate;
    // 60 ms plus 4 samples of margin; at 48 kHz that is 2880 + 4 = 2884 samples.
    lineLength = (int) (0.06 * sampleRate) + 4;
    for (auto& line : lines)
        line.assign ((size_t) lineLength, 0.0f);
    lowBand.fill (0.0f);
    writeIndex = 0;
    phases.fill (0.0f);

    for (size_t k = 0; k < 4; ++k)
    {
        // The rotary's horn and drum take their time to change speed.
        const auto seconds = (k == 0 && voicing == Voicing::rotary) ? 0.65 : 0.025;
        controls[k].start (sampleRate, seconds, values[k]);
    }

    // An 800 Hz corner between the rotary's drum and horn.
    crossover = 1.0f - std::exp ((float) (-5026.54833984375 / sampleRate));
}

void ModulatedDelay::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    lowBand.fill (0.0f);
}

void ModulatedDelay::process (juce::AudioBuffer<float>& buffer, const std::array<float, 4>& values) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    // A buffer with no channels, or a delay not yet prepared, is left untouched.
    if (channels < 1 || lineLength == 0)
        return;

    controls.target (values);
    const auto rate = (float) sampleRate;
    const auto samplesPerMs = (float) (sampleRate * 0.001);
    // The right channel's LFO is a quarter cycle ahead, or half a cycle in the rotary, so the two
    // sides sweep apart.
    const auto rightOffset = voicing == Voicing::rotary ? 0.5f : 0.25f;
    float* data[2] { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < samples; ++i)
    {
        const auto [r, d, k, m] = controls.tick();
        phases[0] = wrapped (phases[0] + r / rate);
        // The second phase runs at 0.72 times the rate and drives only the rotary's drum band.
        phases[1] = wrapped (phases[1] + 0.72f * r / rate);

        for (int c = 0; c < channels; ++c)
        {
            const auto x = data[c][i];
            const auto s = std::sin (twoPi * (phases[0] + (c == 0 ? 0.0f : rightOffset)));

            float milliseconds;
            switch (voicing)
            {
                // At depth 1 the chorus sweeps 4..20 ms, the flanger 1..5.4 ms and the rotary
                // 0.5..5.5 ms.
                case Voicing::chorus: milliseconds = 12.0f + 8.0f * d * s; break;
                case Voicing::flanger: milliseconds = 1.0f + 2.2f * d * (s + 1.0f); break;
                default: milliseconds = 3.0f + 2.5f * d * s; break;
            }

            auto& line = lines[(size_t) c];
            // The tap is read before this sample is written, so it sees the line's earlier
            // contents at that distance.
            const auto u = detail::readLinear (line.data(), lineLength,
                                               detail::positionBehind (writeIndex, milliseconds * samplesPerMs, lineLength));
            float wet;
            if (voicing == Voicing::rotary)
            {
                auto& b = lowBand[(size_t) c];
                // One-pole low-pass: b is the drum band and is never delayed; only the horn band x
                // - b enters the line.
                b += crossover * (x - b);
                line[(size_t) writeIndex] = x - b;
                const auto t = std::sin (twoPi * (phases[1] + (c == 0 ? 0.0f : 0.5f)));
                // Each band's level dips with its own LFO. At depth 1, the drum falls to 0.6 and
                // the horn to 0.2 at their peaks.
                wet = b * (1.0f - 0.2f * d * (t + 1.0f)) + u * (1.0f - 0.4f * d * (s + 1.0f));
            }
            else
            {
                // Feedback k sends the delayed tap back into the line; the rotary branch ignores
                // k.
                line[(size_t) writeIndex] = x + k * u;
                wet = u;
            }
            // Mix 0 passes the input; mix 1 gives only the wet signal.
            data[c][i] = x * (1.0f - m) + m * wet;
        }

        // One write index serves both channels, so it advances after the channel loop.
        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }
}

void Vibrato::prepare (double newSampleRate, const Parameters& parameters)
{
    sampleRate = newSampleRate;
    // 12 ms plus margin holds the deepest 8 ms swing.
    lineLength = (int) (0.012 * sampleRate) + 4;
    for (auto& line : lines)
        line.assign ((size_t) lineLength, 0.0f);
    writeIndex = 0;
    phase = 0.0f;

    controls.start (sampleRate, 0.025, { parameters.vibratoRate, parameters.vibratoDepth, parameters.vibratoMix });
}

void Vibrato::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}

void Vibrato::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    if (channels < 1 || lineLength == 0)
        return;

    controls.target ({ parameters.vibratoRate, parameters.vibratoDepth, parameters.vibratoMix });
    const auto rate = (float) sampleRate;
    const auto samplesPerMs = (float) (sampleRate * 0.001);
    float* data[2] { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < samples; ++i)
    {
        const auto [r, d, m] = controls.tick();
        phase = wrapped (phase + r / rate);
        // At depth 1 the delay swings from 2 to 8 ms around 5 ms. Both channels share this
        // position, so they move in step.
        const auto delay = d * (5.0f + 3.0f * std::sin (twoPi * phase)) * samplesPerMs;
        const auto position = detail::positionBehind (writeIndex, delay, lineLength);

        for (int c = 0; c < channels; ++c)
        {
            auto& line = lines[(size_t) c];
            const auto x = data[c][i];
            // Written first, so a depth of 0 reads back the very sample it just wrote.
            line[(size_t) writeIndex] = x;
            data[c][i] = x * (1.0f - m) + m * detail::readLinear (line.data(), lineLength, position);
        }

        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }
}

} // namespace ombrel
