#include "board/SignalBoard.h"
#include "board/LaneModel.h"

#include <cstring>

namespace ombrel
{
namespace
{
constexpr const char* effectPrefix = "ombrel-effect:";
constexpr const char* libraryPrefix = "ombrel-library:";

// A run of nine digits always fits an int. A longer one is refused rather than converted: the conversion
// would wrap, and a wrapped value can land on a real node number.
constexpr int longestNumber = 9;

// Auto-scroll while a drag nears an edge: the workspace's scroller in the compact layout, and each lane.
constexpr int scrollerBorder = 28;
constexpr int scrollerStep = 12;
constexpr int laneBorder = 22;
constexpr int laneStep = 8;

// A pointer this close around the opened slot keeps its insertion point, so the slot does not jump back and
// forth under it.
constexpr int slotHysteresis = 4;

bool isSlot (int slot)
{
    return slot >= 0 && slot < effectTypeCount;
}

bool isNumber (const juce::String& token)
{
    return token.isNotEmpty() && token.length() <= longestNumber && token.containsOnly ("0123456789");
}

/** The text after the prefix split at every ":", empty pieces kept; stops early past `most` pieces. */
juce::StringArray splitAtColons (const juce::String& text, int most)
{
    juce::StringArray tokens;
    int start = 0;

    while (tokens.size() <= most)
    {
        const int colon = text.indexOfChar (start, ':');

        if (colon < 0)
        {
            tokens.add (text.substring (start));
            break;
        }

        tokens.add (text.substring (start, colon));
        start = colon + 1;
    }

    return tokens;
}
} // namespace

//==============================================================================
int SignalBoard::sourceId (const SourceDetails& details) const
{
    const auto text = details.description.toString();

    if (text.startsWith (libraryPrefix))
        return sourceLibraryKey (details).type;

    if (text.startsWith (effectPrefix))
    {
        const auto number = text.fromFirstOccurrenceOf (":", false, false);
        return isNumber (number) ? number.getIntValue() : -1;
    }

    return -1;
}

LibraryItemKey SignalBoard::sourceLibraryKey (const SourceDetails& details) const
{
    const LibraryItemKey invalid { -1, -1, {} };
    const auto text = details.description.toString();

    if (! text.startsWith (libraryPrefix))
        return invalid;

    const auto tokens = splitAtColons (text.substring ((int) std::strlen (libraryPrefix)), 3);

    if (tokens.size() < 2 || tokens.size() > 3 || ! isNumber (tokens[0]) || (tokens[1] != "-1" && ! isNumber (tokens[1])))
        return invalid;

    const LibraryItemKey key { tokens[0].getIntValue(), tokens[1].getIntValue(), tokens.size() == 3 ? tokens[2] : juce::String() };
    return findLibraryItem (key) != nullptr ? key : invalid;
}

bool SignalBoard::isInterestedInDragSource (const SourceDetails& details)
{
    return isSlot (sourceId (details));
}

void SignalBoard::dragOperationStarted (const SourceDetails& details)
{
    // Set before the pointer reaches a lane, so that the parallel-path zone shows as soon as the drag starts.
    dragSource = sourceId (details);
    repaint();
}

void SignalBoard::dragOperationEnded (const SourceDetails& details)
{
    itemDragExit (details);
}

void SignalBoard::itemDragEnter (const SourceDetails& details)
{
    itemDragMove (details);
}

void SignalBoard::itemDragExit (const SourceDetails&)
{
    clearPreview (true);
    dropBefore = dragSource = dropLane = -1;
    dropMakesParallel = false;
    repaint();
}

void SignalBoard::itemDragMove (const SourceDetails& details)
{
    int id = sourceId (details);

    if (! isSlot (id))
        return;

    const auto key = sourceLibraryKey (details);
    const bool libraryDrag = key.type >= 0;
    const auto p = details.localPosition;

    // A card dragged while the library replaces a node can only go onto that node: no preview, only the
    // highlight of the target while the pointer is over its marker.
    if (libraryOpen && replaceTarget >= 0 && libraryDrag)
    {
        clearPreview (true);
        dragSource = id;
        dropLane = canReplaceLibraryItem (key) && libraryTargetBounds().contains (p) ? libraryTargetLane : -1;
        dropBefore = replaceTarget;
        dropMakesParallel = false;
        repaint();
        return;
    }

    if (libraryDrag && graphSource.instanceRouting)
        id = (int) graphSource.voices.size();

    dragSource = id;

    if (! libraryOpen && focusMode)
        if (auto* scroller = findParentComponentOfClass<juce::Viewport>())
        {
            const auto inScroller = scroller->getLocalPoint (this, p);
            scroller->autoScroll (inScroller.x, inScroller.y, scrollerBorder, scrollerStep);
        }

    findDrop (p);

    if (dropLane >= 0 && ! dropMakesParallel)
    {
        auto& viewport = *laneViewports[(size_t) dropLane];
        const auto inLane = p - viewport.getPosition();

        if (viewport.autoScroll (inLane.x, inLane.y, laneBorder, laneStep))
        {
            layoutNodes (false);
            findDrop (p);
        }
    }

    if (dropLane < 0)
        clearPreview (true);
    else
        setPreview (id, dropLane, dropBefore, dropMakesParallel);

    repaint();
}

void SignalBoard::itemDropped (const SourceDetails& details)
{
    const int id = sourceId (details);

    if (! isSlot (id))
    {
        itemDragExit (details);
        return;
    }

    const auto key = sourceLibraryKey (details);
    const bool libraryDrag = key.type >= 0;
    const auto p = details.localPosition;

    if (libraryOpen && replaceTarget >= 0 && libraryDrag)
    {
        const bool onTarget = libraryTargetBounds().contains (p);
        clearPreview (false);
        dropLane = dropBefore = dragSource = -1;
        dropMakesParallel = false;

        if (onTarget)
            requestReplacement (key);

        repaint();
        return;
    }

    const bool newVoice = libraryDrag && graphSource.instanceRouting;
    dragSource = newVoice ? (int) graphSource.voices.size() : id;
    findDrop (p);

    const int lane = dropLane;
    const int before = dropBefore;
    const bool makeParallel = dropMakesParallel;
    const auto slot = previewSlotBounds;

    clearPreview (false);
    dragSource = dropLane = dropBefore = -1;
    dropMakesParallel = false;

    if (lane < 0)
    {
        layoutBoard (true);
        repaint();
        return;
    }

    const auto* item = libraryDrag ? findLibraryItem (key) : nullptr;

    if (item != nullptr && item->external)
    {
        requestLibraryItem (key, lane, before, makeParallel);
    }
    else if (! libraryDrag && makeParallel)
    {
        configureParallelState (flatView, selectedNode);
        placeEffect (id, 2, -1);
    }
    else
    {
        // The node starts its move from the slot the preview showed, not from where it was picked up.
        if (slot.getWidth() >= 1 && slot.getHeight() >= 1 && ! newVoice)
            moveNodeToSlot (id, flatView.parallel ? lane : 0, slot);

        if (! libraryDrag)
            placeEffect (id, lane, before);
        else if (! placeLibraryItem (key, lane, before, makeParallel))
            layoutBoard (true);   // nothing was added: close the slot the preview had opened
    }

    repaint();
}

//==============================================================================
void SignalBoard::findDrop (juce::Point<int> p)
{
    dropLane = dropBefore = -1;
    dropMakesParallel = false;

    const bool parallel = flatView.parallel;

    if (! parallel && parallelZoneBounds.contains (p))
    {
        dropLane = 2;
        dropMakesParallel = true;
        return;
    }

    // An empty lane grows while its placeholder shows; its old area keeps the target steady.
    if (previewPlaceholder && placeholderLaneBounds.contains (p))
    {
        dropLane = previewLane;
        dropBefore = previewBefore;
        return;
    }

    const int lanes = parallel ? (flatView.splitOutputs ? 3 : 4) : 1;

    for (int lane = 0; lane < lanes && dropLane < 0; ++lane)
        if (laneBounds[(size_t) lane].contains (p))
            dropLane = lane;

    if (dropLane < 0)
        return;

    if (previewDragged == dragSource && previewLane == dropLane && ! previewMakesParallel && ! previewSlotBounds.isEmpty()
        && previewSlotBounds.expanded (slotHysteresis).contains (p))
    {
        dropBefore = previewBefore;
        return;
    }

    // Path A of the compact layout fills its rows from the bottom up, so there "before" lies below.
    const bool upward = focusMode && ! libraryOpen && parallel && dropLane == 1;

    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int node = flatView.order[(size_t) position];

        if (! isSlot (node) || node == dragSource || ! flatView.present[(size_t) node] || laneOf (node) != dropLane)
            continue;

        const auto box = nodeDestinationBounds (node);
        const bool leftHalf = p.y >= box.getY() && p.y < box.getBottom() && p.x < box.getCentreX();
        const bool beyond = upward ? p.y >= box.getBottom() : p.y < box.getY();

        if (beyond || leftHalf)
        {
            dropBefore = node;
            return;
        }
    }
}

