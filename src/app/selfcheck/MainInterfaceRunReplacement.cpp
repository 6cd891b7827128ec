/*
 * Self-check steps that drive a private SignalBoard through replacing an effect from its library,
 * through the Change action and the library categories, and through the static placement and
 * replacement builders, recording each expectation with check. replaceBoard lazily creates the
 * board that replaceMode and changeAndCategories share, and changeAndCategories destroys it at its
 * end, so a later call builds a fresh one. Each scenario first reloads its rig with show or
 * setState, because earlier steps leave the board's state changed. The builders are compared with
 * the board's own Add path through preset text, and a failed build is expected to leave its output
 * state as it was.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/Preset.h"

#include <algorithm>
#include <set>

// Replacing an effect on a private board through its library: what replace mode shows and refuses, what a
// replacement keeps, and the static builder behind it.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr int chorus = static_cast<int> (EffectType::chorus);
constexpr int namPedal = static_cast<int> (EffectType::namZodod);
// Any value other than the default delay time works here; it only lets the checks see that an edit
// survived a replacement.
constexpr int editedDelayMs = 345;

const LibraryItemKey reverbKey { reverb, 0, {} };
const LibraryItemKey delayKey { delay, 0, {} };
const LibraryItemKey otherDelayKey { delay, 1, {} };
const LibraryItemKey chorusKey { chorus, -1, {} };
const LibraryItemKey namPedalKey { namPedal, 0, {} };
const LibraryItemKey namAmpKey { amplifier, 3, {} };
const LibraryItemKey irCabinetKey { cabinet, 2, {} };

/** A default rig whose delay was edited and bypassed where it stands. */
State editedDelayRig()
{
    State rig;
    // Both the edit and the bypass are expected to survive a same-model replacement.
    rig.delayTime = (float) editedDelayMs;
    rig.enabled[(size_t) delay] = false;
    return rig;
}

/** The same rig split onto two outputs: the delay alone on path A, the reverb alone on path B. */
State separateOutputsRig (State rig)
{
    rig.parallel = true;
    rig.splitOutputs = true;
    rig.routeA = 1;
    rig.routeB = 2;
    // Every type is first put before the split, so only delay and reverb sit on the two paths.
    rig.lane.fill (beforeSplit);
    rig.lane[(size_t) delay] = pathA;
    rig.lane[(size_t) reverb] = pathB;
    return rig;
}

/** Shows the rig with the node selected and lets every card stand at its final place. */
void show (SignalBoard& board, const State& rig, int node)
{
    board.setState (rig, node);
    // Cancelling animations with true puts the cards at their final bounds, so later checks on
    // card and marker rectangles and the snapshots read settled geometry.
    board.animator.cancelAllAnimations (true);
}

bool everyTypeOnce (const State& rig)
{
    // A set drops repeats, so the sizes match only when no type appears twice; an order of {1, 2,
    // 2} gives a set of size 2 against 3 and returns false.
    return std::set<int> (rig.order.begin(), rig.order.end()).size() == rig.order.size();
}

/** Whether the list is not empty and begins with the key. */
bool startsWith (const std::vector<LibraryItemKey>& items, const LibraryItemKey& first)
{
    return ! items.empty() && items.front() == first;
}

bool allOfType (const std::vector<LibraryItemKey>& items, int type)
{
    return std::all_of (items.begin(), items.end(), [type] (const LibraryItemKey& key) { return key.type == type; });
}

juce::Point<int> centreOf (juce::Rectangle<int> r)
{
    // Integer division rounds down, so a rectangle at x 10 with width 5 gives a centre x of 12.
    return { r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2 };
}
} // namespace

SignalBoard& MainInterfaceRun::replaceBoard()
{
    // Built on first use and kept until changeAndCategories resets it, so the steps in between
    // share one board.
    if (replaceBench == nullptr)
    {
        replaceBench = std::make_unique<SignalBoard>();
        // The board borrows the workspace's look and feel; changeAndCategories clears it again
        // before destroying the board.
        replaceBench->setLookAndFeel (&workspace.getLookAndFeel());
        replaceBench->setSize (1068, 650);
    }
    return *replaceBench;
}

