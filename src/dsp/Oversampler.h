#pragma once

#include "dsp/Shaping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace juce::dsp
{
template <typename SampleType>
class Oversampling;
}

namespace ombrel::detail
{

/** The framework's oversampler as every nonlinear block uses it: two channels, polyphase IIR
    half-band stages at maximum quality and an integer latency, so the rig can line the dry path
    up with it sample for sample.

    The stages are the framework's designs and give its output bit for bit, but run both channels
    and both allpass paths of a stage together in one four-lane register instead of one scalar
    chain after another. The framework object stays for the latency it reports.

    Construction designs the stages; prepare() sizes them for the largest block. Between the two
    the audio thread only runs up() and down(), which allocate nothing. */
class Oversampler
{
public:
    /** `stages` half-band stages: 1 for 2x, 2 for 4x. */
    explicit Oversampler (int stages);
    ~Oversampler();

    Oversampler (const Oversampler&) = delete;
    Oversampler& operator= (const Oversampler&) = delete;

    /** Sizes the stages for blocks of up to `maximumBlockSize` samples (at least 1) and clears them. */
    void prepare (int maximumBlockSize);
    void reset() noexcept;

    int factor() const noexcept { return rateFactor; }
    int maximumBlockSize() const noexcept { return maximumBlock; }

    /** The framework's latency in samples at the device rate, and that figure rounded. */
    float latency() const noexcept;
    int latencySamples() const noexcept;

    /** The oversampled copy of up to two channels of samples [start, start + n) of `buffer`. */
    struct Block
    {
        float* channels[2] {};
        int numChannels = 0;
        int numSamples = 0;
    };

    /** Upsamples n ≤ maximumBlockSize() samples. A buffer without channels gives an empty block of
        n × factor samples, so callers still advance their ramps over it. */
    Block up (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    /** Writes the oversampled block of the last up() back into the same samples of `buffer`. */
    void down (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;

    /** Runs `render` (Block&) over the whole buffer, in pieces no longer than the prepared block. */
    template <typename Render>
    void process (juce::AudioBuffer<float>& buffer, Render&& render) noexcept
    {
        const auto total = buffer.getNumSamples();
        for (int start = 0; start < total; start += maximumBlock)
        {
            const auto n = juce::jmin (maximumBlock, total - start);
            auto block = up (buffer, start, n);
            render (block);
            down (buffer, start, n);
        }
    }

private:
    /** One cascade of first-order allpass sections in z⁻² per lane, the lanes being channel 0 and 1
        of the direct path, then channel 0 and 1 of the delayed path. The direct path may have one
        section more than the delayed one; the delayed lanes pass that last section unchanged. */
    struct AllpassPaths
    {
        std::vector<Floats4> alpha, state;
        int directSections = 0, delayedSections = 0;

        void design (const std::vector<float>& direct, const std::vector<float>& delayed);
        Floats4 tick (Floats4 x) noexcept;
        /** The same for one channel: lanes `channel` and 2 + `channel` only, the others untouched. */
        void tickOneChannel (float& direct, float& delayed, int channel) noexcept;
        void clear() noexcept;
        /** Flushes memories within ±1e-8 to 0, as the framework does after every call. */
        void snapToZero() noexcept;
    };

    /** One 2x stage: its filters going up and down and its oversampled buffer. */
    struct HalfBandStage
    {
        AllpassPaths upPaths, downPaths;
        std::vector<float> samples[2];
        float downDelay[2] {};

        void upsample (const float* const* input, int channels, int n) noexcept;
        void downsample (float* const* output, int channels, int n) noexcept;
    };

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    std::vector<HalfBandStage> stages;
    // The first-order Thiran allpass that rounds the framework's latency up to whole samples.
    float fractionAlpha = 0.0f;
    bool fractionalDelay = false;
    float fractionInput[2] {}, fractionOutput[2] {};
    int rateFactor = 2;
    int maximumBlock = 1;
    bool prepared = false;
};

} // namespace ombrel::detail
