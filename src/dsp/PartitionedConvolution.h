#pragma once

#include "dsp/FftwBinding.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace ombrel
{

/** Convolution of two channels with a fixed response, without latency: output sample n of a call is
    the exact convolution up to input sample n of that same call, for calls of any length.

    The response is cut into equal partitions and convolved in the frequency domain (FFTW). The input
    is taken in hops of the largest block the owner gives; each hop is transformed once, zero-padded
    to the transform size, and its spectrum kept in a ring. A partition is a whole number of hops long
    and at most transform size - hop + 1 samples, so one hop through one partition never wraps around.
    A hop's output is the sum, over partitions k, of partition k's spectrum times the spectrum of the
    hop k partitions earlier, transformed back and overlap-added. The partitions after the first only
    need complete hops, so they are summed once per hop; the first, with the hop being filled, is summed
    again on every call: that is what makes the output immediate.

    Building allocates and plans; it is for a thread other than the audio thread. `process` and
    `reset` allocate nothing, take no lock and never wait. One object serves one thread at a time. */
class PartitionedConvolution
{
public:
    static constexpr int channelCount = 2;

    /** Convolves channel c with channel c of `response`; a mono response serves both channels.
        `maxBlockSize` is the longest call expected (longer ones are taken in parts). Throws
        std::bad_alloc. */
    PartitionedConvolution (const juce::AudioBuffer<float>& response, int maxBlockSize);
    ~PartitionedConvolution();

    PartitionedConvolution (const PartitionedConvolution&) = delete;
    PartitionedConvolution& operator= (const PartitionedConvolution&) = delete;

    /** Forgets all input heard so far: the next call starts from silence. */
    void reset() noexcept;

    /** Convolves the first min(numChannels, 2) channels in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    int responseLength() const noexcept { return length; }
    int hopSize() const noexcept { return hop; }
    int transformSize() const noexcept { return transform.size(); }
    int partitionLength() const noexcept { return partition; }
    int partitionCount() const noexcept { return partitions; }

private:
    struct Channel
    {
        /** Spectra of the last hops, split into real and imaginary halves; `newest` is being filled. */
        float* ring = nullptr;
        /** The hop being filled, zero-padded to the transform size. */
        float* frame = nullptr;
        /** What the earlier hops still add to the coming samples, from the hop's first sample on. */
        float* carry = nullptr;
        /** The later partitions' sum for this hop. */
        float* later = nullptr;
        int newest = 0;
        int filled = 0;
    };

    static int chooseTransformSize (int length, int hop);
    float* kernelOf (int channel, int index) const noexcept;
    float* spectrumOf (const Channel& channel, int hopsAgo) const noexcept;
    void beginHop (int channelIndex) noexcept;
    void processChannel (int channelIndex, float* data, int numSamples) noexcept;

    int length = 0;
    int hop = 0;
    fftw::RealTransform transform;
    int partition = 0;
    int partitions = 0;
    int hopsPerPartition = 0;
    int ringLength = 0;
    int kernelChannels = 1;
    /** Floats of one half (real or imaginary) of a stored spectrum: size / 2 + 1, rounded up. */
    std::size_t half = 0;
    std::size_t stateFloatsPerChannel = 0;

    fftw::AlignedFloats kernel;
    fftw::AlignedFloats state;
    std::array<Channel, channelCount> channels {};
    // Scratch for one call.
    fftw::AlignedFloats bins;
    fftw::AlignedFloats sum;
    fftw::AlignedFloats output;
};

} // namespace ombrel
