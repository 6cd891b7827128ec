/*
 * Tests SignalBoard and SignalNode geometry as exact pixel rectangles. SizedBoard lays a rig out
 * without a window at a chosen size. The tests check lanes, viewports, nodes, gap and lane-end
 * controls, ports, meters and spectrum areas for series, parallel, merged and focus layouts.
 * SignalNode's contentLayout is checked for different heights, file lines and selection states.
 * The expected values are literal pixels, so any change to the layout's spacing changes them here.
 */
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace boardLayoutTest
{
using korvane::test::MotionOverride;
using korvane::test::parallelRig;
using korvane::test::rigOf;
using ombrel::SignalBoard;

namespace
{
/** A board of this size holding the rig, laid out without a window. */
struct SizedBoard
{
    // The rig is set with node 4 selected before the size is given, so the layout is computed by
    // the resize.
    SizedBoard (const ombrel::State& rig, int width, int height)
    {
        board.setState (rig, 4);
        board.setSize (width, height);
    }

    // Members are built in declaration order, so JUCE is initialised before the board exists and
    // shut down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motion { 1 };
    SignalBoard board;
};

// Shortens the many expected rectangles below.
juce::Rectangle<int> rect (int x, int y, int w, int h) { return { x, y, w, h }; }
} // namespace

TEST (BoardLayout, SeriesRigCentresItsLane)
{
    // 1280 by 400: lane 0 is 1024 wide, with a 128 px margin on each side.
    SizedBoard s (rigOf ({ 0, 1, 4, 5 }), 1280, 400);
    auto& board = s.board;

    EXPECT_EQ (board.laneBounds[0], rect (128, 148, 1024, 100));
    // The parallel zone overlaps the lane's last 8 px, and the library takes the 118 px left below
    // y 282.
    EXPECT_EQ (board.parallelZoneBounds, rect (128, 240, 1024, 28));
    EXPECT_EQ (board.libraryArea, rect (0, 282, 1280, 118));
    EXPECT_TRUE (board.laneBounds[1].isEmpty() && board.laneBounds[3].isEmpty());
    EXPECT_EQ (board.laneViewports[0]->getBounds(), rect (128, 148, 1024, 100));
    EXPECT_FALSE (board.laneViewports[1]->isVisible());
    EXPECT_FALSE (board.splitButton->isVisible());
    EXPECT_TRUE (board.splitMenuBounds().isEmpty());

    // Nodes at the row pitch, each with its gap control; the lane end after the last one.
    EXPECT_EQ (board.nodeBounds (0), rect (156, 152, 100, 84));
    EXPECT_EQ (board.nodeBounds (5), rect (156 + 3 * 128, 152, 100, 84));
    EXPECT_TRUE (board.gapControls[4]->isVisible());
    // Gap controls and lane-end controls are in lane-content coordinates. Node 4, the third node,
    // starts at 28 + 2 × 128 = 284, and its gap control fills the 28 px before it. The lane end
    // starts 12 px after the fourth node ends at 512.
    EXPECT_EQ (board.gapControls[4]->getBounds(), rect (28 + 2 * 128 - 28, 32, 28, 28));
    EXPECT_EQ (board.laneEndControls[0]->getBounds(), rect (4 * 128 + 12, 30, 32, 32));
    EXPECT_EQ (board.laneContentWidth (0), 1024);

    // Ports and the instrument node around the row.
    EXPECT_EQ (board.laneRowCentreY (0), 194);
    EXPECT_EQ (board.portBounds (0), rect (0, 154, 110, 80));
    EXPECT_EQ (board.guitarNodeBounds(), rect (0, 104, 110, 42));
    EXPECT_EQ (board.portBounds (1), rect (1170, 110, 110, 80));
    EXPECT_EQ (board.portBounds (2), rect (1170, 198, 110, 80));
    EXPECT_TRUE (board.hasReadableNodeSizes());
}

TEST (BoardLayout, PortMeterAndSpectrumAreas)
{
    // 300 high: the row sits at 144, so Out 1 stands at (1170, 60, 110, 80).
    SizedBoard s (rigOf ({ 0, 4 }), 1280, 300);
    // Out 1's top is 144 - 44 - 40 = 60. The meter bar sits 26 px below it, inset 10 px, and the
    // spectrum 4 px under the bar.
    ASSERT_EQ (s.board.portBounds (1), rect (1170, 60, 110, 80));
    EXPECT_EQ (s.board.meterBarBounds (1), rect (1180, 86, 90, 9));
    EXPECT_EQ (s.board.spectrumBounds (1), rect (1180, 99, 90, 14));

    // Port index -1 or 3 and node numbers -40 or 120 all give empty rectangles.
    for (int outside : { -1, 3 })
    {
        EXPECT_TRUE (s.board.meterBarBounds (outside).isEmpty());
        EXPECT_TRUE (s.board.spectrumBounds (outside).isEmpty());
        EXPECT_TRUE (s.board.portBounds (outside).isEmpty());
        EXPECT_TRUE (s.board.nodeBounds (outside * 40).isEmpty());
    }
}

TEST (BoardLayout, ParallelLanesShareTheWidth)
{
    // Separate outputs: lane 0 holds three effects, each path two.
    const auto rig = parallelRig ({ 0, 1, 2 }, { 6, 8 }, { 7, 9 }, {}, true);
    // Lane 0 plus the 18 px gap plus a path always fills width minus 256: 128 + 448 + 18 + 558 =
    // 1152 at 1280, and 128 + 220 + 18 + 206 = 572 at 700.
    const struct { int width; int laneZero; int paths; } cases[] {
        { 1280, 448, 558 },
        { 700, 220, 206 },
    };

    for (const auto& c : cases)
    {
        SizedBoard s (rig, c.width, 280);
        auto& board = s.board;
        EXPECT_EQ (board.laneBounds[0], rect (128, 97, c.laneZero, 116)) << c.width;
        // Path B sits 126 px below path A; each viewport is inset 6 px left and 16 px top within
        // its lane, and is 12 px narrower.
        EXPECT_EQ (board.laneBounds[1], rect (c.laneZero + 146, 34, c.paths, 116)) << c.width;
        EXPECT_EQ (board.laneBounds[2], rect (c.laneZero + 146, 160, c.paths, 116)) << c.width;
        EXPECT_TRUE (board.laneBounds[3].isEmpty());
        EXPECT_FALSE (board.laneViewports[3]->isVisible());
        EXPECT_EQ (board.laneViewports[1]->getBounds(), rect (c.laneZero + 152, 50, c.paths - 12, 100)) << c.width;
        EXPECT_TRUE (board.parallelZoneBounds.isEmpty());
        // The split menu is centred in the 18 px gap after lane 0, on lane 0's row.
        EXPECT_EQ (board.splitMenuBounds().getCentre(), juce::Point<int> (128 + c.laneZero + 9, board.laneRowCentreY (0)));
        EXPECT_EQ (board.portBounds (1).getCentreY(), board.laneRowCentreY (1)) << "Out 1 faces path A";
        EXPECT_EQ (board.portBounds (2).getCentreY(), board.laneRowCentreY (2)) << "Out 2 faces path B";
    }
}

TEST (BoardLayout, EmptyLaneZeroIsNarrowUntilAPreviewOpensIt)
{
    SizedBoard s (parallelRig ({}, { 6 }, { 7 }, { 4 }, false), 1280, 280);
    auto& board = s.board;
    // An empty lane 0 is only 44 px wide. Lane 3 follows the 192 px paths and a 36 px gap.
    EXPECT_EQ (board.laneBounds[0].getWidth(), 44);
    EXPECT_EQ (board.laneBounds[3], rect (128 + 44 + 192 + 36, 97, 192, 116));
    // With no nodes, the centre of the lane-end control, 30 px down and 32 px tall, is the row
    // centre.
    EXPECT_EQ (board.laneRowCentreY (0), board.laneViewports[0]->getY() + 30 + 16) << "the lane-end control gives the row";

    // A placeholder preview in lane 0 widens it to a node lane of 192; clearPreview narrows it
    // back.
    board.previewPlaceholder = true;
    board.previewLane = 0;
    board.layoutBoard (false);
    EXPECT_EQ (board.laneBounds[0].getWidth(), 192);

    board.clearPreview (false);
    board.layoutBoard (false);
    EXPECT_EQ (board.laneBounds[0].getWidth(), 44);
}

TEST (BoardLayout, MergedOutputsShrinkLanesZeroAndThreeTogether)
{
    // 700 wide: U = 408; A = 320, B = 192 and F = 320 do not fit, and the factor max(408 - 576, 0) / ... is 0:
    // lanes 0 and 3 drop to their smallest width and the paths take the rest.
    SizedBoard s (parallelRig ({ 0, 1 }, { 6 }, { 7 }, { 4, 5 }, false), 700, 280);
    auto& board = s.board;
    EXPECT_EQ (board.laneBounds[0].getWidth(), 192);
    EXPECT_EQ (board.laneBounds[3].getWidth(), 192);
    EXPECT_EQ (board.laneBounds[1].getWidth(), 24);
    EXPECT_EQ (board.laneBounds[3].getX(), 192 + 24 + 164);
    EXPECT_EQ (board.lanesArea.getWidth(), 192 + 24 + 192 + 36);
    // With merged outputs, Out 1 ends 4 px above lane 3's row and Out 2 starts 4 px below it.
    EXPECT_EQ (board.portBounds (1).getBottom(), board.laneRowCentreY (3) - 4);
    EXPECT_EQ (board.portBounds (2).getY(), board.laneRowCentreY (3) + 4);
}

TEST (BoardLayout, HiddenEmptyLaneRowIsBelowItsTop)
{
    SizedBoard s (rigOf ({ 0 }), 1280, 400);
    // A hidden empty lane's row is 42 px below its viewport top. Lane 4 does not exist, so its row
    // is 0 and its lane-end centre is 8.
    EXPECT_EQ (s.board.laneRowCentreY (2), s.board.laneViewports[2]->getY() + 42);
    EXPECT_EQ (s.board.laneRowCentreY (4), 0);
    EXPECT_EQ (s.board.laneEndCentreY (4), 8);
    EXPECT_EQ (s.board.laneEndCentreY (0), s.board.laneRowCentreY (0));
}

TEST (BoardLayout, FocusLayoutStacksPathAFromTheBottom)
{
    // Width 800 gives path A two columns: five effects take three rows and the last sits in the top row.
    SizedBoard s (parallelRig ({ 0 }, { 1, 2, 3, 8, 9 }, { 7 }, {}, true), 800, 600);
    auto& board = s.board;
    // Focus mode applies only after layoutBoard is called again.
    board.focusMode = true;
    board.layoutBoard (false);

    const auto lanes = board.focusLaneBounds (800);
    // Rows are 104 apart, and the last row needs only the 84 px node, so three rows take 3 × 104 -
    // 20 = 292; lane 9 does not exist and gets height 0.
    EXPECT_EQ (lanes[1].getHeight(), 3 * 104 - 20);
    EXPECT_EQ (board.focusLaneHeight (1, 800), 3 * 104 - 20);
    EXPECT_EQ (board.focusLaneHeight (9, 800), 0);

    auto& surface = *board.laneViewports[1]->getViewedComponent();
    // Path A fills from the bottom row upward, so its first node faces lane 0 and the fifth sits
    // alone in the top row.
    EXPECT_EQ (board.nodes[9]->getY(), 0) << "the last node of path A is in the top row";
    EXPECT_EQ (board.nodes[1]->getY(), 2 * 104) << "the first is in the bottom row, facing lane 0";
    EXPECT_EQ (surface.getHeight(), 3 * 104 - 20);
    EXPECT_EQ (lanes[1], rect (372, 48, 300, 292));
    EXPECT_EQ (lanes[0], rect (128, 319, 172, 84));
    EXPECT_EQ (lanes[2], rect (372, 382, 300, 84));

    // The content fits the height the board asks for, centred.
    const int wanted = board.focusContentHeight (800);
    juce::Rectangle<int> box = board.guitarNodeBounds();
    for (int lane = 0; lane < 3; ++lane)
        box = box.getUnion (board.laneBounds[(size_t) lane]);
    for (int port = 0; port < 3; ++port)
        box = box.getUnion (board.portBounds (port));
    EXPECT_EQ (box.getHeight() + 24, wanted);
    EXPECT_NEAR (box.getCentreY(), 300, 1);
}

TEST (BoardLayout, FocusLayoutOfASeriesRigFillsRows)
{
    SizedBoard s (rigOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }), 1000, 800);
    auto& board = s.board;
    board.focusMode = true;
    board.layoutBoard (false);

    // (1000 - 308) / 120 = 5 columns: two rows.
    EXPECT_EQ (board.focusLaneBounds (1000)[0], rect (128, 48, 744, 2 * 104 - 20));
    EXPECT_EQ (board.nodes[5]->getPosition(), juce::Point<int> (28, 104));
    // In focus layout the gap control is 24 wide at x 4; the lane end follows the row's fifth
    // node, at 138 + 4 × 120.
    EXPECT_EQ (board.gapControls[5]->getBounds(), rect (4, 104 + 28, 24, 28));
    EXPECT_EQ (board.laneEndControls[0]->getBounds(), rect (138 + 4 * 120, 104 + 26, 32, 32));
}

