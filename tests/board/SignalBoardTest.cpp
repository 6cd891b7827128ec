/*
 * Tests of the signal board: each test builds a SignalBoard, either bare under a GUI initialiser
 * or inside a BoardWindow that drives it with mouse events through a desktop peer. It then feeds
 * rigs through setState and checks the board's public state directly: selection, library target,
 * animator and flat view. rigOf builds a series rig from a list of effect types. parallelRig
 * builds one from its paths, with a last flag for separate outputs. BoardEdition picks the product
 * edition the board is built under.
 */
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace signalBoardTest
{
using korvane::test::BoardEdition;
using korvane::test::BoardWindow;
using korvane::test::parallelRig;
using korvane::test::pumpMessagesUntil;
using korvane::test::rigOf;
using ombrel::EffectCategory;
using ombrel::SignalBoard;

TEST (SignalBoard, StartsInTheEditionsLibraryCategory)
{
    // Each edition maps to the library category the board opens on; editions 1 and 2 both start on
    // amps.
    const struct { int edition; EffectCategory category; } cases[] {
        { 0, EffectCategory::dynamics },
        { 1, EffectCategory::amps },
        { 2, EffectCategory::amps },
    };

    for (const auto& c : cases)
    {
        // Declared before the initialiser and the board, so the edition is already in place when
        // the board is constructed and still in place when it is destroyed.
        BoardEdition edition (c.edition);
        juce::ScopedJuceInitialiser_GUI gui;
        SignalBoard board;
        EXPECT_EQ (board.libraryCategory, c.category) << "edition " << c.edition;
        EXPECT_FALSE (board.categoryButtons[0]->isVisible()) << "the All effects row never shows";
        EXPECT_TRUE (board.categoryButtons[1]->isVisible());
        // With no state set, node 4 is the selected node.
        EXPECT_EQ (board.selectedNode, 4);
        EXPECT_FALSE (board.libraryOpen);
    }
}

TEST (SignalBoard, LaneEndControlChoosesTheLibraryTarget)
{
    // A series rig adds on lane 0 whichever control is used; a parallel rig on the control's own lane, except that
    // lane 3 does not exist while the outputs are separate.
    const struct { const char* rig; int lane; int expectedTarget; } cases[] {
        { "series", 0, 0 },
        { "series", 3, 0 },
        { "merged", 3, 3 },
        { "merged", 2, 2 },
        { "separate", 1, 1 },
        { "separate", 3, -1 },
    };

    for (const auto& c : cases)
    {
        BoardWindow w;
        const juce::String rig (c.rig);
        // Node 4 is selected in every case; the parallel rig puts 0, 6 and 7 on separate groups,
        // and the last argument turns the outputs separate.
        w.board->setState (rig == "series" ? rigOf ({ 0, 4 }) : parallelRig ({ 0 }, { 6 }, { 7 }, {}, rig == "separate"), 4);
        // Both fields get non-default values first, so the test can tell a control that reset them
        // to -1 from one that was ignored.
        w.board->libraryTargetBefore = 5;
        w.board->replaceTarget = 7;

        auto& control = *w.board->laneEndControls[(size_t) c.lane];

        // A control that is not on screen, such as lane 3 of a series rig, cannot be hit through
        // the peer, so it is clicked directly and its posted messages are run for 30 ms.
        if (control.isShowing())
        {
            w.click (control);
        }
        else
        {
            control.triggerClick();
            pumpMessagesUntil ([] { return false; }, 30);
        }

        EXPECT_EQ (w.board->libraryTargetLane, c.expectedTarget) << c.rig << " lane " << c.lane;

        // An expected target of -1 marks a refused control, which must leave both preset fields
        // untouched.
        const bool ignored = c.expectedTarget < 0;
        EXPECT_EQ (w.board->libraryTargetBefore, ignored ? 5 : -1) << c.rig << " lane " << c.lane;
        EXPECT_EQ (w.board->replaceTarget, ignored ? 7 : -1) << c.rig << " lane " << c.lane;
    }
}

TEST (SignalBoard, WorksWithoutCallbacks)
{
    // No callback is assigned anywhere in this test; every click must still update the board's own
    // state.
    BoardWindow w;
    w.board->setState (parallelRig ({ 0, 1 }, { 6 }, { 7 }, { 4 }, false), 0);
    auto& board = *w.board;

    w.click (*board.nodes[1]);
    EXPECT_EQ (board.selectedNode, 1);
    // The second argument places the click away from the node's centre, at the corners named in
    // the comments.
    w.click (*board.nodes[6], { -40, -32 });   // power corner
    w.click (*board.nodes[6], { 40, -32 });    // close corner
    w.click (*board.ports[2]);
    EXPECT_EQ (board.selectedPort, 2);
    w.click (*board.guitarNode);
    w.click (*board.laneEndControls[3]);
    // After lane 3's end control was clicked, the guitar setup trigger leaves lane 3 as the
    // library target.
    board.triggerGuitarSetup();
    EXPECT_EQ (board.libraryTargetLane, 3);
}

TEST (SignalBoard, ReportsClicksThroughItsCallbacks)
{
    BoardWindow w;
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 1, 4, 5 }), 4);

    std::vector<int> selectedNodes, selectedPorts;
    int instrumentClicks = 0;
    board.onNodeSelected = [&] (int node) { selectedNodes.push_back (node); };
    board.onPortSelected = [&] (int port) { selectedPorts.push_back (port); };
    board.onInstrumentClicked = [&] { ++instrumentClicks; };

    w.click (*board.nodes[5]);
    w.click (*board.ports[0]);
    w.click (*board.ports[1]);
    w.click (*board.guitarNode);
    // The guitar node click and the setup trigger both report through onInstrumentClicked, so the
    // count below is 2.
    board.triggerGuitarSetup();

    // Only the node click reaches onNodeSelected; the port and guitar clicks do not add to it.
    EXPECT_EQ (selectedNodes, std::vector<int> { 5 });
    EXPECT_EQ (selectedPorts, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (instrumentClicks, 2);
    EXPECT_EQ (board.selectedPort, 1);
    EXPECT_FALSE (board.nodes[5]->isSelected) << "a selected port takes the selection from the nodes";
    EXPECT_TRUE (board.portIsHighlighted (1));
}

