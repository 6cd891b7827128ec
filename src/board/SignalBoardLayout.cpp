/*
 * Lays out the signal board: effect lanes, the nodes and controls inside each lane, the input and
 * output ports, the split button and the library area. resized() calls layoutBoard(), which sizes
 * lane rectangles in one of three ways: a series row, parallel rows, or the focus-mode grid. It
 * then positions the lane viewports, lays out the library, and calls layoutNodes(). layoutNodes()
 * fills each lane through layoutLaneRow() or layoutLaneGrid() and placeEntries(), then calls
 * layoutPorts(). Every step reads the shared flatView routing, the drag-preview fields and
 * focusMode/libraryOpen, so they must be current before a layout pass. The remaining methods
 * report the resulting rectangles in board coordinates, or scroll lanes to keep a node or library
 * target visible.
 */
#include "board/SignalBoard.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
constexpr int portColumnWidth = 128;
constexpr int minimumRowWidth = 300;
constexpr int minimumFocusWidth = 448;
constexpr int nodeWidth = 100;
constexpr int nodeHeight = 84;
constexpr int rowPitch = 128;
constexpr int rowContentHeight = 92;
constexpr int focusPitchX = 120;
constexpr int focusPitchY = 104;
constexpr int laneHeight = 116;
constexpr int laneEndSize = 32;
constexpr int portWidth = 110;
constexpr int portHeight = 80;
constexpr int instrumentHeight = 42;
constexpr int splitButtonSize = 28;
// Duration of a node's animated move in placeNode().
constexpr int moveMilliseconds = 190;
constexpr int placeholder = -2;   // entry of a lane list that stands for the drag preview's gap

// Ceiling division for positive b, e.g. ceilDiv (7, 3) = (7 + 2) / 3 = 3 and ceilDiv (0, 3) = 0; a
// non-positive b returns a unchanged.
int ceilDiv (int a, int b)
{
    return b > 0 ? (a + b - 1) / b : a;
}
} // namespace

//==============================================================================
int SignalBoard::laneOf (int slot) const
{
    // In series every slot is on lane 0; in parallel the stored lane is clamped to 0..3. slot
    // indexes flatView.lane unchecked, so it must be a valid slot.
    return flatView.parallel ? juce::jlimit (0, 3, flatView.lane[(size_t) slot]) : 0;
}

int SignalBoard::laneCount() const
{
    if (! flatView.parallel)
        return 1;

    // Split outputs use lanes 0-2 (input lane and two output branches); merged outputs add lane 3
    // after the merge.
    return flatView.splitOutputs ? 3 : 4;
}

std::array<int, 4> SignalBoard::laneCounts (bool countPlaceholder) const
{
    // Counts present effects per lane in slot order, not chain order.
    std::array<int, 4> counts {};

    for (int t = 0; t < effectTypeCount; ++t)
        if (flatView.present[(size_t) t])
            ++counts[(size_t) laneOf (t)];

    // A placeholder only guarantees a count of at least 1, so an empty lane targeted by a drag
    // still gets room for one node; non-empty lanes are not increased.
    if (countPlaceholder && previewPlaceholder && previewLane >= 0 && previewLane < 4)
        counts[(size_t) previewLane] = juce::jmax (counts[(size_t) previewLane], 1);

    return counts;
}

// Builds the lane's slots in chain order, leaving out the node being dragged, so the row closes up
// around it.
std::vector<int> SignalBoard::laneEntries (int lane) const
{
    std::vector<int> entries;
    // One extra entry for a possible placeholder.
    entries.reserve ((size_t) effectTypeCount + 1);

    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int slot = flatView.order[(size_t) position];

        if (slot < 0 || slot >= effectTypeCount || slot == previewDragged || ! flatView.present[(size_t) slot]
            || laneOf (slot) != lane)
            continue;

        entries.push_back (slot);
    }

    // When previewBefore is not in the lane (e.g. -1 for append), find returns end and the
    // placeholder goes last.
    if (previewDragged >= 0 && ! previewMakesParallel && previewLane == lane)
    {
        const auto before = std::find (entries.begin(), entries.end(), previewBefore);
        entries.insert (before, placeholder);
    }

    return entries;
}


//==============================================================================
void SignalBoard::resized()
{
    layoutBoard (false);
}

