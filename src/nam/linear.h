#pragma once

#include "dsp.h"
#include "vector_kernels.h"

#include <Eigen/Dense>

namespace nam
{
/** A plain FIR filter: y[t] = bias + Σ h[i]·x[t − i]. Each of the first min(in, out) channels is filtered by the
    same response; further outputs are silent. Reset keeps the input history. */
class Linear final : public DSP
{
public:
    Linear (int receptiveField, bool bias, int inChannels, int outChannels, const std::vector<float>& weights,
            double expectedSampleRate);

    void ResetState (double sampleRate, int maxBufferSize) override;
    std::size_t StateBytes (int maxBufferSize) const override;

protected:
    void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) override;

private:
    int taps;
    float biasValue = 0.0f;
    Eigen::VectorXf reversed; // h[R−1] … h[0], so one output is a dot product with consecutive history
    Eigen::MatrixXf history;  // (R − 1 + max block + a tile) × filtered channels; the oldest R − 1 frames first
    const vec::Kernels* kernels = nullptr; // the vector kernels' filter, or nullptr for the matrix code
    std::vector<float> block;              // the kernels' output, a tile longer than a block
};

} // namespace nam
