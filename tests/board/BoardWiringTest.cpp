/*
 * Checks the wires a SignalBoard lays between its lanes, its split and merge and its output ports,
 * and then the drag previews and library marks it paints. Most tests build a SizedBoard from a rig
 * made by rigOf or parallelRig. They compare the board's wire paths, lane rows and bounds with
 * coordinates derived from the board's own lane and port bounds. endsOf and distance reduce a
 * juce::Path to its two ends and its nearness to a point, so each wire is pinned by both ends and
 * one point it must pass. Painted results are read per pixel from snapshots and matched against
 * colours built with over and compared by near, or counted as recorded glyphs with glyphsIn.
 */
#include "BoardTestSupport.h"
#include "GlyphRecorder.h"

#include <gtest/gtest.h>

namespace boardWiringTest
{
using korvane::test::MotionOverride;
using korvane::test::parallelRig;
using korvane::test::recordGlyphs;
using korvane::test::rigOf;
using korvane::test::snapshotFolder;
using korvane::test::snapshotToPng;
using ombrel::SignalBoard;
using F = juce::Point<float>;
using P = juce::Point<int>;

namespace
{
// Wire and label colours the board is expected to paint; pixel checks blend them with over, and
// glyph checks compare against them exactly.
const juce::Colour blue (0xff65a9ff);
const juce::Colour purple (0xffac86ff);
// The two surfaces a wire is blended onto: the open board, and a lane's own surface inside its
// bounds.
const juce::Colour boardBackground (0xff0b111b);
const juce::Colour laneSurface (0xff111a28);

/** A board of a fixed size, laid out without a window, with reduced motion forced. */
struct SizedBoard
{
    // The rig and focus mode are set before setSize, and focusContentHeight is asked only after
    // focusMode is on. In focus mode the height argument is ignored, which is why the compact
    // tests pass 0.
    SizedBoard (const ombrel::State& rig, int width = 1280, int height = 400, bool focus = false)
    {
        board.setState (rig, 0);
        board.focusMode = focus;
        board.setSize (width, focus ? board.focusContentHeight (width) : height);
    }

    // Declared first, so the GUI support is set up before the override and the board are built and
    // torn down after them, because members are built in declaration order and destroyed in
    // reverse.
    juce::ScopedJuceInitialiser_GUI gui;
    // Keeps reduced motion forced on for as long as the board lives; its destructor puts back
    // whatever setting was there before.
    MotionOverride motion { 1 };
    SignalBoard board;
};

/** Where a path starts and where it ends. */
std::pair<F, F> endsOf (const juce::Path& path)
{
    // Stays empty until the first element with a point, so that element's end becomes the start. A
    // path with no such element gives (0, 0) for both ends.
    std::optional<F> first;
    F last;

    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        F end;

        // An element's end is where the pen stands after it: x1, y1 for a move or a line, and the
        // last pair for a quadratic or cubic curve.
        switch (it.elementType)
        {
            case E::startNewSubPath:
            case E::lineTo:        end = { it.x1, it.y1 }; break;
            case E::quadraticTo:   end = { it.x2, it.y2 }; break;
            case E::cubicTo:       end = { it.x3, it.y3 }; break;
            // A close carries no point of its own, so it moves neither end.
            case E::closePath:     continue;
        }

        if (! first)
            first = end;

        last = end;
    }

