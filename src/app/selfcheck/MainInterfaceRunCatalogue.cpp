/*
 * Drives the effect library and drag-insertion checks against one live workspace and its signal
 * board, reading results through SelfCheckAccess and the audible state. librarySidebar runs its
 * groups in a fixed order, and each one depends on the board state the one before it leaves.
 * categoryRows leaves Drive and Fuzz selected, which libraryDismissal expects to be remembered.
 * libraryDismissal leaves the library open for librarySearch. dragInsertion follows the same
 * pattern: parallelDrops starts from the rig livePreview leaves, and inlineAdd resets to the first
 * factory preset before it begins and again when it ends.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "app/WorkspaceSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ModelDefaults.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>
#include <set>

// The catalogue groups of the main interface run: the effect catalogue, the library sidebar and its search, and
// placing effects by dragging, into parallel paths and with the inline add buttons.

namespace ombrel
{
using namespace mainRun;

namespace
{
// The exact number of entries the "effects" array of the exported catalogue must hold; more or
// fewer fails the check.
constexpr int catalogueSize = 36;
// Each effect's help text must be longer than this, so it needs at least 61 characters, because
// the test is a strict greater-than.
constexpr int shortGuide = 60;

/** One row of the library search table: a filter, a category, the check and the results it expects. */
struct SearchRow
{
    // The search phrase; an empty phrase filters by the category alone.
    const char* text;
    EffectCategory category;
    const char* check;
    // Compared with vector equality, so both the order and the content of the filtered results
    // must match.
    std::vector<int> expected;
};
} // namespace

//==================================================================================================
// Effect catalogue, library sidebar and search.

void MainInterfaceRun::finishAnimations()
{
    // Passing true moves every animated component straight to its final position, so bounds read
    // afterwards are settled rather than mid-flight.
    SelfCheckAccess::board (workspace)->animator.cancelAllAnimations (true);
}

// Later groups read the board state that earlier groups leave behind, so this order must be kept.
void MainInterfaceRun::librarySidebar()
{
    catalogueChecks();
    categoryRows();
    libraryDismissal();
    librarySearch();
    // The library is closed here, so the groups that follow start with a closed library.
    SelfCheckAccess::board (workspace)->showLibrary (false);
    finishAnimations();
}

void MainInterfaceRun::catalogueChecks()
{
    const auto edition = workspace::runningEdition();
    const auto catalogue = effectCatalogJSON (edition);
    // When the "effects" property is missing, getArray returns null and the short-circuit in the
    // check fails it instead of dereferencing.
    const auto* effects = catalogue.getProperty ("effects", {}).getArray();
    check (effects != nullptr && effects->size() == catalogueSize, "Machine-readable catalogue contains every effect");

    // Every type index from 0 must have a name other than "Effect", a non-empty summary and a
    // guide longer than shortGuide.
    for (int type = 0; type < effectTypeCount; ++type)
    {
        const auto& info = effectInfo (type, edition);
        check (juce::String (info.name) != "Effect" && juce::String (info.summary).isNotEmpty()
                   && juce::String (info.help).length() > shortGuide,
               "Effect has an original name, description and guide: " + juce::String (effectTypeName (type)));
    }
}

