#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace ombrel::platform::webp
{
/** What a WebP file declares about itself, read without decoding any pixels. */
struct Info
{
    int width = 0;  ///< canvas width
    int height = 0; ///< canvas height
    int frames = 0; ///< 1 for a still image
};

/** Reads the canvas size and the number of frames of a complete WebP file; false when the bytes are
    not one. */
bool readInfo (const void* data, size_t size, Info& out);

/** Decodes the first frame of a WebP file (the image itself for a still) into an ARGB image of the
    canvas size, premultiplied as JUCE keeps it. A null image when the bytes are damaged or cut. */
juce::Image decodeFirstFrame (const void* data, size_t size);
} // namespace ombrel::platform::webp