    return { first.value_or (F()), last };
}

/** How far a point lies from a path. */
float distance (const juce::Path& path, F point)
{
    F nearest;
    // getNearestPoint finds the closest point on the path, so a result under 0.5 means the point
    // lies on the wire to within half a pixel.
    path.getNearestPoint (point, nearest);
    return nearest.getDistanceFrom (point);
}

F at (int x, int y)
{
    return { (float) x, (float) y };
}

float rowOf (const SignalBoard& board, int lane)
{
    // Converted to float so it compares directly with path coordinates, which are floats.
    return (float) board.laneRowCentreY (lane);
}

/** A wire stroked fully over a pixel at `alpha` shows this colour there. */
juce::Colour over (juce::Colour background, juce::Colour wire, float alpha)
{
    // For example, over (boardBackground, blue, 0.8f) gives each channel as 20 % of the background
    // plus 80 % of the blue.
    return background.overlaidWith (wire.withAlpha (alpha));
}

/** Colour channels within `tolerance` of each other. */
testing::AssertionResult near (juce::Colour seen, juce::Colour expected, int tolerance = 3)
{
    // Alpha is left out of the comparison. Each of red, green and blue may differ by `tolerance`:
    // 3 by default, and 6 where a pixel is only partly covered by a line.
    const bool close = std::abs (seen.getRed() - expected.getRed()) <= tolerance
                       && std::abs (seen.getGreen() - expected.getGreen()) <= tolerance
                       && std::abs (seen.getBlue() - expected.getBlue()) <= tolerance;

    if (close)
        return testing::AssertionSuccess();

    // The message names both colours, so a failing pixel shows what was actually painted.
    return testing::AssertionFailure() << "saw " << seen.toDisplayString (false) << ", expected " << expected.toDisplayString (false);
}

/** The glyphs of a given size and colour that fall inside an area. */
int glyphsIn (const std::vector<korvane::test::DrawnGlyph>& glyphs, juce::Rectangle<int> area, float points, juce::Colour colour)
{
    // A glyph counts when its size is within 0.6 pt of `points`, its colour is exactly `colour`
    // and its baseline point lies in the area. Any other text of that style in the area counts
    // too, so the tests treat counts as lower bounds on a label's letters.
    return (int) std::count_if (glyphs.begin(), glyphs.end(), [&] (const auto& glyph) {
        return std::abs (glyph.points - points) < 0.6f && glyph.colour == colour && area.toFloat().contains (glyph.baseline);
    });
}

juce::DragAndDropTarget::SourceDetails drag (const char* description, P p)
{
    // Drag details the way the board's drag-target methods receive them: the description as a var
    // string, no source component, and a position in board coordinates.
    return { juce::var (juce::String (description)), nullptr, p };
}
} // namespace

TEST (BoardWiring, SeriesRigRunsOneWireToBothOutputs)
{
    // Lane 0 is (128, 148, 1024, 100) with its row at 194; Out 1 stands at (1170, 110), Out 2 at (1170, 198).
    SizedBoard s (rigOf ({ 0, 4, 5, 6 }));
    const auto& board = s.board;

    // The span covers lane 0's full width: from 128 to 128 + 1024 = 1152.
    EXPECT_EQ (board.seriesWireSpan, juce::Range<int> (128, 1152));
    // The junction stands 9 px past the span's end, on lane 0's row: 1152 + 9 = 1161.
    EXPECT_EQ (board.splitJunction(), at (1152 + 9, 194));

    // Out 1 is too close for a straight stretch: the shared line has no length and both outputs leave its end.
    EXPECT_EQ (board.sharedOutputWire().getStart(), at (1152, 194));
    EXPECT_EQ (board.sharedOutputWire().getEnd(), at (1152, 194));

    for (int output : { 1, 2 })
    {
        // In series every strand collapses onto the shared line's start, so no output has a strand
        // of its own.
        EXPECT_EQ (board.sharedOutputStrand (output).getStart(), board.sharedOutputWire().getStart()) << "no strands in series";
        const auto [from, to] = endsOf (board.outputWire (output));
        EXPECT_EQ (from, at (1152, 194)) << output;
        // Each output wire ends 2 px inside its port, at the port's centre height: 1170 + 2 =
        // 1172.
        EXPECT_EQ (to, at (1172, output == 1 ? 150 : 238)) << output;
        // x 1162 is half-way across the 20 px between the line's end and the ports. Requiring a
        // point there to lie on the curve pins where the wire turns.
        EXPECT_LT (distance (board.outputWire (output), at (1162, output == 1 ? 170 : 216)), 0.5f) << "the turn half-way";
    }

    for (int branch : { 0, 1 })
    {
        // A series rig has neither split nor merge, so every branch wire is an empty path.
        EXPECT_TRUE (board.splitWire (branch).isEmpty());
        EXPECT_TRUE (board.mergeWire (branch).isEmpty());
    }

    EXPECT_TRUE (board.splitReturnWire().isEmpty());
    EXPECT_TRUE (board.laneWire (0, false).isEmpty()) << "lane wires are the compact layout's";
    // Only outputs 1 and 2 exist; asking for 0 or 3 gives an empty path.
    EXPECT_TRUE (board.outputWire (0).isEmpty() && board.outputWire (3).isEmpty());
}

