/*
 * Exercises SignalBoard's pop-up menus and library panel: which items each menu offers, what a
 * choice edits, and what happens when a choice arrives late. Tests that only need the menu model
 * build a bare SignalBoard under ScopedJuceInitialiser_GUI, while tests that click, use the
 * keyboard or need focus use a BoardWindow. Results are observed by collecting the onStateEdited,
 * onNodeSelected and onLibraryModelRequested callbacks into vectors. Handlers from gapMenuHandler,
 * nodeMenuHandler and splitMenuHandler are called by hand to stand for a choice made after the rig
 * changed or the board was destroyed. Real menus are driven through openMenu and chooseWithKeys,
 * which wait on JUCE's modal component manager.
 */
#include "BoardTestSupport.h"
#include "board/RigLimits.h"

#include <gtest/gtest.h>

namespace boardMenusTest
{
using korvane::test::BoardWindow;
using korvane::test::savedToneOf;
using korvane::test::chainSlots;
using korvane::test::fullRig;
using korvane::test::laneSlots;
using korvane::test::menuItems;
using korvane::test::parallelRig;
using korvane::test::pumpMessagesUntil;
using korvane::test::rigOf;
using korvane::test::takeAlert;
using ombrel::EffectCategory;
using ombrel::LibraryItemKey;
using ombrel::SignalBoard;
using ombrel::State;

namespace
{
using Items = std::vector<std::pair<int, juce::String>>;

/** The pop-up menu the board has open, waiting for it to appear. */
juce::Component* openMenu()
{
    // The pop-up registers as a modal component, so the first modal component is taken to be the
    // menu.
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Runs the message loop until some modal component exists or the 2000 limit runs out. The menu
    // may only appear after queued messages are handled.
    pumpMessagesUntil ([&] { return modal.getNumModalComponents() > 0; }, 2000);
    // Returns null when nothing appeared, so every caller must check before using the menu.
    return modal.getNumModalComponents() > 0 ? modal.getModalComponent (0) : nullptr;
}

/** Chooses the n-th item (1-based) of the open menu with the arrow keys and Return. */
void chooseWithKeys (int n)
{
    // ASSERT_NE inside a void helper ends only this helper on failure, not the calling test. Later
    // checks in the test still run and fail on their own.
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);

    // Starting with no item highlighted, n Down presses land on item n. For example, n = 2 reaches
    // the second entry whatever its result id is.
    for (int i = 0; i < n; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // First waits for the menu to leave the modal stack. The never-true condition then pumps a
    // further short spell, so messages queued by the choice are handled before the test asserts on
    // edits.
    pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    pumpMessagesUntil ([] { return false; }, 30);
}


} // namespace

// menuItems yields (result id, text) pairs in menu order, so both the ids and their order are
// checked.
TEST (BoardMenus, EachMenuOffersItsItems)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;

    board.setState (rigOf ({ 0, 4, 6 }), 4);
    // Node 4's menu gives id 1 to "Change" and id 2 to "About this effect"; the later tests choose
    // by position and rely on this order.
    EXPECT_EQ (menuItems (board.nodeMenu (4)), (Items { { 1, "Change" }, { 2, "About this effect" } }));
    EXPECT_EQ (menuItems (board.gapMenu (6)), (Items { { 1, "Add pedal here" }, { 2, "Create parallel here" } }));

    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 4);
    // Once the rig already has a split, the gap menu drops "Create parallel here", leaving a
    // single entry.
    EXPECT_EQ (menuItems (board.gapMenu (6)), (Items { { 1, "Add pedal here" } })) << "no second split";
    // The split menu lists id 2 before id 1, so position and id differ. The second entry (id 1)
    // converts the rig to series.
    EXPECT_EQ (menuItems (board.splitMenu()), (Items { { 2, "Merge & continue in series" }, { 1, "Convert whole rig to series" } }));

    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, false), 4);
    // With the outputs not separated, the id-2 entry becomes "Add FX after merge" instead of
    // merging.
    EXPECT_EQ (menuItems (board.splitMenu()), (Items { { 2, "Add FX after merge" }, { 1, "Convert whole rig to series" } }));
}

