/*
 * Checks the effect library of a SignalBoard. It covers which categories each edition shows and in
 * what order, how many card columns fit, and how search, saved tones and grouping filter and order
 * the cards. It also covers what card captions and header texts say, how clicks reach the lanes
 * while the library is open, and which pictures the layout asks for. Some tests drive a bare
 * board, with BoardEdition setting the edition for the scope and setLibraryFilter or
 * setLibraryCategory choosing what is listed. Others use a BoardWindow, so clicks and key presses
 * pass through the window's peer, and pump the message loop until focus or filter changes arrive.
 */
#include "BoardTestSupport.h"

#include "model/InstanceGraph.h"
#include "ui/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace effectLibraryTest
{
using korvane::test::BoardEdition;
using korvane::test::BoardWindow;
using korvane::test::savedToneOf;
using korvane::test::fullRig;
using korvane::test::parallelRig;
using korvane::test::pumpMessagesUntil;
using korvane::test::rigOf;
using korvane::test::snapshotFolder;
using korvane::test::snapshotToPng;
using ombrel::EffectCategory;
using ombrel::LibraryItemKey;
using ombrel::SignalBoard;
using ombrel::State;

namespace
{
using C = EffectCategory;


/** The keys a category shows for a query, typed into the search field. */
std::vector<LibraryItemKey> shown (SignalBoard& board, C category, const juce::String& query)
{
    // Applies the query and category together, then reads back the keys the board now lists.
    board.setLibraryFilter (query, category);
    return board.filteredLibraryItems();
}

int visibleCardCount (const SignalBoard& board)
{
    int count = 0;
    // Only cards that are currently visible count, which are the ones the filter leaves showing.
    for (const auto& card : board.libraryCards)
        count += card->isVisible() ? 1 : 0;
    return count;
}
} // namespace

TEST (EffectLibrary, CategoriesFollowTheEditionsOrderAndNames)
{
    // For each edition: the category selected at start, the visible categories in order, and the
    // label on the amps button.
    const struct
    {
        int edition;
        C start;
        std::vector<C> order;
        const char* ampsName;
    } cases[] {
        { 0, C::dynamics, { C::dynamics, C::driveAndFuzz, C::amps, C::cabinets, C::equalizers, C::modulation, C::delayAndReverb,
                            C::utility, C::pitchAndOctave, C::synthAndGames, C::powerAmps, C::acousticSimulators }, "Amps" },
        { 1, C::amps, { C::amps, C::cabinets, C::dynamics, C::equalizers, C::delayAndReverb, C::modulation, C::utility,
                        C::pitchAndOctave, C::driveAndFuzz, C::powerAmps, C::synthAndGames }, "Amps & DI" },
        { 2, C::amps, { C::amps, C::cabinets, C::dynamics, C::equalizers, C::delayAndReverb, C::modulation, C::utility,
                        C::pitchAndOctave, C::driveAndFuzz, C::synthAndGames }, "Preamps" },
    };

    for (const auto& c : cases)
    {
        // Declared before the GUI initialiser and the board, so the edition is set before the
        // board is built and is restored only after the board is destroyed.
        BoardEdition edition (c.edition);
        juce::ScopedJuceInitialiser_GUI gui;
        SignalBoard board;

        EXPECT_EQ (board.libraryCategory, c.start) << c.edition;
        EXPECT_EQ (board.visibleCategories, c.order) << c.edition << ": categories without a visible item stay hidden";
        EXPECT_EQ (board.categoryButtons[(size_t) C::amps]->getName(), c.ampsName);
        // The older-preset category button is hidden in all three editions.
        EXPECT_FALSE (board.categoryButtons[(size_t) C::olderPresetCompatibility]->isVisible());

        // Acoustic simulators show only in edition 0, as the order lists also show.
        EXPECT_EQ (board.categoryButtons[(size_t) C::acousticSimulators]->isVisible(), c.edition == 0);

        // The legacy distortion and the hidden synth voices are neither shown nor counted.
        int drive = 0, synth = 0;
        for (const auto& item : board.libraryItems)
        {
            const bool hidden = (item.key.type == 3 && item.key.model == 0) || (item.key.type == 28 && item.key.model >= 1 && item.key.model <= 8);
            EXPECT_FALSE (hidden && board.libraryItemVisible (item));
            drive += item.category == C::driveAndFuzz && board.libraryItemVisible (item) ? 1 : 0;
            synth += item.category == C::synthAndGames && board.libraryItemVisible (item) ? 1 : 0;
        }

        // Button counts must equal the visible items, so hidden items are left out of the counts
        // as well as the lists.
        EXPECT_EQ (board.categoryButtons[(size_t) C::driveAndFuzz]->itemCount, drive);
        EXPECT_EQ (board.categoryButtons[(size_t) C::synthAndGames]->itemCount, synth);
        // An empty query lists exactly the visible synth items.
        EXPECT_EQ (shown (board, C::synthAndGames, {}).size(), (size_t) synth);
    }
}

TEST (EffectLibrary, CardColumnsGrowWithTheViewport)
{
    // Card viewport width V = board width - category column - 16; the column is 176 px below a 1056 px board,
    // else a sixth of the width up to 204 px.
    const struct { int boardWidth, viewport, columns; } cases[] {
        { 821, 629, 1 }, { 822, 630, 2 }, { 1158, 949, 2 }, { 1159, 950, 3 }, { 1489, 1269, 3 }, { 1490, 1270, 4 }, { 2400, 2180, 4 },
    };

    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setState (rigOf ({ 0, 4 }), 4);
    board.beginAddAt (0, -1);
    board.setLibraryCategory (C::amps);
    // Needs at least 5 amp cards, enough to fill four columns of a first row.
    ASSERT_GE (board.filteredLibraryItems().size(), 5u);

    for (const auto& c : cases)
    {
        // Only the width varies; the height stays at 900.
        board.setSize (c.boardWidth, 900);
        ASSERT_EQ (board.cardViewport.getWidth(), c.viewport) << c.boardWidth;

        std::set<int> columns;
        // Columns are counted as the distinct x positions among the cards that share the first
        // card's row.
        const int firstRow = board.libraryCards[(size_t) board.filteredCards[0]]->getY();
        for (int i : board.filteredCards)
            if (board.libraryCards[(size_t) i]->getY() == firstRow)
                columns.insert (board.libraryCards[(size_t) i]->getX());

        EXPECT_EQ ((int) columns.size(), c.columns) << c.boardWidth;
    }
}

TEST (EffectLibrary, SearchFindsEveryWordInAnyField)
{
    // Edition 1, whose amps category is named Amps & DI, which the first query relies on.
    BoardEdition bass (1);
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSavedTones ({ savedToneOf ("low", 4, "Deep-400_clean.nam") });
    board.beginAddAt (0, -1);

    const auto all = shown (board, C::amps, {});
    ASSERT_FALSE (all.empty());

    const struct { juce::String query; size_t count; } cases[] {
        { "amp di", all.size() },      // "Amps & DI" is part of every item's text
        { "   ", all.size() },         // blanks only: everything
        { "400_CLEAN", 1 },            // a fragment of the saved tone's file name
        { "zzzz", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shown (board, C::amps, c.query).size(), c.count) << "\"" << c.query << "\"";

    // The words of a query may each come from another field: one from the name, one from the help only.
    const auto& item = *board.findLibraryItem (all.back());
    juce::String helpOnly;
    // Picks a word longer than four letters that the help contains but the name and summary do
    // not, so a match on it can only come from the help.
    for (const auto& word : juce::StringArray::fromTokens (item.help, false))
        if (word.length() > 4 && ! (item.name + " " + item.summary).containsIgnoreCase (word))
            helpOnly = word;

    ASSERT_TRUE (helpOnly.isNotEmpty());
    const auto edition = ombrel::ProductFlavor::bass;
    // The name and a help-only word match together, because each word may come from a different
    // field.
    EXPECT_TRUE (ombrel::libraryItemMatches (item, item.name + " " + helpOnly, C::amps, edition));
    // A single word that matches nowhere fails the whole query.
    EXPECT_FALSE (ombrel::libraryItemMatches (item, item.name + " zzzz", C::amps, edition));
    // The right words in the wrong category do not match.
    EXPECT_FALSE (ombrel::libraryItemMatches (item, item.name, C::dynamics, edition));

    // The empty field's prompt names the current category in this edition's wording.
    EXPECT_EQ (board.searchField.getTextToShowWhenEmpty(), "Search Amps & DI...");
}

TEST (EffectLibrary, TypingIntoTheSearchFieldFilters)
{
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 4 }), 4);
    // Clicking lane 0's end control opens the library through the same click path a user would
    // take.
    w.click (*board.laneEndControls[0]);
    board.setLibraryCategory (C::modulation);
    const auto before = board.filteredLibraryItems().size();
    ASSERT_GT (before, 1u);

    w.click (board.searchField);
    // The window takes the focus asynchronously (the X server answers later); keys sent before it
    // arrives go nowhere.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return board.searchField.hasKeyboardFocus (true); }, 10000));
    // Each character arrives as a key press through the peer, as real typing would.
    for (const char* c = "chorus"; *c != 0; ++c)
        w.window.getPeer()->handleKeyPress (juce::KeyPress (*c, {}, (juce::juce_wchar) *c));

    EXPECT_EQ (board.searchField.getText(), "chorus");
    // The filter updates only after the field reports its change, so the test waits for the list
    // to shrink.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return board.filteredLibraryItems().size() < before; }, 2000))
        << "the field reports its change after the key";
    const auto types = board.filteredLibraryEffects();
    // Type 9, the chorus key in the caption test, is among the matches.
    EXPECT_NE (std::find (types.begin(), types.end(), 9), types.end());
    // Exactly the filtered cards are left visible.
    EXPECT_EQ (visibleCardCount (board), (int) board.filteredLibraryItems().size());
}

