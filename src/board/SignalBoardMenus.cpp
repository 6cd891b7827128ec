/*
 * Builds the popup menus for nodes, gaps and the split, and drives selection, adding, replacing
 * and placing effects on the board. The menus run asynchronously, so each handler holds a
 * SafePointer to the board and checks the rig again when an item is chosen. beginAddAt and
 * beginReplaceEffect set the target lane, insertion point and replace target, then open the
 * library. A chosen entry is sent to replacement or placement: external items go to the workspace
 * callbacks, and the rest are built into a new state that replaces flatView, or goes through
 * setState in graph routing. finishPlacement then closes the library, commits, and reports the new
 * selection and layout.
 */
#include "board/SignalBoard.h"
#include "board/BoardEdition.h"
#include "board/LaneModel.h"
#include "board/RigLimits.h"

namespace ombrel
{
namespace
{
bool isSlot (int slot)
{
    return slot >= 0 && slot < effectTypeCount;
}

// Item ids start at 1 because a popup result of 0 means the menu was dismissed.
enum NodeMenuItem
{
    changeItem = 1,
    aboutItem = 2
};

enum GapMenuItem
{
    addHereItem = 1,
    parallelHereItem = 2
};

enum SplitMenuItem
{
    seriesItem = 1,
    continueItem = 2
};
} // namespace

//==============================================================================
juce::PopupMenu SignalBoard::nodeMenu (int) const
{
    juce::PopupMenu menu;
    menu.addItem (changeItem, "Change");
    menu.addItem (aboutItem, "About this effect");
    return menu;
}

juce::PopupMenu SignalBoard::gapMenu (int) const
{
    juce::PopupMenu menu;
    menu.addItem (addHereItem, "Add pedal here");

    // A parallel section can only be started from a series rig.
    if (! flatView.parallel)
        menu.addItem (parallelHereItem, "Create parallel here");

    return menu;
}

juce::PopupMenu SignalBoard::splitMenu() const
{
    juce::PopupMenu menu;
    // The same item merges split outputs when they exist, and otherwise adds effects after the
    // merge.
    menu.addItem (continueItem, flatView.splitOutputs ? "Merge & continue in series" : "Add FX after merge");
    menu.addSeparator();
    menu.addItem (seriesItem, "Convert whole rig to series");
    return menu;
}

std::function<void (int)> SignalBoard::nodeMenuHandler (int slot)
{
    // The SafePointer becomes null if the board is deleted before the menu closes.
    return [board = juce::Component::SafePointer<SignalBoard> (this), slot] (int result) {
        // The node may have left the rig while the menu was open.
        if (board == nullptr || result == 0 || ! isSlot (slot) || ! board->flatView.present[(size_t) slot])
            return;

        if (result == changeItem)
            board->beginReplaceEffect (slot);
        else if (result == aboutItem)
            board->showEffectDetails (slot);
    };
}

std::function<void (int)> SignalBoard::gapMenuHandler (int slot)
{
    // The lane is taken when the menu opens; whether the rig is still in series is asked when the item is chosen.
    const int lane = flatView.parallel && isSlot (slot) ? flatView.lane[(size_t) slot] : 0;

    return [board = juce::Component::SafePointer<SignalBoard> (this), slot, lane] (int result) {
        if (board == nullptr || result == 0)
            return;

        if (result == addHereItem)
            board->beginAddAt (lane, slot);
        else if (result == parallelHereItem)
            board->createParallelBefore (slot);
    };
}

std::function<void (int)> SignalBoard::splitMenuHandler()
{
    return [board = juce::Component::SafePointer<SignalBoard> (this)] (int result) {
        if (board == nullptr || result == 0)
            return;

        if (result == continueItem)
        {
            board->continueInSeries();
            return;
        }

        // Converting to series is skipped if the rig has already stopped being parallel while the
        // menu was open.
        if (result != seriesItem || ! board->flatView.parallel)
            return;

        // The preview is cleared before the layout flag flips, and the owner hears of it only if
        // the commit succeeds.
        board->clearPreview (false);
        board->flatView.parallel = false;

        if (board->commit() && board->onLayoutChanged)
            board->onLayoutChanged();
    };
}

void SignalBoard::openNodeMenu (int slot)
{
    if (! isSlot (slot) || ! flatView.present[(size_t) slot])
        return;

    nodeMenu (slot).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nodes[(size_t) slot].get()),
                                   nodeMenuHandler (slot));
}

void SignalBoard::openGapMenu (int slot)
{
    if (! isSlot (slot))
        return;

    gapMenu (slot).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (gapControls[(size_t) slot].get()),
                                  gapMenuHandler (slot));
}