TEST (BoardWiring, SharedOutputsSplitAndMergeWithTwoStrands)
{
    SizedBoard s (parallelRig ({ 0 }, { 6 }, { 7 }, { 4 }, false));
    const auto& board = s.board;
    const auto& lanes = board.laneBounds;
    const float r0 = rowOf (board, 0), r1 = rowOf (board, 1), r2 = rowOf (board, 2), r3 = rowOf (board, 3);
    const auto out1 = board.portBounds (1);
    // Guards the geometry the cases below assume: the output wires start 28 px before Out 1, so
    // lane 3 must end before that point.
    ASSERT_LT (lanes[3].getRight(), out1.getX() - 28);

    // In a parallel rig the junction still stands 9 px right of the pre-split lane, while the
    // series span is empty.
    EXPECT_EQ (board.splitJunction(), F ((float) lanes[0].getRight() + 9.0f, r0));
    EXPECT_TRUE (board.seriesWireSpan.isEmpty());

    // Each wire is pinned by its two ends and its midpoint. Merges land 3 px above lane 3's row
    // from path A and 3 px below it from path B, where the output wires leave again towards Out 1
    // and Out 2.
    const struct { const char* name; juce::Path wire; F from, to, through; } cases[] {
        { "split to A", board.splitWire (0), F ((float) lanes[0].getRight(), r0), F ((float) lanes[1].getX(), r1),
          F ((float) (lanes[0].getRight() + lanes[1].getX()) / 2.0f, (r0 + r1) / 2.0f) },
        { "split to B", board.splitWire (1), F ((float) lanes[0].getRight(), r0), F ((float) lanes[2].getX(), r2),
          F ((float) (lanes[0].getRight() + lanes[2].getX()) / 2.0f, (r0 + r2) / 2.0f) },
        { "merge from A", board.mergeWire (0), F ((float) lanes[1].getRight(), r1), F ((float) lanes[3].getX(), r3 - 3.0f),
          F ((float) (lanes[1].getRight() + lanes[3].getX()) / 2.0f, (r1 + r3 - 3.0f) / 2.0f) },
        { "merge from B", board.mergeWire (1), F ((float) lanes[2].getRight(), r2), F ((float) lanes[3].getX(), r3 + 3.0f),
          F ((float) (lanes[2].getRight() + lanes[3].getX()) / 2.0f, (r2 + r3 + 3.0f) / 2.0f) },
        { "into Out 1", board.outputWire (1), F ((float) out1.getX() - 28.0f, r3 - 3.0f), F ((float) out1.getX() + 2.0f, (float) out1.getCentreY()),
          F ((float) out1.getX() - 13.0f, ((r3 - 3.0f) + (float) out1.getCentreY()) / 2.0f) },
        { "into Out 2", board.outputWire (2), F ((float) out1.getX() - 28.0f, r3 + 3.0f),
          F ((float) board.portBounds (2).getX() + 2.0f, (float) board.portBounds (2).getCentreY()),
          F ((float) out1.getX() - 13.0f, ((r3 + 3.0f) + (float) board.portBounds (2).getCentreY()) / 2.0f) },
    };

    for (const auto& c : cases)
    {
        const auto [from, to] = endsOf (c.wire);
        EXPECT_EQ (from, c.from) << c.name;
        EXPECT_EQ (to, c.to) << c.name;
        EXPECT_LT (distance (c.wire, c.through), 0.5f) << c.name << " turns half-way";
    }

    const auto line = board.sharedOutputWire();
    // The shared line runs on lane 3's row, from the lane's right edge to 28 px before Out 1.
    EXPECT_EQ (line.getStart(), F ((float) lanes[3].getRight(), r3));
    EXPECT_EQ (line.getEnd(), F ((float) out1.getX() - 28.0f, r3));
    // The strands ride 3 px off the line, Out 1's above and Out 2's below, matching the ends of
    // the merge and output wires.
    EXPECT_EQ (board.sharedOutputStrand (1).getStart(), line.getStart().translated (0.0f, -3.0f));
    EXPECT_EQ (board.sharedOutputStrand (2).getEnd(), line.getEnd().translated (0.0f, 3.0f));
    // A strand for an output that does not exist has zero length.
    EXPECT_TRUE (board.sharedOutputStrand (3).getStart() == board.sharedOutputStrand (3).getEnd());
}