void SignalBoard::layoutBoard (bool animate)
{
    const int width = getWidth();
    const int height = getHeight();
    // Width used for lane sizing never drops below 300, though the board itself may be narrower.
    const int w = juce::jmax (width, minimumRowWidth);
    const bool parallel = flatView.parallel;
    // The focus grid is used only while the library is closed; opening the library falls back to
    // the row layout.
    const bool focus = focusMode && ! libraryOpen;

    lanesArea = parallel ? juce::Rectangle<int> (portColumnWidth, 34, w - 2 * portColumnWidth, 242)
                         : juce::Rectangle<int> (portColumnWidth, 40, w - 2 * portColumnWidth, 100);
    laneBounds = {};
    parallelZoneBounds = {};

    if (focus)
    {
        // In focus mode, lane rectangles come from the grid calculation, and lanesArea height
        // follows the computed content height.
        laneBounds = focusLaneBounds (width);
        lanesArea = { portColumnWidth, 48, w - 2 * portColumnWidth, focusContentHeight (width) - 48 };
    }
    else if (! parallel)
    {
        laneBounds[0] = lanesArea;
        // Strip below the series row that serves as the drop target for creating a parallel path.
        parallelZoneBounds = { portColumnWidth, 132, w - 2 * portColumnWidth, 28 };
    }
    else
    {
        const auto c = laneCounts (true);
        // a is lane 0's width, b the shared width of lanes 1 and 2; d is the narrowest lane 0 may
        // be squeezed to.
        int a = c[0] > 0 ? rowPitch * c[0] + 64 : 44;
        int b = juce::jmax (rowPitch * juce::jmax (c[1], c[2]) + 64, 192);
        const int d = c[0] > 0 ? 192 : 44;

        if (flatView.splitOutputs)
        {
            // 274 leaves the two port columns plus the 18 px gap between lane 0 and the branch
            // lanes.
            const int u = w - 274;

            if (a + b > u)
                a = d + (int) ((juce::int64) (a - d) * juce::jmax (u - (d + 192), 0) / juce::jmax (a + b - (d + 192), 1));

            b = juce::jmax (u - a, 1);
            laneBounds[0] = { portColumnWidth, 97, a, laneHeight };
            laneBounds[1] = { a + 146, 34, b, laneHeight };
            laneBounds[2] = { a + 146, 160, b, laneHeight };
        }
        else
        {
            int f = c[3] > 0 ? rowPitch * c[3] + 64 : 44;
            const int e = c[3] > 0 ? 192 : 44;
            const int u = w - 292;

            if (a + b + f > u)
            {
                // With merged outputs, lanes 0 and 3 are scaled by the same factor toward their
                // minimums, and the branch lanes take what remains.
                const double x = (double) juce::jmax (u - (d + e + 192), 0) / (double) juce::jmax (a + b + f - (d + e + 192), 1);
                a = d + (int) (x * (a - d));
                f = e + (int) (x * (f - e));
                b = juce::jmax (u - a - f, 1);
            }

            laneBounds[0] = { portColumnWidth, 97, a, laneHeight };
            laneBounds[1] = { a + 146, 34, b, laneHeight };
            laneBounds[2] = { a + 146, 160, b, laneHeight };
            laneBounds[3] = { a + b + 164, 97, f, laneHeight };
            // Lanes are separated by 18 px gaps: lane 1 starts at a + 146 = 128 + a + 18, and lane
            // 3 starts 18 px after the branch lanes end.
            lanesArea.setWidth (a + b + f + 36);
        }
    }

    if (! focus && ! libraryOpen)
    {
        // Spare height below the fixed row content (280 parallel, 184 series); half of it is moved
        // above the content to centre it. E.g. height 480 in series gives v = 296 and a shift of
        // 148.
        const int v = height - (parallel ? 280 : 184);

        if (v >= 2)
        {
            const int shift = v / 2;
            lanesArea.translate (0, shift);

            if (! parallelZoneBounds.isEmpty())
                parallelZoneBounds.translate (0, shift);

            for (auto& bounds : laneBounds)
                if (! bounds.isEmpty())
                    bounds.translate (0, shift);
        }
    }

    // In parallel row mode each viewport sits inset inside its lane box at a fixed 100 px height;
    // otherwise it fills the box.
    const bool insetViewports = parallel && ! focus;

    for (int lane = 0; lane < 4; ++lane)
    {
        auto& viewport = *laneViewports[(size_t) lane];
        const auto& bounds = laneBounds[(size_t) lane];
        viewport.setVisible (! bounds.isEmpty());
        // Focus grids scroll vertically only, rows horizontally only.
        viewport.setScrollBarsShown (focus, ! focus);

        if (bounds.isEmpty())
            viewport.setBounds ({});
        else if (insetViewports)
            viewport.setBounds (bounds.getX() + 6, bounds.getY() + 16, bounds.getWidth() - 12, 100);
        else
            viewport.setBounds (bounds);
    }

    // The wire span is set only for the series row; it stays empty in parallel and focus layouts.
    seriesWireSpan = parallel || focus ? juce::Range<int>() : laneBounds[0].getHorizontalRange();

    // The library starts at least 14 px below the parallel strip; the dismiss area covers
    // everything above it.
    const int libraryTop = juce::jmax (parallel ? 290 : 194, parallelZoneBounds.getBottom() + 14);
    libraryArea = { 0, libraryTop, width, juce::jmax (height - libraryTop, 0) };
    dismissArea->setBounds (0, 0, width, libraryTop);

    layoutLibrary();
    // Must run after the viewport bounds are set: layoutNodes() skips lanes whose viewport is
    // empty and sizes surfaces from viewport widths.
    layoutNodes (animate);

    if (focus)
    {
        // Ports were already placed by layoutNodes(), so the union covers all visible content,
        // which is then centred vertically if it fits with 24 px to spare.
        juce::Rectangle<int> box = guitarNode->getBounds();

        for (const auto& bounds : laneBounds)
            if (! bounds.isEmpty())
                box = box.getUnion (bounds);

        for (const auto& port : ports)
            box = box.getUnion (port->getBounds());

        if (height >= box.getHeight() + 24)
        {
            const int k = height / 2 - box.getY() - box.getHeight() / 2;
            lanesArea.translate (0, k);

            for (int lane = 0; lane < 4; ++lane)
            {
                auto& bounds = laneBounds[(size_t) lane];

                if (bounds.isEmpty())
                    continue;

                bounds.translate (0, k);
                // Moving a viewport carries its surface's nodes and lane-end control with it.
                // previewSlotBounds is in board coordinates and needs its own shift.
                laneViewports[(size_t) lane]->setBounds (laneViewports[(size_t) lane]->getBounds().translated (0, k));
            }

            if (! previewSlotBounds.isEmpty())
                previewSlotBounds.translate (0, k);
        }

        // Ports are placed again because their rows derive from the node and lane-end positions
        // that just moved.
        layoutPorts();
    }

    revealLibraryTarget();
}

