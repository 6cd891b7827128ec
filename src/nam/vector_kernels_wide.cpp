// The vector kernels for x86-64 processors with AVX2 and FMA: 8-float vectors and fused multiply-adds. This file
// alone is compiled for that instruction set (see CMakeLists.txt); nothing in it may run before the processor
// check in isa.cpp has passed.

#if defined(__AVX2__) && defined(__FMA__)
    #define NAM_VECTOR_FLOATS 8
    #define NAM_KERNELS_NAMESPACE wide
    #define NAM_KERNELS_NAME "wide"
    #define NAM_WEIGHT_COPIES 1
    #include "vector_kernels.inc"
#else
    #include "vector_kernels.h"
#endif

namespace nam::vec
{
const Kernels* wideKernels()
{
#if defined(__AVX2__) && defined(__FMA__)
    return &wide::kernels;
#else
    return nullptr;
#endif
}
} // namespace nam::vec