TEST (EffectLibrary, TypingScrollsTheCardsBackToTheTop)
{
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 4 }), 4);
    w.click (*board.laneEndControls[0]);
    board.setLibraryCategory (C::amps);
    // Scrolls the cards 120 px down first; the assert confirms the list is long enough to scroll
    // at all.
    board.cardViewport.setViewPosition (0, 120);
    ASSERT_GT (board.cardViewport.getViewPositionY(), 0) << "the amps need more than one screen";

    // A letter that most cards still match, so the list stays long and only the reset brings it to the top.
    w.click (board.searchField);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return board.searchField.hasKeyboardFocus (true); }, 10000));
    w.window.getPeer()->handleKeyPress (juce::KeyPress ('a', {}, (juce::juce_wchar) 'a'));
    // Typing must bring the card list back to its top.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return board.cardViewport.getViewPositionY() == 0; }, 2000));
    EXPECT_GT (board.cardViewport.getViewedComponent()->getHeight(), board.cardViewport.getViewHeight());
}

TEST (EffectLibrary, SavedTonesGroupTheCardsUnderHeadings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 900);
    board.setState (rigOf ({ 0, 1 }), 1);
    board.beginAddAt (0, -1);

    // Texts of the group headings that are currently visible, in order.
    const auto headingsShown = [&board] {
        juce::StringArray texts;
        for (auto& heading : board.groupHeadings)
            if (heading.isVisible())
                texts.add (heading.getText());
        return texts;
    };

    // Without a saved tone: one group, the open NAM entry first.
    board.setLibraryCategory (C::amps);
    EXPECT_TRUE (headingsShown().isEmpty());
    // The open NAM entry, key {4, 3} with no tone id, leads the amps.
    EXPECT_EQ (board.filteredLibraryItems().front(), (LibraryItemKey { 4, 3, {} }));

    board.setSavedTones ({ savedToneOf ("crunch", 4, "crunch.nam", "Ann") });
    EXPECT_EQ (headingsShown(), juce::StringArray ({ "DISCOVER", "SAVED BY YOU", "BUILT-IN MODELS" }));
    const auto keys = board.filteredLibraryItems();
    EXPECT_EQ (keys[0], (LibraryItemKey { 4, 3, {} }));
    // The saved tone shares type 4 and model 3 with the NAM entry, and its key differs only by the
    // tone id.
    EXPECT_EQ (keys[1], (LibraryItemKey { 4, 3, "crunch" }));
    // Title is "Tone " plus the id, subtitle is the file name, and the summary names the creator.
    EXPECT_EQ (board.libraryItemTitle (keys[1]), "Tone crunch");
    EXPECT_EQ (board.libraryItemSubtitle (keys[1]), "crunch.nam");
    EXPECT_EQ (board.findLibraryItem (keys[1])->summary, "Saved NAM amplifier by Ann");
    // Cards in later groups are laid out lower on the page.
    EXPECT_LT (board.libraryItemBounds (keys[0]).getY(), board.libraryItemBounds (keys[1]).getY());
    EXPECT_LT (board.libraryItemBounds (keys[1]).getY(), board.libraryItemBounds (keys[2]).getY());

    // A category without a saved tone among its cards keeps one group.
    board.setLibraryCategory (C::modulation);
    EXPECT_TRUE (headingsShown().isEmpty());
}