//==============================================================================
void SignalBoard::placeNode (juce::Component& node, juce::Rectangle<int> target, bool animate)
{
    // A node with empty bounds has not been placed yet, so it snaps into place instead of flying
    // in from the origin.
    if (animate && motionAllowed() && isShowing() && ! node.getBounds().isEmpty())
    {
        const bool moving = animator.isAnimating (&node);

        // An animation already heading to the target is left running rather than restarted. An
        // idle node already at its target only gets its alpha restored, since it may have been
        // hidden as the drag source.
        if (moving ? animator.getComponentDestination (&node) != target : node.getBounds() != target)
            animator.animateComponent (&node, target, 1.0f, moveMilliseconds, false, 1.0, 1.0);
        else if (! moving)
            node.setAlpha (1.0f);

        return;
    }

    // Snapping cancels any running animation first, otherwise the animator would keep moving the
    // node away from target.
    animator.cancelAnimation (&node, false);
    node.setBounds (target);
    node.setAlpha (1.0f);
}

void SignalBoard::layoutNodes (bool animate)
{
    // A board with no width yet has nothing to lay out; nodeLayoutCount counts only the passes
    // that get past this.
    if (getWidth() < 1)
        return;

    ++nodeLayoutCount;
    previewSlotBounds = {};

    // All gap and lane-end controls are hidden first; the lane layouts re-show only those still in
    // use, so lanes not laid out this pass keep theirs hidden.
    for (auto& gap : gapControls)
        gap->setVisible (false);

    for (auto& control : laneEndControls)
        control->setVisible (false);

    const bool focus = focusMode && ! libraryOpen;
    const juce::String gapTooltip = flatView.parallel ? "Add a pedal here" : "Add a pedal or create a parallel path here";

    for (auto& gap : gapControls)
        gap->setTooltip (gapTooltip);

    for (int lane = 0; lane < laneCount(); ++lane)
    {
        const auto entries = laneEntries (lane);

        if (laneViewports[(size_t) lane]->getBounds().isEmpty())
            continue;

        if (focus)
            layoutLaneGrid (lane, entries, animate);
        else
            layoutLaneRow (lane, entries, animate);
    }

    // The dragged node is not among any lane's entries, so it keeps its old bounds; it is stopped
    // and made transparent instead.
    if (previewDragged >= 0 && previewDragged < effectTypeCount)
    {
        auto& dragged = *nodes[(size_t) previewDragged];
        animator.cancelAnimation (&dragged, false);
        dragged.setAlpha (0.0f);
    }

    // A drop that would create a parallel path shows its preview in the parallel strip rather than
    // in a lane.
    if (previewMakesParallel)
        previewSlotBounds = parallelZoneBounds;

    // The timer keeps ports and wires following nodes while the animator moves them.
    if (animator.isAnimating())
        startTimerHz (60);

    layoutPorts();
    keepEditedNodeInView();
}

