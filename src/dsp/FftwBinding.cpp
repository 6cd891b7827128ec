// The framework's FFTW engine (built with JUCE_DSP_USE_STATIC_FFTW) binds seven FFTW functions at link
// time and plans every transform in place on unaligned memory. FFTW 3.3 answers such plans with solvers
// that take a heap buffer on every execution (rdft2-buffered and the directbuf codelets), which the
// audio thread must never do. The definitions below take the place of FFTW's own for the framework:
// each plan is made out of place on aligned buffers of its own, where FFTW plans without buffers, and
// an execution copies the data through them. The arithmetic is FFTW's; the framework's scaling and
// layout are unchanged.
//
// Planning and destruction happen off the audio thread, serialised by one lock here (FFTW's planner is
// not thread-safe; the framework also locks around it). Execution takes no lock and allocates nothing.
// A plan's buffers are its own, so one plan must not run on two threads at once; every framework
// transform object is used by one thread at a time.
#include "dsp/FftwBinding.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

namespace
{
// FFTW's interface, declared here because fftw3.h declares the names defined below with its own types.
extern "C"
{
    struct fftwf_plan_s;
    using FftwPlan = fftwf_plan_s*;
    FftwPlan fftwf_plan_dft (int rank, const int* n, void* in, void* out, int sign, unsigned flags);
    FftwPlan fftwf_plan_dft_r2c (int rank, const int* n, float* in, void* out, unsigned flags);
    FftwPlan fftwf_plan_dft_c2r (int rank, const int* n, void* in, float* out, unsigned flags);
    void fftwf_execute (FftwPlan plan);
    void* fftwf_malloc (std::size_t bytes);
    void fftwf_free (void* block);
}

constexpr unsigned fftwEstimate = 1u << 6;

enum class Kind
{
    complexToComplex,
    realToComplex,
    complexToReal
};

/** One transform as the framework sees it: FFTW's plan and the aligned buffers it runs on. */
struct BoundPlan
{
    FftwPlan plan = nullptr;
    float* in = nullptr;
    float* out = nullptr;
    std::size_t inFloats = 0;
    std::size_t outFloats = 0;
};

std::atomic<std::size_t> plansMadeSoFar { 0 };

std::mutex& planning()
{
    static std::mutex lock;
    return lock;
}

/** FFTW's own fftwf_destroy_plan, which the definition below hides from this program. */
void destroyFftwPlan (FftwPlan plan)
{
    using Destroy = void (*) (FftwPlan);
    static const auto destroy = reinterpret_cast<Destroy> (dlsym (RTLD_NEXT, "fftwf_destroy_plan"));
    if (destroy != nullptr)
        destroy (plan);
}

void release (BoundPlan* bound)
{
    if (bound == nullptr)
        return;
    if (bound->plan != nullptr)
        destroyFftwPlan (bound->plan);
    fftwf_free (bound->in);
    fftwf_free (bound->out);
    delete bound;
}

BoundPlan* makePlan (Kind kind, int n, int sign)
{
    if (n < 1)
        return nullptr;

    const auto complexFloats = 2 * (std::size_t) n;
    const auto halfSpectrumFloats = 2 * ((std::size_t) n / 2 + 1);
    auto* bound = new BoundPlan();
    switch (kind)
    {
        case Kind::complexToComplex: bound->inFloats = complexFloats; bound->outFloats = complexFloats; break;
        case Kind::realToComplex: bound->inFloats = (std::size_t) n; bound->outFloats = halfSpectrumFloats; break;
        case Kind::complexToReal: bound->inFloats = halfSpectrumFloats; bound->outFloats = (std::size_t) n; break;
    }
    bound->in = static_cast<float*> (fftwf_malloc (sizeof (float) * bound->inFloats));
    bound->out = static_cast<float*> (fftwf_malloc (sizeof (float) * bound->outFloats));
    if (bound->in == nullptr || bound->out == nullptr)
    {
        release (bound);
        return nullptr;
    }
    std::memset (bound->in, 0, sizeof (float) * bound->inFloats);

    {
        const std::scoped_lock lock (planning());
        switch (kind)
        {
            case Kind::complexToComplex: bound->plan = fftwf_plan_dft (1, &n, bound->in, bound->out, sign, fftwEstimate); break;
            case Kind::realToComplex: bound->plan = fftwf_plan_dft_r2c (1, &n, bound->in, bound->out, fftwEstimate); break;
            case Kind::complexToReal: bound->plan = fftwf_plan_dft_c2r (1, &n, bound->in, bound->out, fftwEstimate); break;
        }
    }
    if (bound->plan == nullptr)
    {
        release (bound);
        return nullptr;
    }
    plansMadeSoFar.fetch_add (1, std::memory_order_relaxed);
    return bound;
}

void execute (void* plan, const void* input, void* output) noexcept
{
    auto& bound = *static_cast<BoundPlan*> (plan);
    std::memcpy (bound.in, input, sizeof (float) * bound.inFloats);
    fftwf_execute (bound.plan);
    std::memcpy (output, bound.out, sizeof (float) * bound.outFloats);
}
} // namespace

// The seven functions the framework's FFTW engine calls, with the signatures it declares for them.
extern "C"
{
    void* fftwf_plan_dft_1d (int n, void*, void*, int sign, int)
    {
        return makePlan (Kind::complexToComplex, n, sign);
    }

    void* fftwf_plan_dft_r2c_1d (int n, void*, void*, int)
    {
        return makePlan (Kind::realToComplex, n, -1);
    }

    void* fftwf_plan_dft_c2r_1d (int n, void*, void*, int)
    {
        return makePlan (Kind::complexToReal, n, 1);
    }

    void fftwf_destroy_plan (void* plan)
    {
        const std::scoped_lock lock (planning());
        release (static_cast<BoundPlan*> (plan));
    }

    void fftwf_execute_dft (void* plan, void* input, void* output) { execute (plan, input, output); }
    void fftwf_execute_dft_r2c (void* plan, void* input, void* output) { execute (plan, input, output); }
    void fftwf_execute_dft_c2r (void* plan, void* input, void* output) { execute (plan, input, output); }
}

namespace ombrel::fftwBinding
{

std::size_t plansMade() noexcept
{
    return plansMadeSoFar.load (std::memory_order_relaxed);
}

} // namespace ombrel::fftwBinding
