#pragma once

#include "vector_kernels.h"

namespace nam
{
/** The code a capture's layers run through. */
enum class KernelPath
{
    general,  // the engine's matrix code: any shape
    baseline, // the vector kernels for any x86-64
    wide,     // the vector kernels for AVX2 and FMA
    widest    // the vector kernels for AVX-512
};

/** Whether this build has the wide kernels and this processor runs them. */
bool wideKernelsRunHere();

/** Whether this build has the widest kernels and this processor runs them. */
bool widestKernelsRunHere();

/** The path captures built from now on take: the widest the processor allows, unless the environment variable
    KORVANE_NAM_ISA says "baseline" (read once, at the first call). */
KernelPath kernelPath();

/** Sets the path for captures built from now on (tests and benchmarks compare the paths this way). Asking for a path
    that cannot run here gives the widest narrower one that can. Not to be called while another thread builds a
    capture. */
void setKernelPath (KernelPath path);

/** The kernels of a vector path (baseline for general). */
const vec::Kernels& kernelsFor (KernelPath path);

} // namespace nam
