/*
 * Tests board controls in isolation: signal node mouse and key handling, port node readouts and
 * colours, inline gap controls, library category buttons and dismiss area, the preset bar and the
 * IO editor. Shown<Content> hosts one component alone in a real window and sends synthetic mouse
 * events through the window's peer, so hit testing, drag thresholds and double-click timing run as
 * in the app. NodeCallLog records which node callbacks fire as a string of words, compared with
 * the expected text. Glyph recording and pixel probing check what a component paints and in which
 * colour.
 */
#include "BoardTestSupport.h"
#include "GlyphRecorder.h"
#include "board/IOEditor.h"
#include "board/MeterDrawing.h"
#include "board/PresetBar.h"

#include <gtest/gtest.h>

namespace boardControlsTest
{
using korvane::test::pumpMessagesUntil;

namespace
{
/** A component shown alone in a window, clicked through the window's peer. */
template <typename Content>
struct Shown
{
    // Arguments go to the content's constructor; the size is set before the content is added so
    // the window is sized to fit it.
    template <typename... Args>
    explicit Shown (int width, int height, Args&&... args) : content (std::forward<Args> (args)...)
    {
        content.setSize (width, height);
        window.setContentNonOwned (&content, true);
        korvane::test::showAndAwaitFocusIn (window);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
    }

    // Detaches the content before members are destroyed, so the window never refers to content
    // that is already gone.
    ~Shown() { window.clearContentComponent(); }

    /** Press at `from`, optionally move to `to`, release there; all in the coordinates of `target`. */
    void gesture (juce::Component& target, juce::Point<int> from, juce::Point<int> to,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, juce::int64 gap = 1000)
    {
        // Events go through the peer, so the window's own hit testing chooses the receiving
        // component.
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto toPeer = [&] (juce::Point<int> p) { return peer->globalToLocal (target.localPointToGlobal (p).toFloat()); };
        // gap spaces this gesture after the previous one; the double-click test passes 100 so two
        // clicks fall close together, while the default 1000 keeps them separate.
        const auto time = korvane::test::nextEventTime (gap);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (from), mods, 0.0f, 0.0f, time);

        // The move is sent only when the end differs from the start, so a plain click is just
        // press and release.
        if (to != from)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), mods, 0.0f, 0.0f, time + 5);

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), juce::ModifierKeys(), 0.0f,
                                0.0f, time + 10);
    }

    void click (juce::Component& target) { gesture (target, target.getLocalBounds().getCentre(), target.getLocalBounds().getCentre()); }

    // The GUI runtime is declared first so it exists before the window and content and outlives
    // both.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window { "controls", juce::Colours::black, 0 };
    Content content;
};

using NodeCalls = korvane::test::NodeCallLog;
} // namespace

TEST (SignalNodeInput, ClicksActOnTheZoneTheyStartAndEndIn)
{
    using P = juce::Point<int>;
    // Zones of a 100 × 84 node: the power corner top left, the close corner top right and the
    // body; a card turns the close corner into info.
    const struct { bool card; P from, to; const char* expected; } cases[] {
        { false, { 50, 60 }, { 50, 60 }, "select " },
        { false, { 10, 10 }, { 12, 12 }, "bypass " },
        { false, { 90, 10 }, { 90, 10 }, "remove " },
        { false, { 90, 10 }, { 50, 60 }, "" },           // close corner to body
        { false, { 50, 60 }, { 10, 10 }, "" },           // body to power corner
        { false, { 50, 60 }, { 56, 60 }, "select " },    // 6 px is still a click
        { false, { 50, 60 }, { 57, 60 }, "" },           // 7 px is a drag
        { false, { 50, 60 }, { 150, 60 }, "" },          // released outside
        { true, { 90, 10 }, { 90, 10 }, "info " },
        { true, { 10, 10 }, { 10, 10 }, "select " },     // a card has no power corner
        { true, { 50, 60 }, { 50, 60 }, "select " },
    };

    for (const auto& c : cases)
    {
        // A fresh window and node for each case, so no click timing or selection carries over
        // between cases.
        Shown<ombrel::SignalNode> shown (100, 84);
        shown.content.isCard = c.card;
        NodeCalls calls (shown.content);
        shown.gesture (shown.content, c.from, c.to);
        EXPECT_EQ (calls.log, c.expected) << (c.card ? "card " : "node ") << c.from.toString() << " -> " << c.to.toString();
    }
}