// entryBounds maps an entry index to a rectangle in surface coordinates; gapBounds derives a gap
// control's rectangle from its node's rectangle.
void SignalBoard::placeEntries (juce::Component& surface, const std::vector<int>& entries, bool animate,
                                const std::function<juce::Rectangle<int> (int)>& entryBounds,
                                const std::function<juce::Rectangle<int> (juce::Rectangle<int>)>& gapBounds)
{
    for (int k = 0; k < (int) entries.size(); ++k)
    {
        const auto target = entryBounds (k);
        const int slot = entries[(size_t) k];

        if (slot == placeholder)
        {
            // The placeholder takes up a position like a node, but only its rectangle is recorded,
            // converted to board coordinates.
            previewSlotBounds = getLocalArea (&surface, target);
            continue;
        }

        placeNode (*nodes[(size_t) slot], target, animate);

        // Gap controls would stand in the way of a drag preview's moving gap.
        if (previewDragged < 0)
        {
            // Gap controls are indexed by the slot they sit in front of.
            auto& gap = *gapControls[(size_t) slot];
            gap.setBounds (gapBounds (target));
            gap.setVisible (true);
            gap.toFront (false);
        }
    }
}

void SignalBoard::layoutLaneRow (int lane, const std::vector<int>& entries, bool animate)
{
    auto& viewport = *laneViewports[(size_t) lane];
    auto* surface = viewport.getViewedComponent();
    auto& laneEnd = *laneEndControls[(size_t) lane];
    const int viewWidth = viewport.getMaximumVisibleWidth();
    const int n = (int) entries.size();

    int heldWidth = 0;

    // While this lane's own node is dragged, the surface keeps the width it had with that node
    // present, so the scroll range does not shrink mid-drag. E.g. 3 present nodes give 128 * 3 +
    // 52 = 436.
    if (previewDragged >= 0 && previewDragged < effectTypeCount && flatView.present[(size_t) previewDragged]
        && laneOf (previewDragged) == lane)
    {
        int j = 0;
        for (int t = 0; t < effectTypeCount; ++t)
            j += flatView.present[(size_t) t] && laneOf (t) == lane ? 1 : 0;

        heldWidth = j > 0 ? rowPitch * j + 52 : 80;
    }

    laneEnd.setVisible (true);

    if (n == 0)
    {
        // An empty lane shows only its lane-end control, at x 10, or at x 0 when the viewport is
        // under 60 px wide.
        surface->setSize (juce::jmax (viewWidth, heldWidth), viewport.getHeight());
        laneEnd.setBounds (viewWidth < 60 ? 0 : 10, 30, laneEndSize, laneEndSize);
        return;
    }

    surface->setSize (juce::jmax (rowPitch * n + 52, heldWidth, viewWidth), rowContentHeight);
    // The lane-end control follows the last node: with n = 2 the nodes sit at x 28 and 156, the
    // second ends at 256, the control sits at 268 and the surface is 308 wide.
    laneEnd.setBounds (rowPitch * n + 12, 30, laneEndSize, laneEndSize);

    placeEntries (*surface, entries, animate,
                  [] (int k) { return juce::Rectangle<int> (28 + rowPitch * k, 4, nodeWidth, nodeHeight); },
                  [] (juce::Rectangle<int> node) { return juce::Rectangle<int> (node.getX() - 28, 32, 28, 28); });
}

