#include "isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace nam
{
namespace
{
KernelPath fromEnvironment()
{
    const char* setting = std::getenv ("KORVANE_NAM_ISA");
    if (setting != nullptr && std::strcmp (setting, "baseline") == 0)
        return KernelPath::baseline;
    return wideKernelsRunHere() ? KernelPath::wide : KernelPath::baseline;
}

std::atomic<KernelPath>& chosen()
{
    static std::atomic<KernelPath> path { fromEnvironment() };
    return path;
}
} // namespace

bool wideKernelsRunHere()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool runs = vec::wideKernels() != nullptr && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return runs;
#else
    return false;
#endif
}

KernelPath kernelPath()
{
    return chosen().load (std::memory_order_relaxed);
}

void setKernelPath (KernelPath path)
{
    if (path == KernelPath::wide && ! wideKernelsRunHere())
        path = KernelPath::baseline;
    chosen().store (path, std::memory_order_relaxed);
}

const vec::Kernels& kernelsFor (KernelPath path)
{
    if (path == KernelPath::wide && wideKernelsRunHere())
        return *vec::wideKernels();
    return vec::baselineKernels();
}

} // namespace nam
