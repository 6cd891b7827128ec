#pragma once

#include "vector_kernels.h"
#include "wavenet.h"

#include <memory>
#include <vector>

namespace nam::wavenet
{
/** The layer arrays of a WaveNet run through the vector kernels on planar blocks: each layer is one pass over its
    block in tiles of frames, convolution, mixin, activation, residual and skip done while a tile sits in registers,
    by a kernel whose channel count is a compile-time constant chosen when the model is built. */
class FusedStack
{
public:
    /** A stack computing these arrays (their weights already read), or nullptr when one of them has a shape the
        kernels do not cover (FiLM, groups, a head 1x1, a bottleneck other than the channels, a channel count
        without a kernel). */
    static std::unique_ptr<FusedStack> create (const std::vector<LayerArrayParams>& params, const std::vector<LayerArray>& arrays,
                                               const vec::Kernels& kernels);

    /** Sizes and clears every buffer and history for blocks of up to maxFrames. */
    void setMaxBlock (int maxFrames);
    std::size_t stateBytes (int maxFrames) const;

    /** Runs every array over one block: x is the model's input, c the conditioning signal (frames columns each). */
    void process (ConstBlock x, ConstBlock c, Eigen::Index frames);

    /** The last array's head output of the latest block, one row per channel. */
    const Eigen::MatrixXf& output() const { return out; }

private:
    /** A planar history of a signal. Its first `padded` frames are mirrored past its end, so every tap reads a
        block's frames (and the tile beyond) as one contiguous run. */
    struct Ring
    {
        int rows = 0;
        long span = 0, padded = 0, capacity = 0, stride = 0, writePos = 0;
        std::vector<float> data;

        void setMaxBlock (long paddedFrames);
        /** Where a tap lagging by lag frames finds frame 0 of the block about to be appended. */
        long start (long lag) const;
        void append (const float* block, long blockStride, long frames);
    };

    struct Layer
    {
        vec::LayerFn kernel = nullptr;
        std::vector<float> taps, bias, mixin, residual, residualBias;
        std::vector<long> lags, starts;
        vec::ActParams activation, secondary;
        activations::Activation::Ptr keepActivation, keepSecondary; // own what the parameters point into
        Ring ring;
    };

    struct Array
    {
        int inputs = 0, channels = 0, headRows = 0;
        std::vector<float> rechannel;
        std::vector<Layer> layers;
        std::vector<float> headTaps, headBias;
        std::vector<long> headLags, headStarts;
        Ring headRing;
        std::vector<float> stream, headSum, headOut;
    };

    FusedStack (const vec::Kernels& kernelsToUse) : kernels (kernelsToUse) {}

    const vec::Kernels& kernels;
    std::vector<Array> arrays;
    int inputRows = 0, conditionRows = 0;
    long stride = 0;
    std::vector<float> input, condition;
    Eigen::MatrixXf out;
};

} // namespace nam::wavenet