void SignalBoard::layoutLaneGrid (int lane, const std::vector<int>& entries, bool animate)
{
    auto& viewport = *laneViewports[(size_t) lane];
    auto* surface = viewport.getViewedComponent();
    auto& laneEnd = *laneEndControls[(size_t) lane];
    const int viewWidth = viewport.getMaximumVisibleWidth();
    const int n = (int) entries.size();
    // Columns that fit in the view width less 52 px of margin, at least one. E.g. a width of 400
    // gives 348 / 120 = 2 columns, and 5 entries then need 3 rows.
    const int columns = juce::jmax ((viewWidth - 52) / focusPitchX, 1);
    const int rows = juce::jmax (ceilDiv (n, columns), 1);
    // Lane 1 of a parallel layout fills from the bottom row upward.
    const bool bottomUp = flatView.parallel && lane == 1;
    const auto displayRow = [rows, bottomUp] (int row) { return bottomUp ? rows - 1 - row : row; };

    surface->setSize (viewWidth, focusPitchY * rows - 20);
    // The grid wraps instead of scrolling sideways, so any horizontal scroll offset is reset.
    viewport.setViewPosition (0, viewport.getViewPositionY());

    placeEntries (*surface, entries, animate,
                  [columns, &displayRow] (int k) {
                      return juce::Rectangle<int> (28 + focusPitchX * (k % columns), focusPitchY * displayRow (k / columns),
                                                   nodeWidth, nodeHeight);
                  },
                  [] (juce::Rectangle<int> node) { return juce::Rectangle<int> (node.getX() - 24, node.getY() + 28, 24, 28); });

    // The lane-end control sits 10 px right of the last node (28 + 100 + 10 = 138 plus its column
    // offset), or at x 28 on the first displayed row for an empty lane.
    const int endX = n > 0 ? 138 + focusPitchX * ((n - 1) % columns) : 28;
    const int endRow = n > 0 ? displayRow ((n - 1) / columns) : displayRow (0);
    laneEnd.setBounds (endX, focusPitchY * endRow + 26, laneEndSize, laneEndSize);
    laneEnd.setVisible (true);
}

void SignalBoard::timerCallback()
{
    // Ports track node centres through laneRowCentreY(), so they are re-placed on every animation
    // frame.
    layoutPorts();
    repaint();

    if (! animator.isAnimating())
        stopTimer();
}

//==============================================================================
int SignalBoard::focusEndRow (int lane) const
{
    const auto& viewport = *laneViewports[(size_t) lane];
    const auto& laneEnd = *laneEndControls[(size_t) lane];
    // A hidden lane-end control yields 0, which the clamp below turns into the top of the
    // viewport.
    const int centre = laneEnd.isVisible() ? getLocalArea (&laneEnd, laneEnd.getLocalBounds()).getCentreY() : 0;
    const int top = viewport.getY() + 8;
    const int bottom = viewport.getBottom() - 8;
    // The lane-end centre, in board coordinates, is kept within the viewport inset by 8 px.
    return juce::jmax (top, juce::jmin (centre, bottom));
}

void SignalBoard::layoutPorts()
{
    if (getWidth() < 1 || ports[0] == nullptr)
        return;

    const bool focus = focusMode && ! libraryOpen;

    if (flatView.parallel)
    {
        // The split button sits at the junction after lane 0: 9 px past it in rows, 36 px in focus
        // mode.
        const int junctionX = laneBounds[0].getRight() + (focus ? 36 : 9);
        splitButton->setBounds (juce::Rectangle<int> (splitButtonSize, splitButtonSize)
                                    .withCentre ({ junctionX, laneRowCentreY (0) }));
    }
    else
    {
        splitButton->setBounds ({});
    }

    const int inputTop = laneRowCentreY (0) - portHeight / 2;
    ports[0]->setBounds (0, inputTop, portWidth, portHeight);
    // The instrument node sits 50 px above the input port's top but never above y 0.
    guitarNode->setBounds (0, juce::jmax (inputTop, 50) - 50, portWidth, instrumentHeight);

    // Output ports are right-aligned, or at x 0 when the board is narrower than a port.
    const int x = juce::jmax (getWidth(), portWidth) - portWidth;
    const auto rowOf = [this, focus] (int lane) { return focus ? focusEndRow (lane) : laneRowCentreY (lane); };

    if (flatView.parallel && flatView.splitOutputs)
    {
        // Each split output is centred on its branch lane's row (40 = portHeight / 2).
        ports[1]->setBounds (x, rowOf (1) - 40, portWidth, portHeight);
        ports[2]->setBounds (x, rowOf (2) - 40, portWidth, portHeight);
    }
    else
    {
        const int row = rowOf (flatView.parallel ? 3 : 0);
        // Both outputs stack around the final lane's row with an 8 px gap: one spans row - 84 to
        // row - 4, the other row + 4 to row + 84.
        ports[1]->setBounds (x, row - 84, portWidth, portHeight);
        ports[2]->setBounds (x, row + 4, portWidth, portHeight);
    }
}

int SignalBoard::laneRowCentreY (int lane) const
{
    if (lane < 0 || lane > 3)
        return 0;

    const auto& viewport = *laneViewports[(size_t) lane];
    const bool focus = focusMode && ! libraryOpen;

    // The row is taken from the first present, non-dragged node in chain order. An empty lane
    // falls back to its lane-end control, then to 42 px below the viewport top.
    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int slot = flatView.order[(size_t) position];

        if (slot < 0 || slot >= effectTypeCount || slot == previewDragged || ! flatView.present[(size_t) slot]
            || laneOf (slot) != lane)
            continue;

        const int centre = nodeBounds (slot).getCentreY();
        return focus ? juce::jmax (viewport.getY() + 8, juce::jmin (centre, viewport.getBottom() - 8)) : centre;
    }

    const auto& laneEnd = *laneEndControls[(size_t) lane];

    if (laneEnd.isVisible() && ! laneEnd.getBounds().isEmpty())
        return getLocalArea (&laneEnd, laneEnd.getLocalBounds()).getCentreY();

    return viewport.getY() + 42;
}

