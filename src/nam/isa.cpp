/*
 * Picks which kernel set captures run through. The starting path comes from an environment setting
 * or, failing that, is the widest one this processor supports. It is kept in one process-wide
 * atomic. Every requested path is lowered by runnable() to one that both this build and this
 * processor can run. Processor-feature checks are cached in function-local statics, so each is
 * done only once.
 */
#include "isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace nam
{
namespace
{
/** The path itself where it runs here, else the widest narrower one that does. */
KernelPath runnable (KernelPath path)
{
    // The two checks run in this order so a request can fall more than one level. For example,
    // widest on a processor without AVX2 drops to wide, then to baseline. Baseline and general
    // pass through unchanged.
    if (path == KernelPath::widest && ! widestKernelsRunHere())
        path = KernelPath::wide;
    if (path == KernelPath::wide && ! wideKernelsRunHere())
        path = KernelPath::baseline;
    return path;
}

KernelPath fromEnvironment()
{
    // Only the exact value "baseline" changes the result. Any other value, or none, gives the
    // widest runnable path.
    const char* setting = std::getenv ("KORVANE_NAM_ISA");
    if (setting != nullptr && std::strcmp (setting, "baseline") == 0)
        return KernelPath::baseline;
    return runnable (KernelPath::widest);
}

std::atomic<KernelPath>& chosen()
{
    // A function-local static is initialized once, on the first call, with thread-safe
    // initialization, so the environment is read only then.
    static std::atomic<KernelPath> path { fromEnvironment() };
    return path;
}
} // namespace

bool wideKernelsRunHere()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The build's table must exist as well as the processor features, so kernelsFor never
    // dereferences a null table.
    static const bool runs = vec::wideKernels() != nullptr && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return runs;
#else
    return false;
#endif
}

bool widestKernelsRunHere()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The level the widest kernels are compiled for; the checks include the system's saving of the registers.
    static const bool runs = vec::widestKernels() != nullptr && wideKernelsRunHere() && __builtin_cpu_supports ("avx512f")
                             && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512cd")
                             && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl");
    return runs;
#else
    return false;
#endif
}

KernelPath kernelPath()
{
    // Relaxed order is enough: the path is a single value, and nothing else is published along
    // with it.
    return chosen().load (std::memory_order_relaxed);
}

void setKernelPath (KernelPath path)
{
    chosen().store (runnable (path), std::memory_order_relaxed);
}

const vec::Kernels& kernelsFor (KernelPath path)
{
    // Lowering through runnable() here means any requested path maps to a table that exists and
    // runs here.
    switch (runnable (path))
    {
        case KernelPath::widest: return *vec::widestKernels();
        case KernelPath::wide: return *vec::wideKernels();
        case KernelPath::general:
        case KernelPath::baseline: break;
    }
    return vec::baselineKernels();
}

} // namespace nam
