/*
 * Draws the board's signal wiring and the library's overlays. Small helpers build polylines, move
 * them sideways and round their corners. SignalBoard members turn laneBounds, the lane row and end
 * centres, port bounds and flatView into the input feed, the split from lane 0 into lanes 1 and 2,
 * the merge into lane 3 as two strands, and the outputs. paint lays the lane surfaces, wires and
 * drag feedback under the children, and paintOverChildren adds the library target marker and
 * badge. In the compact focus layout, wires inside lanes come from laneWire and are painted by
 * paintLaneSurface on each lane's surface.
 */
#include "board/SignalBoard.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

#include <vector>

namespace ombrel
{
namespace
{
// Path A and every shared wire are blue, path B purple.
constexpr std::uint32_t blue = 0xff65a9ff;
constexpr std::uint32_t purple = 0xffac86ff;

// Radius for every rounded wire corner.
constexpr float cornerRadius = 8.0f;
constexpr float wireWidth = 2.25f;
constexpr float strandOffset = 3.0f;     // the two strands of a shared wire sit this far above and below its row
constexpr float focusJoint = 36.0f;      // the split leaves lane 0 this far right in the compact layout
// The split leaves lane 0 this far right in the regular layout.
constexpr float plainJoint = 9.0f;
constexpr int outputApproach = 28;       // the shared output line stops this far left of Out 1
constexpr int rowTurn = 20;              // a lane wire turns down this far right of a row's last node
constexpr int rowReturn = 7;             // ... and comes back at this x for the next row

using Points = std::vector<juce::Point<float>>;

// Draws a single line of text, shrunk to fit the area if needed, in the given colour and interface
// font.
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, juce::Colour colour,
            bool bold, int justification)
{
    g.setColour (colour);
    g.setFont (interfaceFont (height, bold));
    g.drawFittedText (text, area, justification, 1);
}

juce::Path rounded (const juce::Path& path)
{
    // Rounds each corner of a polyline into an arc, so wires turn smoothly instead of at sharp
    // right angles.
    return path.createPathWithRoundedCorners (cornerRadius);
}

juce::Path polyline (const Points& points)
{
    juce::Path path;

    // An empty point list gives an empty path, which strokeWire then skips.
    if (points.empty())
        return path;

    path.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);

    return path;
}

/** The polyline moved sideways by `offset`: each point along its segment's normal (the direction turned by
    90 degrees, so a positive offset moves a rightward segment down), and a corner along the sum of the two
    normals it joins, which keeps a right-angled strand exactly `offset` away from both legs. */
Points offsetPolyline (const Points& points, float offset)
{
    // A zero offset or a single point has no segment to move along, so the points come back
    // unchanged.
    if (offset == 0.0f || points.size() < 2)
        return points;

    std::vector<juce::Point<float>> normals;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto d = points[i + 1] - points[i];
        const float length = std::hypot (d.x, d.y);
        // A zero-length segment gets a zero normal, so points that take their normal from it stay
        // where they are.
        normals.push_back (length > 0.0f ? juce::Point<float> (-d.y / length, d.x / length) : juce::Point<float>());
    }

    Points moved;

    for (size_t i = 0; i < points.size(); ++i)
    {
        // The first point takes its segment's normal; every later point takes the normal of the
        // segment that ends there.
        auto normal = i == 0 ? normals.front() : normals[i - 1];

        // At a real corner the two normals add. A rightward leg then a downward leg have normals
        // (0, 1) and (-1, 0), so with offset 3 the corner moves by (-3, 3): 3 below the first leg
        // and 3 left of the second. Collinear segments have equal normals and keep a single one.
        if (i > 0 && i + 1 < points.size() && normals[i] != normals[i - 1])
            normal = normals[i - 1] + normals[i];

        moved.push_back (points[i] + normal * offset);
    }

    return moved;
}

