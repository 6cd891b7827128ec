/*
 * Checks the avatar decoder's acceptance rule: a null image for any input but one WebP frame of
 * exactly 100 by 100 within 65536 bytes, and an ARGB image otherwise. Refused inputs are built
 * from fixture stills and animations that are then cut, relabelled or padded, plus a PNG of the
 * right size so that format matters and not only dimensions.
 */
#include "services/ServiceTransport.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

namespace avatarDecodeTest
{
using ombrel::account_detail::decodeAvatar;
namespace fixtures = korvane::test::webp_fixtures;

namespace
{
// A fully transparent ARGB image of the given size, encoded as PNG.
juce::MemoryBlock png (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace

TEST (AvatarDecode, RefusesAnythingButOneFrameOfExactly100By100)
{
    juce::MemoryBlock fifteen (15, true);
    // A RIFF header naming WEBP with a zero size field, too short for any image.
    std::memcpy (fifteen.getData(), "RIFF\0\0\0\0WEBP", 12);

    auto oversized = fixtures::still (100, 100);
    // Growing with zero fill keeps the whole valid still, so only the total size breaks the limit.
    oversized.setSize (65537, true); // trailing bytes past the RIFF chunk

    auto cut = fixtures::still (100, 100);
    cut.setSize (cut.getSize() - 10);

    auto relabelled = fixtures::still (100, 100);
    // Overwrites the form type at offset 8, right after "RIFF" and its 4-byte size.
    std::memcpy (static_cast<char*> (relabelled.getData()) + 8, "WEBQ", 4);

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } refused[] = {
        { "15 bytes", fifteen },
        { "a PNG", png (100, 100) },
        { "101 x 100", fixtures::still (101, 100) },
        { "100 x 99", fixtures::still (100, 99) },
        { "two frames", fixtures::animation (100, 100, 2) },
        { "cut short", cut },
        { "not WEBP", relabelled },
        { "over 65536 bytes", oversized },
        { "nothing", {} },
    };

    for (const auto& c : refused)
        EXPECT_TRUE (decodeAvatar (c.bytes).isNull()) << c.name;
}

TEST (AvatarDecode, DecodesA100By100Still)
{
    const auto image = decodeAvatar (fixtures::still (100, 100));
    ASSERT_FALSE (image.isNull());
    EXPECT_EQ (image.getWidth(), 100);
    EXPECT_EQ (image.getHeight(), 100);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    // The fixture's centre pixel is opaque red and must come back exactly.
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xffff0000));
    // Half-transparent blue survives the premultiplied round trip within one step of rounding.
    const auto edge = image.getPixelAt (0, 10);
    EXPECT_NEAR (edge.getAlpha(), 128, 1);
    EXPECT_NEAR (edge.getBlue(), 255, 2);
    EXPECT_EQ (edge.getRed(), 0);
}

TEST (AvatarDecode, OneFrameAnimationIsOneImage)
{
    const auto image = decodeAvatar (fixtures::animation (100, 100, 1));
    ASSERT_FALSE (image.isNull());
    // The one frame's corner is decoded as the whole image.
    EXPECT_EQ (image.getPixelAt (99, 99), juce::Colour (0xffff0000));
}

} // namespace avatarDecodeTest