TEST (SignalNodeInput, DoubleClickOnABoardNodeSelectsThenBypasses)
{
    Shown<ombrel::SignalNode> shown (100, 84);
    NodeCalls calls (shown.content);
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 });
    // The second press comes 100 ms after the first, inside the double-click window: a board node
    // logs select then bypass.
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::leftButtonModifier, 100);
    EXPECT_EQ (calls.log, "select bypass ");

    Shown<ombrel::SignalNode> card (100, 84);
    card.content.isCard = true;
    NodeCalls cardCalls (card.content);
    card.gesture (card.content, { 50, 60 }, { 50, 60 });
    card.gesture (card.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::leftButtonModifier, 100);
    // On a card the second click of the pair adds nothing.
    EXPECT_EQ (cardCalls.log, "select ") << "cards ignore double-clicks";
}

TEST (SignalNodeInput, PopupPressOpensTheMenuAndNothingElse)
{
    Shown<ombrel::SignalNode> shown (100, 84);
    NodeCalls calls (shown.content);
    // A right-button press opens the menu and nothing else.
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 }, juce::ModifierKeys::rightButtonModifier);

    // The keyboard's modifiers reach mouse events through the framework's record of the keys held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    shown.gesture (shown.content, { 50, 60 }, { 50, 60 },
                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    EXPECT_EQ (calls.log, "menu menu ");
}

TEST (SignalNodeInput, KeysReachTheirCallbacks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // keyPressed is called directly, so no window is needed; each case gives whether the key is
    // consumed and the callbacks it fires.
    const struct { bool card; juce::KeyPress key; bool consumed; const char* expected; } cases[] {
        { false, juce::KeyPress (juce::KeyPress::returnKey), true, "select " },
        { false, juce::KeyPress (juce::KeyPress::spaceKey), true, "bypass " },
        { false, juce::KeyPress (juce::KeyPress::deleteKey), true, "remove " },
        { false, juce::KeyPress (juce::KeyPress::backspaceKey), true, "remove " },
        { false, juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0), true, "menu " },
        { false, juce::KeyPress (juce::KeyPress::F1Key), false, "" },
        { true, juce::KeyPress (juce::KeyPress::F1Key), true, "info " },
        { true, juce::KeyPress ('?', juce::ModifierKeys::shiftModifier, '?'), true, "info " },
        { true, juce::KeyPress (juce::KeyPress::spaceKey), true, "" },
        { true, juce::KeyPress (juce::KeyPress::deleteKey), true, "" },
        { true, juce::KeyPress ('a', {}, 'a'), false, "" },
    };

    for (const auto& c : cases)
    {
        ombrel::SignalNode node;
        node.isCard = c.card;
        NodeCalls calls (node);
        EXPECT_EQ (node.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        EXPECT_EQ (calls.log, c.expected) << c.key.getTextDescription();
    }
}