void MainInterfaceRun::categoryRows()
{
    auto& board = *SelfCheckAccess::board (workspace);
    // Opens the library for lane 0 with -1 as the target, which is the same call the dense-chain
    // group uses to insert at the end of a chain.
    board.beginAddAt (0, -1);
    check (board.libraryCategory == EffectCategory::dynamics
               && board.filteredLibraryEffects() == std::vector<int> { 0, 1, 21, 25 },
           "Effect library opens with Dynamics selected instead of every pedal");
    // The sidebar's right edge must lie strictly left of the results' left edge; touching edges
    // fail.
    check (board.categoryViewport.getRight() < board.cardViewport.getX(),
           "Category sidebar is separate from the pedal results on its right");

    // The rig is recorded as preset text so any audible change caused by the click shows up as a
    // text difference.
    const auto rig = presetText (workspace.audibleState());
    // Hit-tests the centre of the Drive row; if anything other than a Button covers that point,
    // the dynamic_cast yields null and the check fails.
    auto* row = dynamic_cast<juce::Button*> (
        board.getComponentAt (board.libraryCategoryRowBounds (EffectCategory::driveAndFuzz).getCentre()));
    check (row != nullptr, "Drive category is a directly clickable sidebar row");
    // Calls the handler directly instead of simulating a mouse event; a row without a handler is
    // simply skipped.
    if (row != nullptr && row->onClick)
        row->onClick();

    check (board.libraryCategory == EffectCategory::driveAndFuzz
               && board.filteredLibraryEffects() == std::vector<int> { 33, 2, 3, 16, 17, 20, 24 }
               && presetText (workspace.audibleState()) == rig,
           "Clicking the category row only changes the right-hand list");

    if (row != nullptr)
    {
        // The key goes to the row as the keyboard focus would deliver it.
        static_cast<juce::Component*> (row)->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        // From Drive and Fuzz, one Down step must land on Amps, whose result list is exactly { 4
        // }.
        check (board.libraryCategory == EffectCategory::amps && board.filteredLibraryEffects() == std::vector<int> { 4 },
               "Keyboard Down moves to the next category and updates its results");
        // Puts Drive and Fuzz back, because libraryDismissal checks that reopening the library
        // remembers this category.
        board.setLibraryCategory (EffectCategory::driveAndFuzz);
    }
    takeSnapshot ("74-category-sidebar-drive");

    // Each width is checked at a height of 850 after the layout animations settle.
    for (const int width : { 1120, 1920 })
    {
        workspace.setSize (width, 850);
        finishAnimations();
        const auto inside = board.getLocalBounds();
        const auto sidebar = board.categoryViewport.getBounds();
        const auto results = board.cardViewport.getBounds();
        // A collapsed or invisible area counts as separate, so overlap fails only when both areas
        // are visible and intersect.
        const bool apart = ! isVisibleArea (sidebar) || ! isVisibleArea (results) || ! sidebar.intersects (results);
        check (inside.contains (sidebar) && inside.contains (results) && apart,
               "Sidebar and results stay separate at width " + juce::String (width));
    }
    // Restores the default size that the groups that follow lay out against.
    workspace.setSize (1280, 850);
}

void MainInterfaceRun::libraryDismissal()
{
    auto& board = *SelfCheckAccess::board (workspace);
    const auto rig = presetText (workspace.audibleState());

    // Clicks Input while the library is open; the click must only close the library, selecting no
    // port and leaving the rig unchanged.
    clickBoardAt (board.portBounds (0).getCentre());
    check (! board.libraryOpen && SelfCheckAccess::selectedPort (workspace) < 0 && presetText (workspace.audibleState()) == rig,
           "Clicking Input outside the library dismisses without changing the rig or selecting the port");

    board.beginAddAt (0, -1);
    check (board.libraryCategory == EffectCategory::driveAndFuzz, "Reopening remembers the selected sidebar category");

    finishAnimations();
    constexpr int gate = static_cast<int> (EffectType::gate);
    const auto gateBounds = board.nodeBounds (gate);
    // The point sits 15 px in from the right edge and 13 px down from the top of the gate card,
    // which the check message describes as over its remove icon.
    clickBoardAt ({ gateBounds.getRight() - 15, gateBounds.getY() + 13 });
    const auto audible = workspace.audibleState();
    // Gate must still be present and the rig text unchanged, so the click was used only to dismiss
    // the library.
    check (! board.libraryOpen && audible.present[(size_t) gate] && presetText (audible) == rig,
           "An outside click over a remove icon only dismisses the library");

    board.beginAddAt (0, -1);
    // The lane 0 add button must still be the component under its own centre while the library
    // panel is open.
    auto* add = dynamic_cast<juce::Button*> (board.getComponentAt (board.addButtonBounds (0).getCentre()));
    check (add != nullptr, "Inline Add remains reachable while the library is open");
    if (add != nullptr && add->onClick)
        add->onClick();
    // The library stays open here, and librarySearch then works on it.
    check (board.libraryOpen, "Intentional Add keeps the library open for retargeting");
}