TEST (SignalBoard, ClickingANodeWhileTheLibraryIsOpenSelectsItOnce)
{
    BoardWindow w;
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 1, 4 }), 4);
    board.libraryOpen = true;
    // The flag is set by hand, so the nodes are refreshed to take on the open library before the
    // click.
    board.updateNodes();

    int calls = 0;
    board.onNodeSelected = [&] (int) { ++calls; };
    // A click on the dismiss area at node 1's centre must select node 1 through a single callback,
    // not twice.
    board.dismissArea->onAreaClick (board.nodeBounds (1).getCentre());

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (board.selectedNode, 1);
}

TEST (SignalBoard, DestroyedWhileNodesMoveLeavesNoAnimationBehind)
{
    // The third argument is 0 here and 1 in the reduced-motion test, so this board animates its
    // node moves.
    auto w = std::make_unique<BoardWindow> (1280, 400, 0);
    w->board->setState (rigOf ({ 0, 1, 4, 5 }), 4);
    pumpMessagesUntil ([] { return false; }, 50);

    // The new order, with effect 7 added, is a structure change and starts the animator.
    w->board->setState (rigOf ({ 5, 4, 1, 0, 7 }), 4);
    ASSERT_TRUE (w->board->animator.isAnimating()) << "a structure change moves the nodes";

    w.reset();
    // The board is gone; any timer still firing into it would show up as a crash while these
    // messages run.
    pumpMessagesUntil ([] { return false; }, 300);   // the animator's own timer would run here
    SUCCEED();
}

TEST (SignalBoard, StateWithOnlyParameterChangesMovesNothing)
{
    BoardWindow w (1280, 400, 0);
    auto& board = *w.board;
    auto rig = rigOf ({ 0, 1, 4, 5 });
    board.setState (rig, 4);
    // The first layout must finish animating before its bounds are taken as the reference.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! board.animator.isAnimating(); }, 2000));
    const auto before = board.nodeBounds (4);

    // A drag preview is faked so the test can see whether a parameter-only update keeps it.
    board.previewDragged = 1;
    board.previewLane = 0;
    rig.ampGain = 0.9f;
    rig.enabled[1] = ! rig.enabled[1];
    rig.bpm = 140.0f;
    // Gain, an enable flag and tempo change, plus the selection; the set of present effects does
    // not.
    board.setState (rig, 5);

    EXPECT_FALSE (board.animator.isAnimating());
    EXPECT_EQ (board.nodeBounds (4), before);
    EXPECT_EQ (board.previewDragged, 1) << "the drag preview stays";
    EXPECT_EQ (board.selectedNode, 5);
    EXPECT_EQ (board.nodes[1]->isEnabled, rig.enabled[1]);

    // Adding an effect during the drag ends the preview and shows the dragged node again.
    board.nodes[1]->setAlpha (0.0f);
    rig.present[7] = true;
    board.setState (rig, 5);
    EXPECT_EQ (board.previewDragged, -1);
    EXPECT_EQ (board.previewLane, -1);
    EXPECT_EQ (board.nodes[1]->getAlpha(), 1.0f);
}