int SignalBoard::laneEndCentreY (int lane) const
{
    if (lane < 0 || lane > 3)
        return 8;

    // Outside focus mode the lane end is on the same row as the nodes; in focus mode it follows
    // the lane-end control's own row.
    if (! focusMode || libraryOpen)
        return laneRowCentreY (lane);

    return focusEndRow (lane);
}

//==============================================================================
std::array<juce::Rectangle<int>, 4> SignalBoard::focusLaneBounds (int width) const
{
    const int wf = juce::jmax (width, minimumFocusWidth);
    auto c = laneCounts (false);

    // A node dragged in from outside the lane (from the library, absent from the chain, or from
    // another parallel lane) is counted so the grid makes room for it. In series it always counts
    // toward lane 0.
    if (previewDragged >= 0 && previewLane >= 0 && previewLane < 4)
    {
        const bool fromElsewhere = previewDragged >= effectTypeCount || ! flatView.present[(size_t) previewDragged]
                                   || (flatView.parallel && laneOf (previewDragged) != previewLane);

        if (fromElsewhere)
            ++c[(size_t) (flatView.parallel ? previewLane : 0)];
    }

    std::array<juce::Rectangle<int>, 4> lanes {};
    const auto rowsFor = [] (int count, int columns) { return juce::jmax (ceilDiv (count, columns), 1); };
    const auto columnsOf = [] (int groupWidth) { return juce::jmax ((groupWidth - 52) / focusPitchX, 1); };

    if (! flatView.parallel)
    {
        // 308 = two port columns plus 52 px of margin. E.g. a width of 800 with 7 nodes gives 492
        // / 120 = 4 columns, 2 rows and a lane height of 188.
        const int columns = juce::jmax ((wf - 308) / focusPitchX, 1);
        lanes[0] = { portColumnWidth, 48, wf - 2 * portColumnWidth, rowsFor (c[0], columns) * focusPitchY - 20 };
        return lanes;
    }

    const bool merged = ! flatView.splitOutputs;
    const int cB = juce::jmax (c[1], c[2]);
    // Groups start at one column (52 + 120 = 172 px), or at 64 px when empty; lanes 1 and 2 share
    // group B's width and take the larger count.
    int w0 = c[0] > 0 ? 172 : 64;
    int wB = cB > 0 ? 172 : 64;
    int w3 = c[3] > 0 ? 172 : 64;
    int cols0 = 1, colsB = 1, cols3 = 1;
    const int groups = merged ? 3 : 2;
    // Width left after the groups, 72 px per gap between groups and 184 px of fixed margin.
    int spare = wf - 72 * groups - w0 - wB - 184 - (merged ? w3 : 0);

    // Each extra column goes to the group whose count per column is highest, considering only
    // groups with more nodes than columns; ties go to the earlier group. E.g. width 1200 merged,
    // counts 2/3/1: spare 284 gives B a column (3 > 2), then lane 0 (2 > 1.5), leaving 44.
    while (spare >= focusPitchX)
    {
        int candidate = -1;
        double ratio = 0.0;
        const auto consider = [&candidate, &ratio] (int group, int count, int columns) {
            if (count <= columns)
                return;

            const double r = (double) count / (double) columns;

            if (candidate < 0 || r > ratio)
            {
                candidate = group;
                ratio = r;
            }
        };

        consider (0, c[0], cols0);
        consider (1, cB, colsB);

        if (merged)
            consider (3, c[3], cols3);

        if (candidate < 0)
            break;

        if (candidate == 0)      { w0 += focusPitchX; ++cols0; }
        else if (candidate == 1) { wB += focusPitchX; ++colsB; }
        else                     { w3 += focusPitchX; ++cols3; }

        spare -= focusPitchX;
    }

    // Leftover width goes to the branch lanes, and rows are recomputed from final widths, so this
    // may add a column to them.
    wB += juce::jmax (spare, 0);

    const int rows0 = rowsFor (c[0], columnsOf (w0));
    const int rows1 = rowsFor (c[1], columnsOf (wB));
    const int rows2 = rowsFor (c[2], columnsOf (wB));
    const int rows3 = rowsFor (c[3], columnsOf (w3));
    const int hA = rows1 * focusPitchY;
    // Lanes 0 and 3 sit level with the space between lane 1 and lane 2, no higher than y 48.
    const int y0 = juce::jmax (hA + 7, 48);

    lanes[0] = { portColumnWidth, y0, w0, rows0 * focusPitchY - 20 };
    lanes[1] = { w0 + 200, 48, wB, hA - 20 };
    lanes[2] = { w0 + 200, hA + 70, wB, rows2 * focusPitchY - 20 };

    if (merged)
        lanes[3] = { w0 + wB + 272, y0, w3, rows3 * focusPitchY - 20 };

    return lanes;
}

