#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "model/PresetBank.h"
#include "panels/PresetLibrary.h"

namespace presetLibraryTest
{
using korvane::test::OnScreen;
using ombrel::PresetBank;
using ombrel::PresetLibrary;
using ombrel::ProductFlavor;
using ombrel::State;

namespace
{
constexpr int distortion = 3;
constexpr int guitarSynth = 28;

/** A valid guitar preset that uses no block the factory collections leave out. */
State preset (const juce::String& name, const juce::String& genre = {}, const juce::StringArray& tags = {})
{
    State state;
    state.name = name;
    state.genre = genre;
    state.tags = tags;
    state.distMode = 1;
    return state;
}

State withOldDistortion (State state)
{
    state.distMode = 0;
    return state;
}

State withSynthWave (State state, float wave)
{
    state.present[guitarSynth] = true;
    state.synthWave = wave;
    return state;
}

/** The installed factory presets, slot by slot from bank 1 A. Two are left out of every factory
    collection, so the fourth preset that remains (Drift) sits in slot 2C of the store. */
std::vector<State> factorySlots()
{
    return { preset ("Clean Sky", "Rock"),
             withOldDistortion (preset ("Old Crunch", "Rock", { "creative" })),
             preset ("Glass", "Pop"),
             withSynthWave (preset ("Square Lead", "Pop"), 4.4f),
             preset ("Sparkle", "Pop", { "creative", "modern" }),
             preset ("Drift", "rock", { "Warm", "modern" }),
             preset ("Echo Garden", "Ambient", { "creative" }),
             preset ("Modern Lead", "Metal", { "modern", "Metal", "lead" }) };
}

/** Installs a sound library whose guitar bank holds `slots`, as the sound library download does. */
void installFactory (const std::vector<State>& slots)
{
    PresetBank guitar (ombrel::guitar);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_TRUE (guitar.set ((int) i / 3, (int) i % 3, slots[i]).wasOk()) << slots[i].name;
    ASSERT_TRUE (PresetBank::installDownloadedFactories (
                     { guitar.encode(), PresetBank (ombrel::bass).encode(), PresetBank (ombrel::acoustic).encode() })
                     .wasOk());
}

/** A bank of the user's own presets: bank 7 slot B is "Sunday Set", the selection is 3A. */
PresetBank userBank()
{
    PresetBank bank (ombrel::guitar);
    EXPECT_TRUE (bank.set (6, 1, preset ("Sunday Set", "Worship", { "Warm", "clean" })).wasOk());
    EXPECT_TRUE (bank.set (2, 0, preset ("Current", "Blues")).wasOk());
    bank.select (2, 0);
    return bank;
}

/** A preset library on screen over the user's bank, the factory store installed by the test, with its
    callbacks recorded. */
struct LibraryRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<PresetLibrary> panel;
    std::unique_ptr<OnScreen> screen;

    std::vector<std::pair<int, int>> selectedSlots;
    std::vector<State> loaded;
    std::vector<std::pair<juce::String, juce::StringArray>> savedTags;
    int matchLevels = 0, exports = 0;

