/*
 * A FIR filter capture. The constructor checks sizes, stores the response reversed, and picks the
 * vector kernels unless the path is general. ResetState sizes each channel's history to hold R − 1
 * past frames, a block and a tile. processPiece appends each block after the kept frames, filters
 * it, then slides the newest R − 1 frames back to the front.
 */
#include "linear.h"

#include "isa.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nam
{
Linear::Linear (int receptiveField, bool bias, int inChannels, int outChannels, const std::vector<float>& weights,
                double expectedSampleRate)
    : DSP (inChannels, outChannels, expectedSampleRate), taps (receptiveField)
{
    if (receptiveField < 1 || inChannels < 1 || outChannels < 1)
        throw std::runtime_error ("A Linear capture needs a receptive field and channels of at least 1.");
    // The weights are the R taps, followed by the bias when there is one.
    if (weights.size() != (size_t) receptiveField + (bias ? 1 : 0))
        throw std::runtime_error ("The Linear capture's weight count does not match its receptive field.");
    reversed.resize (receptiveField);
    // For R = 3, reversed becomes w2 w1 w0. A segment of history x[t−2], x[t−1], x[t] then pairs
    // w0 with the newest frame.
    for (int i = 0; i < receptiveField; ++i)
        reversed (receptiveField - 1 - i) = weights[(size_t) i];
    if (bias)
        biasValue = weights.back();
    // Only the R − 1 kept frames exist until ResetState adds room for a block. Starting them at
    // zero makes the first outputs see silence.
    history = Eigen::MatrixXf::Zero (receptiveField - 1, std::min (inChannels, outChannels));
    if (const auto path = kernelPath(); path != KernelPath::general)
        kernels = &kernelsFor (path);
}

std::size_t Linear::StateBytes (int maxBufferSize) const
{
    const auto frames = (size_t) std::max (maxBufferSize, 1) + (size_t) vec::firTileFrames;
    // Counts the same floats ResetState allocates: history rows times filtered channels, plus the
    // block buffer. Both have a tile of slack.
    return sizeof (float) * (((size_t) taps - 1 + frames) * (size_t) std::min (NumInputChannels(), NumOutputChannels()) + frames);
}

void Linear::ResetState (double sampleRate, int maxBufferSize)
{
    DSP::ResetState (sampleRate, maxBufferSize);
    // The history carries on across a Reset; only its room for a block changes.
    const Eigen::MatrixXf kept = history.topRows (taps - 1);
    // The tile past the block leaves room for the kernel running on to a tile boundary.
    history = Eigen::MatrixXf::Zero (taps - 1 + GetMaxBufferSize() + vec::firTileFrames, kept.cols());
    history.topRows (taps - 1) = kept;
    block.assign ((size_t) (GetMaxBufferSize() + vec::firTileFrames), 0.0f);
}

void Linear::processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
{
    const auto filtered = (int) history.cols();
    const auto keep = taps - 1;
    for (int c = 0; c < filtered; ++c)
    {
        auto column = history.col (c);
        // New frames go right after the R − 1 kept ones, so output t reads rows t to t + R − 1.
        std::copy (input[c] + offset, input[c] + offset + numFrames, column.data() + keep);
        if (kernels != nullptr)
        {
            // The kernel writes whole tiles: a block made of them goes straight to the output.
            if (numFrames % vec::firTileFrames == 0)
            {
                kernels->fir (reversed.data(), taps, column.data(), output[c] + offset, numFrames, biasValue);
            }
            else
            {
                kernels->fir (reversed.data(), taps, column.data(), block.data(), numFrames, biasValue);
                std::copy (block.begin(), block.begin() + numFrames, output[c] + offset);
            }
            // Keep the newest R − 1 frames at the front for the next block.
            std::memmove (column.data(), column.data() + numFrames, sizeof (float) * (size_t) keep);
            continue;
        }
        for (int t = 0; t < numFrames; ++t)
            output[c][offset + t] = biasValue + reversed.dot (column.segment (t, taps));
        // A forward copy is correct here because each source index is ahead of its destination.
        for (int i = 0; i < keep; ++i)
            column (i) = column (i + numFrames);
    }
    // Outputs beyond the filtered channels are silent.
    for (int c = filtered; c < NumOutputChannels(); ++c)
        std::fill (output[c] + offset, output[c] + offset + numFrames, 0.0f);
}

} // namespace nam