void MainInterfaceRun::librarySearch()
{
    auto& board = *SelfCheckAccess::board (workspace);

    std::set<int> reachable;
    // Casts 1 through 13 to categories; the set removes types that appear in several categories,
    // so its size counts distinct reachable types.
    for (int category = 1; category <= 13; ++category)
    {
        board.setLibraryFilter ({}, static_cast<EffectCategory> (category));
        for (const auto type : board.filteredLibraryEffects())
            reachable.insert (type);
    }
    // Also requires that the All row has no visible bounds in the sidebar.
    check ((int) reachable.size() == effectTypeCount && ! isVisibleArea (board.libraryCategoryRowBounds (EffectCategory::allEffects)),
           "All effects remain reachable through categories without an All sidebar row");

    // Applies a row's filter and category, then compares the ordered result; a failing row is
    // reported and the run carries on to the next row.
    const auto searchRow = [this, &board] (const SearchRow& row) {
        board.setLibraryFilter (row.text, row.category);
        check (board.filteredLibraryEffects() == row.expected, row.check);
    };

    searchRow ({ "", EffectCategory::pitchAndOctave, "Pitch and Octave category exposes Undertone", { 26 } });
    takeSnapshot ("67-library-pitch-category");

    // Covers a category listing, a search by function, a phrase that matches nothing (expects an
    // empty list) and a search by name.
    const SearchRow rows[] {
        { "", EffectCategory::modulation, "Modulation category includes the original and expanded voices",
          { 9, 10, 11, 12, 13, 14, 18, 19, 27 } },
        { "stereo existing", EffectCategory::utility, "Library search finds Stereo Width by its documented function", { 23 } },
        { "zzzz-no-pedal-match", EffectCategory::allEffects, "An unmatched library phrase is safe", {} },
        { "limiter", EffectCategory::dynamics, "Effect names find expanded library entries", { 25 } },
    };
    for (const auto& row : rows)
        searchRow (row);

    // The loop left the "limiter" filter on Dynamics, so Modulation is set again before its
    // picture is taken.
    board.setLibraryFilter ({}, EffectCategory::modulation);
    takeSnapshot ("68-library-modulation-category");
    searchRow ({ "", EffectCategory::synthAndGames, "Synth and Games category contains all four audio effects",
                 { 28, 29, 30, 31 } });
    takeSnapshot ("69-library-synth-games-category");
    // Leaves the filter cleared on All, which is the state librarySidebar then hides.
    board.setLibraryFilter ({}, EffectCategory::allEffects);
}

//==================================================================================================
// Drag insertion, parallel paths and inline add.

void MainInterfaceRun::dragInsertion()
{
    // parallelDrops builds on the rig livePreview leaves; inlineAdd resets it itself.
    livePreview();
    parallelDrops();
    inlineAdd();
}

void MainInterfaceRun::livePreview()
{
    constexpr int compressor = static_cast<int> (EffectType::compressor);
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    auto& board = *SelfCheckAccess::board (workspace);

    const auto before = workspace.audibleState();
    const auto compressorBounds = board.nodeBounds (compressor);
    const auto ampCentre = board.nodeBounds (amplifier).getCentre();
    // Drags source 0 to a point 15 px left of the amplifier card's centre, a point that should
    // open a gap and shift the compressor card.
    const auto drag = boardDrag (board, 0, { ampCentre.x - 15, ampCentre.y });

    // Only enter is sent, with no drop, so this checks the preview alone.
    board.itemDragEnter (drag);
    check (board.dropLane >= 0 && isVisibleArea (board.previewSlotBounds), "Dragging opens a real insertion slot");
    // While the animation runs, the compressor's destination must differ from the bounds it had
    // before the drag.
    check (board.animator.isAnimating() && board.nodeDestinationBounds (compressor) != compressorBounds,
           "Neighbouring cards shift during drag before drop");
    const auto during = workspace.audibleState();
    // Both the order array and the lane array must be unchanged, so the preview cannot reroute
    // audio.
    check (during.order == before.order && during.lane == before.lane, "Drag preview leaves audio graph unchanged");
    takeSnapshot ("19-live-drag-gap");

    board.itemDragExit (drag);
    // The animations are finished before comparing bounds, so the restored positions are read as
    // final.
    finishAnimations();
    check (board.dropLane < 0 && board.nodeBounds (compressor) == compressorBounds,
           "Cancelled drag restores original card positions");
}

