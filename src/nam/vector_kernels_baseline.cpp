// The vector kernels for any x86-64: 4-float (SSE2) vectors. Elsewhere GCC lowers the same vectors to what the
// processor has.

#define NAM_VECTOR_FLOATS 4
#define NAM_KERNELS_NAMESPACE baseline
#define NAM_KERNELS_NAME "baseline"
#define NAM_WEIGHT_COPIES 4
#include "vector_kernels.inc"

namespace nam::vec
{
const Kernels& baselineKernels()
{
    return baseline::kernels;
}
} // namespace nam::vec
