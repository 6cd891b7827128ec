#include "dsp/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace ombrel::detail
{

Oversampler::Oversampler (int stages)
    : oversampling (std::make_unique<juce::dsp::Oversampling<float>> (
          2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true)),
      rateFactor (1 << stages)
{
}

Oversampler::~Oversampler() = default;

void Oversampler::prepare (int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);
    oversampling->initProcessing ((size_t) maximumBlock);
    oversampling->reset();
}

void Oversampler::reset() noexcept
{
    oversampling->reset();
}

float Oversampler::latency() const noexcept
{
    return oversampling->getLatencyInSamples();
}

int Oversampler::latencySamples() const noexcept
{
    return (int) std::lround (latency());
}

Oversampler::Block Oversampler::up (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    Block block;
    block.numSamples = n * rateFactor;
    // Filter states exist for two channels; a third channel would be left as it came.
    block.numChannels = juce::jmin (2, buffer.getNumChannels());
    if (block.numChannels == 0 || n <= 0)
    {
        block.numChannels = 0;
        return block;
    }

    const juce::dsp::AudioBlock<float> input (buffer.getArrayOfWritePointers(), (size_t) block.numChannels,
                                              (size_t) start, (size_t) n);
    auto oversampled = oversampling->processSamplesUp (input);
    // An oversampler that was never prepared hands back nothing: the buffer then stays as it came.
    if ((int) oversampled.getNumChannels() < block.numChannels || (int) oversampled.getNumSamples() < block.numSamples)
    {
        block.numChannels = 0;
        return block;
    }
    for (int c = 0; c < block.numChannels; ++c)
        block.channels[c] = oversampled.getChannelPointer ((size_t) c);
    return block;
}

void Oversampler::down (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || n <= 0)
        return;

    juce::dsp::AudioBlock<float> output (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start,
                                         (size_t) n);
    oversampling->processSamplesDown (output);
}

} // namespace ombrel::detail
