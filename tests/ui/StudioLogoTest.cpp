/*
 * Checks quillbeckLogoImage, which is expected to cut the 1156 x 196 rectangle at (266, 372) out
 * of a picture into an ARGB image. In that image, alpha grows with how far each pixel moves from
 * the background toward a full value. The tests place single pixels in a flat picture and read
 * them back at the same offset inside the cut. They also clip pictures against the rectangle,
 * decode each embedded PNG, and check studioLogoArtwork, the cut made once from the embedded
 * studio picture.
 */
#include "ui/OmbrelAssets.h"
#include "ui/StudioLogo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace studioLogoTest
{
using ombrel::quillbeckLogoImage;

namespace
{
// The source rectangle of the logo; a 1500 x 700 picture holds it whole, since 266 + 1156 = 1422
// and 372 + 196 = 568.
const juce::Rectangle<int> logoArea (266, 372, 1156, 196);

/** A flat picture of the given size with one colour everywhere. */
juce::Image flatPicture (int width, int height, juce::Colour background)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), background);
    return image;
}

// Maps a 0..1 channel to a byte with rounding, so 0.2 becomes 51 and the colours built here are
// exactly what the coverage rule sees.
juce::uint8 byte (float value)
{
    return static_cast<juce::uint8> (std::lround (value * 255.0f));
}
} // namespace

TEST (StudioLogoTest, CoverageRule)
{
    // Background (0.2, 0.4, 0.6): red is measured against 0.97 - 0.2, green against 0.85 - 0.4.
    const auto background = juce::Colour (byte (0.2f), byte (0.4f), byte (0.6f));
    auto picture = flatPicture (1500, 700, background);

    struct Case
    {
        const char* name;
        juce::Colour pixel;
        int alpha;       // expected alpha, within 2
        juce::Colour colour; // expected un-mixed colour of an opaque pixel
    };
    // At 3 % of the 0.77 red span the alpha would be about 8, yet 0 is expected, and 96 % (about
    // 245) is expected to snap to 255. The half-green case has green 0.4 + 0.225 = 0.625 and alpha
    // 128.
    const std::vector<Case> cases {
        { "background", background, 0, {} },
        { "reddish at 3 %", juce::Colour (byte (0.2f + 0.03f * 0.77f), byte (0.2f), byte (0.2f)), 0, {} },
        { "reddish in full", juce::Colour (byte (0.97f), byte (0.3f), byte (0.25f)), 255, juce::Colour (byte (0.97f), byte (0.3f), byte (0.25f)) },
        { "reddish at 96 %", juce::Colour (byte (0.2f + 0.96f * 0.77f), byte (0.5f), byte (0.5f)), 255,
          juce::Colour (byte (0.2f + 0.96f * 0.77f), byte (0.5f), byte (0.5f)) },
        { "green at half", juce::Colour (byte (0.1f), byte (0.4f + 0.5f * 0.45f), byte (0.6f)), 128, {} },
    };
    // Case i lands at picture (276 + i, 382), which is (10 + i, 10) in the logo.
    for (size_t i = 0; i < cases.size(); ++i)
        picture.setPixelAt (logoArea.getX() + 10 + (int) i, logoArea.getY() + 10, cases[i].pixel);

    const auto logo = quillbeckLogoImage (picture);
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 1156, 196));
    EXPECT_EQ (logo.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0) << "the top-left pixel is the background";

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto got = logo.getPixelAt (10 + (int) i, 10);
        EXPECT_NEAR (got.getAlpha(), cases[i].alpha, 2);
        // Only opaque pixels keep their colour unchanged; partly covered ones are un-mixed from
        // the background, checked below.
        if (cases[i].alpha == 255)
        {
            EXPECT_EQ (got, cases[i].colour);
        }
    }

    // Half covered: the un-mixed colour is (value - background * 0.5) / 0.5 on every channel.
    const auto half = logo.getPixelAt (14, 10);
    // Traced for the half-green case at x 14: green (0.625 - 0.2) / 0.5 = 0.85, blue (0.6 - 0.3) /
    // 0.5 = 0.6, red (0.1 - 0.1) / 0.5 = 0.
    EXPECT_NEAR (half.getFloatGreen(), 0.85f, 0.02f);
    EXPECT_NEAR (half.getFloatBlue(), 0.6f, 0.02f);
    EXPECT_NEAR (half.getFloatRed(), 0.0f, 0.02f);
}