TEST (BoardWiring, SeparateOutputsFeedEachOutputFromItsPath)
{
    // Separate outputs with no post-merge lane, so lane 3 is empty and each path feeds its own
    // output.
    SizedBoard s (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true));
    const auto& board = s.board;
    EXPECT_TRUE (board.laneBounds[3].isEmpty());

    for (int branch : { 0, 1 })
        EXPECT_TRUE (board.mergeWire (branch).isEmpty());

    for (int output : { 1, 2 })
    {
        // With no shared line, each output's strand has zero length.
        EXPECT_EQ (board.sharedOutputStrand (output).getStart(), board.sharedOutputStrand (output).getEnd());
        const auto port = board.portBounds (output);
        const auto [from, to] = endsOf (board.outputWire (output));
        // Out n leaves lane n's right edge on that lane's row: path A (lane 1) feeds Out 1, and
        // path B (lane 2) feeds Out 2.
        EXPECT_EQ (from, F ((float) board.laneBounds[(size_t) output].getRight(), rowOf (board, output))) << output;
        EXPECT_EQ (to, F ((float) port.getX() + 2.0f, (float) port.getCentreY())) << output;
        // Equal heights mean the port's centre is level with its path's row.
        EXPECT_EQ (from.y, to.y) << "Out " << output << " faces its path";
    }

    EXPECT_EQ (board.sharedOutputWire().getStart(), board.sharedOutputWire().getEnd());
}

TEST (BoardWiring, CompactLanesCarryTheirOwnWires)
{
    // Six effects in one compact lane wrap onto a second row.
    SizedBoard series (rigOf ({ 0, 1, 2, 3, 4, 5 }), 900, 0, true);
    const auto& board = series.board;
    const auto box = [&] (int node) { return board.nodes[(size_t) node]->getBounds(); };
    int lastOfRow = 0;

    // Walks forward while the next node shares node 0's y. It stops at the last node of the first
    // row, and it would reach 5 only if nothing wrapped.
    while (lastOfRow < 5 && box (lastOfRow + 1).getY() == box (0).getY())
        ++lastOfRow;

    ASSERT_LT (lastOfRow, 5) << "the lane wraps";
    const auto end = box (lastOfRow), next = box (lastOfRow + 1);
    // Midway between the first row's bottom and the second row's top: the gap the wire runs back
    // along.
    const int gapY = (end.getBottom() + next.getY()) / 2;
    const auto wire = board.laneWire (0, false);
    const auto& endControl = *board.laneEndControls[0];
    // The width of the scrolled surface inside lane 0's viewport, used to place a point between
    // the last node and the lane's end.
    const int surfaceWidth = board.laneViewports[0]->getViewedComponent()->getWidth();

    // The expected route runs into node 0, between neighbours, down past the row's end, back left
    // along the gap, down the left side at x 7 and out to the end control. The last two points
    // check that the wire avoids the nodes and does not rise above the first row.
    const struct { const char* name; P point; bool onWire; } points[] {
        { "into the first node", { box (0).getX() / 2, box (0).getCentreY() }, true },
        { "between neighbours", { (box (0).getRight() + box (1).getX()) / 2, box (0).getCentreY() }, true },
        { "down after the row", { end.getRight() + 20, (end.getCentreY() + gapY) / 2 }, true },
        { "back along the gap", { end.getCentreX(), gapY }, true },
        { "down the left side", { 7, (gapY + next.getCentreY()) / 2 }, true },
        { "out of the lane", { (box (5).getRight() + surfaceWidth) / 2, endControl.getBounds().getCentreY() }, true },
        { "not through the nodes", box (2).getCentre(), false },
        { "not up the left side", { 7, box (0).getCentreY() - 20 }, false },
    };

    for (const auto& p : points)
        EXPECT_EQ (distance (wire, p.point.toFloat()) < 0.5f, p.onWire) << p.name;

    // In the compact layout the junction stands 36 px right of lane 0, not 9 px as on the wide
    // board.
    EXPECT_TRUE (board.splitJunction() == F ((float) board.laneBounds[0].getRight() + 36.0f, rowOf (board, 0)));

    // A merged rig: lane 3 has two strands 3 px apart, other lanes one; the split leaves 36 px right of lane 0.
    SizedBoard merged (parallelRig ({ 0 }, { 6 }, { 7 }, { 4, 5 }, false), 1100, 0, true);
    const auto& m = merged.board;
    const auto first = m.nodes[4]->getBounds();
    // Half-way from the lane's left edge to node 4, the first effect of lane 3, at that node's
    // centre height.
    const F into ((float) first.getX() / 2.0f, (float) first.getCentreY());
    EXPECT_LT (distance (m.laneWire (3, false), into.translated (0.0f, -3.0f)), 0.5f);
    EXPECT_LT (distance (m.laneWire (3, true), into.translated (0.0f, 3.0f)), 0.5f);
    // Lane 1 carries a single wire, so asking for either strand gives the same path.
    EXPECT_EQ (m.laneWire (1, true).getBounds(), m.laneWire (1, false).getBounds());

    const auto [splitFrom, splitTo] = endsOf (m.splitWire (0));
    EXPECT_EQ (splitFrom, F ((float) m.laneBounds[0].getRight() + 36.0f, rowOf (m, 0)));
    EXPECT_EQ (splitTo, F ((float) m.laneBounds[1].getX(), rowOf (m, 1)));
    // The split wire's turn lies 14 px before lane 1, half-way between the two rows.
    EXPECT_LT (distance (m.splitWire (0), F ((float) m.laneBounds[1].getX() - 14.0f, (rowOf (m, 0) + rowOf (m, 1)) / 2.0f)), 0.5f);

    const auto [returnFrom, returnTo] = endsOf (m.splitReturnWire());
    // The return wire leaves lane 0's right edge at the height of its end control and finishes at
    // the junction.
    EXPECT_EQ (returnFrom, F ((float) m.laneBounds[0].getRight(), (float) m.laneEndCentreY (0)));
    EXPECT_EQ (returnTo, m.splitJunction());

    // With the library open the compact layout is left and its lane wires with it.
    merged.board.showLibrary (true);
    EXPECT_TRUE (m.laneWire (0, false).isEmpty());
    EXPECT_TRUE (m.splitReturnWire().isEmpty());
}

