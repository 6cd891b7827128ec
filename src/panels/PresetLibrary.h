#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/PresetBank.h"

#include <functional>
#include <vector>

namespace ombrel
{

/** The preset browser: the presets of the user's 50 banks, the factory collection with its creative and
    modern selections, and imported packs, filtered by genre and free text. A preset of the banks is gone
    to; any other is loaded into the current slot. It also edits the genre and tags of the active preset.

    It works on copies of what the workspace hands it when it opens, mirrors its own actions into its bank
    copy, and reports back only through its callbacks. Message thread only. */
class PresetLibrary : public juce::Component, public juce::ListBoxModel
{
public:
    /** Collection ids, as the collection box carries them. */
    enum Collection
    {
        myBanks = 1,
        factory = 2,
        creative = 3,
        importedPacks = 4,
        modern = 5
    };

    PresetLibrary (const PresetBank& bank, const State& current, std::vector<State> packs);
    ~PresetLibrary() override;

    /** Each is skipped when unset. */
    std::function<void (int bank, int slot)> onSelectSlot;
    std::function<void (const State&)> onLoadIntoSlot;
    std::function<void (const juce::String& genre, const juce::StringArray& tags)> onTagsSaved;
    std::function<void()> onExportGuide;
    std::function<void()> onMatchLevels;

    /** Rebuilds the visible rows from the collection, genre and search text; clears the selection. */
    void filter();

    /** Goes to or loads the preset of the selected row; nothing without a valid selection. */
    void loadSelectedPreset();

    /** Selects the genre item equal to `genre` ignoring case (empty: "All genres") and re-filters at once.
        False, with nothing changed, when no item matches. */
    bool setGenreFilter (const juce::String& genre);

    /** The names of the visible rows, in order. */
    juce::StringArray filteredPresetNames() const;

    /** The label a preset of a collection carries at its position there ("07B", "02A", "01"). */
    static juce::String rowLabel (int collection, int index);

    /** The label of a visible row: its preset's position in the whole collection, whatever the filter hides. */
    juce::String visibleRowLabel (int row) const;

    /** True for a factory preset left out of every factory collection: one that uses the first distortion
        mode or a Guitar Synth wave 3 to 8, in its own rig or in a voice. */
    static bool excludedFromFactory (const State& preset);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label title;
    juce::TextButton matchLevels { "Match preset levels" };
    juce::ComboBox collectionBox, genreBox;
    juce::TextEditor search;
    juce::ListBox list;
    juce::TextButton load { "Load" };
    juce::Label status;
    juce::TextButton exportGuide { "Export for AI" };
    juce::Label genreCaption, tagsCaption;
    juce::TextEditor genreField, tagsField;
    juce::TextButton saveTags { "Save tags" };

private:
    PresetBank bank;
    State current;
    std::vector<State> imported, factoryPresets, creativePresets, modernPresets;
    std::vector<int> rows;

    int selectedCollection() const;
    int presetCount (int collection) const;
    const State& presetAt (int collection, int index) const;
    void fillGenres();
    void showCurrentPreset();
    void saveCurrentTags();

    friend struct SelfCheckAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};

} // namespace ombrel
