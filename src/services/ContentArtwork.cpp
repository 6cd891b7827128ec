/*
 * Builds the ordered, duplicate-free list of picture names to load, first each name the gear
 * artwork table yields for every kind and model slot and then the fixed list of other editions'
 * pictures, and fetches the bytes of those the library has.
 */
#include "services/ContentArtwork.h"

#include "services/SoundContent.h"
#include "ui/GearArtworkCache.h"

#include <algorithm>

namespace ombrel
{
namespace
{
/** The pictures of the other editions' amplifiers and cabinets, which the running edition's effect table
    does not name but its painters may still draw. */
constexpr const char* editionPictureNames[] = {
    "bass_amp_png",           "bass_amp_warm_png",       "bass_amp_drive_png",       "bass_cab_png",
    "bass_cab_punch_png",     "bass_cab_tight_png",      "acoustic_preamp_png",      "acoustic_preamp_warm_png",
    "acoustic_preamp_clear_png", "acoustic_body_png",    "acoustic_body_warm_png",   "acoustic_body_clear_png",
};
} // namespace

std::vector<juce::String> contentPictureNames()
{
    std::vector<juce::String> names;
    // A linear search keeps the first-seen order and drops repeats, such as a picture named by
    // both tables.
    auto add = [&names] (const juce::String& name) {
        if (std::find (names.begin(), names.end(), name) == names.end())
            names.push_back (name);
    };

    for (int kind = 0; kind < GearArtworkCache::kindCount; ++kind)
        for (int model = 0; model < GearArtworkCache::modelsPerKind; ++model)
            if (const char* name = gearResourceName (kind, model))
                add (name);

    for (const char* name : editionPictureNames)
        add (name);

    return names;
}

std::map<juce::String, juce::MemoryBlock> collectContentArtwork (const SoundContent& content)
{
    std::map<juce::String, juce::MemoryBlock> artwork;
    for (const auto& name : contentPictureNames())
        if (auto bytes = content.artwork (name); bytes.getSize() > 0)
            artwork.emplace (name, std::move (bytes));
    return artwork;
}
} // namespace ombrel
