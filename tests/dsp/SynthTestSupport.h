#pragma once

#include "dsp/GuitarSynthVoice.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace synthtest
{

using ombrel::GuitarSynthVoice;
using ombrel::Parameters;

/** Guitar Synth on wave `wave`, fully wet, wide open, no vibrato; Chiptune and Arpeggiator wet too. */
inline Parameters synthParameters (float wave = 2.0f)
{
    Parameters p;
    p.synthWave = wave;
    p.synthAttackMs = 5.0f;
    p.synthReleaseMs = 300.0f;
    p.synthCharacter = 0.5f;
    p.synthMotion = 0.0f;
    p.synthLevelDb = 0.0f;
    p.synthCutoff = 12000.0f;
    p.synthMix = 1.0f;
    p.chipDuty = 0.5f;
    p.chipOctave = 0.0f;
    p.chipMix = 1.0f;
    p.arpRate = 8.0f;
    p.arpPattern = 0.0f;
    p.arpMix = 1.0f;
    p.synthHarmonicsActive = true;
    return p;
}

/** A band-limited sawtooth: the sum of sin(k·x)/k for every harmonic below 0.45 fs. */
inline float sawtoothSample (double frequency, double rate, long n)
{
    const auto x = 2.0 * std::numbers::pi * frequency * (double) n / rate;
    double sum = 0.0;
    for (int k = 1; k * frequency < 0.45 * rate; ++k)
        sum += std::sin (k * x) / k;
    return (float) (-2.0 / std::numbers::pi * sum);
}

/** `seconds` of a signal given per sample index. */
inline std::vector<float> signal (double rate, double seconds, const std::function<float (long)>& sample)
{
    std::vector<float> out ((size_t) std::lround (rate * seconds));
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = sample ((long) n);
    return out;
}

inline std::vector<float> sawtooth (double frequency, double amplitude, double rate, double seconds)
{
    return signal (rate, seconds, [=] (long n) { return (float) amplitude * sawtoothSample (frequency, rate, n); });
}

inline std::vector<float> sines (const std::vector<double>& frequencies, double amplitude, double rate, double seconds)
{
    return signal (rate, seconds, [&] (long n)
    {
        double sum = 0.0;
        for (auto f : frequencies)
            sum += std::sin (2.0 * std::numbers::pi * f * (double) n / rate);
        return (float) (amplitude * sum);
    });
}

/** Runs `input` (the same on both channels) through the synth in blocks; returns both channels. */
struct Rendered
{
    std::vector<float> left, right;
};

inline Rendered render (GuitarSynthVoice& synth, const std::vector<float>& input, const Parameters& p, int block = 128,
                        const std::function<void (long)>& afterBlock = {})
{
    Rendered out { input, input };
    juce::AudioBuffer<float> buffer (2, block);
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const auto n = (int) std::min ((size_t) block, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, n);
        synth.process (buffer, p);
        std::copy_n (buffer.getReadPointer (0), n, out.left.data() + start);
        std::copy_n (buffer.getReadPointer (1), n, out.right.data() + start);
        if (afterBlock)
            afterBlock ((long) (start + (size_t) n));
    }
    return out;
}

/** Magnitude of the Hann-windowed spectrum of x[start, start + length) at `frequency`, normalised so
    a sine of amplitude A reads A. */
inline double magnitudeAt (const std::vector<float>& x, size_t start, size_t length, double rate, double frequency)
{
    // Both the analysing tone and the window advance by rotation: no trigonometry per sample.
    const auto w = 2.0 * std::numbers::pi * frequency / rate;
    const auto v = 2.0 * std::numbers::pi / (double) (length - 1);
    const auto stepRe = std::cos (w), stepIm = -std::sin (w);
    const auto windowRe = std::cos (v), windowIm = std::sin (v);
    double toneRe = 1.0, toneIm = 0.0, hannRe = 1.0, hannIm = 0.0;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const auto hann = 0.5 - 0.5 * hannRe;
        re += hann * x[start + n] * toneRe;
        im += hann * x[start + n] * toneIm;
        windowSum += hann;
        const auto t = toneRe * stepRe - toneIm * stepIm;
        toneIm = toneRe * stepIm + toneIm * stepRe;
        toneRe = t;
        const auto h = hannRe * windowRe - hannIm * windowIm;
        hannIm = hannRe * windowIm + hannIm * windowRe;
        hannRe = h;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

/** The frequency in [low, high] where the windowed spectrum of x[start, start + length) peaks:
    a coarse scan, then a golden-section search around the best point. */
inline double peakFrequency (const std::vector<float>& x, size_t start, size_t length, double rate, double low, double high)
{
    const auto step = rate / (double) length / 4.0;
    double best = low, bestMagnitude = -1.0;
    for (auto f = low; f <= high; f += step)
        if (const auto m = magnitudeAt (x, start, length, rate, f); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }

    auto a = best - step, b = best + step;
    const auto g = (std::sqrt (5.0) - 1.0) / 2.0;
    for (int i = 0; i < 30; ++i)
    {
        const auto c = b - g * (b - a), d = a + g * (b - a);
        if (magnitudeAt (x, start, length, rate, c) > magnitudeAt (x, start, length, rate, d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

inline int soundingVoices (const GuitarSynthVoice& synth)
{
    int count = 0;
    for (int i = 0; i < GuitarSynthVoice::voiceCount; ++i)
        count += synth.voice (i).amplitude > 0.0f ? 1 : 0;
    return count;
}

} // namespace synthtest
