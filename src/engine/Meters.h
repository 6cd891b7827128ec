#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** Port peaks travelling from the audio thread to the message thread: the float bits of the input,
    output 1 and output 2 peaks, merged by compare-and-swap maximum and taken by exchange with 0. */
struct MeterAccumulator
{
    enum Port
    {
        input = 0,
        output1 = 1,
        output2 = 2
    };

    std::array<std::atomic<std::uint32_t>, 3> peaks {};

    /** Every peak word back to 0. */
    void reset() noexcept
    {
        for (auto& word : peaks)
            word.exchange (0, std::memory_order_acq_rel);
    }
};

/** The spectrum analyser of the processed input and the two outputs. */
class SignalAnalyser
{
public:
    void prepare (double rate) noexcept
    {
        sampleRate = rate;
        limitHz = (float) (0.45 * rate);
    }

    double sampleRate = 48000.0;
    /** Highest analysed frequency. */
    float limitHz = 21600.0f;
};

/** Per-effect meters of one rig pass, with one spectrum analyser each for the selected effect's
    input and output. The chain brackets each pass with beginBlock() and publish(); the effect
    dispatch measures each effect's input and output. */
class NodeSignalAnalyser
{
public:
    static constexpr int nodeCount = 36;

    /** Smoothing of the per-node RMS: 1 - e^(-1 / (0.15 · rate)). */
    void prepare (double rate) noexcept
    {
        smoothing = (float) (1.0 - std::exp (-1.0 / (0.15 * rate)));
        inputSpectrum.prepare (rate);
        outputSpectrum.prepare (rate);
    }

    void reset() noexcept
    {
        for (auto& node : peaks)
            node.fill (0.0f);
        for (auto& flag : failed)
            flag.store (false, std::memory_order_release);
    }

    void beginBlock() noexcept {}
    void publish() noexcept {}

    /** Side 0 is the effect's input, side 1 its output: keeps the largest magnitude of its first
        two channels. */
    void measure (int node, int side, const juce::AudioBuffer<float>& buffer) noexcept
    {
        if (node < 0 || node >= nodeCount || side < 0 || side > 1)
            return;
        float magnitude = 0.0f;
        for (int channel = 0; channel < std::min (buffer.getNumChannels(), 2); ++channel)
            magnitude = std::max (magnitude, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));
        auto& peak = peaks[(size_t) node][(size_t) side];
        peak = std::max (peak, magnitude);
    }

    /** The largest magnitude measured at a node's input (side 0) or output (side 1). Audio thread. */
    float peak (int node, int side) const noexcept { return peaks[(size_t) node][(size_t) side]; }

    /** Marks an effect as failed until the next read. */
    void setFailed (int node) noexcept
    {
        if (node >= 0 && node < nodeCount)
            failed[(size_t) node].store (true, std::memory_order_release);
    }

    float smoothing = 0.0f;
    std::array<std::array<float, 2>, nodeCount> peaks {};
    SignalAnalyser inputSpectrum, outputSpectrum;
    std::array<std::atomic<bool>, nodeCount> failed {};
};

} // namespace ombrel