TEST (NodeContentLayout, DependsOnHeightAndFileLine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // At height 120 a file line takes 10 px at y 91 and pushes the title up 12 and the artwork
    // down to 38 tall. At 84 the file line is dropped even with a file, and at 40 the title starts
    // above the node at y -4.
    const struct { int height; bool file; juce::Rectangle<int> title, caption, fileLine, artwork; } cases[] {
        { 120, true, rect (5, 61, 90, 16), rect (5, 77, 90, 12), rect (5, 91, 90, 10), rect (7, 21, 86, 38) },
        { 120, false, rect (5, 73, 90, 16), rect (5, 89, 90, 12), {}, rect (7, 21, 86, 50) },
        { 84, true, rect (5, 40, 90, 14), rect (5, 54, 90, 11), {}, rect (7, 18, 86, 20) },
        { 40, false, rect (5, -4, 90, 14), rect (5, 10, 90, 11), {}, rect (7, 18, 86, 12) },
    };

    for (const auto& c : cases)
    {
        ombrel::SignalNode node;
        node.setSize (100, c.height);
        node.modelFileName = c.file ? "capture.nam" : "";
        const auto layout = node.contentLayout();
        EXPECT_EQ (layout.title, c.title) << c.height << " " << c.file;
        EXPECT_EQ (layout.caption, c.caption) << c.height << " " << c.file;
        EXPECT_EQ (layout.fileLine, c.fileLine) << c.height << " " << c.file;
        EXPECT_EQ (layout.artwork, c.artwork) << c.height << " " << c.file;
        // Whatever the height, the card is inset 2 px and the two meters are 2 px bars 16 and 12
        // px above the bottom, inset 8 px.
        EXPECT_EQ (layout.card, juce::Rectangle<float> (2.0f, 2.0f, 96.0f, (float) c.height - 4.0f));
        EXPECT_EQ (layout.inputMeter, juce::Rectangle<float> (8.0f, (float) c.height - 16.0f, 84.0f, 2.0f));
        EXPECT_EQ (layout.outputMeter, juce::Rectangle<float> (8.0f, (float) c.height - 12.0f, 84.0f, 2.0f));
    }
}