TEST (BoardControls, NamesAndTooltips)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::PortNode input (0), out2 (2);
    EXPECT_EQ (input.getName(), "Input controls");
    EXPECT_EQ (out2.getName(), "Output 2 controls");

    // true makes the lane-end "Add pedal" control; false makes a gap control.
    ombrel::InlineControl laneEnd (true), gap (false);
    EXPECT_EQ (laneEnd.getName(), "Add pedal");
    EXPECT_EQ (laneEnd.getTooltip(), "Add a pedal here");
    EXPECT_EQ (gap.getName(), "Insert at this gap");
    EXPECT_EQ (gap.getTooltip(), "Add a pedal or create a parallel path here");

    ombrel::LibraryCategoryButton amps (ombrel::EffectCategory::amps);
    amps.setItemCount (7);
    EXPECT_EQ (amps.itemCount, 7);
    EXPECT_EQ (amps.getDescription(), "7 effects. Use Up and Down to browse categories.");

    std::vector<int> deltas;
    amps.onBrowse = [&] (int delta) { deltas.push_back (delta); };
    // Up and Down are consumed and reported to onBrowse as -1 and +1.
    EXPECT_TRUE (amps.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (amps.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (deltas, (std::vector<int> { -1, 1 }));
}

TEST (BoardControls, DismissAreaLetsRetargetClicksThrough)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (400, 300);
    ombrel::LibraryDismissArea area;
    parent.addAndMakeVisible (area);
    // The area sits at (20, 10) in its parent, so its local points are offset by that amount when
    // retargeting is asked.
    area.setBounds (20, 10, 300, 200);
    std::vector<juce::Point<int>> asked;
    area.isRetargetPoint = [&] (juce::Point<int> p) { asked.push_back (p); return p.x < 100; };

    // Worked offset: local (50, 5) becomes (70, 15) in the parent; x < 100 there, so the area
    // declines the hit and the click passes through.
    EXPECT_FALSE (area.hitTest (50, 5)) << "(70, 15) of the board may retarget the library";
    // Local (150, 5) becomes (170, 15); x ≥ 100, so the area takes the click.
    EXPECT_TRUE (area.hitTest (150, 5));
    EXPECT_EQ (asked.front(), juce::Point<int> (70, 15));
}

namespace
{
/** The glyphs drawn inside `box`. */
std::vector<korvane::test::DrawnGlyph> glyphsIn (const std::vector<korvane::test::DrawnGlyph>& glyphs, juce::Rectangle<float> box)
{
    std::vector<korvane::test::DrawnGlyph> inside;
    for (const auto& glyph : glyphs)
        if (box.contains (glyph.baseline))
            inside.push_back (glyph);
    return inside;
}

/** Of the pixels of `box`, the one least like `background`. */
juce::Colour strongestPixel (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background)
{
    juce::Colour best = background;
    // Starting at -1 means the first pixel always replaces the background; an empty box returns
    // the background itself.
    int bestDistance = -1;

    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Distance is the sum of absolute red, green and blue differences; alpha is ignored.
            const int distance = std::abs (pixel.getRed() - background.getRed()) + std::abs (pixel.getGreen() - background.getGreen())
                                 + std::abs (pixel.getBlue() - background.getBlue());
            if (distance > bestDistance)
            {
                bestDistance = distance;
                best = pixel;
            }
        }
    }

    return best;
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    // Same RGB distance as strongestPixel, so thresholds compare like with like.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

