#pragma once

#include "support/AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace korvane::test
{

/** Feeds `buffer` through `process` in consecutive blocks of `blockSize` samples, as the rig would,
    with the real-time guard armed, and fails the test on any allocation or lock. */
template <typename Process>
void runInBlocks (juce::AudioBuffer<float>& buffer, Process&& process, int blockSize = 128)
{
    RealtimeGuard guard;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        process (block);
    }
    EXPECT_TRUE (guard.violations().clean()) << "the audio thread allocated or locked";
}

/** Runs `samples` of silence through `process` (to let ramps settle). */
template <typename Process>
void runSilence (int samples, Process&& process, int channels = 2)
{
    juce::AudioBuffer<float> silence (channels, samples);
    silence.clear();
    runInBlocks (silence, process);
}

inline juce::AudioBuffer<float> impulse (int channels, int samples, float height = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, height);
    return buffer;
}

inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed = 7, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, d (rng));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int samples, double frequency, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

/** Root mean square of samples [start, start + count) of one channel. */
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / count);
}

/** Index of the largest magnitude on one channel within [start, end). */
inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    int best = start;
    for (int i = start; i < end; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

/** Index of the first sample whose magnitude exceeds `threshold`, or -1. */
inline int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

/** Feeds the same noise to a block on a mono buffer and to a block on a stereo buffer whose two
    channels are identical, and expects the mono output to equal the stereo left channel exactly: a
    mono buffer runs the right path on the left input. `prepare (block)` readies a fresh block and
    `process (block, buffer)` runs one block of audio. */
template <typename Block, typename Prepare, typename Process>
void expectMonoRunsLikeLeftOfIdenticalStereo (Prepare&& prepare, Process&& process, int samples = 20000)
{
    Block mono, stereo;
    prepare (mono);
    prepare (stereo);
    auto one = noise (1, samples);
    juce::AudioBuffer<float> two (2, samples);
    two.copyFrom (0, 0, one, 0, 0, samples);
    two.copyFrom (1, 0, one, 0, 0, samples);
    runInBlocks (one, [&] (auto& b) { process (mono, b); });
    runInBlocks (two, [&] (auto& b) { process (stereo, b); });
    for (int i = 0; i < samples; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << "sample " << i;
}

/** Level in dB of a steady sine of `frequency` after `process`, measured over whole periods once the
    filters have settled: the ratio of output to input RMS over the same span. */
template <typename Process>
double sineGainDb (double frequency, double sampleRate, Process&& process, int channels = 2)
{
    const auto settle = (int) sampleRate;
    const auto span = (int) sampleRate / 2;
    auto buffer = sine (channels, settle + span, frequency, sampleRate);
    const auto input = buffer;
    runInBlocks (buffer, process);
    return 20.0 * std::log10 (rms (buffer, 0, settle, span) / rms (input, 0, settle, span));
}

} // namespace korvane::test