    explicit LibraryRig (std::vector<State> imported = {}, bool withFactory = true)
    {
        ombrel::detail::resetDownloadedFactories();
        if (withFactory)
            installFactory (factorySlots());

        const auto bank = userBank();
        panel = std::make_unique<PresetLibrary> (bank, bank.get (2, 0), std::move (imported));
        panel->onSelectSlot = [this] (int b, int s) { selectedSlots.emplace_back (b, s); };
        panel->onLoadIntoSlot = [this] (const State& s) { loaded.push_back (s); };
        panel->onTagsSaved = [this] (const juce::String& g, const juce::StringArray& t) { savedTags.emplace_back (g, t); };
        panel->onMatchLevels = [this] { ++matchLevels; };
        panel->onExportGuide = [this] { ++exports; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~LibraryRig()
    {
        screen.reset();
        panel.reset();
        ombrel::detail::resetDownloadedFactories();
    }

    void showCollection (int id) { panel->collectionBox.setSelectedId (id, juce::sendNotificationSync); }

    juce::StringArray collectionItems() const
    {
        juce::StringArray items;
        for (int i = 0; i < panel->collectionBox.getNumItems(); ++i)
            items.add (panel->collectionBox.getItemText (i));
        return items;
    }

    void clickRow (int row, bool twice = false) { OnScreen::clickRow (panel->list, row, twice); }
};

juce::StringArray names (std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (auto* n : list)
        result.add (n);
    return result;
}
} // namespace

TEST (PresetLibrary, RowLabels)
{
    struct Case
    {
        int collection, index;
        const char* label;
    };
    const Case cases[] { { PresetLibrary::myBanks, 0, "01A" },         { PresetLibrary::myBanks, 19, "07B" },
                         { PresetLibrary::myBanks, 149, "50C" },       { PresetLibrary::factory, 3, "02A" },
                         { PresetLibrary::importedPacks, 5, "02C" },   { PresetLibrary::creative, 0, "01" },
                         { PresetLibrary::modern, 11, "12" } };
    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::rowLabel (c.collection, c.index), c.label) << c.collection << " " << c.index;
}

TEST (PresetLibrary, FactoryExclusions)
{
    auto voiceGraph = [] (int effect, int distMode, float wave) {
        auto rig = preset ("Graph");
        State voice;
        voice.instanceEffect = effect;
        voice.distMode = distMode;
        voice.synthWave = wave;
        rig.voices.push_back (voice);
        return rig;
    };
    auto noDistortion = withOldDistortion (preset ("No block"));
    noDistortion.present[distortion] = false;

    struct Case
    {
        const char* what;
        State rig;
        bool excluded;
    };
    const Case cases[] {
        { "distortion in mode 1", preset ("A"), false },
        { "distortion in mode 0", withOldDistortion (preset ("B")), true },
        { "mode 0 without a distortion block", noDistortion, false },
        { "synth wave 2.49 rounds to 2", withSynthWave (preset ("C"), 2.49f), false },
        { "synth wave 2.5 rounds to 3", withSynthWave (preset ("D"), 2.5f), true },
        { "synth wave 8.49 rounds to 8", withSynthWave (preset ("E"), 8.49f), true },
        { "synth wave 8.5 rounds to 9", withSynthWave (preset ("F"), 8.5f), false },
        { "a distortion voice in mode 0", voiceGraph (distortion, 0, 0.0f), true },
        { "a distortion voice in mode 2", voiceGraph (distortion, 2, 0.0f), false },
        { "a synth voice on wave 5", voiceGraph (guitarSynth, 1, 5.0f), true },
        { "a wave-5 setting on a reverb voice", voiceGraph (7, 0, 5.0f), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetLibrary::excludedFromFactory (c.rig), c.excluded) << c.what;
}

TEST (PresetLibrary, CollectionsOfTheInstalledFactoryStore)
{
    LibraryRig rig ({ preset ("Packed One", "Jazz"), preset ("Packed Two") });

    EXPECT_EQ (rig.collectionItems(),
               names ({ "My 50 banks", "Factory collection", "Creative sounds", "Modern curated", "Imported packs" }));
    EXPECT_EQ (rig.panel->collectionBox.getSelectedId(), PresetLibrary::myBanks);
    EXPECT_EQ (rig.panel->load.getButtonText(), "Go to selected preset");
    EXPECT_EQ (rig.panel->status.getText(), "150 presets");
    EXPECT_EQ (rig.panel->visibleRowLabel (19), "07B");
    EXPECT_EQ (rig.panel->filteredPresetNames()[19], "Sunday Set");

    // The old-distortion and synth-wave presets are in no collection, even the one tagged creative.
    rig.showCollection (PresetLibrary::factory);
    EXPECT_EQ (rig.panel->filteredPresetNames(),
               names ({ "Clean Sky", "Glass", "Sparkle", "Drift", "Echo Garden", "Modern Lead" }));
    EXPECT_EQ (rig.panel->load.getButtonText(), "Load into current slot");
    EXPECT_EQ (rig.panel->status.getText(), "6 presets");

    // A preset tagged creative and modern is a creative sound only, and stays in the factory collection.
    rig.showCollection (PresetLibrary::creative);
    EXPECT_EQ (rig.panel->filteredPresetNames(), names ({ "Sparkle", "Echo Garden" }));
    EXPECT_EQ (rig.panel->visibleRowLabel (0), "01");
    rig.showCollection (PresetLibrary::modern);
    EXPECT_EQ (rig.panel->filteredPresetNames(), names ({ "Drift", "Modern Lead" }));
    rig.showCollection (PresetLibrary::importedPacks);
    EXPECT_EQ (rig.panel->filteredPresetNames(), names ({ "Packed One", "Packed Two" }));
    EXPECT_EQ (rig.panel->visibleRowLabel (1), "01B");

    // Every distinct genre once, sorted ignoring case; genres differing only in case are both listed.
    juce::StringArray genres;
    for (int i = 0; i < rig.panel->genreBox.getNumItems(); ++i)
        genres.add (rig.panel->genreBox.getItemText (i));
    ASSERT_EQ (genres.size(), 9);
    EXPECT_TRUE (genres[6] == "Rock" || genres[6] == "rock");
    EXPECT_TRUE (genres[7].equalsIgnoreCase ("rock") && genres[7] != genres[6]);
    genres.removeRange (6, 2);
    EXPECT_EQ (genres, names ({ "All genres", "Ambient", "Blues", "Jazz", "Metal", "Pop", "Worship" }));
}

TEST (PresetLibrary, WithoutASoundLibraryOnlyTheBanksAndAnEmptyFactoryCollection)
{
    LibraryRig rig ({}, false);
    EXPECT_EQ (rig.collectionItems(), names ({ "My 50 banks", "Factory collection" }));
    rig.showCollection (PresetLibrary::factory);
    EXPECT_EQ (rig.panel->status.getText(), "0 presets");
    EXPECT_EQ (rig.panel->getNumRows(), 0);
}

TEST (PresetLibrary, GenreAndTextFilters)
{
    LibraryRig rig;
    auto& panel = *rig.panel;
    rig.showCollection (PresetLibrary::factory);

    // The genre box's "Rock" shows the preset whose genre is "rock" too.
    int rockId = 0;
    for (int i = 0; i < panel.genreBox.getNumItems(); ++i)
        if (panel.genreBox.getItemText (i) == "Rock")
            rockId = panel.genreBox.getItemId (i);
    panel.genreBox.setSelectedId (rockId, juce::sendNotificationSync);
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Clean Sky", "Drift" }));
    EXPECT_EQ (panel.status.getText(), "2 presets");
    // The label is the preset's place in the whole collection, not among the visible rows.
    EXPECT_EQ (panel.visibleRowLabel (1), "02A");

    EXPECT_FALSE (panel.setGenreFilter ("Polka"));
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Clean Sky", "Drift" }));
    EXPECT_TRUE (panel.setGenreFilter (""));
    EXPECT_EQ (panel.getNumRows(), 6);
    EXPECT_TRUE (panel.setGenreFilter ("METAL"));
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Modern Lead" }));
    ASSERT_TRUE (panel.setGenreFilter (""));

    // "warm" finds the preset tagged Warm whose name and genre lack the word; the search is trimmed.
    OnScreen::typeInto (panel.search, "  warm ");
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Drift" }));
    EXPECT_EQ (panel.visibleRowLabel (0), "02A");
    OnScreen::typeInto (panel.search, "POP");
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Glass", "Sparkle" }));
    OnScreen::typeInto (panel.search, "garden");
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Echo Garden" }));
}

TEST (PresetLibrary, LoadingGoesToABankSlotOrLoadsIntoTheCurrentSlot)
{
    LibraryRig rig;
    auto& panel = *rig.panel;

    // My 50 banks: bank 7, slot B is gone to.
    EXPECT_FALSE (panel.load.isEnabled());
    rig.clickRow (19);
    EXPECT_TRUE (panel.load.isEnabled());
    EXPECT_EQ (panel.status.getText(), "Worship  /  72 BPM");
    OnScreen::click (panel.load);
    EXPECT_EQ (rig.selectedSlots, (std::vector<std::pair<int, int>> { { 6, 1 } }));
    EXPECT_TRUE (rig.loaded.empty());
    EXPECT_EQ (panel.genreField.getText(), "Worship");
    EXPECT_EQ (panel.tagsField.getText(), "Warm, clean");

    // Switching the collection clears the selection.
    rig.showCollection (PresetLibrary::modern);
    EXPECT_EQ (panel.list.getSelectedRow(), -1);
    EXPECT_FALSE (panel.load.isEnabled());

    // A factory preset is loaded into the current slot, once, by a double click.
    rig.clickRow (1, true);
    ASSERT_EQ (rig.loaded.size(), 1u);
    EXPECT_EQ (rig.loaded[0].name, "Modern Lead");
    EXPECT_EQ (rig.loaded[0].tags, names ({ "modern", "Metal", "lead" }));
    EXPECT_EQ (rig.selectedSlots.size(), 1u);
    EXPECT_EQ (panel.status.getText(), "Metal  /  72 BPM");

    // The bank copy now holds it in the selected slot (7B since the jump): My 50 banks shows it there.
    rig.showCollection (PresetLibrary::myBanks);
    EXPECT_EQ (panel.filteredPresetNames()[19], "Modern Lead");
    EXPECT_EQ (panel.filteredPresetNames()[6], "Current");

    OnScreen::click (panel.matchLevels);
    OnScreen::click (panel.exportGuide);
    EXPECT_EQ (rig.matchLevels, 1);
    EXPECT_EQ (rig.exports, 1);
}

TEST (PresetLibrary, SavingTagsToTheActivePreset)
{
    LibraryRig rig;
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.genreField.getText(), "Blues");

    juce::StringArray distinct;
    for (int i = 1; i <= 17; ++i)
        distinct.add ("tag" + juce::String (i));

    // Seventeen distinct tags are refused and nothing is saved.
    OnScreen::typeInto (panel.tagsField, distinct.joinIntoString (", "));
    OnScreen::click (panel.saveTags);
    EXPECT_EQ (panel.status.getText(), "Use up to 16 tags.");
    EXPECT_TRUE (rig.savedTags.empty());

    // Seventeen that collapse to sixteen are accepted; a long tag is cut to 40 characters; a new genre
    // joins the genre box.
    auto collapsing = distinct;
    collapsing.set (16, "TAG3");
    collapsing.set (0, juce::String::repeatedString ("w", 45));
    OnScreen::typeInto (panel.tagsField, collapsing.joinIntoString (" ,"));
    OnScreen::typeInto (panel.genreField, "  Shoegaze ");
    const int genresBefore = panel.genreBox.getNumItems();
    OnScreen::click (panel.saveTags);

    ASSERT_EQ (rig.savedTags.size(), 1u);
    EXPECT_EQ (rig.savedTags[0].first, "Shoegaze");
    const auto& tags = rig.savedTags[0].second;
    ASSERT_EQ (tags.size(), 16);
    EXPECT_EQ (tags[0], juce::String::repeatedString ("w", 40));
    EXPECT_EQ (tags[1], "tag2");
    EXPECT_EQ (tags[15], "tag16");
    EXPECT_EQ (panel.status.getText(), "Genre and tags saved to the active preset.");
    EXPECT_EQ (panel.genreBox.getNumItems(), genresBefore + 1);

    // The active slot of the bank copy (3A) carries them.
    ASSERT_TRUE (panel.setGenreFilter ("shoegaze"));
    EXPECT_EQ (panel.filteredPresetNames(), names ({ "Current" }));

    // A genre the box already holds, in another case, is not added twice.
    OnScreen::typeInto (panel.genreField, "ROCK");
    OnScreen::typeInto (panel.tagsField, "one");
    OnScreen::click (panel.saveTags);
    ASSERT_EQ (rig.savedTags.size(), 2u);
    EXPECT_EQ (rig.savedTags[1], (std::pair<juce::String, juce::StringArray> { "ROCK", names ({ "one" }) }));
    EXPECT_EQ (panel.genreBox.getNumItems(), genresBefore + 1);
}

TEST (PresetLibrary, Snapshot)
{
    LibraryRig rig ({ preset ("Packed One", "Jazz") });
    rig.showCollection (PresetLibrary::factory);
    rig.clickRow (3);
    const auto image = korvane::test::snapshot (*rig.panel, "preset-library");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 850);
    EXPECT_EQ (image.getHeight(), 640);
}

} // namespace presetLibraryTest