TEST (PortNode, StatusChipAndLevelFollowTheReadings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto red = juce::Colour (ombrel::meter_colours::red);
    const auto amber = juce::Colour (ombrel::meter_colours::amber);
    const auto green = juce::Colour (ombrel::meter_colours::green);

    const struct { int port; float level; double hold; const char* status; juce::Colour colour; const char* levelText; } cases[] {
        { 0, -3.0f, 0.0, "HIGH", red, "-3.0 dBFS" },
        { 1, -3.01f, 0.0, "CAUTION", amber, "-3.0 dBFS" },
        { 2, -12.0f, 0.0, "CAUTION", amber, "-12.0 dBFS" },
        { 0, -12.01f, 0.0, "SAFE", green, "-12.0 dBFS" },
        { 0, -20.5f, 0.0, "SAFE", green, "-20.5 dBFS" },
        { 1, -60.0f, 0.0, "SAFE", green, "< -60 dBFS" },
        { 2, -75.0f, 0.0, "SAFE", green, "< -60 dBFS" },
        { 0, -40.0f, 1.5, "CLIP", red, "-40.0 dBFS" },      // a running hold outranks any level
        { 1, -60.0f, 0.1, "LIMIT", red, "< -60 dBFS" },
        { 2, -2.0f, 2.0, "LIMIT", red, "-2.0 dBFS" },
    };

    for (const auto& c : cases)
    {
        ombrel::PortNode port (c.port);
        port.setSize (110, 80);
        port.meter.level = c.level;
        port.meter.clipHold = c.hold;
        EXPECT_EQ (port.statusText(), c.status) << c.port << " at " << c.level;
        EXPECT_EQ (port.levelText(), c.levelText) << c.port << " at " << c.level;

        // The chip's word is painted in its colour, inside the chip.
        const auto chipGlyphs = glyphsIn (korvane::test::recordGlyphs (port), { 60.0f, 7.0f, 40.0f, 14.0f });
        // One glyph per letter of the status word, so nothing else is painted in the chip.
        ASSERT_EQ (chipGlyphs.size(), (size_t) juce::String (c.status).length()) << c.status;
        for (const auto& glyph : chipGlyphs)
            EXPECT_EQ (glyph.colour, c.colour) << c.status;
    }
}

TEST (PortNode, ScopeColoursMarkGlobalAndPresetSettings)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto blue = juce::Colour (0xff65a9ff);
    const auto purple = juce::Colour (0xffac86ff);

    for (const bool global : { true, false })
    {
        ombrel::PortNode port (1);
        port.setSize (110, 80);
        port.globalScope = global;
        juce::Image picture;
        const auto glyphs = korvane::test::recordGlyphs (port, &picture);
        const auto expected = global ? blue : purple;
        const auto other = global ? purple : blue;

        // Probe the scope symbol: its box starts 56 px left of the right edge, 19.5 px above the bottom.
        const auto symbol = strongestPixel (picture, { 110 - 56, 80 - 20, 10, 10 }, picture.getPixelAt (110 - 60, 80 - 25));
        // The symbol must be nearer the expected colour than the other one, and within 90 of it.
        EXPECT_LT (colourDistance (symbol, expected), colourDistance (symbol, other)) << "global " << global;
        EXPECT_LT (colourDistance (symbol, expected), 90) << "global " << global << ": " << symbol.toDisplayString (false);

        // Its word and the level line are written in the same colour.
        const auto word = glyphsIn (glyphs, { 110 - 43.0f, 80 - 22.0f, 35.0f, 14.0f });
        ASSERT_EQ (word.size(), 6u);
        EXPECT_EQ (word.front().colour, expected);
        const auto level = glyphsIn (glyphs, { 10.0f, 80 - 22.0f, 42.0f, 14.0f });
        ASSERT_FALSE (level.empty());
        EXPECT_EQ (level.front().colour, expected);
    }
}

TEST (BoardControls, GapControlShowsOnlyWhenReachedFor)
{
    // A gap, a split control with dots and a lane-end control side by side, so the pointer can
    // move from one to another.
    struct Row : juce::Component
    {
        Row() { for (auto* c : { &gap, &split, &end }) addAndMakeVisible (*c); split.showDots(); }
        void resized() override { gap.setBounds (0, 0, 24, 24); split.setBounds (40, 0, 28, 28); end.setBounds (80, 0, 32, 32); }
        ombrel::InlineControl gap { false }, split { false }, end { true };
    };

    Shown<Row> shown (120, 40);
    auto& row = shown.content;
    // A control counts as drawn when any pixel of its snapshot has non-zero alpha.
    const auto drawn = [] (juce::Component& c) {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;
        return false;
    };

    EXPECT_FALSE (drawn (row.gap)) << "an idle gap control lets the wire show";
    EXPECT_TRUE (drawn (row.split)) << "the split button always shows its dots";
    EXPECT_TRUE (drawn (row.end));
    EXPECT_EQ (row.end.getName(), "Add pedal");

    // Pointing at it shows the dots.
    auto* peer = shown.window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto over = peer->globalToLocal (row.gap.localPointToGlobal (juce::Point<int> (12, 12)).toFloat());
    // A move with no buttons held hovers over the gap control.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, over, {}, 0.0f, 0.0f, korvane::test::nextEventTime());
    pumpMessagesUntil ([&] { return row.gap.isOver(); }, 1000);
    EXPECT_TRUE (drawn (row.gap));

    // Moving onto the lane-end control takes the pointer off the gap, so its dots go away.
    const auto away = peer->globalToLocal (row.end.localPointToGlobal (juce::Point<int> (16, 16)).toFloat());
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, away, {}, 0.0f, 0.0f, korvane::test::nextEventTime());
    pumpMessagesUntil ([&] { return ! row.gap.isOver(); }, 1000);
    EXPECT_FALSE (drawn (row.gap));

    // So does the keyboard focus.
    row.gap.grabKeyboardFocus();
    // Focus can take a while to arrive in a real window, hence the long wait.
    pumpMessagesUntil ([&] { return row.gap.hasKeyboardFocus (true); }, 10000);
    EXPECT_TRUE (drawn (row.gap));
}

