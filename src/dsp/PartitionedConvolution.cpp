#include "dsp/PartitionedConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ombrel
{
namespace
{
namespace partitioned
{
/** A hop shorter than this costs more in transforms than it saves in partitions; shorter calls are
    served within a hop anyway. */
constexpr int smallestHop = 32;

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/** What one point of a transform size's N·log2 N costs, against one bin of one partition's product.
    Measured with FFTW's estimated single-precision plans and the product loop below on x86-64: at hops
    of 64 .. 512 and responses of 0.1 .. 1 s this picks the fastest size or one within a tenth of it. */
constexpr double transformWeight = 1.0;

/** The longest partition, in whole hops, that one hop can be convolved with in `size` points. */
int partitionFor (int size, int hop) noexcept
{
    return (size - hop + 1) / hop * hop;
}

/** Four floats that the compiler keeps in one vector register (SSE, NEON) and may read where floats lie. */
using Lanes = float __attribute__ ((vector_size (16), __may_alias__));
/** Eight, for processors with AVX2. */
using Lanes8 = float __attribute__ ((vector_size (32), __may_alias__));

/** sum += a × b, bin by bin, for spectra stored as `half` real parts followed by `half` imaginary parts.
    `half` is a multiple of fftw::alignmentFloats and every spectrum is aligned to it, so the loop runs on
    whole vectors of type V. Each bin's arithmetic is the same at any width (no multiply-add is fused), so
    the wide form's sums are the four-lane form's bit for bit. */
template <typename V>
[[gnu::always_inline]] inline void multiplyAddLanes (const float* a, const float* b, float* sum, std::size_t half) noexcept
{
    const auto* ar = reinterpret_cast<const V*> (a);
    const auto* ai = reinterpret_cast<const V*> (a + half);
    const auto* br = reinterpret_cast<const V*> (b);
    const auto* bi = reinterpret_cast<const V*> (b + half);
    auto* sr = reinterpret_cast<V*> (sum);
    auto* si = reinterpret_cast<V*> (sum + half);
    for (std::size_t k = 0; k < half / (sizeof (V) / sizeof (float)); ++k)
    {
        const auto xr = ar[k], xi = ai[k], hr = br[k], hi = bi[k];
        sr[k] += xr * hr - xi * hi;
        si[k] += xr * hi + xi * hr;
    }
}

static_assert (fftw::alignmentFloats % 8 == 0);

[[gnu::target ("avx2")]] void multiplyAddWide (const float* a, const float* b, float* sum, std::size_t half) noexcept
{
    multiplyAddLanes<Lanes8> (a, b, sum, half);
}

// Read once before any audio runs.
const bool wideProducts = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

void multiplyAdd (const float* a, const float* b, float* sum, std::size_t half) noexcept
{
    if (wideProducts)
        multiplyAddWide (a, b, sum, half);
    else
        multiplyAddLanes<Lanes> (a, b, sum, half);
}

/** FFTW's interleaved bins to the split form; the padding of the split form is left alone. */
void split (const float* __restrict bins, float* __restrict spectrum, std::size_t half, int binCount) noexcept
{
    for (int k = 0; k < binCount; ++k)
    {
        spectrum[k] = bins[2 * k];
        spectrum[half + (std::size_t) k] = bins[2 * k + 1];
    }
}

void join (const float* __restrict spectrum, float* __restrict bins, std::size_t half, int binCount) noexcept
{
    for (int k = 0; k < binCount; ++k)
    {
        bins[2 * k] = spectrum[k];
        bins[2 * k + 1] = spectrum[half + (std::size_t) k];
    }
}
} // namespace partitioned
} // namespace

int PartitionedConvolution::chooseTransformSize (int responseLength, int hopLength)
{
    // Per hop: two transforms, and one product of every partition. Longer transforms mean fewer,
    // longer partitions: fewer products per sample of the response, dearer transforms.
    const auto shortest = partitioned::nextPowerOfTwo (2 * hopLength);
    auto best = shortest;
    auto bestCost = 0.0;
    for (int size = shortest; size <= 4 * shortest; size *= 2)
    {
        const auto partitionLength = partitioned::partitionFor (size, hopLength);
        const auto count = (responseLength + partitionLength - 1) / partitionLength;
        const auto cost = partitioned::transformWeight * size * std::log2 ((double) size)
                          + (double) count * (double) fftw::alignedCount ((std::size_t) size / 2 + 1);
        if (size == shortest || cost < bestCost)
        {
            best = size;
            bestCost = cost;
        }
    }
    return best;
}

PartitionedConvolution::PartitionedConvolution (const juce::AudioBuffer<float>& response, int maxBlockSize)
    : length (std::max (response.getNumSamples(), 1)),
      hop (std::max (maxBlockSize, partitioned::smallestHop)),
      transform (chooseTransformSize (length, hop))
{
    const auto size = transform.size();
    partition = partitioned::partitionFor (size, hop);
    partitions = (length + partition - 1) / partition;
    hopsPerPartition = partition / hop;
    ringLength = (partitions - 1) * hopsPerPartition + 1;
    kernelChannels = std::clamp (response.getNumChannels(), 1, channelCount);
    half = fftw::alignedCount ((std::size_t) size / 2 + 1);

    const auto spectrumFloats = 2 * half;
    const auto sizeFloats = fftw::alignedCount ((std::size_t) size);
    bins = fftw::allocateFloats (fftw::alignedCount ((std::size_t) transform.spectrumFloats()));
    sum = fftw::allocateFloats (spectrumFloats);
    output = fftw::allocateFloats (sizeFloats);

    // The response's spectra, partition by partition, with the inverse transform's 1 / size folded in.
    kernel = fftw::allocateFloats ((std::size_t) kernelChannels * (std::size_t) partitions * spectrumFloats);
    const auto binCount = size / 2 + 1;
    const auto scale = 1.0f / (float) size;
    for (int c = 0; c < kernelChannels; ++c)
    {
        const auto* samples = c < response.getNumChannels() && response.getNumSamples() > 0 ? response.getReadPointer (c) : nullptr;
        for (int k = 0; k < partitions; ++k)
        {
            std::fill_n (output.get(), size, 0.0f);
            const auto first = k * partition;
            const auto count = samples == nullptr ? 0 : std::clamp (response.getNumSamples() - first, 0, partition);
            if (count > 0)
                std::copy_n (samples + first, count, output.get());
            transform.forward (output.get(), bins.get());
            auto* spectrum = kernelOf (c, k);
            partitioned::split (bins.get(), spectrum, half, binCount);
            for (std::size_t i = 0; i < spectrumFloats; ++i)
                spectrum[i] *= scale;
        }
    }

    stateFloatsPerChannel = (std::size_t) ringLength * spectrumFloats + 2 * sizeFloats + spectrumFloats;
    state = fftw::allocateFloats (channelCount * stateFloatsPerChannel);
    for (int c = 0; c < channelCount; ++c)
    {
        auto& channel = channels[(size_t) c];
        channel.ring = state.get() + (std::size_t) c * stateFloatsPerChannel;
        channel.frame = channel.ring + (std::size_t) ringLength * spectrumFloats;
        channel.carry = channel.frame + sizeFloats;
        channel.later = channel.carry + sizeFloats;
    }
}

PartitionedConvolution::~PartitionedConvolution() = default;

float* PartitionedConvolution::kernelOf (int channel, int index) const noexcept
{
    const auto c = std::min (channel, kernelChannels - 1);
    return kernel.get() + ((std::size_t) c * (std::size_t) partitions + (std::size_t) index) * 2 * half;
}

float* PartitionedConvolution::spectrumOf (const Channel& channel, int hopsAgo) const noexcept
{
    const auto index = (channel.newest - hopsAgo + ringLength) % ringLength;
    return channel.ring + (std::size_t) index * 2 * half;
}

void PartitionedConvolution::reset() noexcept
{
    std::memset (state.get(), 0, sizeof (float) * channelCount * stateFloatsPerChannel);
    for (auto& channel : channels)
    {
        channel.newest = 0;
        channel.filled = 0;
    }
}

void PartitionedConvolution::beginHop (int channelIndex) noexcept
{
    auto& channel = channels[(size_t) channelIndex];
    std::fill_n (channel.later, 2 * half, 0.0f);
    for (int k = 1; k < partitions; ++k)
        partitioned::multiplyAdd (spectrumOf (channel, k * hopsPerPartition), kernelOf (channelIndex, k), channel.later, half);
}

void PartitionedConvolution::processChannel (int channelIndex, float* data, int numSamples) noexcept
{
    auto& channel = channels[(size_t) channelIndex];
    const auto size = transform.size();
    const auto binCount = size / 2 + 1;
    const auto* head = kernelOf (channelIndex, 0);

    for (int done = 0; done < numSamples;)
    {
        if (channel.filled == 0)
            beginHop (channelIndex);

        const auto take = std::min (numSamples - done, hop - channel.filled);
        std::copy_n (data + done, take, channel.frame + channel.filled);

        // The hop so far (zeros after it) through the first partition, plus the later partitions' sum.
        auto* newest = spectrumOf (channel, 0);
        transform.forward (channel.frame, bins.get());
        partitioned::split (bins.get(), newest, half, binCount);
        std::copy_n (channel.later, 2 * half, sum.get());
        partitioned::multiplyAdd (newest, head, sum.get(), half);
        partitioned::join (sum.get(), bins.get(), half, binCount);
        transform.inverse (bins.get(), output.get());

        const auto* fresh = output.get() + channel.filled;
        const auto* carried = channel.carry + channel.filled;
        for (int i = 0; i < take; ++i)
            data[done + i] = fresh[i] + carried[i];

        channel.filled += take;
        done += take;
        if (channel.filled == hop)
        {
            // The whole hop is in: what it adds beyond its own samples is carried on to the next.
            const auto rest = size - hop;
            for (int i = 0; i < rest; ++i)
                channel.carry[i] = channel.carry[i + hop] + output[(size_t) (i + hop)];
            std::fill_n (channel.carry + rest, hop, 0.0f);
            std::fill_n (channel.frame, hop, 0.0f);
            channel.newest = (channel.newest + 1) % ringLength;
            channel.filled = 0;
        }
    }
}

void PartitionedConvolution::process (float* const* data, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, channelCount);
    for (int c = 0; c < count; ++c)
        processChannel (c, data[c], numSamples);
}

} // namespace ombrel
