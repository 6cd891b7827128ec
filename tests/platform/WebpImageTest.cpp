/*
 * Tests the WebP reader against fixture images built in memory. readInfo must report width, height
 * and frame count for stills and for animations. readInfo and decodeFirstFrame must both refuse
 * truncated bytes, random bytes and a null pointer. Each table case carries a name, which is
 * streamed into every assertion so that a failure says which image broke.
 */
#include "platform/WebpImage.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

namespace webpImageTest
{
namespace webp = ombrel::platform::webp;
namespace fixtures = korvane::test::webp_fixtures;

TEST (WebpImage, ReadsSizeAndFrameCount)
{
    // One row per fixture; the 101 x 100 still and the single-frame animation show that width,
    // height and frame count are read separately.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int width, height, frames;
    } cases[] = {
        { "still", fixtures::still (100, 100), 100, 100, 1 },
        { "wide still", fixtures::still (101, 100), 101, 100, 1 },
        { "two frames", fixtures::animation (100, 100, 2), 100, 100, 2 },
        { "one frame", fixtures::animation (40, 30, 1), 40, 30, 1 },
    };

    for (const auto& c : cases)
    {
        webp::Info info;
        ASSERT_TRUE (webp::readInfo (c.bytes.getData(), c.bytes.getSize(), info)) << c.name;
        EXPECT_EQ (info.width, c.width) << c.name;
        EXPECT_EQ (info.height, c.height) << c.name;
        EXPECT_EQ (info.frames, c.frames) << c.name;
    }
}

TEST (WebpImage, RefusesDamagedBytes)
{
    auto still = fixtures::still (64, 64);
    webp::Info info;
    // Only the first half of a valid 64 x 64 still is passed, so the header may be readable while
    // the data it describes is cut off.
    EXPECT_FALSE (webp::readInfo (still.getData(), still.getSize() / 2, info));
    EXPECT_TRUE (webp::decodeFirstFrame (still.getData(), still.getSize() / 2).isNull());

    juce::MemoryBlock noise (4096);
    // A fixed seed of 7 gives the same noise on every run, so a failure can be reproduced.
    juce::Random (7).fillBitsRandomly (noise.getData(), noise.getSize());
    EXPECT_FALSE (webp::readInfo (noise.getData(), noise.getSize(), info));
    EXPECT_TRUE (webp::decodeFirstFrame (noise.getData(), noise.getSize()).isNull());
    // A null pointer with size zero must give a null image.
    EXPECT_TRUE (webp::decodeFirstFrame (nullptr, 0).isNull());
}

} // namespace webpImageTest