int SignalBoard::focusLaneHeight (int lane, int width) const
{
    if (lane < 0 || lane > 3)
        return 0;

    return focusLaneBounds (width)[(size_t) lane].getHeight();
}

int SignalBoard::focusContentHeight (int width) const
{
    // Called before any node exists at the new size, so port and instrument positions are
    // estimated from lane rectangles in the same way layoutPorts() places them, plus a 24 px
    // margin.
    const auto lanes = focusLaneBounds (width);
    juce::Rectangle<int> box;

    for (const auto& lane : lanes)
        if (! lane.isEmpty())
            box = box.isEmpty() ? lane : box.getUnion (lane);

    const int lane0Top = lanes[0].getY();
    box = box.getUnion ({ 0, lane0Top + 2, portWidth, portHeight });
    box = box.getUnion ({ 0, juce::jmax (lane0Top - 48, 0), portWidth, instrumentHeight });

    const int x = juce::jmax (width, portWidth) - portWidth;

    if (flatView.parallel && flatView.splitOutputs)
    {
        box = box.getUnion ({ x, lanes[1].getY() + 2, portWidth, portHeight });
        box = box.getUnion ({ x, lanes[2].getBottom() - 2 - portHeight, portWidth, portHeight });
    }
    else
    {
        const int bottom = lanes[flatView.parallel ? 3 : 0].getBottom();
        box = box.getUnion ({ x, bottom - 126, portWidth, portHeight });
        box = box.getUnion ({ x, bottom + 42 - portHeight, portWidth, portHeight });
    }

    return box.getHeight() + 24;
}

//==============================================================================
void SignalBoard::scrollLaneToEnd (int lane)
{
    if (lane < 0 || lane > 3)
        return;

    auto& viewport = *laneViewports[(size_t) lane];
    // Scrolls so the right end of the surface is visible, or to 0 when the content fits; the
    // vertical position is kept.
    viewport.setViewPosition (juce::jmax (0, viewport.getViewedComponent()->getWidth() - viewport.getMaximumVisibleWidth()),
                              viewport.getViewPositionY());
    repaint();
}

void SignalBoard::keepEditedNodeInView()
{
    if (editingEffect < 0 || editingEffect >= effectTypeCount || ! flatView.present[(size_t) editingEffect])
    {
        // Resetting the cache makes the next edited node get revealed even if it matches the
        // previous one.
        revealedEditing = { -1, -1, -1, -1 };
        return;
    }

    // Lanes scroll sideways only in their row layout; the focus layout wraps them into grids instead.
    if (focusMode && ! libraryOpen)
        return;

    const int lane = laneOf (editingEffect);
    const auto entries = laneEntries (lane);
    // A node missing from the entries (being dragged) gets position entries.size().
    const auto place = (int) (std::find (entries.begin(), entries.end(), editingEffect) - entries.begin());
    const std::array<int, 4> now { editingEffect, lane, place, laneViewports[(size_t) lane]->getMaximumVisibleWidth() };
    // Revealing happens only when the node, its lane, its position or the view width changes, so
    // other relayouts leave the user's scrolling alone; a viewport with no width yet is skipped.
    if (now == revealedEditing || now[3] <= 0)
        return;

    revealedEditing = now;
    revealNode (editingEffect);
}

int SignalBoard::laneContentWidth (int lane) const
{
    return lane >= 0 && lane <= 3 ? laneViewports[(size_t) lane]->getViewedComponent()->getWidth() : 0;
}

int SignalBoard::laneScrollPosition (int lane) const
{
    return lane >= 0 && lane <= 3 ? laneViewports[(size_t) lane]->getViewPositionX() : 0;
}

void SignalBoard::setRoutingExpanded (bool) {}

juce::Rectangle<int> SignalBoard::nodeBounds (int slot) const
{
    if (slot < 0 || slot >= effectTypeCount)
        return {};

    const auto& node = *nodes[(size_t) slot];
    return getLocalArea (&node, node.getLocalBounds());
}

