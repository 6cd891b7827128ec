#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ombrel
{
/** The maker's studio logo as a transparent image, cut out of the embedded studio picture once per process
    (thread-safe) and then shared: images share their pixels, so the copy is cheap. Drawn by the window gate,
    the sign-in and sound library screens and the workspace header. An invalid image paints nothing. */
juce::Image studioLogoArtwork();

/** Cuts the logo out of a studio picture whose logo sits in the rectangle (266, 372, 1156, 196) on a flat
    background: each pixel's coverage is measured against the background colour (on the red channel for
    reddish pixels, else on the green one) and its colour un-mixed from it. A new ARGB image; invalid when
    the picture does not reach into the rectangle, smaller when it covers only part of it. */
juce::Image quillbeckLogoImage (const juce::Image& source);
} // namespace ombrel
