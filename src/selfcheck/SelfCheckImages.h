#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ombrel
{

/** Writes `image` as the PNG file `png`, replacing all of an existing file (a larger older one keeps no tail).
    False when the file does not open or the encoder fails. */
bool writeSnapshotPng (const juce::Image& image, const juce::File& png);

} // namespace ombrel