TEST (EffectLibrary, ASearchListsModelFileEntriesThenSavedTonesThenBuiltIns)
{
    // A search that matches every kind of card keeps the kinds in their display order, whichever
    // order the words would rank them in: the open model-file entries, the saved tones, the built-ins.
    BoardWindow w (1280, 900);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 1 }), 1);
    board.setSavedTones ({ savedToneOf ("crunch", 4, "crunch.nam", "Ann"), savedToneOf ("lead", 4, "lead.nam") });
    w.click (*board.laneEndControls[0]);
    board.setLibraryCategory (C::amps);
    ASSERT_TRUE (board.searchField.isShowing());

    w.click (board.searchField);
    for (const char* c = "a"; *c != 0; ++c)
        w.window.getPeer()->handleKeyPress (juce::KeyPress (*c, {}, (juce::juce_wchar) *c));
    // Waits until the typed "a" has reached the field before the list is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return board.searchField.getText() == "a"; }, 2000));

    const auto keys = board.filteredLibraryItems();
    std::vector<int> kinds;
    for (const auto& key : keys)
    {
        const auto* item = board.findLibraryItem (key);
        ASSERT_NE (item, nullptr);
        // Kind 0 is an open model-file entry, 1 a saved tone and 2 a built-in item; a sorted list
        // means the kinds stay in that order.
        kinds.push_back (key.savedToneId.isNotEmpty() ? 1 : (item->external ? 0 : 2));
    }
    for (int kind : { 0, 1, 2 })
        EXPECT_NE (std::find (kinds.begin(), kinds.end(), kind), kinds.end()) << "kind " << kind << " matches the search";
    EXPECT_TRUE (std::is_sorted (kinds.begin(), kinds.end()));
    // Both saved tones match the search.
    EXPECT_EQ (std::count (kinds.begin(), kinds.end(), 1), 2);
    // Card y positions never decrease along the list order.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE (board.libraryItemBounds (keys[i - 1]).getY(), board.libraryItemBounds (keys[i]).getY()) << i;
}