void MainInterfaceRun::replaceMode()
{
    auto& board = replaceBoard();
    const auto rig = editedDelayRig();
    // A reference, not a copy, so every later read sees the board's current state after each
    // action.
    const auto& shown = board.flatView;

    show (board, rig, delay);
    // The rig's text as shown before any replacement, used as the baseline for each no-change
    // check below.
    const auto untouched = presetText (shown);
    board.beginReplaceEffect (delay);
    check (board.libraryOpen && board.replaceTarget == delay && board.libraryDestinationText().startsWith ("REPLACE ")
               && ! board.libraryPositionText().contains ("Before Delay"),
           "Replace mode names its target rather than an add location");
    check (presetText (shown) == untouched, "Opening Replace does not alter the rig");

    // The marker is expected to be the part of the delay card visible in the beforeSplit lane
    // viewport.
    auto marker = board.nodeBounds (delay).getIntersection (board.laneViewportBounds (beforeSplit));
    // An empty intersection is normalised to a default rectangle, which the target bounds are then
    // expected to equal.
    if (marker.isEmpty())
        marker = {};
    check (board.libraryTargetBounds() == marker, "Replace marker outlines the exact target card");

    // The reverb is already placed elsewhere in the rig, so it is offered as already present
    // rather than as a replacement.
    check (! board.canReplaceLibraryItem (reverbKey) && board.libraryItemActionText (reverbKey) == "ALREADY IN RIG",
           "An effect already elsewhere cannot be silently stolen for replacement");
    board.addLibraryItem (reverbKey);
    check (presetText (shown) == untouched && board.libraryOpen && board.replaceTarget >= 0,
           "Choosing an existing different effect leaves graph and target intact");

    // Picking the target's own type is the same-model case; it is expected to close the library.
    board.addLibraryItem (delayKey);
    check (shown.delayTime == (float) editedDelayMs && ! shown.enabled[(size_t) delay] && shown.order == rig.order
               && ! board.libraryOpen,
           "Same-model replacement preserves edited parameters, bypass and position");
    board.beginReplaceEffect (delay);
    // Index 1 of the delay type is expected to set delayMode to 1 while the delay keeps its slot
    // and bypass.
    board.addLibraryItem (otherDelayKey);
    check (shown.delayMode == 1 && ! shown.enabled[(size_t) delay] && shown.order == rig.order,
           "Changing a model keeps its exact position and bypass state");

    // The rig is reloaded because the two replacements above changed the board's delay.
    show (board, rig, delay);
    board.beginReplaceEffect (delay);
    board.setLibraryFilter ({}, EffectCategory::modulation);
    snapshotDialog (board, "96-replace-effect-target");
    board.addLibraryItem (chorusKey);
    check (! shown.present[(size_t) delay] && shown.present[(size_t) chorus] && shown.enabled[(size_t) chorus]
               && shown.order[(size_t) delay] == chorus && shown.lane[(size_t) chorus] == rig.lane[(size_t) delay],
           "A new effect replaces the target in place and is enabled");
    check (everyTypeOnce (shown) && Preset::valid (shown), "Replacement retains the complete unique effect-ID permutation");

    show (board, rig, delay);
    board.beginReplaceEffect (delay);
    board.beginAddAt (beforeSplit, amplifier);
    check (! (board.libraryOpen && board.replaceTarget >= 0) && board.libraryDestinationText().startsWith ("ADD "),
           "An explicit inline Add retargets the library out of replacement mode");

    // Closes the add-mode library left open by the step above before the rig changes.
    board.showLibrary (false);
    show (board, separateOutputsRig (rig), reverb);
    // The reverb sits alone on path B in this rig, so its lane and both routes must carry over to
    // the chorus.
    board.beginReplaceEffect (reverb);
    board.addLibraryItem (chorusKey);
    check (shown.lane[(size_t) chorus] == pathB && shown.order[(size_t) reverb] == chorus && shown.routeA == 1
               && shown.routeB == 2,
           "Replacing a lower-path effect preserves its lane and output routing");

    show (board, rig, delay);
    board.beginReplaceEffect (delay);
    int requests = 0, requestedNode = -1;
    // The key and node are recorded rather than applied, so the rig must stay as it was until the
    // request is served.
    board.onReplacementModelRequested = [this, &requests, &requestedNode] (LibraryItemKey key, int node) {
        ++requests;
        requestedNode = node;
        recorder (key.type == namPedal, "External replacement requests the chosen NAM pedal");
    };
    board.addLibraryItem (namPedalKey);
    // Cleared at once so the board does not keep a callback that refers to locals of this step.
    board.onReplacementModelRequested = nullptr;
    check (requests == 1 && requestedNode == delay && presetText (shown) == untouched,
           "External replacement leaves graph unchanged until preparation succeeds");

    // Starts as a copy of the rig, whose text equals untouched, so an unchanged candidate after a
    // failed build still matches it.
    auto candidate = rig;
    check (SignalBoard::buildReplacementState (rig, namPedalKey, delay, candidate).failed() && presetText (candidate) == untouched,
           "Missing external file cannot partially replace the target");
    // The reverb already exists in the rig, so using it to replace the delay would leave the type
    // twice in the order.
    check (SignalBoard::buildReplacementState (rig, reverbKey, delay, candidate).failed() && presetText (candidate) == untouched,
           "Candidate builder rejects duplicate type without changing its output");

    board.showLibrary (false);
    check (! (board.libraryOpen && board.replaceTarget >= 0) && ! isVisibleArea (board.libraryTargetBounds()),
           "Closing Replace clears the target marker");

    show (board, rig, delay);
    board.beginReplaceEffect (delay);
    // The drop point is the centre of the highlighted target card, which is where a replacement
    // drop is expected to land.
    const juce::DragAndDropTarget::SourceDetails drag { juce::var ("ombrel-library:9:-1"), &board,
                                                        centreOf (board.libraryTargetBounds()) };
    board.itemDragEnter (drag);
    // A negative previewDragged means no gap preview was opened for the drag.
    check (board.previewDragged < 0 && presetText (shown) == untouched,
           "Replacement drag does not insert a gap or alter the rig before dropping");
    board.itemDropped (drag);
    check (shown.present[(size_t) chorus] && ! shown.present[(size_t) delay] && shown.order[(size_t) delay] == chorus,
           "Dropping a replacement onto its highlighted target replaces only that target");
}