void MainInterfaceRun::parallelDrops()
{
    // Lane index 2 is Path B in the lane arrays of the audible state and the board.
    constexpr auto lanePathB = 2;
    constexpr int reverb = static_cast<int> (EffectType::reverb);
    auto& board = *SelfCheckAccess::board (workspace);

    board.addParallelPath();
    auto audible = workspace.audibleState();
    check (audible.parallel && audible.lane[(size_t) EffectType::cabinet] == 0 && audible.lane[(size_t) EffectType::delay] == 1
               && audible.splitOutputs && audible.routeA == 1 && audible.routeB == 2 && audible.branchBLevel == 1.0f
               && audible.branchALevel == 1.0f,
           "Add Parallel creates separate A/Out1 and B/Out2 with unity branch levels");
    takeSnapshot ("20-add-parallel");

    const auto split = workspace.audibleState();
    // Targets the centre of Path B's lane bounds for the reverb card.
    const auto toPathB = boardDrag (board, reverb, board.laneBounds[lanePathB].getCentre());
    board.itemDragEnter (toPathB);
    // After enter alone, the lane assignments must still equal those recorded at the split.
    check (workspace.audibleState().lane == split.lane, "Cross-path preview leaves routing unchanged until drop");
    board.itemDropped (toPathB);
    audible = workspace.audibleState();
    check (audible.lane[(size_t) reverb] == lanePathB && audible.branchALevel == 1.0f && audible.branchBLevel == 1.0f,
           "First B-path drop keeps each separate output at unity");
    takeSnapshot ("21-simple-parallel");

    // Reinstalls the first factory preset, whose rig the next check expects to be serial, so the
    // below-chain zone is offered.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    finishAnimations();
    const auto belowChain = boardDrag (board, reverb, board.parallelZoneBounds.getCentre());
    board.itemDragEnter (belowChain);
    // The preview must offer a drop lane while parallel routing is still off.
    check (! workspace.audibleState().parallel && board.dropLane >= 0,
           "Below-chain preview offers parallel without changing sound");
    takeSnapshot ("22-create-parallel-preview");
    board.itemDropped (belowChain);
    audible = workspace.audibleState();
    check (audible.parallel && audible.lane[(size_t) reverb] == lanePathB, "Dropping below the chain creates Path B");
}

void MainInterfaceRun::inlineAdd()
{
    constexpr int amplifier = static_cast<int> (EffectType::amplifier);
    constexpr int equalizer = static_cast<int> (EffectType::equalizer);
    constexpr int delay = static_cast<int> (EffectType::delay);
    auto& board = *SelfCheckAccess::board (workspace);

    // Starts from the first factory preset so the gap before the amplifier exists in a serial
    // chain.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    finishAnimations();
    check (isVisibleArea (board.addButtonBounds (0)), "Serial line has an inline add button");

    // Targets the gap before the amplifier in lane 0.
    board.beginAddAt (0, amplifier);
    check (board.libraryOpen, "Inline add opens the pedal library");
    board.addFromLibrary (equalizer);
    auto audible = workspace.audibleState();
    const auto eq = std::find (audible.order.begin(), audible.order.end(), equalizer);
    // Both iterators are compared with end before std::next is dereferenced, so a missing or final
    // EQ fails the check without undefined behaviour.
    check (audible.present[(size_t) equalizer] && eq != audible.order.end() && std::next (eq) != audible.order.end()
               && *std::next (eq) == amplifier,
           "Library click inserts EQ at the requested gap before amp");
    finishAnimations();
    check (! board.libraryOpen && isVisibleArea (board.gapBounds (amplifier)),
           "Insertion closes library and keeps a clickable gap");
    takeSnapshot ("24-inline-insert-eq");

    // Splitting before the amplifier keeps EQ in lane 0 and moves the amplifier to lane 1.
    board.createParallelBefore (amplifier);
    const auto split = workspace.audibleState();
    check (split.parallel && split.lane[(size_t) equalizer] == 0 && split.lane[(size_t) amplifier] == 1 && split.splitOutputs
               && split.branchBLevel == 1.0f,
           "Gap parallel command creates separate outputs at the chosen connection");

    board.createParallelBefore (static_cast<int> (EffectType::overdrive));
    board.addParallelPath();
    audible = workspace.audibleState();
    // Both the second split and the added path must be refused, leaving lanes and order exactly as
    // they were after the first split.
    check (audible.lane == split.lane && audible.order == split.order, "Only one parallel split is allowed");

    finishAnimations();
    check (isVisibleArea (board.addButtonBounds (1)) && isVisibleArea (board.addButtonBounds (2)),
           "Both parallel paths expose inline add buttons");

    // Opens the library on Path B's lane with -1 as the target.
    board.beginAddAt (2, -1);
    board.addFromLibrary (delay);
    audible = workspace.audibleState();
    check (audible.lane[(size_t) delay] == 2 && audible.branchBLevel == 1.0f,
           "Path B add button targets Path B and activates its first effect");
    finishAnimations();
    takeSnapshot ("25-inline-parallel-add");
    // Restores the first factory preset so the groups that follow start from a known rig.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
}

} // namespace ombrel
