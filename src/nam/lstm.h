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
    std::vector<float> packedWeights, packedBias, kernelGates; // the layout the kernels read (see vec::Kernels)
};

/** A stack of LSTM layers and a linear output head, run one frame at a time. Reset keeps the state: a fresh
    capture starts from the initial states stored in its weights. */
class LSTM final : public DSP
{
public:
    LSTM (int numLayers, int inputSize, int hiddenSize, int inChannels, int outChannels, const std::vector<float>& weights,
          double expectedSampleRate);

    static std::size_t weightCount (int numLayers, int inputSize, int hiddenSize, int outChannels);

    long PrewarmSamples() const override;
    std::size_t StateBytes (int) const override { return 0; }

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    std::vector<LSTMCell> layers;
    Eigen::MatrixXf headWeights; // O × H
    Eigen::VectorXf headBias;
    Eigen::VectorXf out;
};

} // namespace nam::lstm