TEST (EffectLibrary, SavedTonesAreCheckedAndDeduplicated)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    const auto builtIn = board.libraryItems.size();
    auto invalid = savedToneOf ("bad", 5, "cab.nam");   // a cabinet IR must be a WAV file

    // Four entries go in. The second repeats id "a", and the third is a cabinet given a .nam file,
    // so only the first "a" and "b" are kept.
    board.setSavedTones ({ savedToneOf ("a", 4, "one.nam"), savedToneOf ("a", 33, "two.nam"), invalid, savedToneOf ("b", 5, "room.wav") });
    ASSERT_EQ (board.savedTones.size(), 2u);
    EXPECT_EQ (board.savedTones[0].originalFileName, "one.nam") << "the first of two with the same id stays";
    // Each kept tone adds exactly one item after the built-in ones.
    EXPECT_EQ (board.libraryItems.size(), builtIn + 2);
    // "b" becomes a cabinet key, type 5 model 2, carrying the tone's id.
    EXPECT_EQ (board.libraryItems.back().key, (LibraryItemKey { 5, 2, "b" }));
    EXPECT_EQ (board.libraryItemTitle ({ 5, 2, "b" }), "Tone b");

    const auto* firstCard = board.libraryCards.front().get();
    // The same two tones survive, since the trailing "a" repeats an id and is dropped, so the
    // cards are not rebuilt.
    board.setSavedTones ({ savedToneOf ("a", 4, "one.nam"), savedToneOf ("b", 5, "room.wav"), savedToneOf ("a", 4, "again.nam") });
    EXPECT_EQ (board.libraryCards.front().get(), firstCard) << "an unchanged list does not rebuild the cards";

    board.setSavedTones ({});
    EXPECT_EQ (board.libraryItems.size(), builtIn);
    // Once its tone is gone, the key has an empty title.
    EXPECT_EQ (board.libraryItemTitle ({ 5, 2, "b" }), "");
    EXPECT_EQ (board.libraryItemSubtitle ({ 5, 2, "b" }), "Cabinet") << "a vanished tone keeps the type's name";
}

