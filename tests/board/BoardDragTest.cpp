#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace boardDragTest
{
using korvane::test::MotionOverride;
using korvane::test::parallelRig;
using korvane::test::rigOf;
using korvane::test::savedToneOf;
using ombrel::LibraryItemKey;
using ombrel::SignalBoard;
using P = juce::Point<int>;

namespace
{
/** What a drag of `description` reports at board point `p`. */
juce::DragAndDropTarget::SourceDetails drag (const juce::String& description, P p = {})
{
    return { juce::var (description), nullptr, p };
}

/** A board of a fixed size, laid out without a window, with reduced motion forced. */
struct SizedBoard
{
    SizedBoard (const ombrel::State& rig, int width = 1280, int height = 400)
    {
        board.setState (rig, 0);
        board.setSize (width, height);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motion { 1 };
    SignalBoard board;
};

/** The drop target and preview, in one comparable value. */
struct Target
{
    int lane, before;
    bool parallel;
    bool operator== (const Target&) const = default;
};

Target dropOf (const SignalBoard& board)
{
    return { board.dropLane, board.dropBefore, board.dropMakesParallel };
}

Target previewOf (const SignalBoard& board)
{
    return { board.previewLane, board.previewBefore, board.previewMakesParallel };
}

std::ostream& operator<< (std::ostream& out, const Target& t)
{
    return out << "{lane " << t.lane << ", before " << t.before << (t.parallel ? ", parallel}" : "}");
}

bool isIdle (const SignalBoard& board)
{
    return board.dragSource == -1 && board.dropLane == -1 && board.dropBefore == -1 && ! board.dropMakesParallel
           && board.previewDragged == -1 && board.previewLane == -1 && board.previewBefore == -1
           && ! board.previewMakesParallel && ! board.previewPlaceholder && board.placeholderLaneBounds.isEmpty()
           && board.previewSlotBounds.isEmpty();
}
} // namespace

TEST (BoardDrag, DescriptionsNameOnlyTheBoardsOwnNodesAndItems)
{
    SizedBoard s (rigOf ({ 0, 4, 6 }));
    auto& board = s.board;
    board.setSavedTones ({ savedToneOf ("tone-7", 4, "plexi.nam") });
    ASSERT_NE (board.findLibraryItem ({ 4, 3, {} }), nullptr);
    ASSERT_NE (board.findLibraryItem ({ 9, -1, {} }), nullptr);
    ASSERT_EQ (board.findLibraryItem ({ 4, -1, {} }), nullptr);

    const LibraryItemKey none { -1, -1, {} };
    const struct { const char* description; int id; LibraryItemKey key; } cases[] {
        { "ombrel-effect:6", 6, none },
        { "ombrel-effect:0", 0, none },
        { "ombrel-effect:35", 35, none },
        { "ombrel-library:4:3", 4, { 4, 3, {} } },
        { "ombrel-library:9:-1", 9, { 9, -1, {} } },
        { "ombrel-library:4:3:tone-7", 4, { 4, 3, "tone-7" } },
        // Refused: malformed, not ours, or an item the board does not hold.
        { "ombrel-effect:", -1, none },
        { "ombrel-effect:x", -1, none },
        { "ombrel-effect:6x", -1, none },
        { "ombrel-effect:-6", -1, none },
        { "ombrel-effect:36", 36, none },
        { "OMBREL-effect:6", -1, none },
        { "ombrel-library:4", -1, none },
        { "ombrel-library:4:3:tone-7:x", -1, none },
        { "ombrel-library:4:+1", -1, none },
        { "ombrel-library::3", -1, none },
        { "ombrel-library:4:-1", -1, none },
        { "ombrel-library:4:99", -1, none },
        { "ombrel-library:4:3:tone-8", -1, none },
        { "Ombrel-library:4:3", -1, none },
        { "ombrel-effects:6", -1, none },
        { "", -1, none },
        // Digit runs too long for an int would wrap: 4294967302 is 2^32 + 6, 4294967300 is 2^32 + 4.
        { "ombrel-effect:4294967302", -1, none },
        { "ombrel-effect:0000000006", -1, none },
        { "ombrel-library:4294967300:3", -1, none },
        { "ombrel-library:4:4294967299", -1, none },
    };

    for (const auto& c : cases)
    {
        const auto details = drag (c.description);
        EXPECT_EQ (board.sourceId (details), c.id) << c.description;
        EXPECT_EQ (board.sourceLibraryKey (details), c.key) << c.description;
        EXPECT_EQ (board.isInterestedInDragSource (details), c.id >= 0 && c.id <= 35) << c.description;
    }

    // A description that is no text at all.
    const juce::DragAndDropTarget::SourceDetails number (juce::var (6), nullptr, {});
    EXPECT_EQ (board.sourceId (number), -1);
}

TEST (BoardDrag, FindDropChoosesLaneAndInsertionPoint)
{
    // Series: nodes 0, 4, 5, 6 at x = 156 + 128 k, y 152..236; lane 0 is (128, 148, 1024, 100) and the
    // parallel zone (128, 240, 1024, 28) (BoardLayout.SeriesRigCentresItsLane).
    SizedBoard series (rigOf ({ 0, 4, 5, 6 }));
    const auto node = [&] (int n) { return series.board.nodeBounds (n); };
    const struct { const char* name; P p; Target drop; } seriesCases[] {
        { "left half of a node", node (4).getCentre() - P (10, 0), { 0, 4, false } },
        { "right half goes before the next", node (4).getCentre() + P (10, 0), { 0, 5, false } },
        { "the dragged node is skipped", node (6).getCentre() - P (10, 0), { 0, -1, false } },
        { "right of the last node", node (5).getCentre() + P (300, 0), { 0, -1, false } },
        { "above every node's top", { node (6).getRight(), 150 }, { 0, 0, false } },
        { "the parallel path zone", { 600, 250 }, { 2, -1, true } },
        { "outside every lane", { 60, 30 }, { -1, -1, false } },
    };

    for (const auto& c : seriesCases)
    {
        series.board.dragSource = 6;
        series.board.findDrop (c.p);
        EXPECT_EQ (dropOf (series.board), c.drop) << c.name;
    }

    // Shared outputs: lane 3 takes drops; separate outputs never offer it, even where a box is left over.
    SizedBoard shared (parallelRig ({ 0 }, { 6, 8 }, { 7 }, { 4 }, false));
    auto& board = shared.board;
    board.dragSource = 7;
    board.findDrop (board.nodeBounds (4).getCentre() + P (20, 0));
    EXPECT_EQ (dropOf (board), (Target { 3, -1, false }));
    board.findDrop (board.nodeBounds (8).getCentre() - P (20, 0));
    EXPECT_EQ (dropOf (board), (Target { 1, 8, false }));
    board.findDrop (board.nodeBounds (6).getCentre() + P (0, 120));
    EXPECT_EQ (dropOf (board), (Target { 2, -1, false })) << "the dragged node is not its own target";
    EXPECT_TRUE (board.parallelZoneBounds.isEmpty()) << "no parallel zone on a parallel rig";

    SizedBoard separate (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true));
    separate.board.laneBounds[3] = { 1160, 0, 100, 400 };
    separate.board.dragSource = 6;
    separate.board.findDrop ({ 1200, 200 });
    EXPECT_EQ (dropOf (separate.board), (Target { -1, -1, false }));
}

TEST (BoardDrag, PreviewOpensASlotThatHoldsStillUnderThePointer)
{
    SizedBoard s (rigOf ({ 0, 4, 5, 6 }));
    auto& board = s.board;
    const auto node4 = board.nodeBounds (4);
    int layoutRequests = 0;
    board.onLayoutChanged = [&] { ++layoutRequests; };

    board.itemDragMove (drag ("ombrel-effect:6", node4.getCentre() - P (10, 0)));
    EXPECT_EQ (previewOf (board), (Target { 0, 4, false }));
    EXPECT_EQ (board.previewDragged, 6);
    EXPECT_FALSE (board.previewPlaceholder);
    EXPECT_EQ (board.previewSlotBounds, node4) << "the slot opens where node 4 stood";
    EXPECT_EQ (board.nodeBounds (4), node4 + P (128, 0));
    EXPECT_EQ (board.nodes[6]->getAlpha(), 0.0f);
    EXPECT_EQ (layoutRequests, 0) << "the wide layout never asks the workspace to lay out again";

    // 3 px above the slot is above every node's top, but within 4 px of the slot: the slot stays.
    const auto slot = board.previewSlotBounds;
    board.findDrop ({ slot.getX() - 3, slot.getY() - 3 });
    EXPECT_EQ (dropOf (board), (Target { 0, 4, false }));
    board.findDrop ({ slot.getX() - 5, slot.getY() - 3 });
    EXPECT_EQ (dropOf (board), (Target { 0, 0, false }));

    // The same point again: no new preview and no layout at all.
    const int layoutsBefore = board.nodeLayoutCount;
    board.itemDragMove (drag ("ombrel-effect:6", node4.getCentre() - P (10, 0)));
    board.itemDragMove (drag ("ombrel-effect:6", node4.getCentre() - P (10, 0)));
    EXPECT_EQ (board.nodeLayoutCount, layoutsBefore);
    EXPECT_EQ (previewOf (board), (Target { 0, 4, false }));

    // Off the lanes the preview goes, while the drag itself stays known (the parallel zone still shows).
    board.itemDragMove (drag ("ombrel-effect:6", { 60, 30 }));
    EXPECT_EQ (board.previewDragged, -1);
    EXPECT_EQ (board.dragSource, 6);
    EXPECT_EQ (board.nodes[6]->getAlpha(), 1.0f);
    EXPECT_EQ (board.nodeBounds (4), node4);

    // Over the zone: the preview stands for the parallel drop and opens no slot in the lane.
    board.itemDragMove (drag ("ombrel-effect:6", { 600, 250 }));
    EXPECT_EQ (previewOf (board), (Target { 2, -1, true }));
    EXPECT_EQ (board.nodeBounds (4), node4);
}

TEST (BoardDrag, EmptyLanesOpenAPlaceholderThatKeepsItsOldArea)
{
    SizedBoard s (parallelRig ({}, { 6 }, { 7 }, {}, false));
    auto& board = s.board;
    const auto lane0 = board.laneBounds[0];
    const auto lane3 = board.laneBounds[3];
    ASSERT_EQ (lane0.getWidth(), 44);
    ASSERT_EQ (lane3.getWidth(), 44);

    board.itemDragMove (drag ("ombrel-effect:6", lane0.getCentre()));
    EXPECT_EQ (previewOf (board), (Target { 0, -1, false }));
    EXPECT_TRUE (board.previewPlaceholder);
    EXPECT_EQ (board.placeholderLaneBounds, lane0);
    EXPECT_EQ (board.laneBounds[0].getWidth(), 192) << "the empty lane grew to take the slot";
    EXPECT_FALSE (board.previewSlotBounds.isEmpty());

    // Moving about inside the grown lane keeps the box it had when the placeholder appeared.
    board.itemDragMove (drag ("ombrel-effect:6", board.laneBounds[0].getCentre() + P (40, 0)));
    EXPECT_EQ (board.placeholderLaneBounds, lane0);

    // Lane 3 in turn: its own old box.
    board.itemDragMove (drag ("ombrel-effect:6", board.laneBounds[3].getCentre()));
    EXPECT_EQ (previewOf (board), (Target { 3, -1, false }));
    EXPECT_TRUE (board.previewPlaceholder);
    EXPECT_EQ (board.laneBounds[3].getWidth(), 192);
    EXPECT_EQ (board.laneBounds[0].getWidth(), 44) << "lane 0 closed again";

    // A lane that holds effects needs no placeholder.
    board.itemDragMove (drag ("ombrel-effect:6", board.nodeBounds (7).getCentre() - P (20, 0)));
    EXPECT_EQ (previewOf (board), (Target { 2, 7, false }));
    EXPECT_FALSE (board.previewPlaceholder);
    EXPECT_TRUE (board.placeholderLaneBounds.isEmpty());
    EXPECT_EQ (board.laneBounds[3].getWidth(), 44);
}

TEST (BoardDrag, CompactLayoutSearchesPathAFromTheBottomUp)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motion (1);
    SignalBoard board;
    board.setState (parallelRig ({ 0 }, { 1, 2, 3, 8, 9 }, { 7 }, {}, true), 2);
    board.focusMode = true;
    board.setSize (900, board.focusContentHeight (900));
    int layoutRequests = 0;
    board.onLayoutChanged = [&] { ++layoutRequests; };

    // Path A fills its rows from the bottom: the chain's first node sits on the lowest row.
    const auto first = board.nodeBounds (1);
    const auto last = board.nodeBounds (9);
    ASSERT_LT (last.getY(), first.getY());

    // Right of the last node on the top row: below nothing, left of no centre, so the end of the lane.
    // The wide layout's rule would have chosen node 1, whose top lies below the point.
    board.dragSource = 7;
    board.findDrop (last.getCentre() + P (20, 0));
    EXPECT_EQ (dropOf (board), (Target { 1, -1, false }));

    // Below the top row's nodes, i.e. on a lower row, left of a centre: that node.
    board.findDrop (first.getCentre() - P (20, 0));
    EXPECT_EQ (dropOf (board), (Target { 1, 1, false }));

    // A preview in the compact layout asks the workspace to lay out again.
    board.itemDragMove (drag ("ombrel-effect:7", first.getCentre() - P (20, 0)));
    EXPECT_EQ (previewOf (board), (Target { 1, 1, false }));
    EXPECT_EQ (layoutRequests, 1);

    // With the library open the lanes are rows again and the ordinary rule holds.
    board.itemDragExit (drag ("ombrel-effect:7"));
    board.beginAddAt (1, -1);
    board.dragSource = 7;
    board.findDrop (board.nodeBounds (9).getCentre() + P (20, 0));
    EXPECT_EQ (dropOf (board), (Target { 1, -1, false }));
    board.findDrop ({ board.nodeBounds (9).getCentreX(), board.laneBounds[1].getY() + 1 });
    EXPECT_EQ (dropOf (board), (Target { 1, 1, false })) << "above the tops: the first node";
}

