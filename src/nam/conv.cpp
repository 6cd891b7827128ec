/*
 * Convolution layers for the network, fed by a WeightReader that hands out one flat weight list in
 * a fixed order. Conv1x1 mixes channels within each frame. Conv1D adds dilated taps read from a
 * ring-buffer history. FiLM multiplies, and optionally offsets, a block by a 1x1 convolution of a
 * condition block. Channels split into groups with independent matrices. When
 * kernels::smallConvFor supplies a kernel for a group's shape, that kernel replaces the Eigen
 * products. Construct a layer, call readWeights, and for Conv1D with kernel > 1 call setMaxBlock
 * before any process call.
 */
#include "conv.h"

#include <limits>
#include <stdexcept>

namespace nam
{
// Each call consumes one weight. Layers must therefore read in exactly the order the file stores
// them, and throw once the list runs out.
float WeightReader::next()
{
    if (pos >= weights.size())
        throw std::runtime_error ("The capture has fewer weights than its architecture needs.");
    return weights[pos++];
}

namespace
{
// For example, 8 inputs, 4 outputs and 2 groups pass. Three groups throw, as does any count below
// 1.
void checkGroups (int inChannels, int outChannels, int groups)
{
    if (inChannels < 1 || outChannels < 1 || groups < 1 || inChannels % groups != 0 || outChannels % groups != 0)
        throw std::runtime_error ("A convolution's groups must divide its input and output channels.");
}
} // namespace

//==============================================================================
Conv1x1::Conv1x1 (int inChannels, int outChannels, bool bias, int groups)
    : numIn (inChannels), numOut (outChannels), numGroups (groups), hasBias (bias)
{
    checkGroups (inChannels, outChannels, groups);
    // Allocates one matrix per group of size (out/groups) × (in/groups). For example, in 8, out 4
    // and groups 2 give two 2×4 matrices.
    blocks.assign ((size_t) groups, Eigen::MatrixXf::Zero (outChannels / groups, inChannels / groups));
    biases = Eigen::VectorXf::Zero (bias ? outChannels : 0);
    small = kernels::smallConvFor (outChannels / groups, inChannels / groups);
}

std::size_t Conv1x1::weightCount (int inChannels, int outChannels, bool bias, int groups)
{
    // Counts out × (in/groups) weights plus the biases. For example, in 8, out 4, groups 2 with
    // bias gives 4·4 + 4 = 20. This matches readWeights: block after block, row-major within a
    // block, then the biases.
    return (std::size_t) outChannels * (std::size_t) (inChannels / groups) + (bias ? (std::size_t) outChannels : 0);
}

void Conv1x1::readWeights (WeightReader& reader)
{
    for (auto& block : blocks)
        for (Eigen::Index o = 0; o < block.rows(); ++o)
            for (Eigen::Index i = 0; i < block.cols(); ++i)
                block (o, i) = reader.next();
    for (Eigen::Index o = 0; o < biases.size(); ++o)
        biases (o) = reader.next();
}

namespace
{
// noOffset is the single tap start for one-tap kernel calls. noWrap is a capacity no frame index
// reaches, so a direct input block is never wrapped.
const Eigen::Index noOffset = 0;
constexpr Eigen::Index noWrap = std::numeric_limits<Eigen::Index>::max() / 2;
} // namespace

void Conv1x1::process (ConstBlock in, Block out) const
{
    // The small kernel receives the bias pointer itself, so this path returns before the bias step
    // below.
    if (small != nullptr)
    {
        runSmall (in, out, false);
        return;
    }
    if (numGroups == 1)
    {
        // noalias assumes that out does not overlap in.
        out.noalias() = blocks.front() * in;
    }
    else
    {
        const auto og = blocks.front().rows(), ig = blocks.front().cols();
        for (int g = 0; g < numGroups; ++g)
            out.middleRows (g * og, og).noalias() = blocks[(size_t) g] * in.middleRows (g * ig, ig);
    }
    if (hasBias)
        out.colwise() += biases;
}

// Within a column, group g starts g·og output rows and g·ig input rows down. The outer strides
// carry the step to the next frame. accumulate selects adding into out instead of overwriting it.
void Conv1x1::runSmall (ConstBlock in, Block out, bool accumulate) const
{
    const auto og = blocks.front().rows(), ig = blocks.front().cols();
    for (int g = 0; g < numGroups; ++g)
        small (blocks[(size_t) g].data(), 1, hasBias ? biases.data() + g * og : nullptr, in.data() + g * ig, in.outerStride(), noWrap,
               &noOffset, out.data() + g * og, out.outerStride(), in.cols(), accumulate);
}

// Adds the product to whatever out holds, and adds the bias too.
void Conv1x1::processAdd (ConstBlock in, Block out) const
{
    if (small != nullptr)
    {
        runSmall (in, out, true);
        return;
    }
    if (numGroups == 1)
    {
        out.noalias() += blocks.front() * in;
    }
    else
    {
        const auto og = blocks.front().rows(), ig = blocks.front().cols();
        for (int g = 0; g < numGroups; ++g)
            out.middleRows (g * og, og).noalias() += blocks[(size_t) g] * in.middleRows (g * ig, ig);
    }
    if (hasBias)
        out.colwise() += biases;
}

//==============================================================================
Conv1D::Conv1D (int inChannels, int outChannels, int kernel, int dilationToUse, bool bias, int groups)
    : numIn (inChannels), numOut (outChannels), kernelSize (kernel), dilation (dilationToUse), numGroups (groups), hasBias (bias)
{
    checkGroups (inChannels, outChannels, groups);
    if (kernel < 1 || dilationToUse < 1)
        throw std::runtime_error ("A convolution needs a kernel size and a dilation of at least 1.");
    // Tap k of group g is stored at index k·groups + g.
    taps.assign ((size_t) kernel * (size_t) groups, Eigen::MatrixXf::Zero (outChannels / groups, inChannels / groups));
    biases = Eigen::VectorXf::Zero (bias ? outChannels : 0);
    small = kernels::smallConvFor (outChannels / groups, inChannels / groups);
    tapStarts.assign ((size_t) kernel, 0);
}

std::size_t Conv1D::weightCount (int inChannels, int outChannels, int kernel, bool bias, int groups)
{
    return (std::size_t) outChannels * (std::size_t) (inChannels / groups) * (std::size_t) kernel
           + (bias ? (std::size_t) outChannels : 0);
}

// Reads in the order group, output row, input column, tap, with the tap innermost. For example,
// with one group and kernel 3, the first three weights become element (0,0) of taps 0, 1 and 2.
void Conv1D::readWeights (WeightReader& reader)
{
    const auto og = numOut / numGroups, ig = numIn / numGroups;
    for (int g = 0; g < numGroups; ++g)
        for (int o = 0; o < og; ++o)
            for (int i = 0; i < ig; ++i)
                for (int k = 0; k < kernelSize; ++k)
                    taps[(size_t) (k * numGroups + g)] (o, i) = reader.next();
    for (Eigen::Index o = 0; o < biases.size(); ++o)
        biases (o) = reader.next();
    // For the small kernel only, builds packedTaps: per group, taps k = 0 up to kernelSize-1, each
    // matrix in Eigen's column-major order.
    if (small != nullptr)
    {
        // Per group, every tap's matrix one after another.
        packedTaps.clear();
        for (int g = 0; g < numGroups; ++g)
            for (int k = 0; k < kernelSize; ++k)
            {
                const auto& tap = taps[(size_t) (k * numGroups + g)];
                packedTaps.insert (packedTaps.end(), tap.data(), tap.data() + tap.size());
            }
    }
}

// Kernel size 1 keeps no history. Otherwise the history holds numIn rows of receptiveSpan() +
// maxFrames floats.
std::size_t Conv1D::stateBytes (int maxFrames) const
{
    if (kernelSize == 1)
        return 0;
    return sizeof (float) * (std::size_t) numIn * ((std::size_t) receptiveSpan() + (std::size_t) maxFrames);
}

// Sets the ring capacity that process wraps with. Clearing the history here also forgets earlier
// audio after a resize.
void Conv1D::setMaxBlock (int maxFrames)
{
    if (kernelSize == 1)
        history.resize (0, 0);
    else
        history.resize (numIn, receptiveSpan() + maxFrames);
    clearHistory();
}

void Conv1D::clearHistory()
{
    history.setZero();
    writePos = 0;
}

// Adds one tap's matrix times a contiguous run of history columns into out, starting at outOffset.
// Callers split a wrapped run into two calls.
void Conv1D::accumulateTap (int tap, Eigen::Index start, Eigen::Index frames, Block out, Eigen::Index outOffset) const
{
    if (numGroups == 1)
    {
        out.middleCols (outOffset, frames).noalias() += taps[(size_t) tap] * history.middleCols (start, frames);
        return;
    }
    const auto og = numOut / numGroups, ig = numIn / numGroups;
    for (int g = 0; g < numGroups; ++g)
        out.block (g * og, outOffset, og, frames).noalias() +=
            taps[(size_t) (tap * numGroups + g)] * history.block (g * ig, start, ig, frames);
}

// The kernel gets the whole ring, its capacity and the per-tap starts, and handles the wrap
// itself.
void Conv1D::runSmall (const float* source, Eigen::Index stride, Eigen::Index capacity, const Eigen::Index* starts, Block out,
                       Eigen::Index frames) const
{
    const auto og = numOut / numGroups, ig = numIn / numGroups;
    const auto perGroup = (size_t) kernelSize * (size_t) og * (size_t) ig;
    for (int g = 0; g < numGroups; ++g)
        small (packedTaps.data() + (size_t) g * perGroup, kernelSize, hasBias ? biases.data() + g * og : nullptr, source + g * ig, stride,
               capacity, starts, out.data() + g * og, out.outerStride(), frames, false);
}

void Conv1D::process (ConstBlock in, Block out)
{
    const auto frames = in.cols();
    // With a single tap, the kernel reads the input directly, so no history is written.
    if (kernelSize == 1 && small != nullptr)
    {
        runSmall (in.data(), in.outerStride(), noWrap, &noOffset, out, frames);
        return;
    }
    if (kernelSize == 1)
    {
        // Nothing to remember: the only tap is the current frame.
        if (numGroups == 1)
        {
            out.noalias() = taps.front() * in;
        }
        else
        {
            const auto og = numOut / numGroups, ig = numIn / numGroups;
            for (int g = 0; g < numGroups; ++g)
                out.middleRows (g * og, og).noalias() = taps[(size_t) g] * in.middleRows (g * ig, ig);
        }
        if (hasBias)
            out.colwise() += biases;
        return;
    }

    // Writes the block into the ring at writePos and wraps the rest to the front. For example,
    // capacity 10, writePos 8 and 4 frames fill columns 8–9, then 0–1. A block longer than the
    // capacity would overwrite its own frames.
    const auto capacity = history.cols();
    const auto firstPart = std::min (frames, capacity - writePos);
    history.middleCols (writePos, firstPart) = in.leftCols (firstPart);
    if (firstPart < frames)
        history.leftCols (frames - firstPart) = in.rightCols (frames - firstPart);

    if (small != nullptr)
    {
        for (int k = 0; k < kernelSize; ++k)
        {
            // Tap k looks back dilation·(kernelSize-1-k) frames, so the last tap is the current
            // frame. For example, kernel 3 with dilation 2 gives lags 4, 2 and 0.
            auto start = writePos - (Eigen::Index) dilation * (kernelSize - 1 - k);
            tapStarts[(size_t) k] = start < 0 ? start + capacity : start;
        }
        runSmall (history.data(), numIn, capacity, tapStarts.data(), out, frames);
        writePos = (writePos + frames) % capacity;
        return;
    }

    // Starts out at the bias or zero, because accumulateTap only adds.
    if (hasBias)
        out.colwise() = biases;
    else
        out.setZero();

    for (int k = 0; k < kernelSize; ++k)
    {
        const Eigen::Index lag = (Eigen::Index) dilation * (kernelSize - 1 - k);
        auto start = writePos - lag;
        if (start < 0)
            start += capacity;
        // Reads up to the end of the ring, then the remainder from column 0. For example, capacity
        // 10, start 7 and 4 frames use columns 7–9 for out columns 0–2, and column 0 for out
        // column 3.
        const auto part = std::min (frames, capacity - start);
        accumulateTap (k, start, part, out, 0);
        if (part < frames)
            accumulateTap (k, 0, frames - part, out, part);
    }
    // writePos advances only after every tap is done, because the tap starts are measured from the
    // block's first written column.
    writePos = (writePos + frames) % capacity;
}

//==============================================================================
FiLM::FiLM (int conditionChannels, int channels, bool shift, int groups)
    : conv (conditionChannels, channels * (shift ? 2 : 1), true, groups), numChannels (channels), hasShift (shift)
{
}

// Counts a biased 1x1 convolution from the condition to channels, or to twice the channels with a
// shift. For example, condition 4, channels 8, shift and one group give 16·4 + 16 = 80.
std::size_t FiLM::weightCount (int conditionChannels, int channels, bool shift, int groups)
{
    return Conv1x1::weightCount (conditionChannels, channels * (shift ? 2 : 1), true, groups);
}

// scratch needs at least conv.outChannels() rows and x.cols() columns. Its top rows scale x, and
// then its bottom rows, when present, are added as the shift.
void FiLM::process (Block x, ConstBlock c, Eigen::MatrixXf& scratch) const
{
    const auto frames = x.cols();
    auto s = scratch.block (0, 0, conv.outChannels(), frames);
    conv.process (c, s);
    x.array() *= s.topRows (numChannels).array();
    if (hasShift)
        x += s.bottomRows (numChannels);
}

} // namespace nam
