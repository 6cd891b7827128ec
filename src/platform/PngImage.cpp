#include "PngImage.h"

#include <png.h>

#include <cstring>

namespace ombrel::platform::png
{
namespace
{
/** Frees libpng's read state on every path; png_image_free ignores an already released image. */
struct ImageRelease
{
    png_image& image;
    ~ImageRelease() { png_image_free (&image); }
};

/** False when a chunk before IEND claims more bytes than the file holds. libpng allocates and clears what an
    ancillary chunk's header claims (a "tEXt" chunk may claim 2 GB) before it finds the data missing: a 50-byte
    file cost 600 MB and seconds. A complete file never claims more than it holds, so the claims are checked first;
    whatever else is wrong with the file stays libpng's to find. */
bool claimsWithin (const unsigned char* bytes, size_t size)
{
    constexpr size_t signatureBytes = 8;
    constexpr size_t headerBytes = 8;   // length and type
    constexpr size_t framingBytes = 12; // and the CRC after the data
    size_t position = signatureBytes;
    while (size >= position && size - position >= headerBytes)
    {
        const auto length = png_get_uint_32 (bytes + position);
        if (length > PNG_UINT_31_MAX || size - position < framingBytes || length > size - position - framingBytes)
            return false;
        if (std::memcmp (bytes + position + 4, "IEND", 4) == 0)
            break;
        position += framingBytes + length;
    }
    return true;
}
} // namespace

juce::Image decode (const void* data, size_t size, int largestSide)
{
    if (data == nullptr || size == 0 || largestSide < 1 || ! claimsWithin (static_cast<const unsigned char*> (data), size))
        return {};

    // The simplified interface runs libpng under its own error handler and reports failure through
    // its result, so no error can unwind through our frames.
    png_image image;
    std::memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;
    const ImageRelease release { image };

    if (png_image_begin_read_from_memory (&image, data, size) == 0)
        return {};

    if (image.width < 1 || image.height < 1
        || image.width > (png_uint_32) largestSide || image.height > (png_uint_32) largestSide)
        return {};

    // JUCE's ARGB pixels lie in memory as B, G, R, A on little-endian machines.
    static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexA == 3, "ARGB byte order");
    image.format = PNG_FORMAT_BGRA;

    const auto width = (int) image.width;
    const auto height = (int) image.height;
    juce::Image result (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    {
        const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4 || pixels.lineStride < width * 4)
            return {};

        if (png_image_finish_read (&image, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
            return {};

        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < width; ++x)
                row[x].premultiply();
        }
    }

    return result;
}
} // namespace ombrel::platform::png