TEST (EffectLibrary, CardCaptionsSayWhatAClickDoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 600);
    board.setSavedTones ({ savedToneOf ("amp", 4, "amp.nam"), savedToneOf ("pedal", 33, "pedal.nam") });

    auto rig = rigOf ({ 0, 4, 5, 7 });
    // With reverbMode 1, key {7, 1} is treated as the reverb in the rig and {7, 2} as another
    // model of it.
    rig.reverbMode = 1;
    const LibraryItemKey chorus { 9, -1, {} }, gate { 0, -1, {} }, reverb1 { 7, 1, {} }, reverb2 { 7, 2, {} },
        namAmp { 4, 3, {} }, irCab { 5, 2, {} }, savedAmp { 4, 3, "amp" }, savedPedal { 33, 0, "pedal" };

    const auto captions = [&] (std::initializer_list<LibraryItemKey> keys) {
        juce::StringArray texts;
        for (const auto& key : keys)
            texts.add (board.libraryItemActionText (key));
        return texts.joinIntoString (" | ");
    };
    const auto list = [] (juce::StringArray texts) { return texts.joinIntoString (" | "); };

    // Closed library, no target.
    board.setState (rig, 4);
    // Closed library. Absent types add, present ones move, and another model of a present type
    // replaces. Model-file entries ask for a file, a saved pedal adds, and the last key's caption
    // is empty.
    EXPECT_EQ (captions ({ chorus, gate, reverb1, reverb2, namAmp, irCab, savedAmp, savedPedal, { 9, 7, {} } }),
               list (juce::StringArray ({ "+ ADD TO RIG", "IN RIG / DRAG TO MOVE", "IN RIG / DRAG TO MOVE", "REPLACE & MOVE",
                                    "CHOOSE NAM...", "CHOOSE IR...", "REPLACE & MOVE", "+ ADD HERE", "" })));

    // Adding in front of the reverb.
    board.beginAddAt (0, 7);
    // Adding before the reverb: present types move to the target, and another reverb model
    // replaces the current one.
    EXPECT_EQ (captions ({ chorus, gate, reverb2 }), list (juce::StringArray ({ "+ ADD HERE", "MOVE HERE", "REPLACE MODEL" })));

    // Replacing the reverb: another reverb model, a free type, a type already in the rig, model-file entries.
    board.beginReplaceEffect (7);
    // While replacing the reverb, a different reverb model or a free type replaces it. Types
    // already present, including the amp and cabinet entries, read ALREADY IN RIG.
    EXPECT_EQ (captions ({ reverb2, chorus, gate, namAmp, irCab, savedAmp }),
               list (juce::StringArray ({ "REPLACE THIS EFFECT", "REPLACE THIS EFFECT", "ALREADY IN RIG", "ALREADY IN RIG",
                                    "ALREADY IN RIG", "ALREADY IN RIG" })));
    board.beginReplaceEffect (5);
    EXPECT_EQ (captions ({ irCab }), list (juce::StringArray ({ "CHOOSE IR TO REPLACE" })));
    board.beginReplaceEffect (4);
    // While replacing the amp, the open NAM entry asks for a file, but the saved amp tone replaces
    // directly.
    EXPECT_EQ (captions ({ namAmp, savedAmp }), list (juce::StringArray ({ "CHOOSE NAM TO REPLACE", "REPLACE THIS EFFECT" })));

    // A full rig, and a graph rig.
    board.showLibrary (false);
    board.setState (fullRig(), 4);
    // With all 32 slots 0 to 31 present, the absent type 33 reads RIG FULL, while a present type
    // can still be moved.
    EXPECT_EQ (captions ({ { 33, 0, {} }, gate }),
               juce::String (juce::CharPointer_UTF8 ("RIG FULL \xe2\x80\x94 32 EFFECTS")) + " | IN RIG / DRAG TO MOVE");
    // In a rig migrated to an instance graph, every card adds, even the gate that is already
    // present.
    board.setState (ombrel::InstanceGraph::migrate (rig), 0);
    EXPECT_EQ (captions ({ gate, chorus }), list (juce::StringArray ({ "+ ADD HERE", "+ ADD HERE" })));
}

