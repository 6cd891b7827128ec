#pragma once

#include "model/Product.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ombrel
{

/** Library category of an effect. The values are stored and compared as plain ints by the browsers,
    so the numbering is fixed. */
enum class EffectCategory : int
{
    allEffects = 0,             // the browser's filter for every category; no effect carries it
    dynamics = 1,
    driveAndFuzz = 2,
    amps = 3,
    equalizers = 4,
    modulation = 5,
    delayAndReverb = 6,
    utility = 7,
    pitchAndOctave = 8,
    synthAndGames = 9,
    powerAmps = 10,
    cabinets = 11,
    acousticSimulators = 12,
    olderPresetCompatibility = 13   // only the legacy distortion card
};

/** Generic names of the categories, indexed by category value. */
inline constexpr std::array<const char*, 14> effectCategoryNames {
    "All effects", "Dynamics", "Drive & Fuzz", "Amps", "Equalizers", "Modulation", "Delay & Reverb",
    "Utility", "Pitch & Octave", "Synth & Games", "Power Amps", "Cabinets", "Acoustic Simulators",
    "Older preset compatibility"
};

/** The own identity of an effect type: its display name, library category, accent colour and texts. */
struct EffectInfo
{
    const char* name;
    EffectCategory category;
    std::uint32_t colour;       // opaque ARGB accent colour of the effect's pedal
    const char* summary;        // one short line
    const char* help;           // a paragraph

    /** One record per effect type, as the guitar edition shows them. */
    static const std::array<EffectInfo, 36> entries;

    /** Records that replace a type's entry on some editions, and the record of an unknown type. */
    static const EffectInfo bassAmp;        // type 4 on bass
    static const EffectInfo acousticAmp;    // type 4 on acoustic
    static const EffectInfo bassCab;        // type 5 on bass
    static const EffectInfo acousticBody;   // type 5 on acoustic
    static const EffectInfo manualEq;       // type 34 on bass and acoustic
    static const EffectInfo unknown;        // any type outside 0..35
};

/** Names one card of the effect library. `model` is -1 for a type without models; `savedToneId` is
    empty for the built-in cards and the id of a "My Effects" entry otherwise. */
struct LibraryItemKey
{
    int type = 0;
    int model = -1;
    juce::String savedToneId;

    bool operator== (const LibraryItemKey&) const = default;
};

/** One card of the effect library. It owns its texts and is copied as a value. */
struct LibraryItem
{
    LibraryItemKey key;
    juce::String name;
    juce::String summary;
    juce::String help;
    EffectCategory category = EffectCategory::utility;
    bool external = false;          // the card needs a user model file
    bool compatibility = false;     // kept only so that older presets still open with their sound
};

/** The type's own record for the edition; `EffectInfo::unknown` for a type outside 0..35. */
const EffectInfo& effectInfo (int type, ProductFlavor edition) noexcept;

/** The type's name as the edition shows it; "Unknown" outside 0..35. */
const char* effectTypeLabel (int type, ProductFlavor edition) noexcept;

/** The category's name as the edition shows it; "All effects" for a value outside 0..13. */
const char* effectCategoryLabel (EffectCategory category, ProductFlavor edition) noexcept;

/** The order in which the library lists categories on the edition. */
std::span<const EffectCategory> libraryCategoryOrder (ProductFlavor edition) noexcept;

/** Every card of the edition, in catalog order (empty for an edition outside 0..2). Built once. */
const std::vector<LibraryItem>& allLibraryItems (ProductFlavor edition);

/** The cards the library browser offers on the edition, in catalog order (empty outside 0..2). */
const std::vector<LibraryItem>& libraryItems (ProductFlavor edition);

/** Whether the edition offers the key; false for an edition outside 0..2 or an unknown type or model. */
bool isLibraryItemAvailable (const LibraryItemKey& key, ProductFlavor edition);

/** The key's card in the edition's full catalog, or null. A key with a saved-tone id never matches. */
const LibraryItem* libraryItemInfo (const LibraryItemKey& key, ProductFlavor edition);

/** The categories of the edition's order that hold at least one curated card, each once. */
std::vector<EffectCategory> libraryCategories (ProductFlavor edition);

} // namespace ombrel