TEST (BoardMenus, CreateParallelHereFromTheGapMenu)
{
    BoardWindow w;
    auto& board = *w.board;
    // Selected node 0 in a five-node single chain; gapControls is indexed by the node the gap
    // precedes.
    board.setState (rigOf ({ 0, 4, 5, 6, 7 }), 0);
    std::vector<State> edits;
    board.onStateEdited = [&] (const State& s) { edits.push_back (s); };

    w.click (*board.gapControls[6]);
    // Second entry of the gap menu before node 6: "Create parallel here".
    chooseWithKeys (2);

    ASSERT_EQ (edits.size(), 1u);
    // The split falls at the gap: nodes before it stay on lane 0 as {0, 4, 5}, and node 6 with
    // everything after it moves to lane 1 as {6, 7}. The new split starts with separate outputs.
    EXPECT_EQ (laneSlots (edits[0], 0), (std::vector<int> { 0, 4, 5 }));
    EXPECT_EQ (laneSlots (edits[0], 1), (std::vector<int> { 6, 7 }));
    EXPECT_TRUE (edits[0].splitOutputs);

    // The split menu turns the rig back into one chain; the effects keep their lanes for a later split.
    w.click (*board.splitButton);
    // Position 2 of the split menu carries id 1, "Convert whole rig to series".
    chooseWithKeys (2);
    ASSERT_EQ (edits.size(), 2u);
    EXPECT_FALSE (edits[1].parallel);
    EXPECT_EQ (laneSlots (edits[1], 1), (std::vector<int> { 6, 7 }));
    // The series chain runs 0, 4, 5, 6, 7 in the old order, while lane 1 still records {6, 7}.
    EXPECT_EQ (chainSlots (edits[1]), (std::vector<int> { 0, 4, 5, 6, 7 }));
}

TEST (BoardMenus, AGapChoiceIsTestedAgainstTheRigOfTheMomentItIsChosen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 400);

    // "Add pedal here" on lane 3, answered after the outputs were separated: nothing opens.
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, { 8 }, false), 0);
    // Handler captured while node 8 sits on lane 3, after the merge, with the outputs merged.
    auto addAfterMerge = board.gapMenuHandler (8);
    board.setState (parallelRig ({ 0 }, { 6 }, { 7, 8 }, {}, true), 0);
    addAfterMerge (1);
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (board.libraryTargetLane, -1);

    // A lane of path B taken from a split rig that has become one chain adds to the chain.
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 0);
    // Handler captured for node 7 on path B of a split rig.
    auto addOnPathB = board.gapMenuHandler (7);
    board.setState (rigOf ({ 0, 6, 7 }), 0);
    // Against the chain {0, 6, 7} of the moment, the add goes to lane 0 before node 7 rather than
    // to path B.
    addOnPathB (1);
    EXPECT_TRUE (board.libraryOpen);
    EXPECT_EQ (board.libraryTargetLane, 0);
    EXPECT_EQ (board.libraryTargetBefore, 7);

    // "Convert whole rig to series" on a rig that no longer is parallel, and a dismissed menu, do nothing.
    std::vector<State> edits;
    board.onStateEdited = [&] (const State& s) { edits.push_back (s); };
    // Result 1 of the split menu on a rig that is no longer parallel, then result 0 from a gap
    // menu, which is the value for a dismissed menu; neither may produce an edit.
    board.splitMenuHandler() (1);
    board.gapMenuHandler (6) (0);
    EXPECT_TRUE (edits.empty());
}

TEST (BoardMenus, AChoiceAfterTheBoardOrItsNodeIsGoneDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto board = std::make_unique<SignalBoard>();
    board->setSize (1280, 400);
    board->setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 0);

    // The node left the rig while its menu was open.
    auto change = board->nodeMenuHandler (6);
    board->setState (parallelRig ({ 0 }, { 1 }, { 7 }, {}, true), 0);
    // Both "Change" and "About this effect" must find node 6 gone; the library stays closed.
    change (1);
    change (2);
    EXPECT_FALSE (board->libraryOpen);

    // The handlers are built while the board lives and are called after it is destroyed. The test
    // passes only if they neither crash nor reach the freed board.
    const std::vector<std::function<void (int)>> handlers { board->nodeMenuHandler (0), board->gapMenuHandler (0),
                                                            board->splitMenuHandler() };
    board.reset();

    for (const auto& handler : handlers)
        for (int result : { 1, 2 })
            handler (result);

    // takeAlert(50) returns an empty title when no alert box shows up within its wait.
    EXPECT_EQ (takeAlert (50).title, "") << "no details box either";
}