TEST (EffectLibrary, DestinationAndPositionTexts)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setSize (1280, 600);

    const auto texts = [&board] { return board.libraryDestinationText() + " | " + board.libraryPositionText(); };

    // With no state and no target, both texts are empty.
    EXPECT_EQ (texts(), " | ");

    board.setState (rigOf ({}), 4);
    board.beginAddAt (0, -1);
    EXPECT_EQ (texts(), "ADD TO SIGNAL CHAIN | First pedal in the chain");

    board.setState (rigOf ({ 0, 6 }), 4);
    board.beginAddAt (2, -1);
    EXPECT_EQ (texts(), "ADD TO SIGNAL CHAIN | After " + board.nodeTitle (6));

    // Destination wording depends on the routing. With separate outputs, the paths name Out 1 and
    // Out 2; with shared outputs, lane 3 follows the merge.
    const struct { bool separate; int lane; juce::String destination; } paths[] {
        { true, 0, "ADD BEFORE THE SPLIT" }, { true, 1, "ADD TO UPPER PATH / OUT 1" }, { true, 2, "ADD TO LOWER PATH / OUT 2" },
        { false, 1, "ADD TO UPPER PATH" }, { false, 2, "ADD TO LOWER PATH" }, { false, 3, "ADD AFTER THE MERGE" },
    };

    for (const auto& p : paths)
    {
        board.setState (parallelRig ({}, { 6 }, {}, {}, p.separate), 6);
        board.beginAddAt (p.lane, -1);
        // Only lane 1 holds an effect (type 6), so adding there goes after it; the other lanes are
        // empty.
        const auto position = p.lane == 1 ? "After " + board.nodeTitle (6) : juce::String ("First pedal on this path");
        EXPECT_EQ (texts(), p.destination + " | " + position) << p.lane;
    }

    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, { 8 }, false), 6);
    const struct { int node; juce::String position; } replaced[] {
        { 0, "Same position before the split" }, { 6, "Same position on the upper path" },
        { 7, "Same position on the lower path" }, { 8, "Same position after the merge" },
    };

    for (const auto& r : replaced)
    {
        board.beginReplaceEffect (r.node);
        // The header names the replaced effect in upper case, and the position names its lane.
        EXPECT_EQ (texts(), "REPLACE " + board.nodeTitle (r.node).toUpperCase() + " | " + r.position);
    }

    board.setState (rigOf ({ 0, 6 }), 0);
    board.beginReplaceEffect (6);
    EXPECT_EQ (board.libraryPositionText(), "Same position in the signal chain");

    // A replace target that leaves the rig closes the library with every target cleared.
    board.setState (rigOf ({ 0 }), 0);
    // The new rig lacks type 6, the replace target, so the library closes.
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (texts(), " | ");
    // Reopening with a stale replace target refuses to open and clears both the replace target and
    // the target lane.
    board.replaceTarget = 6;
    board.showLibrary (true);
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (board.replaceTarget, -1);
    EXPECT_EQ (board.libraryTargetLane, -1);
}

TEST (EffectLibrary, RetargetPointsLetClicksThroughToTheLanes)
{
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    board.setState (parallelRig ({ 0 }, { 6 }, { 7 }, {}, true), 0);
    // Clicking lane 1's end control opens the library aimed at path A.
    w.click (*board.laneEndControls[1]);
    ASSERT_TRUE (board.libraryOpen);
    EXPECT_EQ (board.libraryTargetLane, 1);

    // Another lane's add button and a node count as retarget points. Bare viewport area and the
    // close button do not.
    EXPECT_TRUE (board.isLibraryRetargetPoint (board.addButtonBounds (2).getCentre()));
    EXPECT_TRUE (board.isLibraryRetargetPoint (board.nodeBounds (7).getCentre()));
    EXPECT_FALSE (board.isLibraryRetargetPoint (board.laneViewportBounds (1).getTopLeft() + juce::Point<int> (2, 2)));
    EXPECT_FALSE (board.isLibraryRetargetPoint (board.libraryCloseBounds().getCentre()));

    // Through the dismiss area to lane 2's "+": the library now adds to path B.
    w.clickAt (board.addButtonBounds (2).getCentre());
    EXPECT_TRUE (board.libraryOpen);
    EXPECT_EQ (board.libraryTargetLane, 2);

    // A click on empty board closes it.
    w.clickAt ({ 5, 5 });
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_TRUE (board.libraryDismissBounds().isEmpty());
}

