// The vector kernels for x86-64 processors with AVX-512 (x86-64-v4): 16-float vectors, twice the registers. This
// file alone is compiled for that level (see CMakeLists.txt); nothing in it may run before the processor check in
// isa.cpp has passed.

#if defined(__AVX512F__) && defined(__FMA__)
    #define NAM_VECTOR_FLOATS 16
    #define NAM_KERNELS_NAMESPACE widest
    #define NAM_KERNELS_NAME "widest"
    #define NAM_WEIGHT_COPIES 1
    #include "vector_kernels.inc"
#else
    #include "vector_kernels.h"
#endif

namespace nam::vec
{
const Kernels* widestKernels()
{
#if defined(__AVX512F__) && defined(__FMA__)
    return &widest::kernels;
#else
    return nullptr;
#endif
}
} // namespace nam::vec
