/*
 * Drives the workspace's signal board through add, Escape and close gestures, and checks that the
 * effect library's position text, destination text and target marker match the gap or "+" control
 * chosen, taking a snapshot at each stage. serialInsertionCues works on the first factory preset:
 * the input cable, a gap before the amplifier, Escape, the real close button and a finished
 * insertion. parallelLibraryTargets repeats the checks on parallel rigs: each branch, an empty
 * branch, a scrolled lane, two window widths and a shared lane after the merge. Between rigs the
 * library is closed, either by showLibrary(false) or by an insertion, so a cue does not carry into
 * the next rig. plusOutline and cueCleared are the shared yardsticks for these checks.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>

// The insertion cue groups of the main interface run: where the effect library says it will add an effect, on a
// serial rig and on parallel rigs, and that its marker sits on the real "+" control.

namespace ombrel
{
using namespace mainRun;

namespace
{
/** The close control of the library must be at least this high to stay easy to hit. */
constexpr int prominentClose = 32;

/** The part of the lane's "+" control that its lane shows: what the library's marker must outline. */
juce::Rectangle<int> plusOutline (const SignalBoard& board, int lane)
{
    // Clips the button to its lane's viewport, so a button that is partly scrolled away gives only
    // its visible part. A fully hidden one gives an empty rectangle.
    return board.addButtonBounds (lane).getIntersection (board.laneViewportBounds (lane));
}

bool cueCleared (const SignalBoard& board)
{
    // Both conditions are needed: a closed library that still paints a target, or an open one with
    // a collapsed target, does not count as cleared.
    return ! board.libraryOpen && ! isVisibleArea (board.libraryTargetBounds());
}
} // namespace

//==================================================================================================
// Serial insertion cues.