TEST (BoardMenus, AMenuStillOpenWhenTheBoardsWindowClosesDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto w = std::make_unique<BoardWindow>();
    w->board->setState (rigOf ({ 0, 4, 6 }), 4);
    // A right click at node 6's centre opens that node's own menu.
    w->clickAt (w->board->nodeBounds (6).getCentre(), juce::ModifierKeys::rightButtonModifier);
    // SafePointer becomes null if the menu is deleted along with the window, which is why the key
    // presses are guarded.
    juce::Component::SafePointer<juce::Component> menu (openMenu());
    ASSERT_NE (menu, nullptr);

    w.reset();

    // "About this effect", had its handler reached a board, would show a details box.
    if (menu != nullptr)
    {
        // Two Down presses reach item 2, "About this effect", whose result arrives with no board
        // left.
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    // Waits 300 for an alert; an empty title means the choice showed nothing.
    EXPECT_EQ (takeAlert (300).title, "");
}

TEST (BoardMenus, EscapeIsTheBoardsOnlyWhileTheLibraryIsOpen)
{
    BoardWindow w;
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 4 }), 4);
    // With the library closed the board claims neither Escape nor Return, returning false so the
    // keys go on to its parents.
    EXPECT_FALSE (board.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (board.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // The lane-end control of lane 0 opens the library.
    w.click (*board.laneEndControls[0]);
    ASSERT_TRUE (board.libraryOpen);

    // The key goes to whatever holds the focus (a category row) and travels up to the board.
    auto* peer = w.window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Sent through the window peer rather than straight to the board, so the key starts at the
    // focused component and reaches the board by travelling up the parent chain.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (board.libraryOpen);
}

TEST (BoardMenus, RevealKeepsAOnePixelMarginInANarrowLane)
{
    // A 358 px board leaves 102 px for the lane between the port columns; each node is 100 px wide.
    BoardWindow w (358, 400);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 1, 2 }), 0);
    auto& lane = *board.laneViewports[0];
    // The view is exactly one node plus a one-pixel margin on each side: 1 + 100 + 1 = 102.
    ASSERT_EQ (lane.getViewWidth(), 102);
    ASSERT_EQ (board.nodes[2]->getWidth(), 100);

    board.revealNode (2);
    // Revealing node 2, to the right, scrolls until its right edge plus one pixel meets the view's
    // right edge. If the right edge is at 340, the position becomes 340 + 1 - 102 = 239.
    EXPECT_EQ (lane.getViewPositionX(), board.nodes[2]->getRight() + 1 - 102);
    board.revealNode (0);
    // Revealing node 0, to the left, puts its left edge one pixel in from the view's left edge.
    EXPECT_EQ (lane.getViewPositionX(), board.nodes[0]->getX() - 1);
    board.revealNode (0);
    EXPECT_EQ (lane.getViewPositionX(), board.nodes[0]->getX() - 1) << "a node in view does not move it";
}

