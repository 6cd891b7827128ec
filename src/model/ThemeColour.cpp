/*
 * Maps a guitar-palette ARGB value into the palette of another edition. Flavors 1 and 2 take their
 * colours from the palette in productBranding, and the running edition is read from
 * selectedRigInstrument with a relaxed atomic load that orders nothing else.
 */
#include "model/ThemeColour.h"

#include "model/ProductBranding.h"

namespace ombrel
{

juce::Colour productColourIn (int flavor, std::uint32_t guitarArgb)
{
    const juce::Colour input (guitarArgb);

    // Flavor 0 and any out-of-range flavor return the input unchanged, so productBranding is only
    // ever asked for flavor 1 or 2.
    if (flavor < 1 || flavor > 2)
        return input;

    const auto& palette = productBranding (flavor).colours;

    switch (guitarArgb)
    {
        case 0xff0e111a: return juce::Colour (palette[0]);
        case 0xff0f1521: return juce::Colour (palette[1]);
        case 0xff191e2a: return juce::Colour (palette[2]);
        case 0xff222a3a: return juce::Colour (palette[3]);
        case 0xff303746: return juce::Colour (palette[4]);
        case 0xffeef3ff:
        case 0xfff0f2f9: return juce::Colour (palette[5]);
        case 0xff8b96ac:
        case 0xff9eacc2: return juce::Colour (palette[6]);
        case 0xff65a9ff: return juce::Colour (palette[7]);
        case 0xffac86ff: return juce::Colour (palette[8]);
        case 0xff9c92fa: return juce::Colour (palette[7]).interpolatedWith (juce::Colour (palette[8]), 0.5f);
        default: break;
    }

    const auto red = input.getRed(), blue = input.getBlue();

    // Take red 40 and blue 90 as an example: 90 ≤ 129, 90 ≥ 40 and 40 ≤ 99, so the colour
    // qualifies. With brightness 0.2 it becomes palette[2]'s hue and saturation at brightness
    // 0.124.
    if (blue <= 129 && blue >= red && red <= 99)
    {
        const auto brightness = input.getBrightness();
        return juce::Colour (palette[2])
            .withBrightness (brightness < 0.3f ? 0.62f * brightness : brightness)
            .withAlpha (input.getAlpha());
    }

    return input;
}

juce::Colour productColour (std::uint32_t guitarArgb)
{
    return productColourIn (selectedRigInstrument.load (std::memory_order_relaxed), guitarArgb);
}

} // namespace ombrel
