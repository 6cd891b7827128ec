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
} // namespace

juce::Image decode (const void* data, size_t size, int largestSide)
{
    if (data == nullptr || size == 0 || largestSide < 1)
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
