#pragma once

#include "activations.h"
#include "kernels.h"

#include <Eigen/Dense>

#include <cstddef>
#include <vector>

namespace nam
{
namespace wavenet
{
class FusedStack;
}

/** Hands out a capture's flat weight list front to back. */
class WeightReader
{
public:
    explicit WeightReader (const std::vector<float>& weightsToRead) : weights (weightsToRead) {}

    float next();
    std::size_t position() const { return pos; }
    std::size_t remaining() const { return weights.size() - pos; }

private:
    const std::vector<float>& weights;
    std::size_t pos = 0;
};

/** Pointwise convolution: out = M·in (+ bias). M is block-diagonal with `groups` blocks. */
class Conv1x1
{
public:
    Conv1x1() = default;
    Conv1x1 (int inChannels, int outChannels, bool bias, int groups);

    /** Reads, for each group, its row-major block; then the biases. */
    void readWeights (WeightReader& reader);
    static std::size_t weightCount (int inChannels, int outChannels, bool bias, int groups);

    /** out = M·in (+ bias) for in.cols() frames. */
    void process (ConstBlock in, Block out) const;
    /** out += M·in (+ bias). */
    void processAdd (ConstBlock in, Block out) const;

    int inChannels() const { return numIn; }
    int outChannels() const { return numOut; }

private:
    int numIn = 0, numOut = 0, numGroups = 1;
    bool hasBias = false;
    std::vector<Eigen::MatrixXf> blocks; // one per group, (out/g × in/g)
    Eigen::VectorXf biases;
    kernels::SmallConv small = nullptr;

    void runSmall (ConstBlock in, Block out, bool accumulate) const;
    friend class wavenet::FusedStack;
};

/** Causal dilated convolution with its own input history. The history is a ring of frames, written one block at
    a time; a tap that straddles the end of the ring is computed in two pieces, so nothing is ever shifted. */
class Conv1D
{
public:
    Conv1D() = default;
    Conv1D (int inChannels, int outChannels, int kernelSize, int dilation, bool bias, int groups);

    /** For each group, for each output row, for each input column, each tap oldest first; then the biases. */
    void readWeights (WeightReader& reader);
    static std::size_t weightCount (int inChannels, int outChannels, int kernelSize, bool bias, int groups);

    /** Sizes the history for blocks of up to maxFrames and fills it with zeros. */
    void setMaxBlock (int maxFrames);
    void clearHistory();
    std::size_t stateBytes (int maxFrames) const;

    /** Appends in to the history, then writes the convolution of the newest in.cols() frames to out. */
    void process (ConstBlock in, Block out);

    int inChannels() const { return numIn; }
    int outChannels() const { return numOut; }
    long receptiveSpan() const { return (long) dilation * (kernelSize - 1); }

private:
    void runSmall (const float* source, Eigen::Index stride, Eigen::Index capacity, const Eigen::Index* starts, Block out,
                   Eigen::Index frames) const;
    void accumulateTap (int tap, Eigen::Index start, Eigen::Index frames, Block out, Eigen::Index outOffset) const;

    int numIn = 0, numOut = 0, kernelSize = 1, dilation = 1, numGroups = 1;
    bool hasBias = false;
    std::vector<Eigen::MatrixXf> taps; // [tap * groups + group], (out/g × in/g)
    Eigen::VectorXf biases;
    kernels::SmallConv small = nullptr;
    std::vector<float> packedTaps;         // every tap's matrix, one after another, for the small kernel
    std::vector<Eigen::Index> tapStarts;   // where each tap reads in the ring this block
    Eigen::MatrixXf history; // numIn × capacity ring of frames
    Eigen::Index writePos = 0;
    friend class wavenet::FusedStack;
};

/** Feature-wise modulation: x ← x ⊙ scale(c) (+ shift(c)), scale and shift being a pointwise convolution of the
    condition c. */
class FiLM
{
public:
    FiLM() = default;
    FiLM (int conditionChannels, int channels, bool shift, int groups);

    void readWeights (WeightReader& reader) { conv.readWeights (reader); }
    static std::size_t weightCount (int conditionChannels, int channels, bool shift, int groups);

    /** Rows of scratch that process() needs. */
    int scratchRows() const { return conv.outChannels(); }

    /** Modulates x in place by the condition c (same number of frames). scratch must have at least scratchRows()
        rows and x.cols() columns; x must not alias it. */
    void process (Block x, ConstBlock c, Eigen::MatrixXf& scratch) const;

private:
    Conv1x1 conv;
    int numChannels = 0;
    bool hasShift = false;
    friend class wavenet::FusedStack;
};

} // namespace nam
