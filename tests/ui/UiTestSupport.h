#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/Product.h"

namespace korvane::test
{

/** Runs the scope in edition `flavor` and returns to the previous edition afterwards. */
struct ScopedEdition
{
    explicit ScopedEdition (int flavor) : previous (ombrel::selectedRigInstrument.exchange (flavor)) {}
    ~ScopedEdition() { ombrel::selectedRigInstrument.store (previous); }
    int previous;
};

/** Paints a component into an ARGB image of its size, as the window would. */
inline juce::Image paintToImage (juce::Component& component, juce::Colour background = juce::Colour (0xff0f1521))
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

/** Largest channel difference between two colours. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

} // namespace korvane::test
