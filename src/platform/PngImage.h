#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace ombrel::platform::png
{
/** Decodes a complete PNG file into an ARGB image, premultiplied as JUCE keeps it.

    Meant for bytes from outside (downloads, imports): every libpng error, a damaged chunk or a file
    cut short gives a null image rather than a crash, a chunk that claims more bytes than the file
    holds is refused before libpng allocates its claim, and an image wider or taller than largestSide
    is refused before its pixels are allocated. JUCE's own PNG reader is not given such bytes. */
juce::Image decode (const void* data, size_t size, int largestSide);
} // namespace ombrel::platform::png