TEST (BoardMenus, ChangeReplacesTheNodeFromTheLibrary)
{
    BoardWindow w (1280, 900);
    auto& board = *w.board;
    // Node 2 is selected on lane 1, the upper path; lane 2 holds {3, 7}.
    board.setState (parallelRig ({ 0 }, { 2, 6 }, { 3, 7 }, {}, true), 2);
    std::vector<State> edits;
    std::vector<int> selections;
    board.onStateEdited = [&] (const State& s) { edits.push_back (s); };
    board.onNodeSelected = [&] (int node) { selections.push_back (node); };

    // The node's own menu, opened with the right button.
    w.clickAt (board.nodeBounds (2).getCentre(), juce::ModifierKeys::rightButtonModifier);
    // Item 1 of the node menu is "Change", which opens the library in replace mode for node 2.
    chooseWithKeys (1);

    ASSERT_TRUE (board.libraryOpen);
    // The library targets node 2's lane and opens on the category of the effect being replaced.
    EXPECT_EQ (board.replaceTarget, 2);
    EXPECT_EQ (board.libraryTargetLane, 1);
    EXPECT_EQ (board.libraryCategory, EffectCategory::driveAndFuzz);
    EXPECT_TRUE (selections.empty()) << "the node was already selected";
    EXPECT_EQ (board.libraryDestinationText(), "REPLACE " + board.nodeTitle (2).toUpperCase());
    EXPECT_EQ (board.libraryPositionText(), "Same position on the upper path");

    // The distortion on path B cannot be taken twice.
    const LibraryItemKey distortion { 3, 1, {} }, fuzz { 17, -1, {} };
    // Type 3 already sits on lane 2, so the card is marked and the replace is refused with the
    // library left open.
    EXPECT_EQ (board.libraryItemActionText (distortion), "ALREADY IN RIG");
    EXPECT_FALSE (board.replaceLibraryItem (distortion, 2));
    EXPECT_TRUE (board.libraryOpen);

    EXPECT_EQ (board.libraryItemActionText (fuzz), "REPLACE THIS EFFECT");
    // Ensures the card lies inside the visible card viewport, so the click below lands on it.
    ASSERT_TRUE (board.cardViewport.getBounds().contains (board.libraryItemBounds (fuzz)));
    w.clickAt (board.libraryItemBounds (fuzz).getCentre());

    ASSERT_EQ (edits.size(), 1u);
    // Type 17 takes node 2's place in the chain and its lane 1. Node 2 leaves the rig, 17 is
    // reported as selected, and replace mode ends with the library closed.
    EXPECT_EQ (chainSlots (edits[0]), (std::vector<int> { 0, 17, 6, 3, 7 }));
    EXPECT_EQ (edits[0].lane[17], 1);
    EXPECT_FALSE (edits[0].present[2]);
    EXPECT_EQ (selections, std::vector<int> { 17 });
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (board.replaceTarget, -1);
}

TEST (BoardMenus, LibraryCardsAddOrHandTheirModelFileToTheWorkspace)
{
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    // Two saved tones: "pedal" of effect 33 and "amp" of effect 4, used by the keys built from
    // them below.
    board.setSavedTones ({ savedToneOf ("pedal", 33, "fuzzball.nam"), savedToneOf ("amp", 4, "plexi.nam") });
    std::vector<State> edits;
    std::vector<std::tuple<LibraryItemKey, int, int, bool>> requests;
    board.onStateEdited = [&] (const State& s) { edits.push_back (s); };
    board.onLibraryModelRequested = [&] (LibraryItemKey key, int lane, int before, bool makeParallel) {
        requests.emplace_back (key, lane, before, makeParallel);
    };

    // A built-in effect in front of the delay, through the gap menu's "Add pedal here".
    board.setState (rigOf ({ 0, 4, 6 }), 4);
    // Gap before node 6, then item 1, "Add pedal here".
    w.click (*board.gapControls[6]);
    chooseWithKeys (1);
    ASSERT_TRUE (board.libraryOpen);
    EXPECT_EQ (board.libraryPositionText(), "Before " + board.nodeTitle (6));
    board.setLibraryCategory (EffectCategory::modulation);
    const LibraryItemKey chorus { 9, -1, {} };
    EXPECT_EQ (board.libraryItemActionText (chorus), "+ ADD HERE");
    w.clickAt (board.libraryItemBounds (chorus).getCentre());
    ASSERT_EQ (edits.size(), 1u);
    // Chorus (9) is inserted before node 6 and becomes the selected node.
    EXPECT_EQ (chainSlots (edits[0]), (std::vector<int> { 0, 4, 9, 6 }));
    EXPECT_EQ (board.selectedNode, 9);

    // An open model-file entry goes to the workspace with its destination.
    board.beginAddAt (0, -1);
    board.setLibraryCategory (EffectCategory::amps);
    const LibraryItemKey namAmp { 4, 3, {} };
    EXPECT_EQ (board.libraryItemTitle (namAmp), "NAM (TONE3000)");
    w.clickAt (board.libraryItemBounds (namAmp).getCentre());
    // A model-file card does not edit the rig. It hands its key and destination lane to
    // onLibraryModelRequested, which is why edits stays at one.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (std::get<0> (requests[0]), namAmp);
    EXPECT_EQ (std::get<1> (requests[0]), 0);
    EXPECT_EQ (edits.size(), 1u);

    // In a full rig, a saved tone of an absent type meets the rig limit; one of a present type goes on.
    board.setState (fullRig(), 4);
    board.beginAddAt (0, -1);
    const LibraryItemKey pedal { 33, 0, "pedal" }, amp { 4, 3, "amp" };
    // Opens whichever category the saved pedal tone belongs to, so its card is on screen to click.
    board.setLibraryCategory (board.findLibraryItem (pedal)->category);
    w.clickAt (board.libraryItemBounds (pedal).getCentre());
    // Effect 33 is absent from the full rig, so adding it would exceed the rig limit. An alert
    // appears and no request is sent.
    EXPECT_EQ (takeAlert().title, "Rig limit");
    EXPECT_EQ (requests.size(), 1u);

    board.setLibraryCategory (EffectCategory::amps);
    // Effect 4 is already present, so its saved tone can replace that node and move it.
    EXPECT_EQ (board.libraryItemActionText (amp), "REPLACE & MOVE");
    w.clickAt (board.libraryItemBounds (amp).getCentre());
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (std::get<0> (requests[1]), amp);
}

