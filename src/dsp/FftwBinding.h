#pragma once

#include <cstddef>

namespace ombrel::fftwBinding
{

/** How many transforms the framework has planned through this library's binding of FFTW
    (FftwBinding.cpp), whose plans never allocate while they execute. The users of the framework's
    transforms (the cabinet, the synth tracking) call it as they are built, which also makes the
    linker take the binding into every program that runs a transform. */
std::size_t plansMade() noexcept;

} // namespace ombrel::fftwBinding
