/*
 * Runs the Delay effect one sample at a time. For each sample the six ramps step once, and both
 * lines are read behind a shared write index at the gliding delay, swung by the tape wow. Each
 * read then passes through its line's wet path, and the feedback, ping-pong routing and dry/wet
 * mix are written back in place. prepare must run first, because process returns at once while the
 * line length is 0; reset only silences the lines. The digital model is the state where the tape,
 * ping-pong and analog weights are all 0.
 */
#include "dsp/StereoDelay.h"

#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

namespace
{
constexpr float twoPi = 6.2831855f;
// 2π · 0.67 Hz: the tape model's wow.
constexpr double wowRadiansPerSecond = 4.209734155810323;
} // namespace

// Both filter states are one-pole low-passes of the form y = x(1 − c) + c·y_prev, which have unity
// gain at DC.
float StereoDelay::Line::wet (float read, float t, float a, float tape, float analog) noexcept
{
    const auto y = read * (1.0f - t) + t * toneState;
    toneState = y;

    // The saturating blends cost a tanh each: skip them while their model's weight is exactly 0.
    auto m = y;
    // Dividing the tanh by its own drive keeps the small-signal gain at 1: for small y,
    // tanh(1.2y)/1.2 ≈ y. So the tape weight changes only how hard peaks are rounded.
    if (tape != 0.0f)
        m = y * (1.0f - tape) + (tape / 1.2f) * std::tanh (1.2f * y);

    // The dark state also runs while analog is 0, so a switch to the analog model glides in from a
    // settled filter rather than from an old value.
    const auto d = y * (1.0f - a) + a * darkState;
    darkState = d;

    auto out = m;
    if (analog != 0.0f)
        out = m * (1.0f - analog) + (analog / 1.6f) * std::tanh (1.6f * d);
    return out;
}

void StereoDelay::Line::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    toneState = darkState = 0.0f;
}

void StereoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Four samples beyond 4.1 s leave room above the 4000 ms delay ceiling for the wow swing of
    // 0.65 ms. At 48 kHz each line holds 196804 samples.
    lineLength = (int) (4.1 * sampleRate) + 4;
    for (auto& line : lines)
    {
        line.samples.assign ((size_t) lineLength, 0.0f);
        line.toneState = line.darkState = 0.0f;
    }
    writeIndex = 0;
    wowPhase = 0.0f;

    feedback.start (sampleRate, 0.04, 0.3f);
    mix.start (sampleRate, 0.03, 0.18f);
    delaySamples.start (sampleRate, 0.08, (float) (0.42 * sampleRate));
    for (auto* weight : { &tapeWeight, &pingPongWeight, &analogWeight })
        weight->start (sampleRate, 0.08, 0.0f);
}

void StereoDelay::reset() noexcept
{
    for (auto& line : lines)
        line.clear();
}

float StereoDelay::requestedMilliseconds (const Parameters& parameters) noexcept
{
    if (! parameters.delaySync)
        return parameters.delayTime;

    // Below 30 bpm the beat is fixed at 2000 ms, the length of a beat at 30 bpm, and tempos above
    // 300 count as 300. For example, 120 bpm gives 500 ms, and division 2 (0.75 of a beat) gives
    // 375 ms.
    const auto beat = parameters.bpm < 30.0f ? 2000.0f : 60000.0f / std::min (parameters.bpm, 300.0f);
    constexpr float beatsPerDivision[] { 1.0f, 0.5f, 0.75f, 2.0f };
    return beat * beatsPerDivision[std::clamp (parameters.delayDivision, 0, 3)];
}

void StereoDelay::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    // A line length of 0 means prepare has not run, so nothing is read or written.
    if (channels < 1 || lineLength == 0)
        return;

    const auto rate = (float) sampleRate;
    const auto milliseconds = std::clamp (requestedMilliseconds (parameters), 10.0f, 4000.0f);
    delaySamples.setTargetValue (milliseconds * (float) (sampleRate * 0.001));
    feedback.setTargetValue (std::clamp (parameters.delayFeedback, 0.0f, 0.88f));
    mix.setTargetValue (std::clamp (parameters.delayMix, 0.0f, 1.0f));
    tapeWeight.setTargetValue (parameters.delayMode == 1 ? 1.0f : 0.0f);
    pingPongWeight.setTargetValue (parameters.delayMode == 2 ? 1.0f : 0.0f);
    analogWeight.setTargetValue (parameters.delayMode == 3 ? 1.0f : 0.0f);

    // A negative tone counts as 0.
    const auto tone = std::clamp (parameters.delayTone, 0.0f, 1.0f);
    // Tone 0 puts the tone low-pass at 1200 Hz and tone 1 at 9200 Hz, never above 0.4 of the rate.
    // The analog model's darker filter spans 550 to 3850 Hz.
    const auto toneFrequency = std::min (1200.0f + 8000.0f * tone, 0.4f * rate);
    const auto t = std::exp (-twoPi * toneFrequency / rate);
    const auto a = std::exp (-twoPi * (550.0f + 3300.0f * tone) / rate);

    const auto wowStep = (float) (wowRadiansPerSecond / sampleRate);
    // The wow swings the delay by up to 0.00065 s, about 31 samples at 48 kHz, scaled by the tape
    // weight W. The right line moves the other way at 0.8 of the depth, so the two echoes drift
    // apart slightly.
    const auto wowDepth = (float) (sampleRate * 0.00065);

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* last = buffer.getReadPointer (channels - 1);

    for (int i = 0; i < samples; ++i)
    {
        const auto S = delaySamples.getNextValue();
        const auto U = feedback.getNextValue();
        const auto V = mix.getNextValue();
        const auto W = tapeWeight.getNextValue();
        const auto X = pingPongWeight.getNextValue();
        const auto Y = analogWeight.getNextValue();

        wowPhase += wowStep;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;
        const auto Z = std::sin (wowPhase) * wowDepth * W;

        auto& lineL = lines[0];
        auto& lineR = lines[1];
        const auto readL = detail::readLinear (lineL.samples.data(), lineLength,
                                               detail::positionBehind (writeIndex, S + Z, lineLength));
        const auto readR = detail::readLinear (lineR.samples.data(), lineLength,
                                               detail::positionBehind (writeIndex, S - 0.8f * Z, lineLength));
        const auto outL = lineL.wet (readL, t, a, W, Y);
        const auto outR = lineR.wet (readR, t, a, W, Y);

        const auto inL = left[i];
        const auto inR = right != nullptr ? right[i] : inL;
        // In a mono buffer last is channel 0, so this feed is just the input; in stereo it is the
        // mid signal of both channels.
        const auto pingPongFeed = (left[i] + last[i]) * 0.5f;

        // At ping-pong weight 0 each line feeds back 0.82 of itself and 0.18 of the other. At
        // weight 1 everything crosses over and only the left line takes new input, so echoes
        // alternate left, right, left. The two shares always add up to 1, so the feedback amount U
        // alone sets the decay.
        const auto own = 0.82f * (1.0f - X);
        const auto cross = 0.18f + 0.82f * X;
        lineL.samples[(size_t) writeIndex] = inL * (1.0f - X) + X * pingPongFeed + U * (own * outL + cross * outR);
        lineR.samples[(size_t) writeIndex] = inR * (1.0f - X) + U * (own * outR + cross * outL);

        left[i] = inL * (1.0f - V) + V * outL;
        if (right != nullptr)
            right[i] = inR * (1.0f - V) + V * outR;

        if (++writeIndex >= lineLength)
            writeIndex = 0;
    }
}

} // namespace ombrel