TEST (SignalBoard, ReducedMotionPlacesNodesAtOnce)
{
    BoardWindow w (1280, 400, 1);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 1, 4, 5 }), 4);
    board.setState (rigOf ({ 5, 4, 1, 0 }), 4);

    EXPECT_FALSE (board.animator.isAnimating());
    // With reduced motion the reordered nodes land at once: 28 px into lane 0, then 128 px per
    // position, so node 0 in fourth place sits at 28 + 3 × 128 = 412 px.
    EXPECT_EQ (board.nodeBounds (5).getX(), board.laneViewports[0]->getX() + 28);
    EXPECT_EQ (board.nodeBounds (0).getX(), board.laneViewports[0]->getX() + 28 + 3 * 128);
}

TEST (SignalBoard, GraphRigsAreShownThroughTheirFlatView)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    ombrel::State graph;
    graph.instanceRouting = true;

    // Three voices of types 4, 4 and 6, each with one routing step whose id is its index plus one.
    for (int type : { 4, 4, 6 })
    {
        ombrel::State voice;
        voice.instanceEffect = type;
        voice.ampMode = 1;
        graph.voices.push_back (voice);
        ombrel::RouteStep step;
        step.id = (int) graph.routing.size() + 1;
        step.voice = (int) graph.routing.size();
        graph.routing.push_back (step);
    }

    graph.voices[1].name = "Second amp";
    board.setState (graph, 0);

    ASSERT_TRUE (board.graphSource.instanceRouting);
    // Each voice takes the flat slot of its index, so slots 0 to 2 are present and slot 3 is not.
    EXPECT_TRUE (board.flatView.present[0] && board.flatView.present[1] && board.flatView.present[2]);
    EXPECT_FALSE (board.flatView.present[3]);
    EXPECT_EQ (board.nodes[1]->type, 4);
    EXPECT_EQ (board.nodes[2]->type, 6);
    // A voice's own name becomes its node's title.
    EXPECT_EQ (board.nodeTitle (1), "Second amp");
    EXPECT_NE (board.nodeTitle (0), "Second amp");

    board.setState (rigOf ({ 0, 4 }), 4);
    EXPECT_FALSE (board.graphSource.instanceRouting) << "a plain rig leaves graph mode";
}

TEST (SignalBoard, KeepsTheLibraryTargetMeaningful)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    // Lane 1 is path A and holds 6 and 1; lane 2 is path B and holds 7 and 2; the outputs are
    // separate.
    auto rig = parallelRig ({ 0 }, { 6, 1 }, { 7, 2 }, {}, true);

    // Adding before a node of path B: once the node moves to path A, the insert goes to the lane's end.
    board.setState (rig, 0);
    board.libraryOpen = true;
    board.libraryTargetLane = 2;
    board.libraryTargetBefore = 2;
    board.setState (rig, 0);
    EXPECT_EQ (board.libraryTargetBefore, 2);
    // Node 2 moves to path A, so an insert before it no longer fits lane 2.
    rig.lane[2] = 1;
    board.setState (rig, 0);
    EXPECT_TRUE (board.libraryOpen);
    EXPECT_EQ (board.libraryTargetLane, 2);
    EXPECT_EQ (board.libraryTargetBefore, -1);

    // A lane the mode lacks falls back to the selected node's lane, else path A.
    board.libraryTargetLane = 3;
    // Selected node 7 sits on path B, so the missing lane 3 falls back to lane 2.
    board.setState (rig, 7);
    EXPECT_EQ (board.libraryTargetLane, 2);
    board.libraryTargetLane = 3;
    // Node 30 is not in the rig, so the fallback is path A, lane 1.
    board.setState (rig, 30);
    EXPECT_EQ (board.libraryTargetLane, 1);

    // Replacing the delay: a rig without it closes the library.
    board.replaceTarget = 6;
    board.setState (rig, 0);
    EXPECT_EQ (board.libraryTargetLane, 1);
    EXPECT_TRUE (board.nodeIsEditing (6)) << "the replaced node shows the EDIT badge";
    // Dropping the delay being replaced closes the library and resets every target to -1.
    rig.present[6] = false;
    board.setState (rig, 0);
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (board.replaceTarget, -1);
    EXPECT_EQ (board.libraryTargetLane, -1);
    EXPECT_EQ (board.libraryTargetBefore, -1);
}

} // namespace signalBoardTest