TEST (BoardMenus, DetailsOfANodeAndOfACard)
{
    BoardWindow w (1280, 700);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 4, 6 }), 4);

    // "About this effect" from the node's menu, opened with Shift+F10.
    board.nodes[4]->grabKeyboardFocus();
    // Shift+F10 on the focused node opens the node's menu from the keyboard.
    w.window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0));
    chooseWithKeys (2);
    const auto& amp = ombrel::effectInfo (4, ombrel::ProductFlavor::guitar);
    auto alert = takeAlert();
    EXPECT_EQ (alert.title, juce::String (amp.name) + " / Amplifier");
    // The details box shows the summary, a blank line, then the help text, with a single Close
    // button.
    EXPECT_EQ (alert.message, juce::String (amp.summary) + "\n\n" + amp.help);
    EXPECT_EQ (alert.buttons, juce::StringArray ("Close"));

    // A card's info corner.
    board.beginAddAt (0, -1);
    board.setLibraryCategory (EffectCategory::modulation);
    const LibraryItemKey chorus { 9, -1, {} };
    const auto card = board.libraryItemBounds (chorus);
    // A point 12 px in from the card's top-right corner hits the info corner, not the card body.
    w.clickAt ({ card.getRight() - 12, card.getY() + 12 });
    alert = takeAlert();
    const auto& item = *board.findLibraryItem (chorus);
    EXPECT_EQ (alert.title, board.libraryItemTitle (chorus));
    EXPECT_EQ (alert.message, item.summary + "\n\n" + item.help);
    EXPECT_TRUE (board.libraryOpen) << "the info corner adds nothing";
    EXPECT_FALSE (board.flatView.present[9]);
}

TEST (BoardMenus, AddFromLibrarySelectsMovesOrAdds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 400);
    board.setState (rigOf ({ 0, 4, 6 }), 4);
    std::vector<State> edits;
    std::vector<int> selections;
    board.onStateEdited = [&] (const State& s) { edits.push_back (s); };
    board.onNodeSelected = [&] (int node) { selections.push_back (node); };

    // With the library closed, asking for a present effect only selects it.
    board.addFromLibrary (6);
    EXPECT_TRUE (edits.empty()) << "a present effect with the library closed is only selected";
    EXPECT_EQ (selections, std::vector<int> { 6 });

    board.beginAddAt (0, 0);
    // With the library open on lane 0 before node 0, the present effect 6 is moved to the front:
    // 6, 0, 4.
    board.addFromLibrary (6);
    ASSERT_EQ (edits.size(), 1u);
    EXPECT_EQ (chainSlots (edits[0]), (std::vector<int> { 6, 0, 4 })) << "moved to the library's target";

    board.addFromLibrary (9);
    ASSERT_EQ (edits.size(), 2u);
    EXPECT_EQ (chainSlots (edits[1]), (std::vector<int> { 6, 0, 4, 9 }));
    // Selections record 6 from the plain select, 6 again after the move, and 9 after the add.
    EXPECT_EQ (selections, (std::vector<int> { 6, 6, 9 }));

    // No lane after the merge while the outputs are separate, and no lane beyond 3.
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 0);
    board.requestLibraryItem ({ 9, -1, {} }, 3, -1, false);
    board.requestLibraryItem ({ 9, -1, {} }, 4, -1, false);
    // The type-99 request on lane 1 adds nothing either, so edits stays at the two from above.
    board.requestLibraryItem ({ 99, -1, {} }, 1, -1, false);
    EXPECT_EQ (edits.size(), 2u);
}

} // namespace boardMenusTest
