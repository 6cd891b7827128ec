#pragma once

// Signal generators and spectral measures shared by the tests of the nonlinear blocks.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>

namespace korvane::test
{

/** `channels` identical sines of `amplitude` at `frequency`. */
inline juce::AudioBuffer<float> sineBuffer (double frequency, double rate, int samples, float amplitude,
                                            int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * i / rate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

/** Calls `process` on consecutive views of `buffer` no longer than `blockSize` samples. */
inline void inBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                      const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        process (view);
    }
}

/** Amplitude of the component at `frequency` in x[0..n), by one DFT bin. Exact for a steady tone
    when the window holds a whole number of its periods. */
inline double amplitudeAt (const float* x, int n, double frequency, double rate)
{
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * std::numbers::pi * frequency * i / rate);
    return 2.0 * std::abs (sum) / n;
}

/** Total harmonic distortion (harmonics 2..10 below Nyquist) relative to the fundamental. */
inline double harmonicDistortion (const float* x, int n, double fundamental, double rate)
{
    double harmonics = 0.0;
    for (int k = 2; k <= 10 && k * fundamental < 0.5 * rate; ++k)
    {
        const auto a = amplitudeAt (x, n, k * fundamental, rate);
        harmonics += a * a;
    }
    return std::sqrt (harmonics) / amplitudeAt (x, n, fundamental, rate);
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

/** True when every sample of every channel is exactly 0. */
inline bool exactlySilent (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;
    return true;
}

/** True when both buffers hold the same samples bit for bit. */
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

/** One block of a 220 Hz sine in every channel layout a block must take: stereo, mono and none. */
struct ChannelLayouts
{
    juce::AudioBuffer<float> stereo, mono, none;

    explicit ChannelLayouts (int samples, double rate = 48000.0)
        : stereo (sineBuffer (220.0, rate, samples, 0.5f)),
          mono (sineBuffer (220.0, rate, samples, 0.5f, 1)),
          none (0, samples)
    {
    }

    std::array<juce::AudioBuffer<float>*, 3> all() noexcept { return { &stereo, &mono, &none }; }
};

/** The framework's latency, rounded, of a two-channel polyphase IIR oversampler of `stages` stages
    at maximum quality with integer latency: what each oversampled block must report. */
inline int frameworkOversamplerLatency (int stages, int blockSize)
{
    juce::dsp::Oversampling<float> o (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                      true, true);
    o.initProcessing ((size_t) blockSize);
    return (int) std::lround (o.getLatencyInSamples());
}

} // namespace korvane::test
