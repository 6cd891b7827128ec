#pragma once

#include "vector_kernels.h"
#include "wavenet.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace nam::wavenet
{
/** The layer arrays of a WaveNet run through the vector kernels on planar blocks: each layer is one pass over its
    block in tiles of frames, convolution, mixin, activation, residual and skip done while a tile sits in registers,
    by a kernel whose channel count is a compile-time constant chosen when the model is built. */
class FusedStack
{
public:
    /** The widest channel count or bottleneck the step-by-step layers take; wider ones keep the matrix code, whose
        blocked products are faster there. */
    static constexpr int maxStepChannels = 16;

    /** A stack computing these arrays (their weights already read), or nullptr when one of them has a shape the
        kernels do not cover: a plain layer (no FiLM, no groups, no head 1x1, the bottleneck equal to the channels)
        with a channel count that has no fused kernel, or a layer with those features wider than maxStepChannels. */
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
        /** Copies a block to where it goes and moves on past it. */
        void append (const float* block, long blockStride, long frames);
        /** Copies a block to where it goes, without moving on. */
        void write (const float* block, long blockStride, long frames);

        /** Where the next block goes, frame 0 of row 0 (rows `stride` floats apart): a writer may put it there
            itself, whole tiles included (the frames past the block land where history is no longer read), then
            settle() it. */
        float* next() { return data.data() + writePos; }
        /** Mirrors a block written at next() where the taps expect it, without moving on. */
        void settle (long frames);
        /** Moves on past the block: the next block goes after it. */
        void advance (long frames) { writePos = (writePos + frames) % capacity; }
    };

    /** A pointwise convolution, each group's block row-major after the previous one's. */
    struct Pointwise
    {
        int rows = 0, cols = 0, groups = 1;
        std::vector<float> weights, bias; // bias empty when there is none

        /** out = M·in (+ bias), or out += … when accumulating. */
        void run (const vec::Kernels& k, const float* in, long inStride, float* out, long outStride, long frames, bool accumulate) const;
    };

    struct Film
    {
        Pointwise conv; // the condition's scales, then its shifts
        int channels = 0;
        bool shift = false;
    };

    /** A layer with FiLM, groups, a head 1x1 or a bottleneck, run step by step over planar blocks by the vector
        kernels, in the matrix code's order. */
    struct Steps
    {
        int channels = 0, bottleneck = 0, convRows = 0, headWidth = 0, groups = 1;
        vec::Gate gate = vec::Gate::none;
        std::vector<float> convTaps, convBias; // per group: [tap][row][input channel]
        Pointwise mixin;
        std::optional<Pointwise> layer1x1, head1x1;
        std::array<std::optional<Film>, numFiLMSlots> films;
    };

    /** Planar buffers the step-by-step layers of an array share, in the order of LayerScratch's rows. */
    enum ScratchRow
    {
        preFiLM,
        convOut,
        mixOut,
        conditionCopy,
        beforeGate,
        residualOut,
        skipOut,
        filmOut,
        numScratchRows
    };

    struct Layer
    {
        vec::LayerFn kernel = nullptr;
        std::unique_ptr<Steps> steps; // when no fused kernel has the layer's shape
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
        std::array<int, numScratchRows> scratchRows {};
        std::array<std::vector<float>, numScratchRows> scratch;
    };

    static Pointwise pointwiseOf (const Conv1x1& conv);
    void runSteps (const Steps& steps, Layer& layer, Array& array, long frames);
    void applyFilm (const std::optional<Film>& film, float* x, Array& array, long frames) const;

    FusedStack (const vec::Kernels& kernelsToUse) : kernels (kernelsToUse) {}

    const vec::Kernels& kernels;
    std::vector<Array> arrays;
    int inputRows = 0, conditionRows = 0;
    long stride = 0;
    std::vector<float> input, condition;
    Eigen::MatrixXf out;
};

} // namespace nam::wavenet