void SignalBoard::setPreview (int dragged, int lane, int before, bool makeParallel)
{
    if (dragged == previewDragged && lane == previewLane && before == previewBefore && makeParallel == previewMakesParallel)
        return;

    if (dragged != previewDragged && isSlot (previewDragged))
        nodes[(size_t) previewDragged]->setAlpha (1.0f);

    const bool hadPlaceholder = previewPlaceholder;
    const bool placeholder = flatView.parallel
                             && ((lane == 0 && ! hasEffectsInLane (flatView, 0))
                                 || (lane == 3 && ! flatView.splitOutputs && ! hasEffectsInLane (flatView, 3)));

    if (! placeholder)
        placeholderLaneBounds = {};
    else if (! hadPlaceholder || lane != previewLane)
        placeholderLaneBounds = laneBounds[(size_t) lane];

    previewDragged = dragged;
    previewLane = lane;
    previewBefore = before;
    previewMakesParallel = makeParallel;
    previewPlaceholder = placeholder;

    // Only an opened or closed empty lane changes the lanes themselves; any other change moves nodes alone.
    if (focusMode && ! libraryOpen)
    {
        if (onLayoutChanged)
            onLayoutChanged();

        layoutBoard (true);
    }
    else if (hadPlaceholder || placeholder)
    {
        layoutBoard (true);
    }
    else
    {
        layoutNodes (true);
    }

    repaint();
}

void SignalBoard::moveNodeToSlot (int node, int lane, juce::Rectangle<int> slot)
{
    if (! isSlot (node) || lane < 0 || lane > 3)
        return;

    auto& moved = *nodes[(size_t) node];
    auto* surface = laneViewports[(size_t) lane]->getViewedComponent();
    animator.cancelAnimation (&moved, false);

    // The node and its gap control live on the surface of the node's lane.
    if (moved.getParentComponent() != surface)
    {
        surface->addChildComponent (moved);
        surface->addChildComponent (*gapControls[(size_t) node]);
    }

    moved.setBounds (surface->getLocalArea (this, slot));
}

//==============================================================================
bool SignalBoard::nodeHasExternalBadge (int node) const
{
    return isSlot (node) && nodes[(size_t) node]->external;
}

juce::Rectangle<int> SignalBoard::nodeDestinationBounds (int node) const
{
    if (! isSlot (node))
        return {};

    auto& shown = *nodes[(size_t) node];
    const auto destination = animator.isAnimating (&shown) ? animator.getComponentDestination (&shown) : shown.getBounds();
    auto* parent = shown.getParentComponent();
    return parent != nullptr ? getLocalArea (parent, destination) : destination;
}

} // namespace ombrel
