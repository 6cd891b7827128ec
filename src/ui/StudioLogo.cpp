#include "StudioLogo.h"
#include "OmbrelAssets.h"

namespace ombrel
{
namespace
{
const juce::Rectangle<int> logoArea { 266, 372, 1156, 196 };

constexpr float reddishFull = 0.97f; // the red of the mark and the wordmark at full strength
constexpr float otherFull = 0.85f;   // the green of the other strokes at full strength
constexpr float lowestCoverage = 0.035f;
constexpr float fullCoverage = 0.95f;

/** How much of the logo covers a pixel, 0..1. A background channel at or above the full value leaves no
    range to measure in, so such a pixel counts as uncovered rather than dividing by zero. */
float coverage (float value, float background, float full)
{
    const auto range = full - background;
    if (range <= 0.0f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (value - background) / range);
}

float unmix (float value, float background, float alpha)
{
    return juce::jlimit (0.0f, 1.0f, (value - background * (1.0f - alpha)) / alpha);
}
} // namespace

juce::Image quillbeckLogoImage (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    const auto cut = source.getClippedImage (logoArea);
    if (! cut.isValid())
        return {};

    juce::Image logo (juce::Image::ARGB, cut.getWidth(), cut.getHeight(), true);
    const juce::Image::BitmapData in (cut, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (logo, juce::Image::BitmapData::writeOnly);

    const auto background = in.getPixelColour (0, 0);
    const float br = background.getFloatRed(), bg = background.getFloatGreen(), bb = background.getFloatBlue();

    for (int y = 0; y < cut.getHeight(); ++y)
    {
        for (int x = 0; x < cut.getWidth(); ++x)
        {
            const auto pixel = in.getPixelColour (x, y);
            const float r = pixel.getFloatRed(), g = pixel.getFloatGreen(), b = pixel.getFloatBlue();

            const bool reddish = r > 0.65f * g && r > 0.35f * b;
            auto alpha = reddish ? coverage (r, br, reddishFull) : coverage (g, bg, otherFull);
            if (alpha < lowestCoverage)
                continue; // stays transparent
            if (alpha > fullCoverage)
                alpha = 1.0f;

            out.setPixelColour (x, y, juce::Colour::fromFloatRGBA (unmix (r, br, alpha), unmix (g, bg, alpha),
                                                                   unmix (b, bb, alpha), alpha));
        }
    }
    return logo;
}

juce::Image studioLogoArtwork()
{
    static const juce::Image logo = quillbeckLogoImage (
        juce::ImageCache::getFromMemory (OmbrelAssets::quillbeck_studio_png, OmbrelAssets::quillbeck_studio_pngSize));
    return logo;
}
} // namespace ombrel