void MainInterfaceRun::serialInsertionCues()
{
    auto& board = *SelfCheckAccess::board (workspace);
    board.selectNode (amplifier);
    // Every check below assumes this serial rig; front() needs a non-empty factory list.
    installRig (SelfCheckAccess::factoryPresets (workspace).front());

    const auto chain = workspace.audibleState();
    // order lists every effect type and present marks which are in the rig, so this finds the
    // first pedal actually in the chain.
    const auto first = std::find_if (chain.order.begin(), chain.order.end(),
                                     [&chain] (int type) { return chain.present[(size_t) type]; });
    // A rig with no pedal present skips the input-cable checks.
    if (first != chain.order.end())
    {
        check (isVisibleArea (board.gapBounds (*first)), "First pedal exposes an insertion menu on the cable from Input");
        board.beginAddAt (beforeSplit, *first);
        check (board.libraryPositionText() == "Before " + board.nodeTitle (*first),
               "Input cable insertion targets the first pedal rather than the end of the rig");
        takeSnapshot ("100-input-cable-add");
        board.showLibrary (false);
    }

    // Text form of the sound, kept to prove that Escape and the close button leave the rig
    // unchanged.
    const auto rig = presetText (workspace.audibleState());

    board.beginAddAt (beforeSplit, amplifier);
    const auto marker = board.libraryTargetBounds();
    check (board.libraryPositionText() == "Before " + board.nodeTitle (amplifier)
               && board.libraryDestinationText().contains ("SIGNAL CHAIN") && isVisibleArea (marker),
           "Gap insertion identifies its exact destination before the amplifier");
    const auto gap = board.gapBounds (amplifier);
    // Compares horizontal centres with integer halving. For example, a gap at x 200 with width 41
    // and a marker at x 210 with width 21 both centre on 220.
    check (marker.getX() + marker.getWidth() / 2 == gap.getX() + gap.getWidth() / 2,
           "Insertion pin is centred on the actual amplifier gap");
    const auto close = board.libraryCloseBounds();
    // The control must fit inside the whole board and be at least prominentClose pixels tall.
    check (liesInside (close, board.getLocalBounds()) && close.getHeight() >= prominentClose,
           "Library close control stays prominent and inside the minimum window");
    takeSnapshot ("42-library-before-amplifier");

    // keyPressed reports whether the key was handled; an unhandled Escape fails the check even if
    // the cue happens to be gone.
    const bool escaped = board.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    check (escaped && cueCleared (board) && presetText (workspace.audibleState()) == rig,
           "Escape clears the insertion cue without changing the sound");

    // A gap index of -1 asks for the end of the lane, so the text must name the rig's last pedal.
    board.beginAddAt (beforeSplit, -1);
    check (board.libraryPositionText() == "After " + board.nodeTitle (reverb)
               && liesInside (board.libraryTargetBounds(), board.libraryTargetLaneBounds()),
           "Serial plus identifies the end of the chain");
    check (board.libraryTargetBounds() == plusOutline (board, beforeSplit), "Serial add cue outlines exactly the visible plus button");
    takeSnapshot ("43-library-chain-end");

    // A close control whose click does nothing a user could reach counts as a failed check; calling an empty
    // handler would end the run without its report.
    const auto closeBounds = board.libraryCloseBounds();
    // Hit-tests the centre of the close bounds, so anything painted over the button makes the cast
    // fail, just as it would block a real click.
    auto* button = dynamic_cast<juce::Button*> (
        board.getComponentAt (juce::Point<int> (closeBounds.getX() + closeBounds.getWidth() / 2,
                                                closeBounds.getY() + closeBounds.getHeight() / 2)));
    const bool clickable = button != nullptr && button->onClick != nullptr;
    check (clickable, "Library close button is directly clickable");
    if (clickable)
        button->onClick();
    check (cueCleared (board) && presetText (workspace.audibleState()) == rig,
           "Closing the library cancels its target without editing the rig");

    board.beginAddAt (beforeSplit, amplifier);
    // Opens the gap before the amplifier again, then inserts through the library as a user choice
    // would.
    board.addFromLibrary (equalizer);
    const auto added = workspace.audibleState();
    const auto eq = std::find (added.order.begin(), added.order.end(), equalizer);
    // The equalizer must sit directly before the amplifier; std::next is compared with end before
    // it is dereferenced.
    check (added.present[(size_t) equalizer] && eq != added.order.end() && std::next (eq) != added.order.end()
               && *std::next (eq) == amplifier && cueCleared (board),
           "Choosing an effect inserts it at the advertised gap and clears the cue");
}

//==================================================================================================
// Library targets on parallel rigs.