void SignalBoard::openSplitMenu()
{
    if (! flatView.parallel)
        return;

    splitMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (splitButton.get()), splitMenuHandler());
}

// Keys other than Escape are not consumed and fall through to other handlers.
bool SignalBoard::keyPressed (const juce::KeyPress& key)
{
    // Escape with the library closed belongs to the workspace.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && libraryOpen)
    {
        showLibrary (false);
        return true;
    }

    return false;
}

//==============================================================================
void SignalBoard::selectNode (int slot)
{
    if (! isSlot (slot))
        return;

    // Selecting a node always closes the library first.
    if (libraryOpen)
        showLibrary (false);

    selectedNode = slot;
    // A node selection clears any selected port.
    selectedPort = -1;

    if (onNodeSelected)
        onNodeSelected (slot);

    updateNodes();
    revealNode (slot);
}

void SignalBoard::revealNode (int slot)
{
    // Does nothing while a preview drag is in progress, so the view does not jump under the
    // pointer.
    if (! isSlot (slot) || ! flatView.present[(size_t) slot] || previewDragged >= 0)
        return;

    const int lane = flatView.parallel ? flatView.lane[(size_t) slot] : 0;

    if (lane < 0 || lane >= laneCount())
        return;

    auto& viewport = *laneViewports[(size_t) lane];
    const auto view = viewport.getViewArea();

    if (view.isEmpty())
        return;

    auto& node = *nodes[(size_t) slot];
    // For a node that is moving, the animation's destination is used, so the scroll matches where
    // the node will end up.
    const auto target = animator.isAnimating (&node) ? animator.getComponentDestination (&node) : node.getBounds();

    if (target.isEmpty())
        return;

    const int spare = view.getWidth() - target.getWidth();
    // The margin is half the spare width, limited to 0 to 4 px. A 300 px view and a 120 px node
    // give 4 px, a 124 px view gives 2 px, and a node wider than the view by more than 1 px gets
    // none.
    const int margin = spare < -1 ? 0 : juce::jlimit (0, 4, spare / 2);
    int x = view.getX();

    // Scrolls only as far as needed to bring the node, with its margin, into view on whichever
    // side it sticks out.
    if (target.getX() - margin < view.getX())
        x = target.getX() - margin;
    else if (target.getRight() + margin > view.getRight())
        x = target.getRight() + margin - view.getWidth();

    viewport.setViewPosition (juce::jmax (x, 0), view.getY());
}

//==============================================================================
void SignalBoard::beginAddAt (int lane, int before)
{
    if (flatView.parallel)
    {
        // With split outputs there is no after-merge lane, so lane 3 is refused and the library
        // stays closed.
        if (flatView.splitOutputs && lane >= 3)
            return;

        libraryTargetLane = juce::jlimit (0, 3, lane);
    }
    else
    {
        libraryTargetLane = 0;
    }

    replaceTarget = -1;
    // An invalid insertion point becomes -1, meaning no specific node to insert before.
    libraryTargetBefore = isSlot (before) ? before : -1;
    cardViewport.setViewPosition (0, 0);
    showLibrary (true);
}

void SignalBoard::beginReplaceEffect (int slot)
{
    if (! isSlot (slot) || ! flatView.present[(size_t) slot])
        return;

    // Runs through selectNode, which also closes an open library and notifies the owner, before
    // replace mode is set up.
    if (slot != selectedNode || selectedPort >= 0)
        selectNode (slot);

    clearPreview (false);
    // Any pending drop target is dropped so it cannot mix with the replacement.
    dropLane = dropBefore = -1;
    dropMakesParallel = false;

    replaceTarget = slot;
    libraryTargetLane = flatView.parallel ? flatView.lane[(size_t) slot] : 0;
    libraryTargetBefore = -1;

    // The library opens on the category of the node's own type, which in a graph rig is its voice's effect.
    refreshVisibleCategories();
    // Clears the search and scrolls to the top. The category is accepted only because the visible
    // categories were refreshed just before.
    setLibraryFilter ({}, effectInfo (nodes[(size_t) slot]->type, boardEdition()).category);

    showLibrary (true);
    revealLibraryTarget();
}

void SignalBoard::addLibraryItem (const LibraryItemKey& key)
{
    if (findLibraryItem (key) == nullptr)
        return;

    if (libraryOpen && replaceTarget >= 0)
    {
        requestReplacement (key);
        return;
    }

    // With no target lane set, the upper path (1) is used in a parallel rig and lane 0 in series.
    const int lane = libraryTargetLane >= 0 ? libraryTargetLane : (flatView.parallel ? 1 : 0);
    requestLibraryItem (key, lane, libraryTargetBefore, false);
}