void strokeWire (juce::Graphics& g, const juce::Path& wire, juce::Colour colour, float alpha, float width)
{
    if (wire.isEmpty())
        return;

    g.setColour (colour.withAlpha (alpha));
    g.strokePath (wire, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeLine (juce::Graphics& g, juce::Line<float> line, juce::Colour colour, float alpha, float width)
{
    if (line.getStart() == line.getEnd())
        return;

    g.setColour (colour.withAlpha (alpha));
    g.drawLine (line, width);
}
} // namespace

//==============================================================================
bool SignalBoard::focusWiring() const
{
    // Focus wiring needs the compact layout with the library closed; opening the library brings
    // back the board-level straight lane wires.
    return focusMode && ! libraryOpen;
}

juce::Point<float> SignalBoard::splitJunction() const
{
    // Where lane 0's row leaves for the split: just past lane 0's right edge, farther out in focus
    // wiring.
    return { (float) laneBounds[0].getRight() + (focusWiring() ? focusJoint : plainJoint), (float) laneRowCentreY (0) };
}

juce::Path SignalBoard::laneWire (int lane, bool lowerStrand) const
{
    // Lane wires exist only in focus wiring, for a lane in range. The path is in the lane
    // surface's coordinates, because paintLaneSurface draws it there.
    if (! focusWiring() || lane < 0 || lane >= laneCount())
        return {};

    const auto& surface = *laneViewports[(size_t) lane]->getViewedComponent();
    std::vector<juce::Rectangle<float>> boxes;

    // Walks flatView.order so boxes come in signal order. It skips invalid, absent and dragged
    // nodes and nodes of other lanes, and maps each box from the node's parent into surface
    // coordinates.
    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int node = flatView.order[(size_t) position];

        if (node < 0 || node >= effectTypeCount || node == previewDragged || ! flatView.present[(size_t) node]
            || laneOf (node) != lane)
            continue;

        const auto& shown = *nodes[(size_t) node];
        boxes.push_back (surface.getLocalArea (shown.getParentComponent(), shown.getBounds()).toFloat());
    }

    const auto& laneEnd = *laneEndControls[(size_t) lane];
    const float endY = laneEnd.getBounds().toFloat().getCentreY();
    const float right = (float) surface.getWidth();
    std::vector<Points> lines;

    // An empty lane gets one straight wire at the lane-end control's height across the whole
    // surface.
    if (boxes.empty())
    {
        lines.push_back ({ { 0.0f, endY }, { right, endY } });
    }
    else
    {
        const auto& first = boxes.front();
        // Lead-in from the surface's left edge to the first node, at that node's centre height.
        lines.push_back ({ { 0.0f, first.getCentreY() }, { first.getX(), first.getCentreY() } });

        for (size_t k = 1; k < boxes.size(); ++k)
        {
            const auto& previous = boxes[k - 1];
            const auto& next = boxes[k];
            const float y = previous.getCentreY();

            // Nodes with exactly the same top edge count as one row and are joined straight at the
            // previous node's centre height.
            if (previous.getY() == next.getY())
            {
                lines.push_back ({ { previous.getRight(), y }, { next.getX(), y } });
                continue;
            }

            // On a row change the wire turns down rowTurn past the previous node and runs left
            // through the middle of the row gap. It then drops at x = rowReturn and enters the
            // next node from its left. For rows spanning y 10-50 and 80-120, gapY is (50 + 80) / 2
            // = 65.
            const auto& upper = previous.getY() < next.getY() ? previous : next;
            const auto& lower = previous.getY() < next.getY() ? next : previous;
            const float gapY = (upper.getBottom() + lower.getY()) / 2.0f;
            const float turnX = previous.getRight() + (float) rowTurn;
            lines.push_back ({ { previous.getRight(), y }, { turnX, y }, { turnX, gapY }, { (float) rowReturn, gapY },
                               { (float) rowReturn, next.getCentreY() }, { next.getX(), next.getCentreY() } });
        }

        // The exit runs from the last node's right edge to the surface edge at the lane-end
        // control's height.
        lines.push_back ({ { boxes.back().getRight(), endY }, { right, endY } });
    }

    // Only lane 3 of a parallel rig carries two strands: path A runs strandOffset above the row
    // and path B below it, matching mergeWire's end points.
    const float offset = lane == 3 && flatView.parallel ? (lowerStrand ? strandOffset : -strandOffset) : 0.0f;
    juce::Path wire;

    for (const auto& line : lines)
        wire.addPath (polyline (offsetPolyline (line, offset)));

    return rounded (wire);
}