TEST (NodeContentLayout, OutlineRingShowsSelectionAndEditing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The outline ring is 1.0 unselected and 1.5 selected; editing raises it to 2.0 only for
    // non-card nodes, as a selected card that is being edited stays at 1.5.
    const struct { bool card, selected, editing; float ring; } cases[] {
        { false, false, false, 1.0f },
        { false, true, false, 1.5f },
        { false, true, true, 2.0f },
        { true, false, true, 1.0f },
        { true, true, true, 1.5f },
    };

    for (const auto& c : cases)
    {
        ombrel::SignalNode node;
        node.setSize (100, 84);
        node.isCard = c.card;
        node.isSelected = c.selected;
        node.isEditing = c.editing;
        const auto layout = node.contentLayout();
        EXPECT_EQ (layout.outline, layout.card.expanded (c.ring)) << c.card << c.selected << c.editing;
    }

    ombrel::SignalNode empty;
    // An unsized node gets a zero-size card at the 2 px inset rather than a negative size.
    EXPECT_EQ (empty.contentLayout().card, juce::Rectangle<float> (2.0f, 2.0f, 0.0f, 0.0f));
}

TEST (NodeContentLayout, BoardReportsEachNodesLayout)
{
    SizedBoard s (rigOf ({ 4 }), 1280, 400);
    // Node 4 is 84 high on this board, so its title matches the 84-high case above; node 36 and
    // node -1 give empty rectangles.
    EXPECT_EQ (s.board.effectNodeLayout (4).title, rect (5, 40, 90, 14));
    EXPECT_TRUE (s.board.effectNodeLayout (36).title.isEmpty());
    EXPECT_TRUE (s.board.effectNodeLayout (-1).card.isEmpty());
}

} // namespace boardLayoutTest