TEST (StudioLogoTest, BackgroundAtOrAboveTheFullValueCountsAsUncovered)
{
    // A green background channel at the full value (and above it) leaves nothing to measure against:
    // dividing by it would give infinite or reversed coverage. Such pixels stay transparent.
    for (const float green : { 0.85f, 1.0f })
    {
        SCOPED_TRACE (green);
        const auto background = juce::Colour (byte (0.1f), byte (green), byte (0.9f));
        auto picture = flatPicture (1500, 700, background);
        // The pixel lies below the background on green and matches it on red and blue; it lands at
        // logo (5, 5), inside the ten columns checked.
        picture.setPixelAt (logoArea.getX() + 5, logoArea.getY() + 5, juce::Colour (byte (0.1f), byte (0.5f), byte (0.9f)));
        const auto logo = quillbeckLogoImage (picture);
        ASSERT_TRUE (logo.isValid());
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ (logo.getPixelAt (x, 5).getAlpha(), 0) << x;
    }
}

TEST (StudioLogoTest, PicturesThatMissTheRectangle)
{
    // An empty picture and pictures that end exactly where the rectangle starts (width 266 or
    // height 372) share no pixel with it, so no image is expected.
    EXPECT_FALSE (quillbeckLogoImage ({}).isValid());
    EXPECT_FALSE (quillbeckLogoImage (flatPicture (266, 900, juce::Colours::black)).isValid());
    EXPECT_FALSE (quillbeckLogoImage (flatPicture (1500, 372, juce::Colours::black)).isValid());

    const auto partial = quillbeckLogoImage (flatPicture (800, 500, juce::Colours::black));
    ASSERT_TRUE (partial.isValid());
    // The cut is clipped to the overlap: 800 - 266 = 534 columns and 500 - 372 = 128 rows.
    EXPECT_EQ (partial.getBounds(), juce::Rectangle<int> (0, 0, 800 - 266, 500 - 372));
}

TEST (StudioLogoTest, EmbeddedPicturesDecode)
{
    struct Picture
    {
        const char* name;
        const char* data;
        int size;
    };
    for (const auto& p : { Picture { "studio", OmbrelAssets::quillbeck_studio_png, OmbrelAssets::quillbeck_studio_pngSize },
                           Picture { "guitar", OmbrelAssets::guitar_input_png, OmbrelAssets::guitar_input_pngSize },
                           Picture { "bass", OmbrelAssets::bass_input_png, OmbrelAssets::bass_input_pngSize },
                           Picture { "acoustic", OmbrelAssets::acoustic_input_png, OmbrelAssets::acoustic_input_pngSize },
                           Picture { "brand", OmbrelAssets::quillbeck_instruments_png, OmbrelAssets::quillbeck_instruments_pngSize } })
    {
        SCOPED_TRACE (p.name);
        const auto image = juce::ImageFileFormat::loadFrom (p.data, static_cast<size_t> (p.size));
        EXPECT_TRUE (image.isValid());
        EXPECT_GE (image.getWidth(), 256);
    }

    // The studio logo is cut out of the studio picture once and shared.
    const auto logo = ombrel::studioLogoArtwork();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (0, 0, 1156, 196));
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    int opaque = 0;
    // Samples every second pixel on both axes, 578 x 98 = 56 644 points, so over 1000 opaque ones
    // means solid strokes rather than stray pixels.
    for (int y = 0; y < logo.getHeight(); y += 2)
        for (int x = 0; x < logo.getWidth(); x += 2)
            opaque += logo.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    EXPECT_GT (opaque, 1000) << "the logo has solid strokes";
    // A second call returning the same pixel data shows the cut is stored and shared, not made
    // again.
    EXPECT_EQ (ombrel::studioLogoArtwork().getPixelData(), logo.getPixelData());
}

} // namespace studioLogoTest