// A click over a card's remove corner while the library is open only closes the library: the effect stays.
TEST (EffectLibrary, ARemoveCornerClickOnlyClosesTheLibrary)
{
    BoardWindow w (1280, 600);
    auto& board = *w.board;
    board.setState (rigOf ({ 0, 6 }), 0);
    board.beginAddAt (0, -1);
    ASSERT_TRUE (board.libraryOpen);

    const auto gate = board.nodeBounds (0);
    // A point 15 px in from the gate node's right edge and 13 px below its top. It is not a
    // retarget point, so the click only dismisses the library.
    const juce::Point<int> removeCorner (gate.getRight() - 15, gate.getY() + 13);
    EXPECT_FALSE (board.isLibraryRetargetPoint (removeCorner));
    w.clickAt (removeCorner);
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_TRUE (board.flatView.present[0]) << "the gate is still on the board";
}

TEST (EffectLibrary, Snapshots)
{
    // Each shot gets its own edition scope, GUI, forced reduced motion and board, so nothing
    // carries over between shots; the rig's product is set to the edition too.
    const auto shoot = [] (int edition, const char* name, const State& rig, bool open) {
        BoardEdition scope (edition);
        juce::ScopedJuceInitialiser_GUI gui;
        korvane::test::MotionOverride motion (1);
        SignalBoard board;
        auto shownRig = rig;
        shownRig.product = (ombrel::ProductFlavor) edition;
        board.setSavedTones ({ savedToneOf ("crunch", 4, "crunch-plexi.nam", "Ann") });
        board.setState (shownRig, 4);
        // Open-library shots are 720 px tall, closed ones 400 px.
        board.setSize (1280, open ? 720 : 400);

        if (open)
            board.beginAddAt (0, -1);

        const auto image = snapshotToPng (board, snapshotFolder().getChildFile (juce::String (name) + ".png"));
        EXPECT_TRUE (image.isValid()) << name;
    };

    shoot (0, "library-guitar", rigOf ({ 0, 1, 4, 5, 7 }), true);
    shoot (1, "library-bass", rigOf ({ 1, 4, 5 }), true);
    shoot (0, "board-series", rigOf ({ 0, 1, 2, 4, 5, 6, 7 }), false);
    shoot (0, "board-split", parallelRig ({ 0, 1, 4, 5 }, { 6, 9 }, { 7 }, {}, true), false);
}

TEST (EffectLibrary, LayoutAsksForTheCardsPicturesAhead)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // No pictures installed: every slot asked for fails its load and is counted once. The board is never shown,
    // so no painting asks for anything; what the cache sees comes from the layout alone.
    auto& cache = korvane::test::freshCache();
    // Lets the fresh cache settle before anything is counted.
    ASSERT_TRUE (korvane::test::waitUntilSettled());

    SignalBoard board;
    board.setState (rigOf ({ 0, 4, 5 }), 4);
    board.setSize (1280, 700);
    ASSERT_TRUE (korvane::test::waitUntilSettled());
    EXPECT_EQ (cache.stats().failed, 0) << "a closed library asks for nothing";

    // Picture keys of the visible cards, skipping negative keys. A set is used because cards may
    // share a key, and each key fails only once.
    const auto expectedSlots = [&board] {
        std::set<int> slots;
        for (const auto& card : board.libraryCards)
            if (card->isVisible() && ombrel::GearArtworkCache::keyFor (card->type, card->model) >= 0)
                slots.insert (ombrel::GearArtworkCache::keyFor (card->type, card->model));
        return slots;
    };

    board.showLibrary (true);
    const auto dynamics = expectedSlots();
    ASSERT_GE (dynamics.size(), 2u);
    ASSERT_TRUE (korvane::test::waitUntilSettled());
    // Opening the library lays out the first category's cards, and each of their keys fails
    // exactly once.
    EXPECT_EQ (cache.stats().failed, (int) dynamics.size());

    // Another category lays out other cards, and asks for their pictures too.
    board.setLibraryCategory (C::delayAndReverb);
    // Counted as the union of both categories' keys, since a key that already failed is not
    // counted again.
    auto both = dynamics;
    for (int slot : expectedSlots())
        both.insert (slot);
    ASSERT_GT (both.size(), dynamics.size());
    ASSERT_TRUE (korvane::test::waitUntilSettled());
    EXPECT_EQ (cache.stats().failed, (int) both.size());
}
} // namespace effectLibraryTest