juce::Path SignalBoard::splitReturnWire() const
{
    if (! flatView.parallel || ! focusWiring())
        return {};

    // Carries lane 0's exit back to its row and on to the split junction; when the exit sits off
    // the row, it steps 12 px right and turns vertically first.
    const float right = (float) laneBounds[0].getRight();
    const float row = (float) laneRowCentreY (0);
    const float exit = (float) laneEndCentreY (0);
    Points points { { right, exit } };

    if (exit != row)
    {
        points.push_back ({ right + 12.0f, exit });
        points.push_back ({ right + 12.0f, row });
    }

    points.push_back ({ right + focusJoint, row });
    return rounded (polyline (points));
}

juce::Path SignalBoard::splitWire (int branch) const
{
    if (! flatView.parallel || (branch != 0 && branch != 1))
        return {};

    const bool focus = focusWiring();
    const auto& from = laneBounds[0];
    const auto& to = laneBounds[(size_t) branch + 1];
    // In focus wiring a branch starts at the junction and turns 14 px before its lane. Otherwise
    // it starts at lane 0's edge and turns midway: lane 0 ending at x 200 with lane 1 at x 260
    // turns at 230.
    const float startX = (float) from.getRight() + (focus ? focusJoint : 0.0f);
    const float turnX = focus ? (float) to.getX() - 14.0f : (float) (from.getRight() + to.getX()) / 2.0f;
    const float row = (float) laneRowCentreY (0);
    const float branchRow = (float) laneRowCentreY (branch + 1);

    return rounded (polyline ({ { startX, row }, { turnX, row }, { turnX, branchRow }, { (float) to.getX(), branchRow } }));
}

juce::Path SignalBoard::mergeWire (int branch) const
{
    // Merges exist only when a parallel rig shares its outputs; split outputs leave lanes 1 and 2
    // straight to their ports.
    if (! flatView.parallel || flatView.splitOutputs || (branch != 0 && branch != 1))
        return {};

    const auto& from = laneBounds[(size_t) branch + 1];
    const auto& to = laneBounds[3];
    const float y = (float) laneEndCentreY (branch + 1);
    const float midX = (float) (from.getRight() + to.getX()) / 2.0f;
    // Branch 0 ends on lane 3's upper strand and branch 1 on the lower, so each path's colour
    // continues through lane 3.
    const float endY = (float) laneRowCentreY (3) + (branch == 0 ? -strandOffset : strandOffset);

    return rounded (polyline ({ { (float) from.getRight(), y }, { midX, y }, { midX, endY }, { (float) to.getX(), endY } }));
}

juce::Line<float> SignalBoard::sharedOutputWire() const
{
    // With split outputs there is no shared line, and the empty Line makes strokeLine draw
    // nothing.
    if (flatView.parallel && flatView.splitOutputs)
        return {};

    const int lane = flatView.parallel ? 3 : 0;
    const int right = laneBounds[(size_t) lane].getRight();
    const float y = (float) laneEndCentreY (lane);
    // The line runs from the last lane's right edge to outputApproach short of Out 1. jmax stops
    // it from running backwards when Out 1 is closer than that; it then has zero length and is
    // skipped.
    return { (float) right, y, (float) juce::jmax (right, ports[1]->getX() - outputApproach), y };
}