void SignalBoard::addFromLibrary (int type)
{
    if (graphSource.instanceRouting)
    {
        // In graph routing the key carries model -1 and all checks are left to addLibraryItem.
        addLibraryItem ({ type, -1, {} });
        return;
    }

    if (! isSlot (type))
        return;

    if (libraryOpen && replaceTarget >= 0)
    {
        // Replacing by type keeps the model currently selected for that type.
        requestReplacement ({ type, selectedModel (flatView, type), {} });
        return;
    }

    if (libraryTargetLane >= 0)
    {
        placeEffect (type, libraryTargetLane, libraryTargetBefore);
        return;
    }

    // With no target and the type already in the rig, the node is selected instead of being added
    // a second time.
    if (flatView.present[(size_t) type])
    {
        selectNode (type);
        return;
    }

    placeEffect (type, flatView.parallel ? 1 : 0, -1);
}

void SignalBoard::requestLibraryItem (const LibraryItemKey& key, int lane, int before, bool makeParallel)
{
    const auto* item = findLibraryItem (key);

    // Lanes must be 0 to 3, and lane 3 is refused when a parallel rig has split outputs.
    if (item == nullptr || lane < 0 || lane > 3 || (flatView.parallel && flatView.splitOutputs && lane >= 3))
        return;

    // At the rig limit, the preview is removed and the limit message is shown instead of adding.
    if (! rigLimits::canAdd (flatView, key.type))
    {
        clearPreview (false);
        layoutBoard (false);
        showRigLimit();
        return;
    }

    // The workspace obtains the model file and places the item with the same builder.
    if (item->external)
    {
        clearPreview (false);
        layoutBoard (true);

        if (onLibraryModelRequested)
            onLibraryModelRequested (key, lane, before, makeParallel);

        return;
    }

    placeLibraryItem (key, lane, before, makeParallel);
}

bool SignalBoard::placeLibraryItem (const LibraryItemKey& key, int lane, int before, bool makeParallel)
{
    const bool graphMode = graphSource.instanceRouting;
    State placed;

    // The new state is built into a copy, so a failed build leaves the board unchanged.
    if (buildPlacementState (graphMode ? graphSource : flatView, key, lane, before, makeParallel, placed, selectedNode).failed())
        return false;

    clearPreview (false);
    int node = key.type;

    if (graphMode)
    {
        // In graph routing the placed item becomes the last voice, and that index is the node to
        // select.
        node = (int) placed.voices.size() - 1;
        setState (placed, node);
    }
    else
    {
        flatView = std::move (placed);
    }

    finishPlacement (node);
    return true;
}

void SignalBoard::requestReplacement (const LibraryItemKey& key)
{
    if (! canReplaceLibraryItem (key))
        return;

    const auto* item = findLibraryItem (key);

    if (item->external)
    {
        if (onReplacementModelRequested)
            onReplacementModelRequested (key, replaceTarget);

        return;
    }

    replaceLibraryItem (key, replaceTarget);
}

bool SignalBoard::replaceLibraryItem (const LibraryItemKey& key, int target)
{
    const bool graphMode = graphSource.instanceRouting;
    State replaced;

    if (buildReplacementState (graphMode ? graphSource : flatView, key, target, replaced).failed())
        return false;

    clearPreview (false);
    // The node to select is the replaced voice in graph routing and the effect type in a flat rig.
    const int node = graphMode ? target : key.type;

    // The built state's own routing flag decides whether it goes through setState or replaces
    // flatView.
    if (replaced.instanceRouting)
        setState (replaced, node);
    else
        flatView = std::move (replaced);

    finishPlacement (node);
    return true;
}

void SignalBoard::finishPlacement (int node)
{
    // The old selection is kept so it can be restored if the commit fails.
    const int previousSelection = selectedNode;
    const bool wasOpen = libraryOpen;

    selectedNode = node;
    libraryOpen = false;
    selectedPort = -1;
    libraryTargetLane = libraryTargetBefore = replaceTarget = -1;

    // Runs after the targets are cleared, so a model shown only for the old replace target leaves
    // the list.
    refreshLibraryFilter();

    if (! commit())
    {
        // Nothing was placed: the selection stays where it was, and only the closed library is reported.
        selectedNode = previousSelection;
        updateNodes();

        if (wasOpen && onLayoutChanged)
            onLayoutChanged();

        return;
    }

    // On success the owner hears of the selection first, then the layout change, and only after
    // that is the node scrolled into view.
    if (onNodeSelected)
        onNodeSelected (node);

    if (onLayoutChanged)
        onLayoutChanged();

    revealNode (node);
}

} // namespace ombrel
