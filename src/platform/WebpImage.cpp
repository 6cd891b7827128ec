/*
 * Reads a complete in-memory WebP file through libwebp, either only for the canvas size and frame
 * count or to decode its first frame into a JUCE image. The two functions share no state. readInfo
 * asks the demuxer for three header values. decodeFirstFrame sets up the animation decoder for
 * premultiplied BGRA output and copies its canvas row by row into a new ARGB image. Each libwebp
 * object is created and deleted within the one call.
 */
#include "WebpImage.h"

#include <webp/demux.h>

#include <cstring>

namespace ombrel::platform::webp
{
bool readInfo (const void* data, size_t size, Info& out)
{
    // Null or empty input is refused before libwebp sees it. `out` is written only on success, so
    // on every failure it keeps what it held.
    if (data == nullptr || size == 0)
        return false;

    const WebPData bytes { static_cast<const uint8_t*> (data), size };
    auto* demux = WebPDemux (&bytes); // refuses partial files
    if (demux == nullptr)
        return false;

    out.width = static_cast<int> (WebPDemuxGetI (demux, WEBP_FF_CANVAS_WIDTH));
    out.height = static_cast<int> (WebPDemuxGetI (demux, WEBP_FF_CANVAS_HEIGHT));
    out.frames = static_cast<int> (WebPDemuxGetI (demux, WEBP_FF_FRAME_COUNT));
    WebPDemuxDelete (demux);
    return true;
}

juce::Image decodeFirstFrame (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    // JUCE's ARGB pixels are premultiplied and lie in memory as B, G, R, A on little-endian
    // machines, which is libwebp's premultiplied "bgrA" layout.
    static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexA == 3, "ARGB byte order");

    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit (&options) == 0)
        return {};
    options.color_mode = MODE_bgrA;
    // Decoding stays on the calling thread.
    options.use_threads = 0;

    // The animation decoder reads still files too, as one frame covering the canvas.
    const WebPData bytes { static_cast<const uint8_t*> (data), size };
    auto* decoder = WebPAnimDecoderNew (&bytes, &options);
    if (decoder == nullptr)
        return {};

    juce::Image image;
    WebPAnimInfo info;
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // An empty canvas or a missing first frame leaves `image` null, which is the failure result.
    if (WebPAnimDecoderGetInfo (decoder, &info) != 0 && info.canvas_width > 0 && info.canvas_height > 0
        && WebPAnimDecoderGetNext (decoder, &canvas, &timestamp) != 0 && canvas != nullptr)
    {
        const auto width = static_cast<int> (info.canvas_width);
        const auto height = static_cast<int> (info.canvas_height);
        image = juce::Image (juce::Image::ARGB, width, height, true);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // Rows are copied one at a time because libwebp's canvas is packed at exactly width * 4
        // bytes, while JUCE's line pointers follow its own stride. A width of 10 gives 40 bytes
        // per row.
        const auto rowBytes = static_cast<size_t> (width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy (pixels.getLinePointer (y), canvas + rowBytes * static_cast<size_t> (y), rowBytes);
    }

    // The canvas belongs to the decoder, so the copy must be complete before the decoder is
    // deleted.
    WebPAnimDecoderDelete (decoder);
    return image;
}
} // namespace ombrel::platform::webp
