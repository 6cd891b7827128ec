#pragma once

#include <Eigen/Core>

namespace nam::kernels
{
/** For each frame t < frames: dest(:, t) = [dest(:, t) when accumulating] + [bias] + Σ_k W_k · source(:, i_k(t)),
    where W_k is the k-th rows × cols matrix of `taps` (column-major, one after another) and
    i_k(t) = (starts[k] + t) wrapped once at `capacity`. Columns of source and dest are `stride` floats apart. */
using SmallConv = void (*) (const float* taps, int numTaps, const float* bias, const float* source, Eigen::Index sourceStride,
                            Eigen::Index capacity, const Eigen::Index* starts, float* dest, Eigen::Index destStride,
                            Eigen::Index frames, bool accumulate);

/** A kernel unrolled at compile time for a matrix of this shape, or nullptr when the shape has none. Small shapes
    are where general matrix products spend more time setting up than computing. */
SmallConv smallConvFor (int rows, int cols);

} // namespace nam::kernels
