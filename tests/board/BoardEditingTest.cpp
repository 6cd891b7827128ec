/*
 * Tests SignalBoard's edits, made by direct calls or by clicking a node's remove cross: adding a
 * split, placing and removing effects, routes and levels, parallel mode, the rig limit, refusal
 * when the rig model is invalid, and graph rigs. A Reports object catches every edited State,
 * selection and layout change through the board's callbacks. Most checks read the edited State the
 * board reported rather than the board itself. Reports is created after setState in most tests, so
 * only edits made by the test are counted.
 */
#include "BoardTestSupport.h"
#include "board/RigLimits.h"

#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"

#include <gtest/gtest.h>

namespace boardEditingTest
{
using korvane::test::BoardWindow;
using korvane::test::fullRig;
using korvane::test::laneSlots;
using korvane::test::parallelRig;
using korvane::test::pumpMessagesUntil;
using korvane::test::rigOf;
using korvane::test::takeAlert;
using ombrel::SignalBoard;
using ombrel::State;

namespace
{
/** What a board reported through its callbacks. */
struct Reports
{
    // Replaces the three callbacks with lambdas capturing this; any earlier handler is lost.
    explicit Reports (SignalBoard& board)
    {
        board.onStateEdited = [this] (const State& s) { edits.push_back (s); };
        board.onNodeSelected = [this] (int node) { selections.push_back (node); };
        board.onLayoutChanged = [this] { ++layouts; };
    }