TEST (BoardWiring, StrandsAndTheHoveredLaneInPixels)
{
    SizedBoard s (parallelRig ({ 0 }, { 6 }, { 7 }, { 4 }, false));
    auto& board = s.board;
    const auto& lanes = board.laneBounds;
    const int r2 = board.laneRowCentreY (2), r3 = board.laneRowCentreY (3);
    // The x half-way along the shared line, which runs from lane 3's right edge to 28 px before
    // Out 1.
    const int lineX = (lanes[3].getRight() + board.portBounds (1).getX() - 28) / 2;

    // Writes the snapshot to the snapshot folder and also returns it as an image for the pixel
    // reads.
    auto image = snapshotToPng (board, snapshotFolder().getChildFile ("board-parallel-shared.png"));
    ASSERT_TRUE (image.isValid());

    // The shared output line: blue 3 px above its row, purple 3 px below, at alpha 0.8 on the board.
    EXPECT_TRUE (near (image.getPixelAt (lineX, r3 - 3), over (boardBackground, blue, 0.8f)));
    EXPECT_TRUE (near (image.getPixelAt (lineX, r3 + 3), over (boardBackground, purple, 0.8f)));
    EXPECT_TRUE (near (image.getPixelAt (lineX, r3), boardBackground)) << "nothing on the row itself";

    // Lane 3 itself, left of its viewport, likewise.
    EXPECT_TRUE (near (image.getPixelAt (lanes[3].getX() + 3, r3 - 3), over (laneSurface, blue, 0.8f)));
    EXPECT_TRUE (near (image.getPixelAt (lanes[3].getX() + 3, r3 + 3), over (laneSurface, purple, 0.8f)));

    // Path B's line, then with a drag hovering it: brighter and wider. A line on a row boundary covers the two
    // rows beside it fully and the next ones by the rest of its half width: 0.125 at 2.25 px, 0.375 at 2.75 px.
    EXPECT_TRUE (near (image.getPixelAt (lanes[2].getX() + 3, r2), over (laneSurface, purple, 0.75f)));
    // Path B's line is drawn at alpha 0.75 on its row. One pixel down, the partial coverage needs
    // the wider tolerance of 6.
    EXPECT_TRUE (near (image.getPixelAt (lanes[2].getX() + 3, r2 + 1), over (laneSurface, purple, 0.75f * 0.125f), 6));

    // A drag of type 6 held 20 px left of node 7's centre hovers lane 2, so lane 2 must become the
    // drop lane.
    board.itemDragMove (drag ("ombrel-effect:6", board.nodeBounds (7).getCentre() - P (20, 0)));
    ASSERT_EQ (board.dropLane, 2);
    const int hoveredRow = board.laneRowCentreY (2);
    // A fresh snapshot straight from the board, with no file, so the hovered line is read at alpha
    // 0.95.
    image = board.createComponentSnapshot (board.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (near (image.getPixelAt (lanes[2].getX() + 3, hoveredRow), over (laneSurface, purple, 0.95f)));
    EXPECT_TRUE (near (image.getPixelAt (lanes[2].getX() + 3, hoveredRow + 1), over (laneSurface, purple, 0.95f * 0.375f), 6));
}

TEST (BoardWiring, DragFeedbackSnapshots)
{
    // Series, mid-drag: the slot with "DROP HERE" and the parallel-path zone.
    {
        SizedBoard s (rigOf ({ 0, 4, 5, 6, 7 }));
        auto& board = s.board;
        // Held 10 px left of node 4's centre, so the preview slot opens before node 4.
        const auto details = drag ("ombrel-effect:7", board.nodeBounds (4).getCentre() - P (10, 0));
        // The drag is started and then moved, in the order a real drag reaches the board.
        board.dragOperationStarted (details);
        board.itemDragMove (details);
        ASSERT_EQ (board.previewBefore, 4);

        const auto glyphs = recordGlyphs (board);
        // All 9 pt blue glyphs on the board, kept so the check after the zone hover can tell that
        // the slot's label has gone.
        const int blueLabels = glyphsIn (glyphs, board.getLocalBounds(), 9.0f, blue);
        EXPECT_GE (glyphsIn (glyphs, board.previewSlotBounds, 9.0f, blue), 8) << "DROP HERE in the slot";
        EXPECT_GE (glyphsIn (glyphs, board.parallelZoneBounds, 11.0f, purple), 12) << "+ Parallel path";
        ASSERT_TRUE (snapshotToPng (board, snapshotFolder().getChildFile ("board-drag-series.png")).isValid());

        // Over the zone it lights up, and no slot is drawn.
        board.itemDragMove (drag ("ombrel-effect:7", board.parallelZoneBounds.getCentre()));
        ASSERT_TRUE (board.dropMakesParallel);
        // At least 8 fewer glyphs than before: one for each letter of DROP HERE.
        EXPECT_LE (glyphsIn (recordGlyphs (board), board.getLocalBounds(), 9.0f, blue), blueLabels - 8) << "DROP HERE is gone";
    }

    // Parallel: an empty lane 0 opened as a placeholder for the drop.
    {
        // With no pre-split effects, lane 0 is empty, so a drop there is previewed as a
        // placeholder inside the lane.
        SizedBoard s (parallelRig ({}, { 6, 8 }, { 7 }, { 4 }, false));
        auto& board = s.board;
        const auto details = drag ("ombrel-effect:8", board.laneBounds[0].getCentre());
        board.dragOperationStarted (details);
        board.itemDragMove (details);
        ASSERT_TRUE (board.previewPlaceholder);
        EXPECT_TRUE (board.laneBounds[0].contains (board.previewSlotBounds));
        EXPECT_GE (glyphsIn (recordGlyphs (board), board.previewSlotBounds, 9.0f, blue), 8);
        // In a rig that is already parallel, no parallel-path zone is offered.
        EXPECT_TRUE (board.parallelZoneBounds.isEmpty());
        ASSERT_TRUE (snapshotToPng (board, snapshotFolder().getChildFile ("board-drag-placeholder.png")).isValid());
    }
}

TEST (BoardWiring, LibraryHeaderTargetBadgeAndEmptyFilter)
{
    SizedBoard s (rigOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }), 1280, 600);
    auto& board = s.board;

    // Adding in front of the first node, with the lane scrolled to its end: the badge waits at the left edge.
    board.beginAddAt (0, 0);
    const auto area = board.laneViewports[0]->getBounds();
    // Scrolling to the content width moves the insertion target left of the viewport and out of
    // view.
    board.laneViewports[0]->setViewPosition (board.laneContentWidth (0), 0);
    ASSERT_LT (board.rawLibraryTargetBounds().getCentreX(), area.getX());
    auto badge = board.libraryTargetBadge();
    EXPECT_EQ (badge.text, "< ADD HERE");
    // While the target is out of view, the badge is pinned to the viewport's left edge, 3 px below
    // it, at 86 by 20 px, and its text points left.
    EXPECT_EQ (badge.bounds, juce::Rectangle<int> (area.getX(), area.getBottom() + 3, 86, 20));

    auto glyphs = recordGlyphs (board);
    EXPECT_GE (glyphsIn (glyphs, board.libraryHeaderBounds, 12.0f, blue), 15) << "ADD TO SIGNAL CHAIN";
    // The badge's own text: 9 pt glyphs inside the badge bounds.
    EXPECT_GE (glyphsIn (glyphs, badge.bounds, 9.0f, juce::Colour (0xfff0f2f9)), 8);
    ASSERT_TRUE (snapshotToPng (board, snapshotFolder().getChildFile ("board-library-badge.png")).isValid());

    // Scrolled back, the target is in view: no arrow, and the badge still kept inside the lane's width.
    board.laneViewports[0]->setViewPosition (0, 0);
    ASSERT_GE (board.rawLibraryTargetBounds().getCentreX(), area.getX());
    badge = board.libraryTargetBadge();
    EXPECT_EQ (badge.text, "ADD HERE");
    EXPECT_EQ (badge.bounds.getX(), area.getX());

    // Before a node further on, it is centred over the target.
    board.beginAddAt (0, 5);
    badge = board.libraryTargetBadge();
    EXPECT_EQ (badge.text, "ADD HERE");
    // Once the target is in view, the badge is centred on it rather than pinned to the edge.
    EXPECT_EQ (badge.bounds.getCentreX(), board.rawLibraryTargetBounds().getCentreX());

    // While a drag previews, no marker and no badge are drawn.
    board.itemDragMove (drag ("ombrel-effect:6", board.nodeBounds (3).getCentre() - P (10, 0)));
    // A non-negative previewDragged shows that a drag preview is live.
    ASSERT_GE (board.previewDragged, 0);
    EXPECT_EQ (glyphsIn (recordGlyphs (board), badge.bounds, 9.0f, juce::Colour (0xfff0f2f9)), 0);
    // Ends the drag, so the filter checks below see the board with no preview.
    board.itemDragExit (drag ("ombrel-effect:6", {}));

    // A filter nothing passes says so in the card area; one that matches does not.
    const auto emptyText = [&] { return glyphsIn (recordGlyphs (board), board.cardViewport.getBounds(), 14.0f, juce::Colour (0xff8b96ac)); };
    EXPECT_EQ (emptyText(), 0);
    board.searchField.setText ("zzzz no such pedal", true);
    // The text change reaches the board's filter through the message loop, so the test pumps until
    // the card list is empty.
    korvane::test::pumpMessagesUntil ([&] { return board.filteredCards.empty(); }, 2000);
    ASSERT_TRUE (board.filteredCards.empty());
    EXPECT_GE (emptyText(), 30) << "No pedals match. Try another name or category.";
    ASSERT_TRUE (snapshotToPng (board, snapshotFolder().getChildFile ("board-library-empty.png")).isValid());

    // Replacing: the header and the badge speak in purple.
    board.searchField.setText ({}, false);
    board.beginReplaceEffect (4);
    glyphs = recordGlyphs (board);
    EXPECT_GE (glyphsIn (glyphs, board.libraryHeaderBounds, 12.0f, purple), 8) << "REPLACE ...";
    // In replace mode the header carries no blue glyphs at all.
    EXPECT_EQ (glyphsIn (glyphs, board.libraryHeaderBounds, 12.0f, blue), 0);
    EXPECT_EQ (board.libraryTargetBadge().text, "REPLACE THIS");
}

} // namespace boardWiringTest
