#pragma once

#include "conv.h"
#include "dsp.h"
#include "vector_kernels.h"

#include <Eigen/Dense>

namespace nam::lstm
{
/** One LSTM layer. Its state vector holds [input ; hidden], so the previous hidden state needs no copy. */
class LSTMCell
{
public:
    /** kernels: the vector kernels to step with, or nullptr for the matrix code. */
    LSTMCell (int inputSize, int hiddenSize, const vec::Kernels* kernels);
    void readWeights (WeightReader& reader);

    /** Advances by one frame; the input must already sit in inputSlot(). */
    void step();
    auto inputSlot() { return xh.head (numInputs); }
    auto hiddenState() const { return xh.tail (numHidden); }

    int numInputs;
    int numHidden;
    Eigen::MatrixXf weights; // 4H × (I + H), rows in gate order i, f, g, o
    Eigen::VectorXf bias;
    Eigen::VectorXf xh;
    Eigen::VectorXf cell; // its first numHidden entries; the rest is room for the vector kernels' whole vectors
    Eigen::VectorXf gates;
    Eigen::VectorXf candidate;

private:
    const vec::Kernels* kernels;
    long gateStride = 0;
    std::vector<float> packedWeights, packedBias, kernelScratch; // the layout the kernels read (see vec::Kernels)
};

/** A stack of LSTM layers and a linear output head, run one frame at a time. Reset keeps the state: a fresh
    capture starts from the initial states stored in its weights. */
class LSTM final : public DSP
{
public:
    LSTM (int numLayers, int inputSize, int hiddenSize, int inChannels, int outChannels, const std::vector<float>& weights,
          double expectedSampleRate);

    static std::size_t weightCount (int numLayers, int inputSize, int hiddenSize, int outChannels);

    /** Sizes the block buffer; the cell and hidden states carry on. */
    void ResetState (double sampleRate, int maxBufferSize) override;
    long PrewarmSamples() const override;
    std::size_t StateBytes (int maxBufferSize) const override;

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    std::vector<LSTMCell> layers;
    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> headWeights; // O × H
    Eigen::VectorXf headBias;
    std::vector<float> hiddenStates; // the last layer's hidden state of each frame of a block, frame after frame
};

} // namespace nam::lstm