void MainInterfaceRun::changeAndCategories()
{
    auto& board = replaceBoard();
    const auto rig = editedDelayRig();

    check (board.hasGuitarArtwork(), "Guitar node loads the realistic embedded HSS artwork");
    for (int type = 0; type < effectTypeCount; ++type)
    {
        // Marking the type present lets Change target it even where the default rig lacks it.
        auto withType = rig;
        withType.present[(size_t) type] = true;
        board.setState (withType, type);
        board.beginReplaceEffect (type);
        check (board.libraryOpen && board.replaceTarget == type, "Change is available for " + juce::String (effectTypeName (type)));
        // Closed after each type so the next beginReplaceEffect starts from a closed library.
        board.showLibrary (false);
    }

    show (board, rig, delay);
    snapshotDialog (board, "97-active-bypass-guitar-artwork");

    // Opens the library in add mode at the beforeSplit lane so its category sidebar can be
    // inspected.
    board.beginAddAt (beforeSplit, -1);
    check (! isVisibleArea (board.libraryCategoryRowBounds (EffectCategory::allEffects)),
           "The effect sidebar does not expose an All category");

    board.setLibraryFilter ({}, EffectCategory::amps);
    auto items = board.filteredLibraryItems();
    check (startsWith (items, namAmpKey) && board.libraryItemTitle (namAmpKey) == "NAM (TONE3000)" && allOfType (items, amplifier),
           "Amps has its NAM (TONE3000) tile first and contains no cabinet tiles");
    board.setLibraryFilter ({}, EffectCategory::cabinets);
    items = board.filteredLibraryItems();
    check (startsWith (items, irCabinetKey) && board.libraryItemTitle (irCabinetKey) == "IR (TONE3000)" && allOfType (items, cabinet),
           "Cabinets is separate and starts with IR (TONE3000)");
    board.setLibraryFilter ({}, EffectCategory::driveAndFuzz);
    check (startsWith (board.filteredLibraryItems(), namPedalKey), "Drive & Fuzz starts with NAM (TONE3000)");
    board.setLibraryFilter ("tone3000", EffectCategory::driveAndFuzz);
    check (board.filteredLibraryItems() == std::vector<LibraryItemKey> { namPedalKey },
           "The visible TONE3000 alias is searchable in its category");
    // allEffects is not a concrete category, so the previous category, driveAndFuzz, is expected
    // to remain.
    board.setLibraryFilter ({}, EffectCategory::allEffects);
    check (board.libraryCategory == EffectCategory::driveAndFuzz,
           "An unspecified category retains a concrete musical category instead of showing everything");

    // The look and feel is detached before the board is destroyed; the next replaceBoard call
    // builds a new board.
    board.setLookAndFeel (nullptr);
    replaceBench.reset();
}