TEST (BoardDrag, InFocusModeADragNearTheScrollersEdgeScrollsItTwelvePixelsAMove)
{
    struct Case
    {
        const char* what;
        bool focus, library;
        int moves, expected; // view position after `moves` moves at the scroller's bottom edge
    };
    const Case cases[] {
        { "focus mode", true, false, 3, 36 },
        { "focus mode, with the library open", true, true, 3, 0 },
        { "the wide layout", false, false, 3, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ScopedJuceInitialiser_GUI gui;
        MotionOverride motion (1);
        SignalBoard board;
        board.setState (parallelRig ({ 0 }, { 1, 2, 3, 8, 9 }, { 7 }, {}, true), 2);
        board.focusMode = c.focus;
        if (c.library)
            board.beginAddAt (1, -1);
        board.setSize (900, 1000);
        juce::Viewport scroller;
        scroller.setViewedComponent (&board, false);
        scroller.setSize (900 + scroller.getScrollBarThickness(), 300);
        ASSERT_EQ (scroller.getViewPositionY(), 0);

        // The pointer holds still at the scroller's last row: in the board it moves down with each scroll.
        auto atBottomEdge = [&] { return P (450, scroller.getViewPositionY() + scroller.getViewHeight() - 1); };
        for (int i = 0; i < c.moves; ++i)
            board.itemDragMove (drag ("ombrel-effect:7", atBottomEdge()));
        EXPECT_EQ (scroller.getViewPositionY(), c.expected);

        // 28 px and more from the edge nothing scrolls.
        const auto before = scroller.getViewPositionY();
        board.itemDragMove (drag ("ombrel-effect:7", atBottomEdge() - P (0, 28)));
        EXPECT_EQ (scroller.getViewPositionY(), before);
        scroller.setViewedComponent (nullptr, false);
    }
}

TEST (BoardDrag, ADragNearALanesEdgeScrollsThatLaneEightPixelsAMove)
{
    // Sixteen effects in lane 0 overflow the lane of a 1280 px board.
    SizedBoard s (rigOf ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));
    auto& board = s.board;
    auto& lane = *board.laneViewports[0];
    ASSERT_LT (lane.getWidth(), lane.getViewedComponent()->getWidth());
    ASSERT_EQ (lane.getViewPositionX(), 0);

    const P rightEdge (lane.getRight() - 1, lane.getBounds().getCentreY());
    for (int i = 1; i <= 3; ++i)
    {
        board.itemDragMove (drag ("ombrel-effect:6", rightEdge));
        EXPECT_EQ (lane.getViewPositionX(), 8 * i);
        EXPECT_EQ (board.dropLane, 0);
    }

    // 22 px and more from the edge the lane stays.
    board.itemDragMove (drag ("ombrel-effect:6", rightEdge - P (22, 0)));
    EXPECT_EQ (lane.getViewPositionX(), 24);
}