void MainInterfaceRun::parallelLibraryTargets()
{
    auto& board = *SelfCheckAccess::board (workspace);
    // Held as a reference, so later reads see the lane layout after each resize and rig change.
    const auto& lanes = board.laneBounds;
    // Base preset that denseSharedInputRig and legacyPostRig derive their rigs from.
    const auto& base = SelfCheckAccess::factoryPresets (workspace).front();

    installRig (separatePopulatedRig);
    // A small window forces the category sidebar to scroll, so the selected row must be brought
    // into view.
    workspace.setSize (1120, 800);
    board.beginAddAt (pathA, -1);
    board.setLibraryFilter ({}, EffectCategory::synthAndGames);
    check (liesInside (board.libraryCategoryRowBounds (EffectCategory::synthAndGames), board.categoryViewport.getBounds()),
           "Small parallel view reveals the selected category near the end of the sidebar");
    takeSnapshot ("75-sidebar-small-parallel");
    // Returns to all effects so the category filter does not narrow the checks that follow.
    board.setLibraryFilter ({}, EffectCategory::allEffects);

    for (const int path : { pathA, pathB })
    {
        board.beginAddAt (path, -1);
        const auto destination = board.libraryDestinationText();
        // Each branch must name its side and its own output, built from the path's integer value,
        // and the marker must fall inside that branch's lane.
        check (destination.contains (path == pathA ? "UPPER" : "LOWER") && destination.contains ("OUT " + juce::String (path))
                   && liesInside (board.libraryTargetBounds(), lanes[(size_t) path]),
               "Parallel add cue matches the chosen branch and separate output");
        check (board.libraryTargetBounds() == plusOutline (board, path), "Branch add cue stays on its actual plus button");
        takeSnapshot (path == pathA ? "44-library-upper-path" : "45-library-lower-path");
    }

    board.showLibrary (false);
    auto separateEmptyB = separatePopulatedRig;
    // Removing reverb from the copy is expected to leave path B without a pedal, which the
    // position text below then confirms.
    separateEmptyB.present[(size_t) reverb] = false;
    installRig (separateEmptyB);
    board.beginAddAt (pathB, -1);
    check (board.libraryPositionText() == "First pedal on this path" && liesInside (board.libraryTargetBounds(), lanes[pathB]),
           "An empty branch identifies its first-pedal insertion target");
    check (board.libraryTargetBounds() == plusOutline (board, pathB),
           "Empty-branch cue uses the plus button bounds instead of the empty lane");
    takeSnapshot ("51-library-empty-branch");

    board.addFromLibrary (equalizer);
    const auto added = workspace.audibleState();
    // The insertion must land on path B, and choosing an effect must also close the library.
    check (added.present[(size_t) equalizer] && added.lane[(size_t) equalizer] == pathB && ! board.libraryOpen,
           "Adding to an empty branch uses the indicated path");

    // The dense rig overflows the shared input lane, so the equalizer's gap starts out of view and
    // opening it must scroll the lane by at least one step.
    installRig (denseSharedInputRig (base));
    board.beginAddAt (beforeSplit, equalizer);
    check (board.laneScrollPosition (beforeSplit) >= 1
               && liesInside (board.libraryTargetBounds(), board.laneViewportBounds (beforeSplit))
               && board.libraryPositionText() == "Before " + board.nodeTitle (equalizer),
           "Opening a hidden insertion point reveals its scrolled destination");
    takeSnapshot ("48-library-scrolled-target");

    board.showLibrary (false);
    installRig (withAmpDelayAndReverbOnly (separatePopulatedRig));
    board.beginAddAt (pathB, -1);
    // Checks two widths; finishAnimations runs first so the bounds are measured after the layout
    // has settled, not partway through.
    for (const int w : { 1120, 1920 })
    {
        workspace.setSize (w, 850);
        finishAnimations();
        const auto marker = board.libraryTargetBounds();
        check (isVisibleArea (marker) && liesInside (marker, board.laneViewportBounds (pathB))
                   && liesInside (board.libraryCloseBounds(), board.getLocalBounds()),
               "Destination and close remain visible after resize to " + juce::String (w));
        check (marker == plusOutline (board, pathB), "Resizing keeps the add cue attached to its real button at " + juce::String (w));
    }
    takeSnapshot ("49-library-wide-target");

    board.showLibrary (false);
    // Back to the small window, so the after-merge lane is narrow enough to scroll.
    workspace.setSize (1120, 800);
    installRig (legacyPostRig (base));
    board.beginAddAt (afterMerge, -1);
    check (board.libraryDestinationText().contains ("AFTER THE MERGE") && liesInside (board.libraryTargetBounds(), lanes[afterMerge]),
           "Legacy shared POST insertion remains accurately identified");

    // An unchanged size after scrolling to the end shows the marker was not clipped by the
    // viewport edge.
    const auto before = board.libraryTargetBounds();
    board.scrollLaneToEnd (afterMerge);
    const auto scrolled = board.libraryTargetBounds();
    check (scrolled.getWidth() == before.getWidth() && scrolled.getHeight() == before.getHeight()
               && liesInside (scrolled, board.laneViewportBounds (afterMerge)) && scrolled == plusOutline (board, afterMerge),
           "End-scrolled POST cue follows its plus button and remains completely visible with trailing padding");
    takeSnapshot ("50-library-legacy-post");
    board.showLibrary (false);
}

} // namespace ombrel