TEST (BoardControls, CategoryNamesFollowTheEdition)
{
    using C = ombrel::EffectCategory;
    const struct { int edition; C category; const char* name; } cases[] {
        { 0, C::amps, "Amps" }, { 0, C::cabinets, "Cabinets" }, { 0, C::driveAndFuzz, "Drive & Fuzz" },
        { 1, C::amps, "Amps & DI" }, { 1, C::cabinets, "Bass Cabinets" }, { 1, C::driveAndFuzz, "Drive & Fuzz" },
        { 2, C::amps, "Preamps" }, { 2, C::cabinets, "Body & IR" }, { 2, C::driveAndFuzz, "Tone & Texture" },
        { 1, C::olderPresetCompatibility, "Older preset compatibility" }, { 2, (C) 14, "All effects" },
    };

    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto& c : cases)
    {
        // The edition is set before the button is built, since the name and count are read when it
        // is created.
        korvane::test::BoardEdition edition (c.edition);
        ombrel::LibraryCategoryButton button (c.category);
        EXPECT_EQ (button.getName(), c.name) << c.edition;
        EXPECT_EQ (button.getTitle(), c.name) << c.edition;

        // Before the board counts what it shows, the button counts the edition's curated cards.
        const auto& items = ombrel::libraryItems ((ombrel::ProductFlavor) c.edition);
        // The expected count is the number of the edition's library items in this category.
        const auto count = std::count_if (items.begin(), items.end(), [&] (const auto& item) { return item.category == c.category; });
        EXPECT_EQ (button.itemCount, (int) count) << c.name;
        // The description uses that same count.
        EXPECT_EQ (button.getDescription(), juce::String (count) + " effects. Use Up and Down to browse categories.");
    }

    ombrel::LibraryCategoryButton all (C::allEffects);
    EXPECT_EQ (all.itemCount, (int) ombrel::libraryItems (ombrel::ProductFlavor::guitar).size());
}

