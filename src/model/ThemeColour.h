#pragma once

#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace ombrel
{

/** A colour of the guitar palette translated into the palette of edition `flavor` (outside 0..2: guitar).

    The guitar edition gets the colour unchanged. Elsewhere the palette's own values map to the edition's
    palette, the violet 0xff9c92fa to the midpoint of the edition's two accents, and any other dark bluish tone
    (blue at most 129 and at least red, red at most 99) becomes the edition's surface colour 2 at the input's
    brightness (0.62 times that brightness below 0.3) with the input's alpha. Every other colour is unchanged. */
juce::Colour productColourIn (int flavor, std::uint32_t guitarArgb);

/** `productColourIn` for the running edition (`selectedRigInstrument`). Every painter names its colours in the
    guitar palette and passes them through here. */
juce::Colour productColour (std::uint32_t guitarArgb);

/** A guitar-palette colour that is drawn in the running edition's palette. */
struct ThemeColour
{
    std::uint32_t argb;

    constexpr ThemeColour (std::uint32_t guitarArgb) noexcept : argb (guitarArgb) {}

    /** The colour in the running edition's palette. */
    juce::Colour colour() const { return productColour (argb); }

    /** The colour in the running edition's palette, with its alpha replaced. */
    juce::Colour withAlpha (float alpha) const { return productColour (argb).withAlpha (alpha); }

    operator juce::Colour() const { return colour(); }
};

} // namespace ombrel