juce::Line<float> SignalBoard::sharedOutputStrand (int output) const
{
    if ((output != 1 && output != 2) || (flatView.parallel && flatView.splitOutputs))
        return {};

    const auto line = sharedOutputWire();
    // In a parallel rig output 1 takes the upper strand and output 2 the lower; a series rig feeds
    // both outputs from the one centre line.
    const float offset = flatView.parallel ? (output == 1 ? -strandOffset : strandOffset) : 0.0f;
    return { line.getStart().translated (0.0f, offset), line.getEnd().translated (0.0f, offset) };
}

juce::Path SignalBoard::outputWire (int output) const
{
    if (output != 1 && output != 2)
        return {};

    const auto port = ports[(size_t) output]->getBounds();
    // The wire ends 2 px inside the port so no gap shows at its edge.
    const juce::Point<float> end ((float) port.getX() + 2.0f, (float) port.getCentreY());

    // Split outputs run straight from lane 1 to port 1 and from lane 2 to port 2, with no
    // rounding.
    if (flatView.parallel && flatView.splitOutputs)
    {
        const juce::Point<float> start ((float) laneBounds[(size_t) output].getRight(), (float) laneEndCentreY (output));
        return polyline ({ start, end });
    }

    const auto start = sharedOutputStrand (output).getEnd();
    const float midX = (start.x + end.x) / 2.0f;
    // Otherwise the wire steps from the shared strand's end to the port, turning at the midpoint
    // between them.
    return rounded (polyline ({ start, { midX, start.y }, { midX, end.y }, end }));
}

//==============================================================================
void SignalBoard::paint (juce::Graphics& g)
{
    g.fillAll (productColour (0xff0b111b));

    // Each lane sits on a soft surface so that an empty lane still reads as a place to add to.
    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& bounds = laneBounds[(size_t) lane];

        if (bounds.isEmpty())
            continue;

        g.setColour (productColour (0xff111a28));
        g.fillRoundedRectangle (bounds.toFloat(), 10.0f);
        g.setColour (productColour (0xff1d2a3d));
        g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f), 10.0f, 1.0f);
    }

    // The open library gets its own panel with a 1 px line along its top edge.
    if (libraryOpen && ! libraryArea.isEmpty())
    {
        g.setColour (productColour (0xff0e1624));
        g.fillRect (libraryArea);
        g.setColour (productColour (0xff1d2a3d));
        g.fillRect (libraryArea.withHeight (1));
    }

    const auto a = productColour (blue);
    const auto b = productColour (purple);
    const bool focus = focusWiring();
    const bool parallel = flatView.parallel;
    // Outputs are shared unless a parallel rig splits them.
    const bool shared = ! (parallel && flatView.splitOutputs);

    const auto instrument = guitarNode->getBounds();
    const auto input = ports[0]->getBounds();
    // The instrument feeds the input port from above with a straight wire.
    strokeLine (g, { (float) instrument.getCentreX(), (float) instrument.getBottom(), (float) input.getCentreX(), (float) input.getY() },
                a, 0.85f, wireWidth);

    if (parallel)
    {
        // Outside focus wiring each lane gets a straight wire at its row. Lane 3 gets two strands,
        // and the lane under a drop (dropLane) is drawn brighter and thicker.
        if (! focus)
        {
            for (int lane = 0; lane < laneCount(); ++lane)
            {
                const auto& bounds = laneBounds[(size_t) lane];
                const float y = (float) laneRowCentreY (lane);
                const juce::Line<float> line ((float) bounds.getX(), y, (float) bounds.getRight(), y);

                if (lane == 3)
                {
                    strokeLine (g, { line.getStart().translated (0.0f, -strandOffset), line.getEnd().translated (0.0f, -strandOffset) },
                                a, 0.8f, wireWidth);
                    strokeLine (g, { line.getStart().translated (0.0f, strandOffset), line.getEnd().translated (0.0f, strandOffset) },
                                b, 0.8f, wireWidth);
                    continue;
                }

                const bool hovered = lane == dropLane;
                strokeLine (g, line, lane == 2 ? b : a, hovered ? 0.95f : 0.75f, hovered ? 2.75f : wireWidth);
            }
        }

        // Split and merge wires draw in both layouts; splitReturnWire is empty outside focus
        // wiring, so nothing extra appears there.
        strokeWire (g, splitReturnWire(), a, 0.85f, wireWidth);
        strokeWire (g, splitWire (0), a, 0.85f, wireWidth);

        if (shared)
            strokeWire (g, mergeWire (0), a, 0.85f, wireWidth);

        strokeWire (g, splitWire (1), b, 0.85f, wireWidth);

        if (shared)
            strokeWire (g, mergeWire (1), b, 0.85f, wireWidth);
    }
    else
    {
        // A series rig draws one straight span along lane 0 outside focus wiring, then the zone
        // for starting a parallel path, which only shows in series.
        if (! focus && ! seriesWireSpan.isEmpty())
        {
            const float y = (float) laneRowCentreY (0);
            strokeLine (g, { (float) seriesWireSpan.getStart(), y, (float) seriesWireSpan.getEnd(), y }, a, 0.85f, wireWidth);
        }

        paintDragFeedback (g, true);
    }

    // The input port feeds lane 0 at its row height.
    strokeLine (g, { (float) input.getRight() - 2.0f, (float) input.getCentreY(), (float) laneBounds[0].getX(), (float) laneRowCentreY (0) },
                a, 0.85f, wireWidth);

    // Series draws the single output line, and a parallel rig with shared outputs draws two
    // strands. With split outputs neither is drawn, and outputWire starts at the lanes.
    if (! parallel)
    {
        strokeLine (g, sharedOutputWire(), a, 0.85f, wireWidth);
    }
    else if (shared)
    {
        strokeLine (g, sharedOutputStrand (1), a, 0.8f, wireWidth);
        strokeLine (g, sharedOutputStrand (2), b, 0.8f, wireWidth);
    }

    strokeWire (g, outputWire (1), a, 0.85f, wireWidth);
    // Output 2 takes path B's colour only in a parallel rig.
    strokeWire (g, outputWire (2), parallel ? b : a, 0.85f, wireWidth);

    // The drop-slot preview is drawn last among the board's own layers, so it sits above the
    // wires.
    paintDragFeedback (g, false);

    if (libraryOpen)
        paintLibraryHeader (g);
}

