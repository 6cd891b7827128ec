// The product run's library groups: the categories and items the running edition offers, then a bypassed older
// node replaced by itself and a saved NAM pedal in My Effects.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// Effect types as integer indices into a rig's per-effect arrays and library keys.
constexpr int overdrive = static_cast<int> (EffectType::overdrive);
constexpr int distortion = static_cast<int> (EffectType::distortion);
constexpr int fuzz = static_cast<int> (EffectType::fuzz);
constexpr int guitarSynth = static_cast<int> (EffectType::guitarSynth);
constexpr int powerAmp = static_cast<int> (EffectType::powerAmp);
constexpr int namPedal = static_cast<int> (EffectType::namZodod);


// The number of items the acoustic edition's delay and reverb category must list.
constexpr size_t acousticSpaceVoices = 8;
// Distortion's model index used as the bass high-gain key, which is also found by searching "high
// gain".
constexpr int highGainModel = 1;
// The fraction of the knob's range written to the legacy knob: min + 0.34 × (max − min), so a 0 to
// 10 range gives 3.4.
constexpr double legacyProbe = 0.34;

// The saved pedal's id and file name. The file name is also the search text that must find it.
const juce::String savedPedalId ("ui-saved-pedal");
const juce::String savedPedalFile ("fixture.nam");

/** True when `component` or any component inside it is a toggle button: the library keeps no mode switch. */
bool containsToggleButton (const juce::Component& component)
{
    // Checks the component itself, then recurses into each child, so a toggle button at any depth
    // makes the result true.
    if (dynamic_cast<const juce::ToggleButton*> (&component) != nullptr)
        return true;
    return std::any_of (component.getChildren().begin(), component.getChildren().end(),
                        [] (const juce::Component* child) { return containsToggleButton (*child); });
}

bool holds (const std::vector<LibraryItemKey>& items, const LibraryItemKey& key)
{
    // Uses LibraryItemKey's equality, so type, model and saved id must all match.
    return std::find (items.begin(), items.end(), key) != items.end();
}

/** The type's model as a library key reads it from a rig. */
int libraryModelOf (const State& rig, int type)
{
    // Power amp reads powerAmpMode. Every other type reads synthWave rounded to the nearest
    // integer, so 1.6 gives 2.
    return type == powerAmp ? rig.powerAmpMode : (int) std::lround (rig.synthWave);
}
} // namespace

//==================================================================================================
// The library's categories on the running edition.