juce::Rectangle<int> SignalBoard::portBounds (int port) const
{
    return port >= 0 && port < 3 ? ports[(size_t) port]->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::guitarNodeBounds() const
{
    return guitarNode->getBounds();
}

juce::Rectangle<int> SignalBoard::splitMenuBounds() const
{
    return flatView.parallel ? splitButton->getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::libraryTargetLaneBounds() const
{
    // Lanes at or beyond laneCount() are rejected here, unlike rawLibraryTargetBounds(), which
    // accepts 0..3.
    if (! libraryOpen || libraryTargetLane < 0 || libraryTargetLane >= laneCount())
        return {};

    return laneBounds[(size_t) libraryTargetLane];
}

juce::Rectangle<int> SignalBoard::rawLibraryTargetBounds() const
{
    if (! libraryOpen || libraryTargetLane < 0 || libraryTargetLane > 3 || laneBounds[(size_t) libraryTargetLane].isEmpty())
        return {};

    // Replacing marks the whole node; inserting marks a 12 px bar centred on the gap control, or
    // 14 px left of the node when the gap is hidden, with a height of at least 32.
    if (replaceTarget >= 0)
        return nodeBounds (replaceTarget);

    if (libraryTargetBefore >= 0 && libraryTargetBefore < effectTypeCount)
    {
        const auto node = nodeBounds (libraryTargetBefore);
        const auto& gap = *gapControls[(size_t) libraryTargetBefore];
        const int cx = gap.isVisible() && ! gap.getBounds().isEmpty() ? getLocalArea (&gap, gap.getLocalBounds()).getCentreX()
                                                                       : node.getX() - 14;
        return { cx - 6, node.getY() + 2, 12, juce::jmax (node.getHeight(), 36) - 4 };
    }

    const auto& laneEnd = *laneEndControls[(size_t) libraryTargetLane];
    return laneEnd.isVisible() ? getLocalArea (&laneEnd, laneEnd.getLocalBounds()) : juce::Rectangle<int>();
}

juce::Rectangle<int> SignalBoard::libraryTargetBounds() const
{
    const auto raw = rawLibraryTargetBounds();

    if (raw.isEmpty())
        return {};

    // Clipped to the lane's viewport so a marker scrolled out of view is not reported as visible.
    return raw.getIntersection (laneViewports[(size_t) libraryTargetLane]->getBounds());
}

void SignalBoard::revealLibraryTarget()
{
    auto raw = rawLibraryTargetBounds();

    // Skipped while a drag preview is active.
    if (raw.isEmpty() || previewDragged >= 0)
        return;

    // An insertion marker is widened to include the node after it, so both come into view
    // together.
    if (replaceTarget < 0 && libraryTargetBefore >= 0 && libraryTargetBefore < effectTypeCount)
        raw = raw.getUnion (nodeBounds (libraryTargetBefore));

    auto& viewport = *laneViewports[(size_t) libraryTargetLane];
    const auto view = viewport.getBounds();
    int position = viewport.getViewPositionX();
    const int left = raw.getX() - (view.getX() + 4);
    const int right = raw.getRight() - (view.getRight() - 4);

    // Scrolls by the overflow past a 4 px inset, preferring the right edge. E.g. view 200..600
    // with the marker ending at 650 gives 650 - 596 = 54 px.
    if (right > 0)
        position += right;
    else if (left < 0)
        position += left;

    viewport.setViewPosition (juce::jmax (position, 0), 0);
}

juce::Rectangle<int> SignalBoard::meterBarBounds (int port) const
{
    if (port < 0 || port > 2)
        return {};

    const auto bounds = portBounds (port);
    // The port's meter rectangle, offset from port-local to board coordinates.
    return PortNode::meterArea (bounds.getWidth()) + bounds.getPosition();
}

juce::Rectangle<int> SignalBoard::spectrumBounds (int port) const
{
    if (port < 0 || port > 2)
        return {};

    const auto bounds = portBounds (port);
    return PortNode::spectrumArea (bounds.getWidth()) + bounds.getPosition();
}

NodeContentLayout SignalBoard::effectNodeLayout (int slot) const
{
    if (slot < 0 || slot >= effectTypeCount)
        return {};

    return nodes[(size_t) slot]->contentLayout();
}

bool SignalBoard::hasReadableNodeSizes() const
{
    for (int t = 0; t < effectTypeCount; ++t)
    {
        const auto& node = *nodes[(size_t) t];

        // Only present nodes are checked; any present node under 80 x 75 makes the sizes
        // unreadable.
        if (flatView.present[(size_t) t] && (node.getWidth() < 80 || node.getHeight() < 75))
            return false;
    }

    return true;
}

} // namespace ombrel