void MainInterfaceRun::placementBuilder()
{
    auto source = State();
    // The chorus starts bypassed, so an enabled chorus in the result shows that placement turns it
    // on.
    source.enabled[(size_t) chorus] = false;
    const auto sourceText = presetText (source);
    State built;

    // The chorus is placed before the amplifier in the beforeSplit lane; the check looks for it
    // directly in front of the amplifier in order.
    auto placed = SignalBoard::buildPlacementState (source, chorusKey, beforeSplit, amplifier, false, built, -1);
    const auto chorusAt = std::find (built.order.begin(), built.order.end(), chorus);
    check (placed.wasOk() && built.present[(size_t) chorus] && built.enabled[(size_t) chorus]
               && chorusAt + 1 < built.order.end() && *(chorusAt + 1) == amplifier && presetText (source) == sourceText,
           "Pure placement inserts at the chosen gap without changing source state");

    SignalBoard board;
    board.setSize (1068, 280);
    board.setState (source, amplifier);
    // Same arguments as the builder call above, so both results must give identical preset text.
    board.placeLibraryItem (chorusKey, beforeSplit, amplifier, false);
    check (presetText (board.flatView) == presetText (built), "Board Add and external-placement builder share identical graph logic");

    auto separate = separateOutputsRig (source);
    // Both levels set to full so a move that rebalanced them would show up.
    separate.branchALevel = separate.branchBLevel = 1.0f;
    separate.enabled[(size_t) delay] = false;
    placed = SignalBoard::buildPlacementState (separate, delayKey, pathB, reverb, false, built, -1);
    check (placed.wasOk() && built.lane[(size_t) delay] == pathB && ! built.enabled[(size_t) delay]
               && built.branchALevel == 1.0f && built.branchBLevel == 1.0f,
           "Moving an existing effect preserves bypass and separate-output levels");

    auto mixed = separate;
    mixed.splitOutputs = false;
    mixed.lane[(size_t) reverb] = pathA;
    // Path B starts empty at level zero; adding to it is expected to split the levels evenly at
    // 0.5 each.
    mixed.branchBLevel = 0.0f;
    placed = SignalBoard::buildPlacementState (mixed, chorusKey, pathB, -1, false, built, -1);
    check (placed.wasOk() && built.branchALevel == 0.5f && built.branchBLevel == 0.5f,
           "Legacy mixed-path insertion keeps the existing empty-branch rebalance behavior");

    // The last argument passes the selected amplifier, matching the selection the board gets from
    // setState below.
    placed = SignalBoard::buildPlacementState (source, chorusKey, pathB, -1, true, built, amplifier);
    check (placed.wasOk() && built.parallel && built.splitOutputs && built.routeA == 1 && built.routeB == 2
               && built.lane[(size_t) chorus] == pathB && built.branchBLevel == 1.0f,
           "Pure below-chain placement can create one separate parallel path");
    board.setState (source, amplifier);
    board.placeLibraryItem (chorusKey, pathB, -1, true);
    check (presetText (board.flatView) == presetText (built), "New-parallel placement matches board selection-aware split positioning");

    // Kept so the two failing builds below can be shown to leave built untouched.
    const auto builtText = presetText (built);
    // The separate rig has split outputs, under which an afterMerge destination is refused.
    placed = SignalBoard::buildPlacementState (separate, chorusKey, afterMerge, -1, false, built, -1);
    check (placed.failed() && presetText (built) == builtText, "Rejected split-output POST destination leaves candidate unchanged");
    placed = SignalBoard::buildPlacementState (source, namPedalKey, beforeSplit, amplifier, false, built, -1);
    check (placed.failed() && presetText (built) == builtText, "A missing external asset cannot partially build an Add transaction");
}

} // namespace ombrel