void ProductRun::libraryCategoriesOfEdition()
{
    auto& board = *SelfCheckAccess::board (workspace);
    // The engine state's preset text, taken before browsing and compared after it.
    const auto rigText = [this] { return MainInterfaceRun::presetText (workspace.getEngine().state()); };
    // Guitar opens on dynamics, and every other edition on amps.
    const auto first = edition == ProductFlavor::guitar ? EffectCategory::dynamics : EffectCategory::amps;
    const auto categories = libraryCategories (edition);

    workspace.setSize (minimumWidth, minimumHeight);
    // Opens the library in add mode, and the reference text is taken only after that.
    board.beginAddAt (0, -1);
    const auto reference = rigText();

    check (board.libraryCategory == first, "First library opening starts with an appropriate instrument category");
    check (! containsToggleButton (board), "Effect library has no alternate-scope checkbox");
    check (board.categoryViewport.getY() == board.cardViewport.getY(),
           "Categories start beside the effects without an unused mode-control row");
    check (board.visibleCategories == categories, "Sidebar lists only nonempty instrument categories");

    // Collects items across all categories. The total must equal the approved count and each
    // approved key must appear exactly once, so no item is missing or shown in two categories.
    std::vector<LibraryItemKey> everything;
    for (const auto category : categories)
    {
        board.setLibraryFilter ({}, category);
        const auto items = board.filteredLibraryItems();
        check (! items.empty(), "Every visible instrument category has a result");
        for (const auto& item : items)
            check (isLibraryItemAvailable (item, edition), "Direct results contain suitable instrument choices");
        everything.insert (everything.end(), items.begin(), items.end());
    }
    const auto& approved = libraryItems (edition);
    check (everything.size() == approved.size()
               && std::all_of (approved.begin(), approved.end(),
                               [&everything] (const LibraryItem& item) {
                                   return std::count (everything.begin(), everything.end(), item.key) == 1;
                               }),
           "Direct library exposes each approved model and effect choice exactly once");

    board.setLibraryCategory (first);
    // Finds the component at the centre of a category's row. It must be a Button for keyboard
    // navigation to be checked.
    const auto buttonAtRow = [&board] (EffectCategory category) {
        return board.getComponentAt (board.libraryCategoryRowBounds (category).getCentre());
    };
    auto* firstRow = dynamic_cast<juce::Button*> (buttonAtRow (first));
    check (firstRow != nullptr, "First instrument category is a real accessible button");
    // The keyboard checks need a second visible category, so they are skipped with fewer than two.
    if (firstRow != nullptr && board.visibleCategories.size() >= 2)
    {
        const auto second = board.visibleCategories[1];
        // Through the component, as the keyboard would reach it.
        static_cast<juce::Component&> (*firstRow).keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        check (board.libraryCategory == second, "Keyboard Down follows visible product categories");
        if (auto* secondRow = buttonAtRow (second))
            secondRow->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        check (board.libraryCategory == first, "Keyboard Up returns to the first instrument category");
    }
    captureSnapshot ("13-first-library-minimum");

    // The acoustic edition must list exactly eight delay and reverb items.
    if (edition == ProductFlavor::acoustic)
    {
        board.setLibraryFilter ({}, EffectCategory::delayAndReverb);
        check (board.filteredLibraryItems().size() == acousticSpaceVoices, "Acoustic delay and reverb models are available directly");
        captureSnapshot ("14-direct-space-library-minimum");
    }

    if (edition == ProductFlavor::bass)
    {
        // Overdrive and fuzz are checked with model -1, and distortion's high-gain voice with
        // model 1.
        const LibraryItemKey highGain { distortion, highGainModel, {} };
        board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
        const auto drives = board.filteredLibraryItems();
        for (const auto& key : { LibraryItemKey { overdrive, -1, {} }, highGain, LibraryItemKey { fuzz, -1, {} } })
            check (holds (drives, key), "Bass directly exposes overdrive, distortion, high gain and fuzz");
        board.setLibraryFilter ("high gain", EffectCategory::driveAndFuzz);
        check (holds (board.filteredLibraryItems(), highGain), "Bass high-gain voice is searchable without another library mode");
        // Clears the search again, so the snapshot shows the unfiltered drive category.
        board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
        captureSnapshot ("14-direct-drive-library-minimum");
    }

    // Browsing and searching must leave the engine's preset text exactly as it was.
    check (rigText() == reference, "Category browsing and searching leave the audible rig unchanged");
    board.showLibrary (false);
}

//==================================================================================================
// A bypassed older node and a saved NAM pedal.