    std::vector<State> edits;
    std::vector<int> selections;
    int layouts = 0;
};

/** A click in the top-right corner of a node, where its remove cross sits. */
const juce::Point<int> closeCorner { 40, -32 };
} // namespace

// Both cases select node 6. The first splits after 5, giving lanes {0, 1, 4, 5} and {6, 7}. In the
// second, 6 comes before 5, so the split falls just before 6, giving {0, 4} and {6, 5}.
TEST (BoardEditing, ANewSplitFallsAfterTheCabinetOrBeforeTheSelectedNode)
{
    const struct
    {
        State rig;
        std::vector<int> lane0, lane1;
    } cases[] {
        { rigOf ({ 0, 1, 4, 5, 6, 7 }), { 0, 1, 4, 5 }, { 6, 7 } },
        { rigOf ({ 0, 4, 6, 5 }), { 0, 4 }, { 6, 5 } },
    };

    for (const auto& c : cases)
    {
        // Each case has its own GUI initialiser and an unwindowed board, so no state carries over
        // between cases.
        juce::ScopedJuceInitialiser_GUI gui;
        SignalBoard board;
        board.setSize (1280, 400);
        Reports reports (board);
        board.setState (c.rig, 6);

        board.addParallelPath();

        ASSERT_EQ (reports.edits.size(), 1u);
        const auto& edited = reports.edits[0];
        EXPECT_EQ (laneSlots (edited, 0), c.lane0);
        EXPECT_EQ (laneSlots (edited, 1), c.lane1);
        EXPECT_TRUE (laneSlots (edited, 2).empty());
        // A fresh split has separate outputs, path A on output 1 and path B on output 2, both at
        // full level, and exactly one layout change.
        EXPECT_TRUE (edited.parallel && edited.splitOutputs);
        EXPECT_EQ (edited.routeA, 1);
        EXPECT_EQ (edited.routeB, 2);
        EXPECT_EQ (edited.branchALevel, 1.0f);
        EXPECT_EQ (edited.branchBLevel, 1.0f);
        EXPECT_EQ (reports.layouts, 1);

        // Once parallel, addParallelPath does nothing, so the count stays at one.
        board.addParallelPath();
        EXPECT_EQ (reports.edits.size(), 1u) << "a split rig is not split again";
    }
}

TEST (BoardEditing, FillingAndEmptyingPathBKeepsBothPathsAudible)
{
    BoardWindow w;
    auto& board = *w.board;
    // Path B starts empty with level 0, path A at 1.
    auto rig = parallelRig ({ 0 }, { 6 }, {}, {}, false);
    rig.branchALevel = 1.0f;
    rig.branchBLevel = 0.0f;
    board.setState (rig, 6);
    Reports reports (board);

    // Filling the empty path B with node 7 sets both levels to 0.5, and the placed node becomes
    // selected and is reported.
    board.placeEffect (7, 2, -1);
    ASSERT_EQ (reports.edits.size(), 1u);
    EXPECT_EQ (reports.edits.back().branchALevel, 0.5f);
    EXPECT_EQ (reports.edits.back().branchBLevel, 0.5f);
    EXPECT_EQ (reports.selections, std::vector<int> { 7 });
    EXPECT_EQ (board.selectedNode, 7);

    // The remove cross of the only node of path B, which is the selected one.
    w.click (*board.nodes[7], closeCorner);
    ASSERT_EQ (reports.edits.size(), 2u);
    EXPECT_FALSE (reports.edits.back().present[7]);
    EXPECT_EQ (reports.edits.back().branchALevel, 1.0f);
    EXPECT_EQ (reports.edits.back().branchBLevel, 0.0f);
    EXPECT_EQ (board.selectedNode, 0) << "the first present node in chain order";
    EXPECT_EQ (reports.selections, (std::vector<int> { 7, 0 }));

    // Removing a node that is not selected leaves the selection alone.
    w.click (*board.nodes[6], closeCorner);
    ASSERT_EQ (reports.edits.size(), 3u);
    EXPECT_EQ (reports.selections.size(), 2u);
}

TEST (BoardEditing, RoutesLevelsAndTheSplitSwitch)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 400);
    Reports reports (board);

    // Separate outputs: path A can only go to Out 1.
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 6);
    // With separate outputs, branch 0 cannot be sent to output 2 and branch index 2 is refused, so
    // neither call reports an edit; branch 1 to output 2 is accepted.
    board.setBranchRoute (0, 2);
    board.setBranchRoute (2, 1);
    EXPECT_TRUE (reports.edits.empty());
    board.setBranchRoute (1, 2);
    ASSERT_EQ (reports.edits.size(), 1u);

    // Merged outputs: any output, clamped.
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, { 8 }, false), 6);
    // With merged outputs every call reports an edit: route 9 is clamped to 2, and levels are
    // clamped to 0 to 1, so 1.7 → 1.0 and -0.2 → 0.0.
    board.setBranchRoute (0, 2);
    board.setBranchRoute (1, 9);
    board.setBranchLevel (1, 1.7f);
    board.setBranchLevel (0, -0.2f);
    ASSERT_EQ (reports.edits.size(), 5u);
    EXPECT_EQ (reports.edits.back().routeA, 2);
    EXPECT_EQ (reports.edits.back().routeB, 2);
    EXPECT_EQ (reports.edits.back().branchBLevel, 1.0f);
    EXPECT_EQ (reports.edits.back().branchALevel, 0.0f);

    // Leaving parallel mode keeps every lane; coming back splits afresh.
    board.setParallel (false);
    ASSERT_EQ (reports.edits.size(), 6u);
    const auto series = reports.edits.back();
    EXPECT_FALSE (series.parallel);
    EXPECT_EQ (series.lane, board.givenRig.lane);
    EXPECT_FALSE (series.splitOutputs);
    board.setParallel (false);
    EXPECT_EQ (reports.edits.size(), 6u);
    board.setParallel (true);
    ASSERT_EQ (reports.edits.size(), 7u);
    EXPECT_TRUE (reports.edits.back().splitOutputs);
    EXPECT_EQ (laneSlots (reports.edits.back(), 3), std::vector<int> {});
}