TEST (BoardDrag, GraphRigPreviewsACardAsTheNextVoice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motion (1);
    SignalBoard board;
    ombrel::State graph;
    graph.instanceRouting = true;

    for (int type : { 4, 6 })
    {
        ombrel::State voice;
        voice.instanceEffect = type;
        graph.voices.push_back (voice);
        ombrel::RouteStep step;
        step.id = (int) graph.routing.size() + 1;
        step.voice = (int) graph.routing.size();
        graph.routing.push_back (step);
    }

    board.setState (graph, 0);
    board.setSize (1280, 400);
    const auto second = board.nodeBounds (1);

    board.itemDragMove (drag ("ombrel-library:9:-1", second.getCentre() - P (10, 0)));
    EXPECT_EQ (board.dragSource, 2) << "two voices: the card would be voice 2";
    EXPECT_EQ (board.previewDragged, 2);
    EXPECT_EQ (previewOf (board), (Target { 0, 1, false }));
    EXPECT_EQ (board.nodes[9]->getAlpha(), 1.0f) << "the chorus type's node is no voice here";
}

TEST (BoardDrag, ReplaceDragsAimOnlyAtTheReplacedNode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MotionOverride motion (1);
    SignalBoard board;
    board.setSize (1280, 700);
    board.setState (rigOf ({ 0, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12 }), 2);
    board.beginReplaceEffect (2);
    ASSERT_EQ (board.replaceTarget, 2);
    const auto target = board.nodeBounds (2);
    const char* const fuzz = "ombrel-library:17:-1";

    // An item that may not replace the node (another type already in the rig) never lights the target.
    ASSERT_NE (board.findLibraryItem ({ 3, 1, {} }), nullptr);
    board.itemDragMove (drag ("ombrel-library:3:1", target.getCentre()));
    EXPECT_EQ (dropOf (board), (Target { -1, 2, false }));

    board.itemDragMove (drag (fuzz, target.getCentre()));
    EXPECT_EQ (dropOf (board), (Target { 0, 2, false }));
    EXPECT_EQ (board.previewDragged, -1) << "replace drags never preview";

    board.itemDragMove (drag (fuzz, board.nodeBounds (5).getCentre()));
    EXPECT_EQ (dropOf (board), (Target { -1, 2, false }));

    // Scrolled out of its lane, the target takes nothing at the place it would be.
    board.laneViewports[0]->setViewPosition (600, 0);
    const auto hidden = board.nodeBounds (2);
    ASSERT_FALSE (board.laneViewports[0]->getBounds().intersects (hidden));
    board.itemDragMove (drag (fuzz, hidden.getCentre()));
    EXPECT_EQ (board.dropLane, -1);
}

