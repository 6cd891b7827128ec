#pragma once

#include <juce_core/juce_core.h>

#include <webp/encode.h>

#include <cstdint>
#include <vector>

namespace korvane::test
{

/** Small WebP files made on the spot with libwebp's encoder: still images and hand-assembled
    animations (the encoder alone makes stills only). */
namespace webp_fixtures
{
/** A lossless still of the given size; pixel (x, y) is opaque red, except that column 0 is
    half-transparent blue. */
inline juce::MemoryBlock still (int width, int height)
{
    std::vector<uint8_t> rgba (static_cast<size_t> (width * height * 4));
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            auto* p = rgba.data() + (y * width + x) * 4;
            if (x == 0)
                p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 128;
            else
                p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    }

    uint8_t* output = nullptr;
    const auto size = WebPEncodeLosslessRGBA (rgba.data(), width, height, width * 4, &output);
    juce::MemoryBlock file (output, size);
    WebPFree (output);
    return file;
}

namespace detail
{
inline void put24 (juce::MemoryOutputStream& out, uint32_t value)
{
    out.writeByte (static_cast<char> (value & 0xff));
    out.writeByte (static_cast<char> ((value >> 8) & 0xff));
    out.writeByte (static_cast<char> ((value >> 16) & 0xff));
}

inline void putChunk (juce::MemoryOutputStream& out, const char* fourCC, const void* data, size_t size)
{
    out.write (fourCC, 4);
    out.writeInt (static_cast<int> (size));
    out.write (data, size);
    if (size % 2 != 0)
        out.writeByte (0);
}
} // namespace detail

/** An animation of the given number of frames, each a full-canvas copy of still(width, height). */
inline juce::MemoryBlock animation (int width, int height, int frames)
{
    // The still's file is RIFF, size, "WEBP", then its one image chunk ("VP8L", size, data).
    const auto image = still (width, height);
    const auto* bytes = static_cast<const char*> (image.getData());
    const auto imageChunk = juce::MemoryBlock (bytes + 12, image.getSize() - 12);

    juce::MemoryOutputStream vp8x, anim, anmf;
    vp8x.writeByte (0x02 | 0x10); // animation, alpha
    vp8x.writeByte (0), vp8x.writeByte (0), vp8x.writeByte (0);
    detail::put24 (vp8x, static_cast<uint32_t> (width - 1));
    detail::put24 (vp8x, static_cast<uint32_t> (height - 1));

    anim.writeInt (0);       // background colour
    anim.writeShort (0);     // loop forever

    juce::MemoryOutputStream frame;
    detail::put24 (frame, 0); // x / 2
    detail::put24 (frame, 0); // y / 2
    detail::put24 (frame, static_cast<uint32_t> (width - 1));
    detail::put24 (frame, static_cast<uint32_t> (height - 1));
    detail::put24 (frame, 100); // duration in ms
    frame.writeByte (0);        // blend, no dispose
    frame.write (imageChunk.getData(), imageChunk.getSize());

    juce::MemoryOutputStream body;
    body.write ("WEBP", 4);
    detail::putChunk (body, "VP8X", vp8x.getData(), vp8x.getDataSize());
    detail::putChunk (body, "ANIM", anim.getData(), anim.getDataSize());
    for (int i = 0; i < frames; ++i)
        detail::putChunk (body, "ANMF", frame.getData(), frame.getDataSize());

    juce::MemoryOutputStream file;
    file.write ("RIFF", 4);
    file.writeInt (static_cast<int> (body.getDataSize()));
    file.write (body.getData(), body.getDataSize());
    return file.getMemoryBlock();
}
} // namespace webp_fixtures

} // namespace korvane::test
