#pragma once

#include <cstddef>
#include <memory>

namespace ombrel::fftw
{

/** Frees memory that `allocateFloats` returned. */
struct FreeFloats
{
    void operator() (float* block) const noexcept;
};

/** Floats from FFTW's allocator: aligned for its vector code, as every array given to a `RealTransform`
    must be. An array may also start at a multiple of `alignmentFloats` into such a block. */
using AlignedFloats = std::unique_ptr<float[], FreeFloats>;

/** A distance in floats that keeps FFTW's alignment (64 bytes, more than any of its vector units needs). */
constexpr std::size_t alignmentFloats = 16;

/** `count` floats set to zero, aligned for FFTW. Throws std::bad_alloc when none are left. Not for
    the audio thread. */
AlignedFloats allocateFloats (std::size_t count);

/** `count` rounded up to a multiple of `alignmentFloats`. */
constexpr std::size_t alignedCount (std::size_t count) noexcept
{
    return (count + alignmentFloats - 1) / alignmentFloats * alignmentFloats;
}

/** The real discrete Fourier transform of one size, in single precision, forward and back, on FFTW.

    Both directions are planned once, out of place on aligned arrays, when the object is built (off the
    audio thread: planning allocates and takes the one lock that serialises FFTW's planner). Running a
    transform takes no lock and allocates nothing, and one object may run on several threads at once as
    long as each passes arrays of its own. Every array passed must come from `allocateFloats` (or start a
    multiple of `alignmentFloats` into such a block), and the two arrays of one call must not overlap. */
class RealTransform
{
public:
    /** Plans the transforms of `size` samples (at least 2). Throws std::bad_alloc when FFTW cannot plan. */
    explicit RealTransform (int size);
    ~RealTransform();

    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    int size() const noexcept { return length; }
    /** The floats of a spectrum: size / 2 + 1 complex bins, interleaved (real, imaginary). */
    int spectrumFloats() const noexcept { return length + 2; }

    /** `time` (size samples, left unchanged) to its bins 0 .. size / 2 in `spectrum`, unscaled. */
    void forward (const float* time, float* spectrum) const noexcept;
    /** Bins 0 .. size / 2 in `spectrum` to `time`, unscaled: forward then inverse multiplies by size.
        Overwrites `spectrum`. */
    void inverse (float* spectrum, float* time) const noexcept;

private:
    struct Plans;
    int length;
    std::unique_ptr<Plans> plans;
};

} // namespace ombrel::fftw
