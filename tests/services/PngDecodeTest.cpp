#include "platform/PngImage.h"
#include "SoundContentFixtures.h"

#include <gtest/gtest.h>

namespace pngDecodeTest
{
namespace decoder = ombrel::platform::png;
using korvane::test::sound_fixtures::png;

TEST (PngDecode, DecodesToPremultipliedArgbOfTheFileSize)
{
    const auto bytes = png (3, 2);
    const auto image = decoder::decode (bytes.getData(), bytes.getSize(), 4096);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    // The fixture's pixel (0, 0) is half-transparent red; the rest is clear. Red went through two
    // premultiplications at half alpha (the encoder's and ours), each rounding to 8 bits, so it may
    // come back a few units short.
    const auto corner = image.getPixelAt (0, 0);
    EXPECT_EQ (corner.getAlpha(), 0x80);
    EXPECT_NEAR (corner.getRed(), 0xff, 6);
    EXPECT_EQ (corner.getGreen(), 0);
    EXPECT_EQ (image.getPixelAt (2, 1).getAlpha(), 0);
}

TEST (PngDecode, EveryCutOfAFileIsRefusedCleanly)
{
    // The framework's own reader crashes on some of these (a file cut after its header chunk). A file
    // that lacks only (part of) its 12-byte end chunk still holds the whole picture, and may decode.
    const auto bytes = png (17, 9);
    constexpr size_t endChunk = 12;
    for (size_t length = 0; length < bytes.getSize() - endChunk; ++length)
        EXPECT_TRUE (decoder::decode (bytes.getData(), length, 4096).isNull()) << "cut at " << length;
    EXPECT_TRUE (decoder::decode (bytes.getData(), bytes.getSize(), 4096).isValid());
}

TEST (PngDecode, DamagedFilesAreRefused)
{
    const auto good = png (17, 9);
    const auto damaged = [&good] (size_t at)
    {
        auto copy = good;
        copy[at] = (char) (copy[at] ^ 0x5a);
        return copy;
    };

    const struct
    {
        juce::MemoryBlock bytes;
        const char* why;
    } refused[] = {
        { damaged (1), "signature" },
        { damaged (12), "header chunk type" },
        { damaged (18), "header width, so the checksum fails" },
        { damaged (29), "header checksum" },
        { damaged (good.getSize() - 20), "image data" },
        { juce::MemoryBlock ("not a picture at all", 20), "text" },
    };

    for (const auto& c : refused)
        EXPECT_TRUE (decoder::decode (c.bytes.getData(), c.bytes.getSize(), 4096).isNull()) << c.why;

    EXPECT_TRUE (decoder::decode (nullptr, 0, 4096).isNull());
}

TEST (PngDecode, RefusesImagesLargerThanAskedBeforeDecoding)
{
    const auto bytes = png (10, 5);
    EXPECT_TRUE (decoder::decode (bytes.getData(), bytes.getSize(), 9).isNull());
    EXPECT_TRUE (decoder::decode (bytes.getData(), bytes.getSize(), 10).isValid());

    const auto tall = png (5, 10);
    EXPECT_TRUE (decoder::decode (tall.getData(), tall.getSize(), 9).isNull());
}

} // namespace pngDecodeTest
