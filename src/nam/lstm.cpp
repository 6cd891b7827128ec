/*
 * An LSTM capture: a stack of cells followed by a linear head. Each cell multiplies its weights by
 * xh, which is the layer's input followed by its hidden state. The constructor validates the sizes
 * and reads weights layer by layer, then the head. For each frame, processPiece feeds the input to
 * the first cell and steps the cells in order, each taking the previous one's hidden state. It
 * stores the last hidden state, and the head is applied once the whole block is done. On a vector
 * path, each cell also repacks its weights into the layout lstmStep reads.
 */
#include "lstm.h"

#include "isa.h"

#include <algorithm>
#include <cmath>

namespace nam::lstm
{
namespace
{
/** n rounded up to whole vectors of the kernels (unchanged for the matrix code, kernels null). */
long roundUpToVectors (long n, const vec::Kernels* kernels)
{
    // For example, with 8 floats per vector, 13 rounds up to 16.
    const long width = kernels != nullptr ? kernels->vectorFloats : 1;
    return (n + width - 1) / width * width;
}
} // namespace

LSTMCell::LSTMCell (int inputSize, int hiddenSize, const vec::Kernels* kernelsToUse)
    : numInputs (inputSize),
      numHidden (hiddenSize),
      weights (Eigen::MatrixXf::Zero (4 * hiddenSize, inputSize + hiddenSize)),
      bias (Eigen::VectorXf::Zero (4 * hiddenSize)),
      xh (Eigen::VectorXf::Zero (inputSize + hiddenSize)),
      cell (Eigen::VectorXf::Zero (roundUpToVectors (hiddenSize, kernelsToUse))),
      gates (Eigen::VectorXf::Zero (4 * hiddenSize)),
      candidate (Eigen::VectorXf::Zero (hiddenSize)),
      kernels (kernelsToUse)
{
}

void LSTMCell::readWeights (WeightReader& reader)
{
    // The weights are read in this order: the gate matrix row by row, the gate bias, the initial
    // hidden state and the initial cell state.
    for (Eigen::Index r = 0; r < weights.rows(); ++r)
        for (Eigen::Index c = 0; c < weights.cols(); ++c)
            weights (r, c) = reader.next();
    for (Eigen::Index r = 0; r < bias.size(); ++r)
        bias (r) = reader.next();
    for (int h = 0; h < numHidden; ++h)
        xh (numInputs + h) = reader.next();
    for (int h = 0; h < numHidden; ++h)
        cell (h) = reader.next();

    if (kernels != nullptr)
    {
        // The rows of each vector of hidden units' four gates together (see vec::Kernels::lstmStep).
        const long H = numHidden, width = kernels->vectorFloats, padded = roundUpToVectors (H, kernels);
        // Each hidden unit's four gate rows, padded to whole vectors, make up one column of the
        // packed matrix.
        gateStride = 4 * padded;
        const auto packedRow = [H, width] (Eigen::Index r)
        {
            const long gate = r / H, unit = r % H;
            // For H = 5 and width 4, row 6 (gate 1, unit 1) goes to 0·16 + 4 + 1 = 5. Row 14 (gate
            // 2, unit 4) goes to 1·16 + 8 + 0 = 24.
            return unit / width * 4 * width + gate * width + unit % width;
        };
        // The packed matrix is stored column by column, gateStride floats apart. Padding rows stay
        // zero, as does their bias.
        packedWeights.assign ((size_t) (gateStride * weights.cols()), 0.0f);
        packedBias.assign ((size_t) gateStride, 0.0f);
        for (Eigen::Index r = 0; r < weights.rows(); ++r)
        {
            for (Eigen::Index c = 0; c < weights.cols(); ++c)
                packedWeights[(size_t) (c * gateStride + packedRow (r))] = weights (r, c);
            packedBias[(size_t) packedRow (r)] = bias (r);
        }
        kernelScratch.assign ((size_t) padded, 0.0f);
    }
}

void LSTMCell::step()
{
    if (kernels != nullptr)
    {
        // The kernel updates cell and xh in place. gates and candidate are used only by the matrix
        // code.
        kernels->lstmStep (packedWeights.data(), gateStride, packedBias.data(), xh.data(), numInputs, numHidden, cell.data(),
                           kernelScratch.data());
        return;
    }
    const auto H = numHidden;
    gates.noalias() = weights * xh;
    gates += bias;
    // The tanh of the third gate block is taken before the next line applies the logistic to every
    // gate.
    candidate.array() = gates.segment (2 * H, H).array().tanh();
    gates.array() = gates.array().logistic();
    auto c = cell.head (H);
    // c = forget · c + input · candidate, using the first and second gate blocks.
    c.array() = gates.segment (H, H).array() * c.array() + gates.head (H).array() * candidate.array();
    // The new hidden state goes into the tail of xh, so the next step's product uses it.
    xh.tail (H).array() = gates.tail (H).array() * c.array().tanh();
}

//==============================================================================
LSTM::LSTM (int numLayers, int inputSize, int hiddenSize, int inChannels, int outChannels, const std::vector<float>& weights,
            double expectedSampleRate)
    : DSP (inChannels, outChannels, expectedSampleRate)
{
    if (numLayers < 1 || inputSize < 1 || hiddenSize < 1 || outChannels < 1)
        throw std::runtime_error ("An LSTM needs at least one layer, one input, one hidden unit and one output.");
    if (inputSize != inChannels)
        throw std::runtime_error ("An LSTM's input size must equal its input channels.");
    // Checking the exact count first means the reader cannot run out while filling the layers and
    // the head.
    if (weights.size() != weightCount (numLayers, inputSize, hiddenSize, outChannels))
        throw std::runtime_error ("The LSTM's weight count does not match its configuration.");

    const auto path = kernelPath();
    const auto* kernels = path == KernelPath::general ? nullptr : &kernelsFor (path);
    WeightReader reader (weights);
    for (int l = 0; l < numLayers; ++l)
    {
        // Only the first layer takes the model's input; every later layer takes the previous
        // layer's hidden state.
        layers.emplace_back (l == 0 ? inputSize : hiddenSize, hiddenSize, kernels);
        layers.back().readWeights (reader);
    }
    headWeights.setZero (outChannels, hiddenSize);
    for (int o = 0; o < outChannels; ++o)
        for (int h = 0; h < hiddenSize; ++h)
            headWeights (o, h) = reader.next();
    headBias = Eigen::VectorXf::Zero (outChannels);
    for (int o = 0; o < outChannels; ++o)
        headBias (o) = reader.next();
}

std::size_t LSTM::weightCount (int numLayers, int inputSize, int hiddenSize, int outChannels)
{
    const auto H = (std::size_t) hiddenSize;
    std::size_t total = 0;
    for (int l = 0; l < numLayers; ++l)
    {
        const auto I = (std::size_t) (l == 0 ? inputSize : hiddenSize);
        // Each layer has 4H(I + H) gate weights, 4H biases, and H initial hidden plus H initial
        // cell values. For I = 1 and H = 8, that is 288 + 32 + 16 = 336.
        total += 4 * H * (I + H) + 4 * H + 2 * H;
    }
    return total + (std::size_t) outChannels * H + (std::size_t) outChannels;
}

void LSTM::ResetState (double sampleRate, int maxBufferSize)
{
    DSP::ResetState (sampleRate, maxBufferSize);
    // Holds one hidden state per frame of the largest block, for the head pass that follows the
    // steps.
    hiddenStates.assign ((size_t) layers.back().numHidden * (size_t) GetMaxBufferSize(), 0.0f);
}

std::size_t LSTM::StateBytes (int maxBufferSize) const
{
    return sizeof (float) * (size_t) layers.back().numHidden * (size_t) std::max (maxBufferSize, 1);
}

long LSTM::PrewarmSamples() const
{
    const auto rate = GetExpectedSampleRate();
    // Without a known rate, one sample. Otherwise half a second, so 48000 Hz gives 24000.
    if (rate <= 0.0)
        return 1;
    return (long) std::floor (0.5 * rate);
}

void LSTM::processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
{
    const auto numIn = NumInputChannels();
    const auto numOut = NumOutputChannels();
    const auto H = (size_t) layers.back().numHidden;
    for (int t = offset; t < offset + numFrames; ++t)
    {
        auto& first = layers.front();
        for (int c = 0; c < numIn; ++c)
            first.xh (c) = input[c][t];
        first.step();
        for (size_t l = 1; l < layers.size(); ++l)
        {
            // Layers step in order within a frame, each one reading the state its predecessor just
            // computed.
            layers[l].inputSlot() = layers[l - 1].hiddenState();
            layers[l].step();
        }
        const auto last = layers.back().hiddenState();
        std::copy (last.data(), last.data() + H, hiddenStates.data() + (size_t) (t - offset) * H);
    }

    // The head once the block's steps are done: each frame's products are independent of the next step, so they
    // overlap one another instead of lengthening every step, and no matrix-vector product is set up per frame.
    for (int o = 0; o < numOut; ++o)
    {
        const float* w = headWeights.data() + (size_t) o * H;
        for (int t = 0; t < numFrames; ++t)
        {
            // Frame t's stored hidden state starts at t·H floats.
            const float* hidden = hiddenStates.data() + (size_t) t * H;
            float sum = 0.0f;
            for (size_t h = 0; h < H; ++h)
                sum += w[h] * hidden[h];
            output[o][offset + t] = sum + headBias (o);
        }
    }
}

} // namespace nam::lstm