void SignalBoard::paintDragFeedback (juce::Graphics& g, bool parallelZone) const
{
    if (parallelZone)
    {
        // The zone to drop on for a new parallel path shows only while something of ours is dragged.
        if (flatView.parallel || dragSource < 0 || (libraryOpen && replaceTarget >= 0) || parallelZoneBounds.isEmpty())
            return;

        const auto colour = productColour (purple);
        const auto box = parallelZoneBounds.toFloat();
        // The zone brightens in fill and outline while the current drop would create the parallel
        // path.
        g.setColour (colour.withAlpha (dropMakesParallel ? 0.16f : 0.05f));
        g.fillRoundedRectangle (box, 7.0f);
        g.setColour (colour.withAlpha (dropMakesParallel ? 0.9f : 0.3f));
        g.drawRoundedRectangle (box.reduced (0.5f), 7.0f, 1.0f);
        label (g, "+ Parallel path", parallelZoneBounds, 11.0f, colour, false, juce::Justification::centred);
        return;
    }

    // The slot preview shows only while a dragged node would land in an existing lane; a drop that
    // makes a parallel path shows the zone instead.
    if (previewDragged < 0 || previewMakesParallel || previewSlotBounds.isEmpty() || previewLane < 0 || previewLane > 3)
        return;

    // The slot is clipped to its lane viewport and inset by 2 px, so a slot scrolled partly out is
    // cut at the lane edge; fully out, nothing is drawn.
    const auto slot = previewSlotBounds.getIntersection (laneViewports[(size_t) previewLane]->getBounds()).reduced (2);

    if (slot.isEmpty())
        return;

    const auto colour = productColour (previewLane == 2 ? purple : blue);
    g.setColour (colour.withAlpha (0.09f));
    g.fillRoundedRectangle (slot.toFloat(), 8.0f);
    g.setColour (colour.withAlpha (0.75f));
    g.drawRoundedRectangle (slot.toFloat(), 8.0f, 1.4f);
    label (g, "DROP HERE", slot, 9.0f, colour, true, juce::Justification::centred);
}