TEST (BoardControls, BrowsingCategoriesStopsAtBothEnds)
{
    korvane::test::BoardWindow w;
    auto& board = *w.board;
    // A small rig with effect 4 selected and the library open gives the category list to browse.
    board.setState (korvane::test::rigOf ({ 0, 4 }), 4);
    board.showLibrary (true);
    ASSERT_GE (board.visibleCategories.size(), 3u);

    const auto first = board.visibleCategories.front();
    const auto second = board.visibleCategories[1];
    const auto last = board.visibleCategories.back();
    const auto press = [&] (ombrel::EffectCategory on, int key) {
        auto& button = *board.categoryButtons[(size_t) on];
        button.grabKeyboardFocus();
        return button.keyPressed (juce::KeyPress (key));
    };

    const struct { ombrel::EffectCategory on; int key; ombrel::EffectCategory expected; } cases[] {
        { first, juce::KeyPress::upKey, first },
        { first, juce::KeyPress::downKey, second },
        { second, juce::KeyPress::upKey, first },
        { last, juce::KeyPress::downKey, last },
        { ombrel::EffectCategory::allEffects, juce::KeyPress::upKey, last },   // not listed: from the list's end
    };

    for (const auto& c : cases)
    {
        // For the allEffects case the board stays on the first category while the key goes to the
        // allEffects button, so the result depends on the button pressed.
        board.setLibraryCategory (c.on == ombrel::EffectCategory::allEffects ? first : c.on);
        EXPECT_TRUE (press (c.on, c.key));
        EXPECT_EQ (board.libraryCategory, c.expected) << (int) c.on << " key " << c.key;
        // Only the category moved to is toggled on.
        EXPECT_TRUE (board.categoryButtons[(size_t) c.expected]->getToggleState());
    }

    // The category moved to takes the focus and is scrolled into the list's view.
    press (board.visibleCategories[board.visibleCategories.size() - 2], juce::KeyPress::downKey);
    EXPECT_TRUE (board.categoryButtons[(size_t) last]->hasKeyboardFocus (false));
    const auto& list = board.categoryViewport;
    const auto row = board.categoryButtons[(size_t) last]->getBounds();
    EXPECT_GE (row.getY(), list.getViewPositionY());
    EXPECT_LE (row.getBottom(), list.getViewPositionY() + list.getViewHeight());
}

TEST (BoardControls, DismissClickOnANodesCornersOnlyClosesTheLibrary)
{
    korvane::test::BoardWindow w;
    auto& board = *w.board;
    board.setState (korvane::test::rigOf ({ 0, 1, 4 }), 4);
    board.showLibrary (true);
    // Bounds are read while the library is open, since the node sits elsewhere when it is closed.
    const auto node = board.nodeBounds (1);   // where the node sits while the library is open
    ASSERT_FALSE (node.isEmpty());
    const int right = node.getWidth() - 1;

    const struct { juce::Point<int> at; bool selects; const char* where; } cases[] {
        { { 5, 5 }, false, "power corner" },
        { { 29, 29 }, false, "power corner's last pixel" },
        { { right - 4, 5 }, false, "close corner" },
        { { node.getWidth() - 29, 29 }, false, "close corner's first pixel" },
        { { node.getWidth() - 30, 10 }, true, "just left of the close corner" },
        { { 30, 10 }, true, "just right of the power corner" },
        { { 10, 30 }, true, "below the power corner" },
        { { node.getWidth() / 2, node.getHeight() / 2 }, true, "body" },
    };

    for (const auto& c : cases)
    {
        // Each case reselects 4 and reopens the library, so a selection of node 1 can be seen and
        // counted.
        board.selectNode (4);
        board.showLibrary (true);
        int selections = 0;
        board.onNodeSelected = [&] (int) { ++selections; };

        // The click position is in board coordinates: the node's position plus the offset inside
        // the node.
        board.dismissArea->onAreaClick (node.getPosition() + c.at);

        EXPECT_FALSE (board.libraryOpen) << c.where;
        EXPECT_EQ (board.selectedNode, c.selects ? 1 : 4) << c.where;
        EXPECT_EQ (selections, c.selects ? 1 : 0) << c.where;
        board.onNodeSelected = nullptr;
    }

    // Away from every node the click only closes the library.
    board.selectNode (4);
    board.showLibrary (true);
    // Near the bottom of the board at mid-width there is no node, so the library closes and the
    // selection stays on 4.
    board.dismissArea->onAreaClick ({ board.getWidth() / 2, board.getHeight() - 2 });
    EXPECT_FALSE (board.libraryOpen);
    EXPECT_EQ (board.selectedNode, 4);
}

