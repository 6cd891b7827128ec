#pragma once

#include <cstdio>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** A number as the panels print readings: at most six significant digits and no trailing zeros
    (113.137, 5, -4.9). */
inline juce::String generalNumber (double value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", value);
    return juce::String (buffer);
}

} // namespace ombrel
