/*
 * Small dense convolutions with sizes fixed at compile time. One template is instantiated for
 * every pair of row and column counts in {1, 2, 3, 4, 6, 8}. A two-level switch maps runtime sizes
 * to the matching instantiation.
 */
#include "kernels.h"

namespace nam::kernels
{
namespace
{
template <int R, int C>
void smallConv (const float* taps, int numTaps, const float* bias, const float* source, Eigen::Index sourceStride,
                Eigen::Index capacity, const Eigen::Index* starts, float* dest, Eigen::Index destStride, Eigen::Index frames,
                bool accumulate)
{
    using Matrix = Eigen::Matrix<float, R, C>;
    using Out = Eigen::Matrix<float, R, 1>;
    using In = Eigen::Matrix<float, C, 1>;
    // With no bias, the offset is zero, so the same sum serves both cases.
    const Out offset = bias != nullptr ? Out (Eigen::Map<const Out> (bias)) : Out (Out::Zero());
    for (Eigen::Index t = 0; t < frames; ++t)
    {
        Eigen::Map<Out> y (dest + t * destStride);
        // When accumulating, the frame's existing output is the starting point of the sum.
        Out sum = accumulate ? Out (y + offset) : offset;
        for (int k = 0; k < numTaps; ++k)
        {
            auto index = starts[k] + t;
            // There is only one wrap, so starts[k] + t must stay below twice the capacity. For
            // example, with capacity 100, start 98 and t = 3, the index becomes 1.
            if (index >= capacity)
                index -= capacity;
            // lazyProduct keeps this an unrolled register computation instead of a call into the general product.
            sum.noalias() += Eigen::Map<const Matrix> (taps + k * R * C).lazyProduct (Eigen::Map<const In> (source + index * sourceStride));
        }
        y = sum;
    }
}

template <int R>
SmallConv forRows (int cols)
{
    // Any other size, such as 5 or 7, gives nullptr, and the caller keeps its general code.
    switch (cols)
    {
        case 1: return &smallConv<R, 1>;
        case 2: return &smallConv<R, 2>;
        case 3: return &smallConv<R, 3>;
        case 4: return &smallConv<R, 4>;
        case 6: return &smallConv<R, 6>;
        case 8: return &smallConv<R, 8>;
        default: return nullptr;
    }
}
} // namespace

SmallConv smallConvFor (int rows, int cols)
{
    switch (rows)
    {
        case 1: return forRows<1> (cols);
        case 2: return forRows<2> (cols);
        case 3: return forRows<3> (cols);
        case 4: return forRows<4> (cols);
        case 6: return forRows<6> (cols);
        case 8: return forRows<8> (cols);
        default: return nullptr;
    }
}

} // namespace nam::kernels