void SignalBoard::paintLibraryHeader (juce::Graphics& g) const
{
    const bool replacing = replaceTarget >= 0;
    // Replace mode and lane 2 use purple, and every other lane uses blue, matching the wire
    // colours.
    const auto target = productColour (replacing || libraryTargetLane == 2 ? purple : blue);

    if (! libraryHeaderBounds.isEmpty())
    {
        const auto header = libraryHeaderBounds;
        g.setColour (productColour (0xff1d293b));
        g.fillRoundedRectangle (header.toFloat(), 8.0f);
        g.setColour (target.withAlpha (0.4f));
        g.drawRoundedRectangle (header.toFloat().reduced (0.5f), 8.0f, 1.0f);

        // Text width follows the search field less 26 px, but never exceeds the header less 24 px
        // or drops below zero.
        const int width = juce::jmax (juce::jmin (searchField.getWidth() - 26, header.getWidth() - 24), 0);
        label (g, libraryDestinationText(), { header.getX() + 12, header.getY() + 6, width, 20 }, 12.0f, target, true,
               juce::Justification::centredLeft);
        label (g, libraryPositionText(), { header.getX() + 12, header.getY() + 28, width, 17 }, 11.0f,
               productColour (0xfff0f2f9), false, juce::Justification::centredLeft);
    }

    const auto categories = categoryViewport.getBounds().toFloat();
    g.setColour (productColour (0xff121b29));
    g.fillRoundedRectangle (categories, 7.0f);
    g.setColour (productColour (0xff343e50).withAlpha (0.5f));
    g.drawRoundedRectangle (categories.reduced (0.5f), 7.0f, 1.0f);

    // When the filter leaves no cards, a hint fills the card area instead.
    if (filteredCards.empty())
        label (g, "No pedals match. Try another name or category.", cardViewport.getBounds(), 14.0f,
               productColour (0xff8b96ac), false, juce::Justification::centred);
}

SignalBoard::TargetBadge SignalBoard::libraryTargetBadge() const
{
    if (! libraryOpen || libraryTargetLane < 0 || libraryTargetLane > 3)
        return {};

    const auto target = rawLibraryTargetBounds();
    const auto area = laneViewports[(size_t) libraryTargetLane]->getBounds();
    const bool replacing = replaceTarget >= 0;

    // Lanes too narrow for the badge get none: 74 px when replacing, 86 when adding.
    if (target.isEmpty() || area.isEmpty() || area.getWidth() < (replacing ? 74 : 86))
        return {};

    // A replace badge shrinks to the lane's width up to 106 px: a 90 px lane gives 90, a 120 px
    // lane gives 106.
    const int width = replacing ? juce::jmin (area.getWidth(), 106) : 86;
    juce::String text = replacing ? "REPLACE THIS" : "ADD HERE";
    const int centre = target.getCentreX();

    // A target scrolled out of its lane still gets its badge, at the lane's edge and pointing the way.
    if (centre < area.getX())
        text = "< " + text;
    else if (centre >= area.getRight())
        text << " >";

    // The badge centres on the target but is clamped into the lane. With the lane at x 100-300,
    // width 86 and the target centred at 90, x becomes 100.
    const int x = juce::jlimit (area.getX(), area.getRight() - width, centre - width / 2);
    // Badges sit above the lane in parallel views and below it in series views.
    const int y = flatView.parallel ? area.getY() - 23 : area.getBottom() + 3;
    return { { x, y, width, 20 }, text };
}

