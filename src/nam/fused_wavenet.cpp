/*
 * Repacks already built WaveNet layer arrays into flat row-major weights and padded frame buffers,
 * and runs them through the vector kernels of vec::Kernels. create() walks each array: layers of a
 * plain-shaped array get one fused kernel with weights repeated weightCopies times, other layers
 * get a Steps record run piece by piece in runSteps, and create returns nullptr where neither
 * fits. setMaxBlock must run before process to size every buffer to the padded block length.
 * process chains the arrays: each rechannels the previous stream, runs its layers over per-layer
 * ring histories, and hands its head output on as the next array's head sum.
 */
#include "fused_wavenet.h"

#include <algorithm>
#include <cstring>

namespace nam::wavenet
{
namespace
{
// Flattens m row by row: a 2×3 matrix yields m(0,0), m(0,1), m(0,2), m(1,0), and so on, the order
// the packed weight buffers here use.
std::vector<float> rowMajor (const Eigen::MatrixXf& m)
{
    std::vector<float> values;
    values.reserve ((size_t) m.size());
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            values.push_back (m (r, c));
    return values;
}

/** Each matrix row-major, one after another: [tap][row][col] of a convolution with one group, or each group's block
    of a pointwise convolution. */
std::vector<float> packedRowMajor (const std::vector<Eigen::MatrixXf>& matrices)
{
    std::vector<float> values;
    for (const auto& m : matrices)
    {
        const auto rows = rowMajor (m);
        values.insert (values.end(), rows.begin(), rows.end());
    }
    return values;
}

/** Each value `copies` times in a row (see vec::Kernels::weightCopies). */
std::vector<float> repeated (const std::vector<float>& values, int copies)
{
    // With copies 4, {a, b} becomes {a, a, a, a, b, b, b, b}.
    std::vector<float> out;
    out.reserve (values.size() * (size_t) copies);
    for (auto v : values)
        out.insert (out.end(), (size_t) copies, v);
    return out;
}

std::vector<float> biasOrZeros (const Eigen::VectorXf& bias, int rows)
{
    // An absent bias becomes `rows` zeros, so a kernel that always adds a bias still gets a valid
    // pointer.
    if (bias.size() == 0)
        return std::vector<float> ((size_t) rows, 0.0f);
    return std::vector<float> (bias.data(), bias.data() + bias.size());
}

vec::Gate gateOf (GatingMode mode)
{
    // NONE, and any value outside the three named ones, maps to vec::Gate::none.
    switch (mode)
    {
        case GatingMode::GATED: return vec::Gate::gated;
        case GatingMode::BLENDED: return vec::Gate::blended;
        case GatingMode::NONE: break;
    }
    return vec::Gate::none;
}

/** Whether the fused layer kernels have the shape of this array's layers (their channel count aside). */
bool plainShape (const LayerArrayParams& p)
{
    // Any active FiLM slot sends the layers to the step path.
    for (const auto& film : p.films)
        if (film.active)
            return false;
    // Every grouped convolution must have one group; the layer1x1 counts only when active.
    const bool groups = p.groups_input == 1 && p.groups_input_mixin == 1 && (! p.layer1x1.active || p.layer1x1.groups == 1);
    return groups && p.bottleneck == p.channels && ! p.head1x1.active;
}

} // namespace

// Copies shape and per-group blocks; without a bias the vector stays empty, which Pointwise::run
// passes on as a null pointer.
FusedStack::Pointwise FusedStack::pointwiseOf (const Conv1x1& conv)
{
    FusedStack::Pointwise p;
    p.rows = conv.numOut;
    p.cols = conv.numIn;
    p.groups = conv.numGroups;
    p.weights = packedRowMajor (conv.blocks);
    if (conv.hasBias)
        p.bias = biasOrZeros (conv.biases, conv.numOut);
    return p;
}

std::unique_ptr<FusedStack> FusedStack::create (const std::vector<LayerArrayParams>& params, const std::vector<LayerArray>& built,
                                                const vec::Kernels& kernels)
{
    // Built piece by piece; any shape the kernels cannot take returns nullptr and drops the
    // partial stack.
    std::unique_ptr<FusedStack> stack (new FusedStack (kernels));
    for (size_t a = 0; a < params.size(); ++a)
    {
        const auto& p = params[a];
        const auto& source = built[a];
        // Head and rechannel are read as single matrices, so any grouping there rules fusion out.
        if (source.head.numGroups != 1 || source.rechannel.numGroups != 1)
            return nullptr;
        const bool plain = plainShape (p);
        // The step path takes at most maxStepChannels rows, whichever of channels or bottleneck is
        // larger.
        if (! plain && std::max (p.channels, p.bottleneck) > maxStepChannels)
            return nullptr;

        Array array;
        array.inputs = p.input_size;
        array.channels = p.channels;
        array.headRows = p.head.out_channels;
        array.rechannel = rowMajor (source.rechannel.blocks.front());
        for (const auto& from : source.layers)
        {
            Layer layer;
            if (plain)
            {
                // A layer with no secondary activation still passes a kind; sigmoid fills the
                // slot.
                const auto secondary = from.secondary ? from.secondary->vectorForm().kind : vec::ActKind::sigmoid;
                layer.kernel = kernels.layerFor (p.channels, gateOf (from.mode), from.activation->vectorForm().kind, secondary);
                // The kernel set may have no fused kernel for this channel count, gate and
                // activation pair.
                if (layer.kernel == nullptr)
                    return nullptr;
                const auto copies = kernels.weightCopies;
                // Groups are 1 here, so taps in their [tap * groups + group] order are simply
                // oldest tap first.
                layer.taps = repeated (packedRowMajor (from.conv.taps), copies);
                layer.bias = biasOrZeros (from.conv.biases, from.convWidth);
                layer.mixin = repeated (rowMajor (from.mixin.blocks.front()), copies);
                if (from.layer1x1)
                {
                    layer.residual = repeated (rowMajor (from.layer1x1->blocks.front()), copies);
                    layer.residualBias = biasOrZeros (from.layer1x1->biases, p.channels);
                }
            }
            else
            {
                auto steps = std::make_unique<Steps>();
                steps->channels = from.channels;
                steps->bottleneck = from.bottleneck;
                steps->convRows = from.convWidth;
                steps->headWidth = from.headWidth;
                steps->groups = from.conv.numGroups;
                steps->gate = gateOf (from.mode);
                const auto& conv = from.conv;
                // Regroups taps from [tap * groups + group] so each group's taps lie contiguous,
                // matching the offset g * numTaps * og * ig that runSteps reads from.
                for (int g = 0; g < conv.numGroups; ++g)
                    for (int k = 0; k < conv.kernelSize; ++k)
                    {
                        const auto rows = rowMajor (conv.taps[(size_t) (k * conv.numGroups + g)]);
                        steps->convTaps.insert (steps->convTaps.end(), rows.begin(), rows.end());
                    }
                steps->convBias = biasOrZeros (conv.biases, from.convWidth);
                steps->mixin = pointwiseOf (from.mixin);
                if (from.layer1x1)
                    steps->layer1x1 = pointwiseOf (*from.layer1x1);
                if (from.head1x1)
                    steps->head1x1 = pointwiseOf (*from.head1x1);
                for (size_t slot = 0; slot < from.films.size(); ++slot)
                    if (const auto& film = from.films[slot])
                        steps->films[slot] = Film { pointwiseOf (film->conv), film->numChannels, film->hasShift };

                // Scratch rows are the maximum over all layers, so one set of scratch buffers
                // serves every step layer of the array.
                std::array<int, 8> rows {};
                from.scratchRows (rows);
                for (size_t i = 0; i < rows.size(); ++i)
                    array.scratchRows[i] = std::max (array.scratchRows[i], rows[i]);
                layer.steps = std::move (steps);
            }
            layer.activation = from.activation->vectorForm();
            layer.keepActivation = from.activation;
            if (from.secondary)
            {
                layer.secondary = from.secondary->vectorForm();
                layer.keepSecondary = from.secondary;
            }
            // Tap k lags dilation * (K - 1 - k) frames: dilation 4 and K 3 give 8, 4, 0, oldest
            // tap first, and the first lag becomes the ring's span.
            for (int k = 0; k < from.conv.kernelSize; ++k)
                layer.lags.push_back ((long) from.conv.dilation * (from.conv.kernelSize - 1 - k));
            layer.starts.assign (layer.lags.size(), 0);
            layer.ring.rows = p.channels;
            layer.ring.span = layer.lags.front();
            array.layers.push_back (std::move (layer));
        }
        array.headTaps = packedRowMajor (source.head.taps);
        if (source.head.hasBias)
            array.headBias = biasOrZeros (source.head.biases, array.headRows);
        for (int k = 0; k < source.head.kernelSize; ++k)
            array.headLags.push_back ((long) source.head.dilation * (source.head.kernelSize - 1 - k));
        array.headStarts.assign (array.headLags.size(), 0);
        // The head ring holds what the layers summed into headSum, hence headInputSize rows.
        array.headRing.rows = p.headInputSize();
        array.headRing.span = array.headLags.front();
        stack->arrays.push_back (std::move (array));
    }
    // Input and condition buffers are sized from the first array's parameters.
    stack->inputRows = params.front().input_size;
    stack->conditionRows = params.front().condition_size;
    return stack;
}

// Each group multiplies its og×ig block by its own ig input rows into its own og output rows: rows
// 8, cols 4, groups 2 give og 4, ig 2, and group 1 reads weights from offset 8 and input row 2 and
// writes from output row 4.
void FusedStack::Pointwise::run (const vec::Kernels& k, const float* in, long inStride, float* out, long outStride, long frames,
                                 bool accumulate) const
{
    const int og = rows / groups, ig = cols / groups;
    for (int g = 0; g < groups; ++g)
        k.mix (weights.data() + g * og * ig, bias.empty() ? nullptr : bias.data() + g * og, og, ig, in + g * ig * inStride, inStride,
               out + g * og * outStride, outStride, frames, accumulate);
}

//==============================================================================
void FusedStack::Ring::setMaxBlock (long paddedFrames)
{
    // capacity holds span past frames plus one block; stride adds `padded` more so a read starting
    // anywhere below capacity can run a whole block contiguously into the mirror. With span 8 and
    // padded 64, capacity is 72 and stride 136.
    padded = paddedFrames;
    capacity = span + padded;
    stride = capacity + padded;
    data.assign ((size_t) (rows * stride), 0.0f);
    // History is cleared to zeros and writing restarts at the front.
    writePos = 0;
}

long FusedStack::Ring::start (long lag) const
{
    // Wraps a negative start by capacity: writePos 2, lag 8, capacity 72 give 66, and a 64-frame
    // read from 66 ends at 130, inside the stride of 136 thanks to the mirror.
    const auto s = writePos - lag;
    return s < 0 ? s + capacity : s;
}

void FusedStack::Ring::write (const float* block, long blockStride, long frames)
{
    // Each row is copied contiguously from writePos, possibly into the mirror region; settle then
    // places the overflow.
    for (int r = 0; r < rows; ++r)
        std::memcpy (data.data() + r * stride + writePos, block + r * blockStride, sizeof (float) * (size_t) frames);
    settle (frames);
}

void FusedStack::Ring::append (const float* block, long blockStride, long frames)
{
    // append is a write followed by moving writePos on; the fused path writes and advances at
    // separate points.
    write (block, blockStride, frames);
    advance (frames);
}

void FusedStack::Ring::settle (long frames)
{
    // The block lies contiguous from writePos, so its end may run into the mirror past capacity: that part belongs at
    // the front. Frames written at the front are mirrored past the end. (A block is at most `padded` frames and the
    // ring keeps `padded` free ones, so the two never overlap.)
    const auto end = writePos + frames;
    for (int r = 0; r < rows; ++r)
    {
        float* row = data.data() + r * stride;
        // With capacity 72, writePos 70 and 64 frames, end is 134, so the 62 floats at 72..133 are
        // copied to 0..61.
        if (end > capacity)
            std::memcpy (row, row + capacity, sizeof (float) * (size_t) (end - capacity));
        // Frames that landed below `padded` are copied to capacity + writePos, so reads that wrap
        // keep seeing them contiguously.
        if (writePos < padded)
            std::memcpy (row + capacity + writePos, row + writePos, sizeof (float) * (size_t) (std::min (end, padded) - writePos));
    }
}

//==============================================================================
void FusedStack::setMaxBlock (int maxFrames)
{
    // Every block buffer shares one stride, the padded length of the largest block, so kernels may
    // run whole padded widths.
    const long padded = vec::paddedFrames (maxFrames);
    stride = padded;
    input.assign ((size_t) (inputRows * stride), 0.0f);
    condition.assign ((size_t) (conditionRows * stride), 0.0f);
    for (auto& array : arrays)
    {
        for (auto& layer : array.layers)
            layer.ring.setMaxBlock (padded);
        array.headRing.setMaxBlock (padded);
        array.stream.assign ((size_t) (array.channels * stride), 0.0f);
        array.headSum.assign ((size_t) (array.headRing.rows * stride), 0.0f);
        array.headOut.assign ((size_t) (array.headRows * stride), 0.0f);
        for (size_t i = 0; i < array.scratch.size(); ++i)
            array.scratch[i].assign ((size_t) (array.scratchRows[i] * stride), 0.0f);
    }
    // The output keeps the unpadded width and the row count of the last array's head.
    out.setZero (arrays.back().headRows, maxFrames);
}

std::size_t FusedStack::stateBytes (int maxFrames) const
{
    // Mirrors setMaxBlock's allocations, counting maxFrames below 1 as 1; each ring costs rows *
    // (span + 2 * padded), its full stride.
    const auto padded = (std::size_t) vec::paddedFrames (std::max (maxFrames, 1));
    std::size_t floats = (std::size_t) (inputRows + conditionRows) * padded + (std::size_t) arrays.back().headRows * padded;
    const auto ringFloats = [padded] (const Ring& ring) { return (std::size_t) ring.rows * ((std::size_t) ring.span + 2 * padded); };
    for (const auto& array : arrays)
    {
        for (const auto& layer : array.layers)
            floats += ringFloats (layer.ring);
        floats += ringFloats (array.headRing);
        floats += (std::size_t) (array.channels + array.headRing.rows + array.headRows) * padded;
        for (auto rows : array.scratchRows)
            floats += (std::size_t) rows * padded;
    }
    return sizeof (float) * floats;
}

void FusedStack::process (ConstBlock x, ConstBlock c, Eigen::Index frames)
{
    const long n = frames;
    // tail is how far the padded width runs past n; kernels compute those frames too.
    const long tail = vec::paddedFrames (n) - n;
    // Copies the block into the padded buffers, row r starting at r * stride.
    for (int r = 0; r < inputRows; ++r)
        for (long t = 0; t < n; ++t)
            input[(size_t) (r * stride + t)] = x (r, t);
    for (int r = 0; r < conditionRows; ++r)
        for (long t = 0; t < n; ++t)
            condition[(size_t) (r * stride + t)] = c (r, t);

    const float* in = input.data();
    const Array* previous = nullptr;
    for (auto& array : arrays)
    {
        // Rechannels `in` (the input for the first array, the previous array's stream after that)
        // to array.channels rows, overwriting the stream.
        kernels.mix (array.rechannel.data(), nullptr, array.channels, array.inputs, in, stride, array.stream.data(), stride, n, false);
        // The frames past the block are computed and thrown away; starting them from zero keeps them finite.
        for (int r = 0; r < array.channels; ++r)
            std::fill_n (array.stream.data() + r * stride + n, tail, 0.0f);
        // The first array's head sum starts at zero; each later one starts from the previous
        // array's head output.
        if (previous == nullptr)
            std::fill (array.headSum.begin(), array.headSum.end(), 0.0f);
        else
            std::copy (previous->headOut.begin(), previous->headOut.end(), array.headSum.begin());

        // Fused layers pass the stream on through the rings: each writes its output where the next one's ring
        // takes its block, and only the first copies the array's stream in.
        bool streamInRing = false;
        for (size_t l = 0; l < array.layers.size(); ++l)
        {
            auto& layer = array.layers[l];
            for (size_t k = 0; k < layer.lags.size(); ++k)
                layer.starts[k] = layer.ring.start (layer.lags[k]);
            if (layer.steps)
            {
                runSteps (*layer.steps, layer, array, n);
                continue;
            }
            // When the previous fused layer already wrote this block into the ring, settle only
            // wraps and mirrors it.
            if (streamInRing)
                layer.ring.settle (n);
            else
                layer.ring.write (array.stream.data(), stride, n);
            // A following fused layer gets this output straight in its ring; a step layer or the
            // end of the array gets it in the stream buffer.
            Layer* following = l + 1 < array.layers.size() && ! array.layers[l + 1].steps ? &array.layers[l + 1] : nullptr;
            vec::LayerRun run;
            run.taps = layer.taps.data();
            run.bias = layer.bias.data();
            run.mixin = layer.mixin.data();
            run.residual = layer.residual.empty() ? nullptr : layer.residual.data();
            run.residualBias = layer.residualBias.data();
            run.condition = condition.data();
            run.conditionStride = stride;
            run.conditionRows = conditionRows;
            run.ring = layer.ring.data.data();
            run.ringStride = layer.ring.stride;
            run.starts = layer.starts.data();
            run.numTaps = (int) layer.lags.size();
            // The block sits at the ring's next write position, where it was just placed.
            run.streamIn = layer.ring.next();
            run.streamInStride = layer.ring.stride;
            run.streamOut = following != nullptr ? following->ring.next() : array.stream.data();
            run.streamOutStride = following != nullptr ? following->ring.stride : stride;
            run.headSum = array.headSum.data();
            run.stride = stride;
            run.frames = n;
            run.activation = layer.activation;
            run.secondary = layer.secondary;
            layer.kernel (run);
            // Advances only after the kernel has read this block at the current position.
            layer.ring.advance (n);
            streamInRing = following != nullptr;
        }

        for (size_t k = 0; k < array.headLags.size(); ++k)
            array.headStarts[k] = array.headRing.start (array.headLags[k]);
        // The head convolves what the layers summed, read through its own ring once this block has
        // been appended.
        array.headRing.append (array.headSum.data(), stride, n);
        kernels.conv (array.headTaps.data(), array.headBias.empty() ? nullptr : array.headBias.data(), array.headRows,
                      array.headRing.rows, (int) array.headLags.size(), array.headRing.data.data(), array.headRing.stride,
                      array.headStarts.data(), array.headOut.data(), stride, n);
        in = array.stream.data();
        previous = &array;
    }

    // Only the last array's head output becomes the result, copied into the unpadded out.
    for (int r = 0; r < previous->headRows; ++r)
        for (long t = 0; t < n; ++t)
            out (r, t) = previous->headOut[(size_t) (r * stride + t)];
}

//==============================================================================
void FusedStack::applyFilm (const std::optional<Film>& film, float* x, Array& array, long frames) const
{
    // An empty slot leaves x unchanged.
    if (! film)
        return;
    float* s = array.scratch[filmOut].data();
    // The FiLM convolution writes to its own scratch row, so x may be any other buffer.
    film->conv.run (kernels, condition.data(), stride, s, stride, frames, false);
    kernels.film (x, stride, s, stride, film->channels, film->shift, frames);
}

void FusedStack::runSteps (const Steps& steps, Layer& layer, Array& array, long n)
{
    const auto& films = steps.films;
    auto scratch = [&array] (ScratchRow row) { return array.scratch[(size_t) row].data(); };
    // u is the residual stream, updated in place by step 5.
    float* u = array.stream.data();
    const auto rowsBytes = [this] (int rows) { return sizeof (float) * (size_t) (rows * stride); };

    // 1. The dilated convolution of the (optionally modulated) residual stream; the ring keeps what it convolved.
    const float* convIn = u;
    // The pre-FiLM modulates a copy, so the stream itself is left for the residual add.
    if (films[conv_pre_film])
    {
        std::memcpy (scratch (preFiLM), u, rowsBytes (steps.channels));
        applyFilm (films[conv_pre_film], scratch (preFiLM), array, n);
        convIn = scratch (preFiLM);
    }
    layer.ring.append (convIn, stride, n);
    float* z = scratch (convOut);
    const int og = steps.convRows / steps.groups, ig = steps.channels / steps.groups;
    const auto numTaps = (int) layer.lags.size();
    // Each group convolves its ig ring rows into its og rows of z with its contiguous run of taps.
    for (int g = 0; g < steps.groups; ++g)
        kernels.conv (steps.convTaps.data() + (size_t) (g * numTaps * og * ig), steps.convBias.data() + g * og, og, ig, numTaps,
                      layer.ring.data.data() + g * ig * layer.ring.stride, layer.ring.stride, layer.starts.data(), z + g * og * stride,
                      stride, n);
    applyFilm (films[conv_post_film], z, array, n);

    // 2. and 3. The input mixin of the condition, added to the convolution.
    if (films[input_mixin_pre_film] || films[input_mixin_post_film])
    {
        // With a FiLM on either side of the mixin, its result goes to scratch first so it can be
        // modulated before being added to z.
        const float* c = condition.data();
        if (films[input_mixin_pre_film])
        {
            std::memcpy (scratch (conditionCopy), c, rowsBytes (conditionRows));
            applyFilm (films[input_mixin_pre_film], scratch (conditionCopy), array, n);
            c = scratch (conditionCopy);
        }
        steps.mixin.run (kernels, c, stride, scratch (mixOut), stride, n, false);
        applyFilm (films[input_mixin_post_film], scratch (mixOut), array, n);
        kernels.add (scratch (mixOut), stride, z, stride, steps.convRows, n);
    }
    else
    {
        // Without mixin FiLMs the mixin accumulates straight into z.
        steps.mixin.run (kernels, condition.data(), stride, z, stride, n, true);
    }
    applyFilm (films[activation_pre_film], z, array, n);

    // 4. The activation leaves q in the top rows of z.
    if (steps.gate == vec::Gate::none)
    {
        kernels.activate (layer.activation, z, stride, steps.convRows, n);
    }
    else
    {
        // Blended gating needs the pre-activation top rows, so they are saved before activation
        // overwrites them.
        if (steps.gate == vec::Gate::blended)
            std::memcpy (scratch (beforeGate), z, rowsBytes (steps.bottleneck));
        // The top bottleneck rows take the primary activation, the next bottleneck rows the
        // secondary, and combine merges them.
        kernels.activate (layer.activation, z, stride, steps.bottleneck, n);
        kernels.activate (layer.secondary, z + steps.bottleneck * stride, stride, steps.bottleneck, n);
        kernels.combine (steps.gate, z, stride, scratch (beforeGate), stride, steps.bottleneck, n);
    }
    applyFilm (films[activation_post_film], z, array, n);

    // 5. The residual. Its post-FiLM acts in blended layers only (its weights are part of every layer).
    if (steps.layer1x1)
    {
        // Only this case goes through scratch; otherwise the residual accumulates straight into u.
        if (steps.gate == vec::Gate::blended && films[layer1x1_post_film])
        {
            steps.layer1x1->run (kernels, z, stride, scratch (residualOut), stride, n, false);
            applyFilm (films[layer1x1_post_film], scratch (residualOut), array, n);
            kernels.add (scratch (residualOut), stride, u, stride, steps.channels, n);
        }
        else
        {
            steps.layer1x1->run (kernels, z, stride, u, stride, n, true);
        }
    }

    // 6. The skip output.
    if (steps.head1x1)
    {
        // A head FiLM needs the skip output in scratch before it is added to headSum.
        if (films[head1x1_post_film])
        {
            steps.head1x1->run (kernels, z, stride, scratch (skipOut), stride, n, false);
            applyFilm (films[head1x1_post_film], scratch (skipOut), array, n);
            kernels.add (scratch (skipOut), stride, array.headSum.data(), stride, steps.headWidth, n);
        }
        else
        {
            steps.head1x1->run (kernels, z, stride, array.headSum.data(), stride, n, true);
        }
    }
    else
    {
        // With no head1x1, z's top bottleneck rows are added to headSum unchanged.
        kernels.add (z, stride, array.headSum.data(), stride, steps.bottleneck, n);
    }
}

} // namespace nam::wavenet