TEST (BoardDrag, ExitAndEndOfTheDragClearEverything)
{
    for (const bool exit : { true, false })
    {
        SizedBoard s (parallelRig ({}, { 6 }, { 7 }, {}, false));
        auto& board = s.board;
        const auto details = drag ("ombrel-effect:6", board.laneBounds[0].getCentre());
        board.dragOperationStarted (details);
        board.itemDragEnter (details);
        ASSERT_TRUE (board.previewPlaceholder);
        ASSERT_EQ (board.nodes[6]->getAlpha(), 0.0f);

        if (exit)
            board.itemDragExit (details);
        else
            board.dragOperationEnded (details);

        EXPECT_TRUE (isIdle (board)) << (exit ? "exit" : "end");
        EXPECT_EQ (board.nodes[6]->getAlpha(), 1.0f);
        EXPECT_EQ (board.laneBounds[0].getWidth(), 44) << "the opened lane closes";
    }
}

TEST (BoardDrag, ADropOfAForeignDescriptionOnlyClearsTheDragState)
{
    SizedBoard s (rigOf ({ 0, 4, 5, 6 }));
    auto& board = s.board;
    int edits = 0;
    board.onStateEdited = [&] (const ombrel::State&) { ++edits; };
    const auto point = board.nodeBounds (4).getCentre() - P (10, 0);

    for (const char* foreign : { "text/plain:6", "ombrel-effect:36", "ombrel-library:4:99" })
    {
        board.dragOperationStarted (drag ("ombrel-effect:6"));
        board.itemDragMove (drag ("ombrel-effect:6", point));
        ASSERT_EQ (board.previewDragged, 6);

        board.itemDropped (drag (foreign, point));
        EXPECT_TRUE (isIdle (board)) << foreign;
        EXPECT_EQ (board.nodes[6]->getAlpha(), 1.0f) << foreign;
    }

    EXPECT_EQ (edits, 0);
}

TEST (BoardDrag, AReplaceDropChangesOnlyItsTarget)
{
    SizedBoard s (rigOf ({ 0, 2, 4, 6 }), 1280, 700);
    auto& board = s.board;
    std::vector<ombrel::State> edits;
    board.onStateEdited = [&] (const ombrel::State& state) { edits.push_back (state); };
    board.beginReplaceEffect (2);
    const char* const fuzz = "ombrel-library:17:-1";

    board.itemDropped (drag (fuzz, board.nodeBounds (6).getCentre()));
    EXPECT_TRUE (edits.empty());
    EXPECT_TRUE (board.libraryOpen) << "still replacing";
    EXPECT_TRUE (isIdle (board));

    board.itemDropped (drag (fuzz, board.nodeBounds (2).getCentre()));
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (korvane::test::chainSlots (edits[0]), (std::vector<int> { 0, 17, 4, 6 }));
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_TRUE (isIdle (board));
}

} // namespace boardDragTest
