#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace ombrel
{
class SoundContent;

/** The picture names ("echo_tape_png") a window takes from the sound library for the running edition: every picture
    its effect table names, then the other editions' amplifier and cabinet pictures, which its painters may still
    draw. Each name once, in that order. */
std::vector<juce::String> contentPictureNames();

/** The installed library's pictures of `contentPictureNames()`, by name; names the library lacks are left out. */
std::map<juce::String, juce::MemoryBlock> collectContentArtwork (const SoundContent& content);

} // namespace ombrel