void ProductRun::legacyReplacement()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& engine = workspace.getEngine();

    // Guitar skips the whole block. Bass checks a guitar synth node and acoustic a power amp node.
    if (edition != ProductFlavor::guitar)
    {
        const int legacyType = edition == ProductFlavor::bass ? guitarSynth : powerAmp;
        const auto ownCategory = effectInfo (legacyType, edition).category;
        const auto categories = libraryCategories (edition);
        auto& inspector = SelfCheckAccess::inspector (workspace);

        // The legacy node is present but bypassed in lane 0, loaded directly into the engine and
        // selected in the inspector.
        auto legacy = savedState;
        legacy.present[(size_t) legacyType] = true;
        legacy.enabled[(size_t) legacyType] = false;
        legacy.lane[(size_t) legacyType] = 0;
        engine.setState (legacy);
        SelfCheckAccess::selectedType (workspace) = legacyType;
        workspace.refresh (true);

        // The probe value is written only when the first knob is bound to a field, so the unbound
        // case fails the check without touching a knob.
        const bool bound = inspector.knobMember (0) != nullptr;
        check (inspector.knobCount() >= 1 && bound, "An existing legacy node retains its functional editor");
        if (bound)
        {
            auto& slider = inspector.knob (0);
            slider.setValue (slider.getMinimum() + legacyProbe * (slider.getMaximum() - slider.getMinimum()),
                             juce::sendNotificationSync);
        }

        // The state after the knob edit is the reference, and rigUnchanged compares the engine's
        // current text with it.
        const auto edited = engine.state();
        const auto editedText = MainInterfaceRun::presetText (edited);
        const auto rigUnchanged = [&] { return MainInterfaceRun::presetText (engine.state()) == editedText; };
        // The key of the node as it is loaded, with the model taken from the rig through
        // libraryModelOf.
        const LibraryItemKey current { legacyType, libraryModelOf (edited, legacyType), {} };
        // The key must be available on bass and unavailable on acoustic.
        check (isLibraryItemAvailable (current, edition) == (edition == ProductFlavor::bass),
               "Bass synth is now directly offered; acoustic power amp remains legacy-only");

        board.beginReplaceEffect (legacyType);
        check (board.libraryOpen && board.replaceTarget >= 0 && board.libraryCategory == ownCategory,
               "Replacing an old node opens its own compatible category");
        check (holds (board.filteredLibraryItems(), current), "The currently loaded legacy model retains a reachable replacement tile");

        // Visits every item of every visible category by changing the filter for each category. It
        // leaves the filter on the last category and iterates a copy of the category list.
        const auto everyVisibleItem = [&board] (const std::function<void (const LibraryItemKey&)>& visit) {
            const auto visible = board.visibleCategories;
            for (const auto category : visible)
            {
                board.setLibraryFilter ({}, category);
                for (const auto& item : board.filteredLibraryItems())
                    visit (item);
            }
        };
        // In replace mode, items of the legacy type may appear even when the edition does not
        // offer them, and nothing else may.
        everyVisibleItem ([&] (const LibraryItemKey& item) {
            check (item.type == legacyType || isLibraryItemAvailable (item, edition),
                   "Legacy replacement reveals only target variants, not another catalog scope");
        });

        board.setLibraryFilter ({}, ownCategory);
        check (rigUnchanged(), "Opening legacy replacement does not alter sound state");
        captureSnapshot ("15-compatible-replacement-minimum");

        // Adding the current key in replace mode should close the library and keep the state's
        // text.
        board.addLibraryItem (current);
        check (! board.libraryOpen && rigUnchanged(), "Same-model replacement preserves legacy position, bypass and edited parameters");
        {
            const auto after = engine.state();
            check (after.present[(size_t) legacyType] && ! after.enabled[(size_t) legacyType]
                       && SelfCheckAccess::selectedType (workspace) == legacyType && SelfCheckAccess::inspector (workspace).knobCount() >= 1,
                   "Existing legacy node remains selectable and editable after replacement");
        }

        // Back in add mode, the categories are the normal ones and every listed item must be
        // available.
        board.beginAddAt (0, -1);
        check (board.visibleCategories == categories, "Returning to Add restores the normal nonempty instrument categories");
        everyVisibleItem ([&] (const LibraryItemKey& item) {
            check (isLibraryItemAvailable (item, edition), "Contextual old variants do not leak into Add");
        });

        // Opening replace again and then closing the library must leave the category selection
        // among the normal categories.
        board.beginReplaceEffect (legacyType);
        board.showLibrary (false);
        check (board.visibleCategories == categories
                   && std::find (categories.begin(), categories.end(), board.libraryCategory) != categories.end(),
               "Closing replacement restores a valid visible category selection");

        // A saved tone of the NAM type whose file lies in the run's folder.
        SavedTone pedal;
        pedal.id = savedPedalId;
        pedal.name = "My instrument capture";
        pedal.effectId = namPedal;
        pedal.filePath = folder.getChildFile (savedPedalFile).getFullPathName();
        pedal.originalFileName = savedPedalFile;
        board.setSavedTones ({ pedal });

        // The saved key differs from the plain NAM key only by its saved id.
        const LibraryItemKey savedKey { namPedal, 0, savedPedalId };
        board.beginAddAt (0, -1);
        board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
        {
            const auto items = board.filteredLibraryItems();
            check (holds (items, savedKey) && holds (items, { namPedal, 0, {} }),
                   "My Effects NAM pedal appears beside the normal instrument catalog");
        }
        // Filtering by the file name must leave only the saved key.
        board.setLibraryFilter (savedPedalFile, EffectCategory::driveAndFuzz);
        check (board.filteredLibraryItems() == std::vector<LibraryItemKey> { savedKey },
               "Saved NAM pedal remains searchable by original filename");

        // With saved tones cleared, the drive category must still list items and the categories
        // must be unchanged.
        board.setSavedTones ({});
        board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
        check (! board.filteredLibraryItems().empty() && board.visibleCategories == categories,
               "Removing a saved tile preserves ordinary category entries");
    }

    // Closes the library, shows the saved amplifier and restores the resting workspace size for
    // later groups.
    board.showLibrary (false);
    showSavedAmplifier();
    workspace.setSize (restingWidth, restingHeight);
}

} // namespace ombrel
