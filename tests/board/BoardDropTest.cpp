/*
 * Tests dragging on a SignalBoard shown in a window. dragTo sends raw mouse events through the
 * window's peer to drag a node or library card. A Recorder, installed on the board's callbacks,
 * keeps every edited State and every library model request. Each test sets a rig and drags, then
 * checks for one reported edit or none, the selection, and that isIdle finds every drag and
 * preview field back at rest. The edit counts show that setState and beginAddAt report no edit
 * through onStateEdited.
 */
#include "BoardTestSupport.h"

#include <gtest/gtest.h>

namespace boardDropTest
{
using korvane::test::BoardWindow;
using korvane::test::chainSlots;
using korvane::test::fullRig;
using korvane::test::laneSlots;
using korvane::test::nextEventTime;
using korvane::test::parallelRig;
using korvane::test::pumpMessagesUntil;
using korvane::test::rigOf;
using korvane::test::savedToneOf;
using korvane::test::takeAlert;
using ombrel::EffectCategory;
using ombrel::LibraryItemKey;
using ombrel::SignalBoard;
using ombrel::State;
using P = juce::Point<int>;

namespace
{
/** Drags `source` (a node or card of the board) with the left button from its centre to a board point and
    releases it there: a press, a 12 px move that starts the framework's drag and drop, four steps towards the
    point, the release. Every event goes through the window's peer, as the pointer's would. */
void dragTo (BoardWindow& w, juce::Component& source, P target)
{
    auto& board = *w.board;
    auto* peer = w.window.getPeer();
    // A fatal assertion here returns only from this helper, so a missing peer skips the drag and
    // the caller's own checks then fail.
    ASSERT_NE (peer, nullptr);

    // handleMouseEvent wants peer-relative float positions, so each board point goes board →
    // global → peer.
    const auto toPeer = [&] (P inBoard) { return peer->globalToLocal (board.localPointToGlobal (inBoard).toFloat()); };
    const auto send = [&] (P inBoard, juce::ModifierKeys mods, juce::int64 time) {
        // The two zero arguments are the pressure and orientation of the event.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (inBoard), mods, 0.0f, 0.0f, time);
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The press lands on the source's centre in board coordinates, which also works for sources
    // nested inside viewports or the library area.
    const auto start = board.getLocalArea (&source, source.getLocalBounds()).getCentre();
    // Each later event adds 10 to this base time, so the timestamps keep increasing from press to
    // release.
    const auto time = nextEventTime();
    send (start, left, time);
    // The 12 px move with the left button held is what should start the drag and drop; the
    // assertion stops the helper if it did not.
    send (start + P (12, 0), left, time + 10);
    ASSERT_TRUE (board.isDragAndDropActive()) << "the drag did not start";

    // Integer steps from the 12 px point to the target: from start (100, 50) to target (300, 50)
    // the offset is (188, 0), giving x = 159, 206, 253 and, at step 4, exactly 300.
    for (int step = 1; step <= 4; ++step)
        send (start + P (12, 0) + (target - start - P (12, 0)) * step / 4, left, time + 10 + 10 * step);

    // Empty modifiers mean no button is down, so this event is the release at the target.
    send (target, juce::ModifierKeys(), time + 60);
    // The drop may finish on the message loop, so messages are pumped until the drag ends, with a
    // limit of 2000; the result is ignored and the caller's checks judge the outcome.
    pumpMessagesUntil ([&] { return ! board.isDragAndDropActive(); }, 2000);
}

// True only when every drag and preview field is at its rest value: -1 indices, false flags and
// empty preview slot bounds.
bool isIdle (const SignalBoard& board)
{
    return board.dragSource == -1 && board.dropLane == -1 && board.dropBefore == -1 && ! board.dropMakesParallel
           && board.previewDragged == -1 && ! board.previewPlaceholder && board.previewSlotBounds.isEmpty();
}

struct Recorder
{
    // Replaces both board callbacks with lambdas that capture this, so later calls append here and
    // any callback set earlier is lost.
    explicit Recorder (SignalBoard& board)
    {
        board.onStateEdited = [this] (const State& s) { edits.push_back (s); };
        board.onLibraryModelRequested = [this] (LibraryItemKey key, int lane, int before, bool makeParallel) {
            requests.push_back ({ key, lane, before, makeParallel });
        };
    }

    // The four arguments of one onLibraryModelRequested call; the defaulted == lets whole vectors
    // be compared with EXPECT_EQ.
    struct Request
    {
        LibraryItemKey key;
        int lane, before;
        bool makeParallel;
        bool operator== (const Request&) const = default;
    };

    std::vector<State> edits;
    std::vector<Request> requests;
};

std::ostream& operator<< (std::ostream& out, const Recorder::Request& r)
{
    // Lets gtest print a Request when a comparison fails, with the key's type, model and
    // savedToneId.
    return out << "{" << r.key.type << ":" << r.key.model << ":" << r.key.savedToneId << " lane " << r.lane << " before "
               << r.before << (r.makeParallel ? " parallel}" : "}");
}
} // namespace

// Each case drags one node of a fresh board, with node 0 selected, and expects exactly one edit
// with the given lanes, the dragged node selected, the board idle and the node fully opaque.
TEST (BoardDrop, NodesMoveWhereTheyAreDropped)
{
    using Lanes = std::array<std::vector<int>, 3>;
    const struct
    {
        const char* name;
        State rig;
        int dragged;
        std::function<P (const SignalBoard&)> target;
        bool parallel;
        Lanes lanes;   // lanes 0..2 of the edited rig; lane 0 holds the whole chain of a series rig
    } cases[] {
        { "within the lane", rigOf ({ 0, 4, 5, 6 }), 6, [] (const SignalBoard& b) { return b.nodeBounds (4).getCentre() - P (10, 0); },
          false, { { { 0, 6, 4, 5 }, {}, {} } } },
        { "to the end of the lane", rigOf ({ 0, 4, 5, 6 }), 0, [] (const SignalBoard& b) { return b.nodeBounds (6).getCentre() + P (200, 0); },
          false, { { { 4, 5, 6, 0 }, {}, {} } } },
        { "onto path B", parallelRig ({ 0 }, { 6, 8 }, { 7 }, {}, true), 8,
          [] (const SignalBoard& b) { return b.nodeBounds (7).getCentre() - P (10, 0); }, true, { { { 0 }, { 6 }, { 8, 7 } } } },
        { "onto the parallel path zone", rigOf ({ 0, 4, 5, 6 }), 6,
          [] (const SignalBoard& b) { return b.parallelZoneBounds.getCentre(); }, true, { { { 0, 4, 5 }, {}, { 6 } } } },
    };

    // Targets are functions of the board because node and zone bounds exist only after setState
    // has laid the rig out.
    for (const auto& c : cases)
    {
        BoardWindow w;
        auto& board = *w.board;
        board.setState (c.rig, 0);
        Recorder seen (board);

        // nodes is indexed by the effect's number, not by its position in the lane.
        dragTo (w, *board.nodes[(size_t) c.dragged], c.target (board));

        ASSERT_EQ (seen.edits.size(), 1u) << c.name;
        const auto& edited = seen.edits[0];
        EXPECT_EQ (edited.parallel, c.parallel) << c.name;

        // A parallel result is checked lane by lane over lanes 0 to 2; a series result only by its
        // single chain.
        if (c.parallel)
            for (int lane = 0; lane < 3; ++lane)
                EXPECT_EQ (laneSlots (edited, lane), c.lanes[(size_t) lane]) << c.name << ", lane " << lane;
        else
            EXPECT_EQ (chainSlots (edited), c.lanes[0]) << c.name;

        EXPECT_EQ (board.selectedNode, c.dragged) << c.name;
        EXPECT_TRUE (isIdle (board)) << c.name;
        EXPECT_EQ (board.nodes[(size_t) c.dragged]->getAlpha(), 1.0f) << c.name;
    }
}

// The point (60, 20) lies off every lane, so the drop must leave the rig, the node's bounds and
// its alpha as they were.
TEST (BoardDrop, ANodeDroppedOffTheLanesStaysWhereItWas)
{
    BoardWindow w;
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 4, 5, 6 }), 0);
    Recorder seen (board);
    const auto before = board.nodeBounds (4);

    dragTo (w, *board.nodes[4], { 60, 20 });

    EXPECT_TRUE (seen.edits.empty());
    EXPECT_EQ (board.nodeBounds (4), before);
    EXPECT_EQ (board.nodes[4]->getAlpha(), 1.0f);
    EXPECT_TRUE (isIdle (board));
}

