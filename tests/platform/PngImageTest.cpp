/*
 * Checks that the PNG decoder accepts well-formed pictures and refuses ones whose chunk lengths
 * claim more bytes than the file holds, without large allocations along the way. A reference
 * picture comes from the framework's writer. withChunk splices a chunk with a correct CRC but a
 * chosen length field right after the header chunk. Each case is then decoded under its own
 * allocation watch.
 */
#include "platform/PngImage.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace pngImageTest
{
namespace
{
namespace png = ombrel::platform::png;

/** A 2 by 3 picture as the framework's writer makes our own images. */
std::string picture()
{
    juce::Image image (juce::Image::ARGB, 2, 3, true);
    image.setPixelAt (1, 2, juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.toString().isEmpty() ? std::string() : std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Four bytes, most significant first, as PNG stores chunk lengths and CRCs; 13 gives 00 00 00 0D.
std::string bigEndian (juce::uint32 v)
{
    return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
}

/** The picture with a chunk after its header chunk: `data` held, `claimed` bytes in its length field. */
std::string withChunk (const char* type, const std::string& data, juce::uint32 claimed)
{
    auto bytes = picture();
    const auto body = std::string (type, 4) + data;
    // The CRC covers the type and the data actually held, so the chunk can fail only on its
    // claimed length and not on its checksum.
    const auto crc = (juce::uint32) crc32 (0, reinterpret_cast<const Bytef*> (body.data()), (uInt) body.size());
    // 8 bytes of signature, then the header chunk: 4 of length, 4 of type, 13 of data and 4 of
    // CRC, so 33 bytes in.
    constexpr size_t afterHeaderChunk = 8 + 12 + 13;
    return bytes.insert (afterHeaderChunk, bigEndian (claimed) + body + bigEndian (crc));
}

std::string withChunk (const char* type, const std::string& data)
{
    return withChunk (type, data, (juce::uint32) data.size());
}

std::string fromFile (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

juce::Image decode (const std::string& bytes)
{
    return png::decode (bytes.data(), bytes.size(), 4096);
}
} // namespace

TEST (PngImage, DecodesCompletePicturesAndRefusesChunksThatClaimMoreThanTheFileHolds)
{
    // Nine bytes with the null kept: a keyword, the separator, and one byte of text.
    const std::string comment ("Comment\0x", 9);
    const auto whole = picture();
    ASSERT_GT (whole.size(), 40u);
    const auto knownBad = korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus/png/png-text-chunk-claims-576MB.png");
    ASSERT_TRUE (knownBad.existsAsFile()) << knownBad.getFullPathName();

    struct Case
    {
        const char* what;
        std::string bytes;
        bool decodes;
    };
    const Case cases[] {
        { "a picture of our writer", whole, true },
        { "with a text chunk", withChunk ("tEXt", comment), true },
        { "with bytes after its end", whole + "trailing", true },
        // 50 bytes: the library allocated and cleared 600 MB before it found the text missing.
        { "a text chunk claiming 576 MB", fromFile (knownBad), false },
        { "a text chunk claiming 2^31 - 1 bytes", withChunk ("tEXt", comment, 0x7fffffffu), false },
        { "a length beyond 2^31 - 1", withChunk ("tEXt", comment, 0x80000009u), false },
        { "an unknown chunk one byte past the end", withChunk ("quIt", comment, (juce::uint32) (whole.size() - 33 + 9 - 12 + 1)), false },
        { "cut in its image data", whole.substr (0, whole.size() - 16), false },
    };
    for (const auto& c : cases)
    {
        // A fresh watch for each case, so the bound at the end of the loop measures that case's
        // decode alone.
        korvane::test::LargestAllocationWatch watch;
        const auto image = decode (c.bytes);
        EXPECT_EQ (image.isValid(), c.decodes) << c.what;
        if (c.decodes)
        {
            EXPECT_EQ (image.getWidth(), 2) << c.what;
            EXPECT_EQ (image.getHeight(), 3) << c.what;
            EXPECT_EQ (image.getPixelAt (1, 2), juce::Colours::orange) << c.what;
        }
        // Our pictures need a few kilobytes; the refused claims were hundreds of megabytes.
        EXPECT_LT (watch.largest(), std::size_t { 1 } << 20) << c.what;
    }
}
} // namespace pngImageTest
