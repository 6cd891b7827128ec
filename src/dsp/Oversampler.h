#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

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

    Construction allocates the stages; prepare() sizes them for the largest block. Between the two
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
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
    int rateFactor = 2;
    int maximumBlock = 1;
};

} // namespace ombrel::detail