TEST (BoardDrop, LibraryCardsAddOrAskForTheirModel)
{
    // A 1280 by 600 window leaves room for both the lanes and the library cards.
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    board.setSavedTones ({ savedToneOf ("pedal", 33, "fuzzball.nam") });
    Recorder seen (board);
    // Switches the library to the item's category so its card is laid out, then takes the card at
    // the item's index, relying on libraryCards running parallel to libraryItems.
    const auto card = [&] (const LibraryItemKey& key) -> juce::Component& {
        board.setLibraryCategory (board.findLibraryItem (key)->category);
        const auto at = std::find_if (board.libraryItems.begin(), board.libraryItems.end(),
                                      [&] (const auto& item) { return item.key == key; });
        return *board.libraryCards[(size_t) (at - board.libraryItems.begin())];
    };

    // A built-in effect dropped in front of the delay is added there.
    const LibraryItemKey chorus { 9, -1, {} };
    board.setState (rigOf ({ 0, 4, 6 }), 4);
    // beginAddAt (0, -1) comes before every card drag here; after the built-in drop the library is
    // expected closed.
    board.beginAddAt (0, -1);
    dragTo (w, card (chorus), board.nodeBounds (6).getCentre() - P (10, 0));
    ASSERT_EQ (seen.edits.size(), 1u);
    EXPECT_EQ (chainSlots (seen.edits[0]), (std::vector<int> { 0, 4, 9, 6 }));
    EXPECT_EQ (board.selectedNode, 9);
    EXPECT_FALSE (board.libraryOpen);

    // The open NAM entry goes to the workspace with exactly where it was dropped.
    const LibraryItemKey namAmp { 4, 3, {} };
    board.setState (rigOf ({ 0, 5, 6 }), 0);
    board.beginAddAt (0, -1);
    dragTo (w, card (namAmp), board.nodeBounds (6).getCentre() - P (10, 0));
    board.beginAddAt (0, -1);
    dragTo (w, card (namAmp), board.parallelZoneBounds.getCentre() + P (200, 0));
    EXPECT_EQ (seen.requests, (std::vector<Recorder::Request> { { namAmp, 0, 6, false }, { namAmp, 2, -1, true } }));
    EXPECT_EQ (seen.edits.size(), 1u) << "the workspace places it once it has the file";
    EXPECT_TRUE (isIdle (board));

    // A full rig: a saved tone of an absent type meets the rig limit; a built-in one changes nothing, silently.
    board.setState (fullRig(), 4);
    board.beginAddAt (0, -1);
    // Lane 0's centre is the drop point for both refusals; node 31's bounds are kept to check that
    // the preview's opened slot closes again.
    const auto anchor = board.laneBounds[0].getCentre();
    const auto shownBefore = board.nodeBounds (31);
    // This key matches the saved tone set up at the start, and its type is absent from the full
    // rig, so the drop raises the Rig limit alert.
    dragTo (w, card ({ 33, 0, "pedal" }), anchor);
    EXPECT_EQ (takeAlert().title, "Rig limit");

    // The first built-in item that is visible in the current category and whose type is not in the
    // rig.
    const auto builtIn = std::find_if (board.libraryItems.begin(), board.libraryItems.end(), [&] (const auto& item) {
        return ! item.external && ! board.flatView.present[(size_t) item.key.type] && board.libraryItemVisible (item);
    });
    ASSERT_NE (builtIn, board.libraryItems.end());
    board.beginAddAt (0, -1);
    dragTo (w, card (builtIn->key), anchor);
    // takeAlert (300) returns an empty title when no alert appears, so this asserts that the
    // refusal is silent, and the counts show it added no request and no edit.
    EXPECT_EQ (takeAlert (300).title, "");
    EXPECT_EQ (seen.requests.size(), 2u);
    EXPECT_EQ (seen.edits.size(), 1u);
    EXPECT_EQ (board.nodeBounds (31), shownBefore) << "the slot the preview opened closed again";
    EXPECT_TRUE (isIdle (board));
}

} // namespace boardDropTest
