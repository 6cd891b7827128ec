// FFTW planned as the audio thread needs it: out of place on aligned arrays, where FFTW 3.3 picks
// solvers that run without a buffer of their own. In-place plans, or plans on unaligned memory, get
// the buffered solvers (rdft2-buffered and the directbuf codelets), which take heap memory on every
// execution.
#include "dsp/FftwBinding.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace ombrel::fftw
{
namespace
{
/** FFTW's planner and plan destruction are not thread-safe; execution is. */
std::mutex& planning()
{
    static std::mutex lock;
    return lock;
}
} // namespace

void FreeFloats::operator() (float* block) const noexcept
{
    fftwf_free (block);
}

AlignedFloats allocateFloats (std::size_t count)
{
    AlignedFloats block (fftwf_alloc_real (std::max<std::size_t> (count, 1)));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memset (block.get(), 0, sizeof (float) * std::max<std::size_t> (count, 1));
    return block;
}

struct RealTransform::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~Plans()
    {
        const std::scoped_lock lock (planning());
        if (forward != nullptr)
            fftwf_destroy_plan (forward);
        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);
    }
};

RealTransform::RealTransform (int size) : length (std::max (size, 2)), plans (std::make_unique<Plans>())
{
    // Planned on arrays of the alignment every caller's arrays have; estimated, not measured, so the
    // same size always gets the same plan and the same arithmetic.
    auto time = allocateFloats ((std::size_t) length);
    auto spectrum = allocateFloats ((std::size_t) length + 2);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());
    {
        const std::scoped_lock lock (planning());
        plans->forward = fftwf_plan_dft_r2c_1d (length, time.get(), bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        plans->inverse = fftwf_plan_dft_c2r_1d (length, bins, time.get(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    if (plans->forward == nullptr || plans->inverse == nullptr)
        throw std::bad_alloc();
}

RealTransform::~RealTransform() = default;

void RealTransform::forward (const float* time, float* spectrum) const noexcept
{
    // The plan preserves its input, so FFTW only reads `time`; its interface is not const-qualified.
    fftwf_execute_dft_r2c (plans->forward, const_cast<float*> (time), reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealTransform::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, reinterpret_cast<fftwf_complex*> (spectrum), time);
}

} // namespace ombrel::fftw