TEST (BoardEditing, AFullRigRefusesANewTypeWithTheRigLimitBox)
{
    BoardWindow w;
    auto& board = *w.board;
    board.setState (fullRig(), 4);
    Reports reports (board);

    // The Power Amp card of the open library: its type is not in the rig.
    board.scrollLaneToEnd (0);
    w.click (*board.laneEndControls[0]);
    ASSERT_TRUE (board.libraryOpen);
    board.setLibraryCategory (ombrel::EffectCategory::powerAmps);
    const auto card = board.libraryCardBounds (32);
    ASSERT_FALSE (card.isEmpty());
    // Once the rig is full, the card of an absent type shows the limit instead of its usual
    // action.
    EXPECT_EQ (board.libraryItemActionText (board.filteredLibraryItems().front()),
               juce::CharPointer_UTF8 ("RIG FULL \xe2\x80\x94 32 EFFECTS"));
    w.clickAt (card.getCentre());

    // The refusal is a single box titled Rig limit with the fixed message and one OK button; the
    // rig is untouched.
    const auto alert = takeAlert();
    EXPECT_EQ (alert.title, "Rig limit");
    EXPECT_EQ (alert.message, ombrel::rigLimits::fullRigMessage);
    EXPECT_EQ (alert.buttons, juce::StringArray ("OK"));
    EXPECT_TRUE (reports.edits.empty());
    EXPECT_FALSE (board.flatView.present[32]);

    // The same through a direct placement; moving a present effect still works.
    board.placeEffect (33, 0, -1);
    EXPECT_EQ (takeAlert().title, "Rig limit");
    board.placeEffect (31, 0, 0);
    ASSERT_EQ (reports.edits.size(), 1u);
    EXPECT_EQ (reports.edits[0].order[0], 31);
    EXPECT_EQ (takeAlert (50).title, "") << "no box for a move";
}

TEST (BoardEditing, AnEditTheRigModelRefusesLeavesTheBoardOnItsRig)
{
    // Animation allowed, so a board that kept its edit would be seen moving.
    BoardWindow w (1280, 400, 0);
    auto& board = *w.board;
    auto rig = rigOf ({ 0, 1, 4, 5 });
    // An amp gain of 1000 makes Preset::valid reject the rig, which the assertion confirms before
    // the board is given it.
    rig.ampGain = 1000.0f;
    ASSERT_FALSE (ombrel::Preset::valid (rig));
    board.setState (rig, 4);
    // The board must settle before the bounds are recorded, or leftover motion would look like an
    // edit.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! board.animator.isAnimating(); }, 2000));

    std::array<juce::Rectangle<int>, 4> before;
    const int shown[] { 0, 1, 4, 5 };
    for (size_t i = 0; i < 4; ++i)
        before[i] = board.nodeBounds (shown[i]);

    // Four attempted edits follow: removing node 1, moving 5, adding 7 and splitting. None may be
    // reported, start an animation, show node 7, hide node 1 or change the selection or any node's
    // bounds.
    Reports reports (board);
    w.click (*board.nodes[1], closeCorner);
    board.placeEffect (5, 0, 0);
    board.placeEffect (7, 0, -1);
    board.addParallelPath();

    EXPECT_TRUE (reports.edits.empty());
    EXPECT_TRUE (reports.selections.empty());
    EXPECT_FALSE (board.animator.isAnimating());
    EXPECT_FALSE (board.flatView.parallel);
    EXPECT_FALSE (board.nodes[7]->isVisible());
    EXPECT_TRUE (board.nodes[1]->isVisible());
    EXPECT_EQ (board.selectedNode, 4);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (board.nodeBounds (shown[i]), before[i]) << "node " << shown[i];
}

TEST (BoardEditing, GraphRigsAreEditedThroughTheirView)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 400);
    Reports reports (board);
    // The series rig is migrated to an instance graph; setState's 2 is the selected voice.
    const auto graph = ombrel::InstanceGraph::migrate (rigOf ({ 0, 4, 6, 7 }));
    board.setState (graph, 2);

    // No voice sits in slot 4 or 5 (the amplifier and cabinet slots), so the split falls before the selected voice.
    board.addParallelPath();
    ASSERT_EQ (reports.edits.size(), 1u);
    const auto& edited = reports.edits[0];
    ASSERT_TRUE (edited.instanceRouting);
    EXPECT_EQ (edited.voices.size(), 4u);
    // The edit stays a graph with four voices; projecting it back shows the split as voices {0, 1}
    // on path A and {2, 3} on path B.
    const auto view = ombrel::SimpleRigView::project (edited);
    EXPECT_TRUE (view.parallel);
    EXPECT_EQ (laneSlots (view, 0), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (laneSlots (view, 1), (std::vector<int> { 2, 3 }));
}

} // namespace boardEditingTest