void SignalBoard::paintOverChildren (juce::Graphics& g)
{
    // The marker says where the library's choice goes; a drag preview shows that itself.
    if (! libraryOpen || previewDragged >= 0)
        return;

    const auto target = rawLibraryTargetBounds();
    const auto area = libraryTargetLane >= 0 && libraryTargetLane <= 3 ? laneViewports[(size_t) libraryTargetLane]->getBounds()
                                                                         : juce::Rectangle<int>();

    if (target.isEmpty() || area.isEmpty())
        return;

    const bool replacing = replaceTarget >= 0;
    const auto colour = productColour (replacing || libraryTargetLane == 2 ? purple : blue);

    {
        // The marker is clipped to the target's lane, so a target scrolled partly out doesn't
        // spill onto other lanes.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area);
        g.setColour (colour);

        // Replace mode outlines the node, thicker while a drop hovers. Adding with no
        // insert-before node outlines the target. Inserting before a node draws an I-beam caret at
        // the target's centre.
        if (replacing)
        {
            g.drawRoundedRectangle (target.toFloat().reduced (2.0f), 9.0f, dropLane >= 0 ? 3.0f : 2.0f);
        }
        else if (libraryTargetBefore < 0)
        {
            g.drawRoundedRectangle (target.toFloat().reduced (1.0f), 6.0f, 2.0f);
        }
        else
        {
            const auto caret = target.toFloat();
            const float x = caret.getCentreX();
            g.drawLine (x, caret.getY(), x, caret.getBottom(), 2.5f);
            g.fillRect (juce::Rectangle<float> (x - 4.0f, caret.getY(), 8.0f, 2.0f));
            g.fillRect (juce::Rectangle<float> (x - 4.0f, caret.getBottom() - 2.0f, 8.0f, 2.0f));
        }
    }

    const auto badge = libraryTargetBadge();

    if (badge.bounds.isEmpty())
        return;

    const int centre = target.getCentreX();

    // The leader line from badge to target is drawn only when the target lies wholly inside its
    // lane; otherwise the badge's arrow text points the way.
    if (area.contains (target))
    {
        g.setColour (colour.withAlpha (0.65f));
        const float cx = (float) centre;

        if (flatView.parallel)
            g.drawLine (cx, (float) badge.bounds.getBottom(), cx, (float) target.getY(), 1.0f);
        else
            g.drawLine (cx, (float) target.getBottom(), cx, (float) badge.bounds.getY(), 1.0f);
    }

    g.setColour (productColour (0xff16253b));
    g.fillRoundedRectangle (badge.bounds.toFloat(), 5.0f);
    g.setColour (colour.withAlpha (0.85f));
    g.drawRoundedRectangle (badge.bounds.toFloat().reduced (0.5f), 5.0f, 1.0f);
    label (g, badge.text, badge.bounds, 9.0f, productColour (0xfff0f2f9), true, juce::Justification::centred);
}

void SignalBoard::paintLaneSurface (int lane, juce::Graphics& g)
{
    // Lane surfaces draw wires only in focus wiring; otherwise paint draws straight board-level
    // lane wires instead.
    if (! focusWiring())
        return;

    const auto stroke = [&g] (const juce::Path& wire, juce::Colour colour, float thickness) {
        strokeWire (g, wire, colour, 0.85f, thickness);
    };

    // Lane 3 of a parallel rig gets both strands at normal width, and other lanes get one thicker
    // wire, purple for lane 2.
    if (lane == 3 && flatView.parallel)
    {
        stroke (laneWire (3, false), productColour (blue), wireWidth);
        stroke (laneWire (3, true), productColour (purple), wireWidth);
        return;
    }

    stroke (laneWire (lane, false), productColour (lane == 2 ? purple : blue), 2.5f);
}

} // namespace ombrel