TEST (PresetBar, SlotsAndBankStepsReportClicks)
{
    Shown<ombrel::PresetBar> shown (1228, 104);
    auto& bar = shown.content;
    std::vector<int> slots, steps;
    bar.onSlotSelected = [&] (int slot) { slots.push_back (slot); };
    bar.onBankStep = [&] (int delta) { steps.push_back (delta); };

    shown.click (*bar.slotButtons[2]);
    shown.click (*bar.slotButtons[0]);
    shown.click (*bar.nextBankButton);
    shown.click (*bar.previousBankButton);
    // Pumps messages for 30 ms so the button clicks are delivered before the checks.
    pumpMessagesUntil ([] { return false; }, 30);

    EXPECT_EQ (slots, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (steps, (std::vector<int> { 1, -1 }));
    // The bar only reports bank steps; its bank changes when the workspace calls setState.
    EXPECT_EQ (bar.bank, 0) << "the bar waits for the workspace to push the new bank";
}

TEST (PresetBar, ShowsWhatTheWorkspacePushes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::PresetBar bar;
    EXPECT_EQ (bar.slotButtons[1]->name, "Praise");
    EXPECT_EQ (bar.tempo, 72);
    EXPECT_FALSE (bar.canPaste);

    // Worked clamps: bank 60 becomes 49 and -3 becomes 0; slot 5 becomes 2 and -1 becomes 0.
    const struct { int bank, slot, expectedBank, expectedSlot; } cases[] {
        { 60, 5, 49, 2 },
        { -3, -1, 0, 0 },
        { 7, 1, 7, 1 },
    };

    for (const auto& c : cases)
    {
        bar.setState (c.bank, c.slot, { "One", "Two", "Three" });
        EXPECT_EQ (bar.bank, c.expectedBank);
        EXPECT_EQ (bar.slot, c.expectedSlot);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (bar.slotButtons[(size_t) i]->getToggleState(), i == c.expectedSlot);
    }

    EXPECT_EQ (bar.slotButtons[2]->name, "Three");
    // Tempo is clamped to 30–240: 400 gives 240 and 5 gives 30; the second argument sets beatLit.
    bar.setTempo (400, true);
    EXPECT_EQ (bar.tempo, 240);
    EXPECT_TRUE (bar.beatLit);
    bar.setTempo (5, false);
    EXPECT_EQ (bar.tempo, 30);
}

TEST (IOEditor, RecordButtonAndStoredValues)
{
    Shown<ombrel::IOEditor> shown (1228, 960);
    auto& editor = shown.content;
    EXPECT_EQ (editor.recordButton.getButtonText(), "Record input + output");

    int records = 0;
    editor.onRecord = [&] { ++records; };
    shown.click (editor.recordButton);
    // Pumps messages briefly so the click reaches onRecord.
    pumpMessagesUntil ([] { return false; }, 30);
    EXPECT_EQ (records, 1);

    ombrel::State rig;
    rig.output1Db = -4.0f;
    // The editor keeps its own copy of the rig in editedState, which is what the port editor later
    // edits and reports.
    editor.setState (5, rig);
    EXPECT_EQ (editor.port, 2);
    EXPECT_EQ (editor.editedState.output1Db, -4.0f);

    // Arguments run: input devices, output devices, current input, current output, input channel
    // names, selected channel and active output channel names.
    editor.setDevices ({ "In A", "In B" }, { "Out A" }, "In B", "Out A", { "1", "2" }, 1, { "L", "R" });
    EXPECT_EQ (editor.currentInputDevice, "In B");
    EXPECT_EQ (editor.selectedChannel, 1);
    EXPECT_EQ (editor.activeOutputChannels.size(), 2);
    // Updating devices does not change the port set before.
    EXPECT_EQ (editor.port, 2);

    ombrel::NoiseReductionSettings settings;
    settings.enabled = true;
    settings.reductionDb = 6.0f;
    editor.setNoiseReduction (settings, {});
    EXPECT_TRUE (editor.noiseSettings.enabled);
    EXPECT_EQ (editor.noiseSettings.reductionDb, 6.0f);
}

} // namespace boardControlsTest
