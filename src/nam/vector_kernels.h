#pragma once

// The engine's hot loops, written once (vector_kernels.inc) and compiled three times: for any x86-64, for processors
// with AVX2 and FMA, and for processors with AVX-512. Every buffer here is planar: row r of a block starts at data + r * stride and its frames are
// consecutive floats, so a loop over frames fills whole vector registers however few channels a capture has.

namespace nam::vec
{
/** Frames every planar buffer must have room for beyond a block, rounded up: a kernel always runs whole tiles
    of up to this many frames, computing (and discarding) a few frames past the end of a block. */
constexpr long maxTileFrames = 64;

/** Rounds a frame count up to whole tiles. */
constexpr long paddedFrames (long frames)
{
    return (frames + maxTileFrames - 1) / maxTileFrames * maxTileFrames;
}

/** Frames of room a FIR kernel reads and writes past a block: it runs whole tiles of up to this many frames. */
constexpr long firTileFrames = 128;

/** The element-wise non-linearities, named after the activations that compute them. */
enum class ActKind : unsigned char
{
    tanh,
    fastTanh,
    hardTanh,
    relu,
    leakyRelu,
    prelu,
    sigmoid,
    silu,
    hardSwish,
    leakyHardTanh,
    softSign,
    count
};

struct ActParams
{
    ActKind kind = ActKind::tanh;
    /** leakyRelu: a is the slope; leakyHardTanh: a, b are the bounds and c, d the slopes below and above. */
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    /** prelu: one slope per row. */
    const float* slopes = nullptr;
};

enum class Gate : unsigned char
{
    none,
    gated,
    blended
};

/** What one WaveNet layer needs to run one block; its channel count is the kernel's own. The layer's bottleneck
    equals its channel count and its groups are 1. */
struct LayerRun
{
    // taps, mixin and residual hold each weight Kernels::weightCopies times in a row.
    const float* taps = nullptr;         // [tap][row][input channel], rows = conv rows (twice the channels when gating)
    const float* bias = nullptr;         // conv rows
    const float* mixin = nullptr;        // [row][condition channel]
    const float* residual = nullptr;     // [channel][channel], or nullptr when the layer has no residual 1x1
    const float* residualBias = nullptr; // channels
    const float* condition = nullptr;    // planar, conditionRows rows
    long conditionStride = 0;
    int conditionRows = 0;
    const float* ring = nullptr; // planar history of the layer's input, the block already in it
    long ringStride = 0;
    const long* starts = nullptr; // where each tap's frame 0 sits in each ring row
    int numTaps = 0;
    // The residual stream, read from streamIn and written advanced to streamOut (which may be streamIn itself, or the
    // next layer's ring, so that no copy carries it there).
    const float* streamIn = nullptr;
    long streamInStride = 0;
    float* streamOut = nullptr;
    long streamOutStride = 0;
    float* headSum = nullptr; // the summed skip outputs: the layer's output is added
    long stride = 0;          // of headSum
    long frames = 0;
    ActParams activation, secondary;
};

using LayerFn = void (*) (const LayerRun&);

/** One instruction set's kernels. */
struct Kernels
{
    const char* name;

    /** Floats per vector register. */
    int vectorFloats;

    /** How many times in a row a layer's weights are stored: a whole vector of copies where loading one costs less
        than broadcasting a float (SSE has no broadcast from memory), else 1. */
    int weightCopies;

    /** The fused layer kernel for this channel count, gating and activations (secondary: the gate's), or nullptr
        when there is none. */
    LayerFn (*layerFor) (int channels, Gate gate, ActKind activation, ActKind secondary);

    /** out = M·in (+ bias), or out += … when accumulating. M is rows × cols, row-major; bias may be null. Like every
        kernel on planar blocks here, it runs whole tiles: its buffers need room for paddedFrames (frames). */
    void (*mix) (const float* m, const float* bias, int rows, int cols, const float* in, long inStride, float* out,
                 long outStride, long frames, bool accumulate);

    /** out = bias + Σ_k W_k · ring(:, starts[k] + t). taps is [tap][row][col]; bias may be null. */
    void (*conv) (const float* taps, const float* bias, int rows, int cols, int numTaps, const float* ring, long ringStride,
                  const long* starts, float* out, long outStride, long frames);

    /** A long FIR filter: out[t] = bias + Σ_j reversed[j] · signal[t + j] for t < frames, in whole tiles (see
        firTileFrames): out and signal need room for that many frames more. */
    void (*fir) (const float* reversed, int numTaps, const float* signal, float* out, long frames, float bias);

    /** x = act(x) in place, rows × frames (PReLU takes row r's slope for row r). */
    void (*activate) (const ActParams& act, float* x, long stride, int rows, long frames);

    /** FiLM: x = x ⊙ s[r] (+ s[rows + r] when shifting), s holding the scales, then the shifts, as rows. */
    void (*film) (float* x, long xStride, const float* s, long sStride, int rows, bool shift, long frames);

    /** The two halves of a gating layer's activated rows brought together in the first `rows` rows of z: gated
        z = z ⊙ g, blended z = g ⊙ z + (1 − g) ⊙ before, g being rows [rows, 2·rows) of z. */
    void (*combine) (Gate gate, float* z, long stride, const float* before, long beforeStride, int rows, long frames);

    /** out += in, rows × frames. */
    void (*add) (const float* in, long inStride, float* out, long outStride, int rows, long frames);

    /** One LSTM step: gates = W·xh + bias, then the cell and hidden state; the new hidden state replaces xh's tail.
        W is column-major, its columns `gateStride` floats apart: 4 Hp, Hp being H rounded up to a multiple of
        vectorFloats. Its rows, and bias, go by vectors of hidden units: for each, a vector of i rows, then f, g and
        o (unused rows zero). cell and scratch need room for Hp floats. */
    void (*lstmStep) (const float* weights, long gateStride, const float* bias, float* xh, int inputs, int hidden, float* cell,
                      float* scratch);
};

/** The kernels for any x86-64 (or any processor: plain C++ where there are no x86 vectors). */
const Kernels& baselineKernels();

/** The kernels for AVX2 and FMA, or nullptr when this build has none. Only to be run where the processor has both. */
const Kernels* wideKernels();

/** The kernels for AVX-512 (x86-64-v4), or nullptr when this build has none. Only to be run where the processor has
    that level. */
const Kernels* widestKernels();

} // namespace nam::vec
