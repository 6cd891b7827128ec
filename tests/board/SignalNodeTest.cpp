/*
 * Gesture and painting tests of SignalNode. Window<Host> shows one 100 × 84 node at (20, 20) in a
 * desktop window. Its gesture method sends press, optional move and release through the window's
 * peer, with the keyboard modifiers set for the whole gesture. DragHost is also a drag and drop
 * container, so a node inside it can start a real drag; PlainHost is not. NodeCallLog turns the
 * node's callbacks into words such as "select " and "bypass ". The painting tests record the
 * glyphs a paint draws and check them against the node's layout, and check that the bypassed
 * artwork is cached.
 */
#include "BoardTestSupport.h"
#include "GlyphRecorder.h"

#include "model/ThemeColour.h"
#include "ui/GearArtworkCache.h"

#include <gtest/gtest.h>

namespace signal_node_test
{
using korvane::test::pumpMessagesUntil;

/** A board stand-in: a drag and drop container holding one node, shown in a window on the display. */
struct DragHost : juce::Component, juce::DragAndDropContainer
{
    DragHost() { addAndMakeVisible (node); }
    // Gesture points are in node coordinates; the 20 px margin keeps the node clear of the
    // window's edge.
    void resized() override { node.setBounds (20, 20, 100, 84); }
    ombrel::SignalNode node;
};

/** Without a container: the node shown alone. */
struct PlainHost : juce::Component
{
    PlainHost() { addAndMakeVisible (node); }
    void resized() override { node.setBounds (20, 20, 100, 84); }
    ombrel::SignalNode node;
};

// Shows a host in a borderless window and drives its node with mouse events as the display would
// deliver them.
template <typename Host>
struct Window
{
    Window()
    {
        host.setSize (240, 160);
        // The second argument resizes the window to the 240 × 160 host.
        window.setContentNonOwned (&host, true);
        korvane::test::showAndAwaitFocusIn (window);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
    }

    ~Window()
    {
        // Resets the framework's record of held keys so Control from one case does not reach the
        // next.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        window.clearContentComponent();
        korvane::test::endDesktopAnimations();
    }

    /** Press at `from` (node coordinates), move to `to` when it differs, call `whileHeld`, release at `to`. */
    void gesture (juce::Point<int> from, juce::Point<int> to, juce::ModifierKeys mods, const std::function<void()>& whileHeld,
                  juce::int64 gap = 1000)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto toPeer = [&] (juce::Point<int> p) { return peer->globalToLocal (host.node.localPointToGlobal (p).toFloat()); };
        // The gap separates this gesture from the previous one: the tests pass 100 ms to form a
        // double-click and the double-click timeout plus 200 ms to avoid one.
        const auto time = korvane::test::nextEventTime (gap);

        // The keyboard's modifiers reach mouse events through the framework's record of the keys held.
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (from), mods, 0.0f, 0.0f, time);

        // A gesture whose end equals its start sends no move, so it stays a plain click.
        if (to != from)
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), mods, 0.0f, 0.0f, time + 5);

        // Runs while the button is still down, the only time an active drag can be observed.
        if (whileHeld)
            whileHeld();

        // The release carries the keys but no mouse button, as a real button-up does.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (to), mods.withoutMouseButtons(), 0.0f,
                                0.0f, time + 10);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // Lets the messages posted by the release run before the case is checked.
        pumpMessagesUntil ([] { return false; }, 10);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window { "node", juce::Colours::black, 0 };
    Host host;
};

using Calls = korvane::test::NodeCallLog;

// The plain left button, used by most gestures below.
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
} // namespace signal_node_test

TEST (SignalNodeGestures, ClicksDragsAndMenusInADragContainer)
{
    using namespace signal_node_test;
    using P = juce::Point<int>;
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    enum Look { node, card, savedToneCard, unavailableCard };
    // A corner press released in the body, or the reverse, does nothing. A move of 6 px is still a
    // click; 7 px starts a drag. A card has a help corner instead of power and close corners, and
    // opens no menu with Control. An unavailable card can be clicked but not dragged.
    const struct { const char* name; Look look; P from, to; juce::ModifierKeys mods; const char* calls; const char* drag; } cases[] {
        { "close corner released in the body", node, { 72, 27 }, { 72, 32 }, left, "", "" },
        { "body released in the close corner", node, { 72, 32 }, { 72, 27 }, left, "", "" },
        { "power corner released in the body", node, { 27, 27 }, { 27, 32 }, left, "", "" },
        { "power corner", node, { 10, 10 }, { 12, 12 }, left, "bypass ", "" },
        { "close corner", node, { 90, 10 }, { 90, 10 }, left, "remove ", "" },
        { "6 px is still a click", node, { 50, 60 }, { 56, 60 }, left, "select ", "" },
        { "7 px starts a drag", node, { 50, 60 }, { 57, 60 }, left, "", "ombrel-effect:4" },
        { "a drag may start in a corner", node, { 90, 10 }, { 90, 30 }, left, "", "ombrel-effect:4" },
        { "Control with the left button", node, { 50, 60 }, { 50, 60 }, ctrlLeft, "menu ", "" },
        { "Control with the left button, moved", node, { 50, 60 }, { 70, 60 }, ctrlLeft, "menu ", "" },
        { "right button, moved", node, { 50, 60 }, { 70, 60 }, right, "menu ", "" },
        { "card body", card, { 50, 60 }, { 50, 60 }, left, "select ", "" },
        { "card help corner", card, { 80, 20 }, { 80, 20 }, left, "info ", "" },
        { "card has no power corner", card, { 10, 10 }, { 10, 10 }, left, "select ", "" },
        { "card dragged", card, { 50, 60 }, { 50, 70 }, left, "", "ombrel-library:6:2" },
        { "card dragged from its help corner", card, { 80, 20 }, { 80, 40 }, left, "", "" },
        { "card with Control opens no menu", card, { 50, 60 }, { 50, 60 }, ctrlLeft, "", "" },
        { "saved-tone card dragged", savedToneCard, { 50, 60 }, { 20, 60 }, left, "", "ombrel-library:4:3:tone-7" },
        { "unavailable card dragged", unavailableCard, { 50, 60 }, { 50, 75 }, left, "", "" },
        { "unavailable card clicked", unavailableCard, { 50, 60 }, { 50, 60 }, left, "select ", "" },
    };

    for (const auto& c : cases)
    {
        Window<DragHost> w;
        auto& n = w.host.node;
        n.type = 4;
        n.slot = 4;
        // Every look other than the plain node is a card; only unavailableCard is marked
        // unavailable.
        n.isCard = c.look != node;
        n.isUnavailable = c.look == unavailableCard;
        // A saved-tone card carries a tone name as a third key part, which appears in its drag
        // description.
        n.libraryKey = c.look == savedToneCard ? ombrel::LibraryItemKey { 4, 3, "tone-7" } : ombrel::LibraryItemKey { 6, 2, {} };
        Calls calls (n);

        juce::String dragged;
        // The description is read while the button is held, because releasing ends the drag.
        w.gesture (c.from, c.to, c.mods, [&] {
            if (w.host.isDragAndDropActive())
                dragged = w.host.getCurrentDragDescription().toString();
        });

        EXPECT_EQ (calls.log, c.calls) << c.name;
        EXPECT_EQ (dragged, c.drag) << c.name;
        // dragStarted must be set exactly when a drag description was expected.
        EXPECT_EQ (n.dragStarted, juce::String (c.drag).isNotEmpty()) << c.name;
        // Waits for any drag to finish before the window is destroyed.
        pumpMessagesUntil ([&] { return ! w.host.isDragAndDropActive(); }, 2000);
    }
}

TEST (SignalNodeGestures, DoubleClicksAndNodesOutsideAContainer)
{
    using namespace signal_node_test;

    {
        // A double-click on the body selects, then toggles bypass; on a corner only the first click acts.
        Window<DragHost> w;
        w.host.node.slot = 4;
        Calls calls (w.host.node);
        w.gesture ({ 50, 60 }, { 50, 60 }, left, {});
        // The 100 ms gap keeps the second click within the double-click time, so it toggles bypass
        // after the first click selected.
        w.gesture ({ 50, 60 }, { 50, 60 }, left, {}, 100);
        EXPECT_EQ (calls.log, "select bypass ");

        calls.log = {};
        w.gesture ({ 10, 10 }, { 10, 10 }, left, {});
        w.gesture ({ 10, 10 }, { 10, 10 }, left, {}, 100);
        w.gesture ({ 90, 10 }, { 90, 10 }, left, {});
        w.gesture ({ 90, 10 }, { 90, 10 }, left, {}, 100);
        // On the corners only the first click of each pair acts: bypass once, then remove once.
        EXPECT_EQ (calls.log, "bypass remove ");

        // A slow second click is a click of its own.
        calls.log = {};
        w.gesture ({ 50, 60 }, { 50, 60 }, left, {});
        w.gesture ({ 50, 60 }, { 50, 60 }, left, {}, juce::MouseEvent::getDoubleClickTimeout() + 200);
        EXPECT_EQ (calls.log, "select select ");

        // A second press that the framework reports as dragged (moved, or held as a long press) toggles nothing.
        calls.log = {};
        auto& node = w.host.node;
        // Builds the events by hand so the second press can carry a click count of 2 together with
        // the dragged flag, which the peer path cannot set on demand.
        const auto click = [&node] (int clicks, bool dragged, juce::int64 ms) {
            const juce::Point<float> at (50.0f, 60.0f);
            const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, left, 1.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, &node, &node, juce::Time (ms), at, juce::Time (ms), clicks, dragged);
            node.mouseDown (e);
            node.mouseUp (e);
        };
        const auto first = korvane::test::nextEventTime();
        click (1, false, first);
        // The second press is 30 ms later and counted as a double-click, but because it is marked
        // dragged no bypass is logged.
        click (2, true, first + 30);
        EXPECT_EQ (calls.log, "select ");
    }

    {
        // With no container around it, the node starts no drag and the moved press is no click either.
        Window<PlainHost> w;
        w.host.node.slot = 4;
        Calls calls (w.host.node);
        // A drag image would add a desktop component, so the count before the gesture serves as
        // the baseline.
        const int desktopComponents = juce::Desktop::getInstance().getNumComponents();
        int duringDrag = -1;
        w.gesture ({ 50, 60 }, { 70, 60 }, left, [&] { duringDrag = juce::Desktop::getInstance().getNumComponents(); });
        EXPECT_EQ (duringDrag, desktopComponents) << "no drag image appeared";
        // The node still marks the drag as started, yet logs no click for the moved press.
        EXPECT_TRUE (w.host.node.dragStarted);
        EXPECT_EQ (calls.log, "");
    }
}

TEST (SignalNodeGestures, DragDescriptionNamesTheNode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::SignalNode node;
    node.type = 9;
    // Slot is left unset here, so the type, 9, fills the number in the description.
    EXPECT_EQ (node.dragDescription(), "ombrel-effect:9") << "without a node number the type stands in";
    node.slot = 2;
    EXPECT_EQ (node.dragDescription(), "ombrel-effect:2") << "a voice of a graph rig";
    node.isCard = true;
    node.libraryKey = { 28, -1, {} };
    // A card is described by its library key; with no tone name, only the two numbers appear.
    EXPECT_EQ (node.dragDescription(), "ombrel-library:28:-1");
}

namespace signal_node_test
{
/** The glyphs of one colour and size. */
std::vector<korvane::test::DrawnGlyph> glyphsOf (const std::vector<korvane::test::DrawnGlyph>& glyphs, juce::Colour colour, float points)
{
    // Keeps the glyphs drawn in `colour` at `points` size, with 0.01 pt tolerance for float sizes.
    std::vector<korvane::test::DrawnGlyph> found;
    for (const auto& glyph : glyphs)
        if (glyph.colour == colour && std::abs (glyph.points - points) < 0.01f)
            found.push_back (glyph);
    return found;
}

/** Every glyph's baseline lies in `box`, allowing for the descent below a centred line. */
bool allInside (const std::vector<korvane::test::DrawnGlyph>& glyphs, juce::Rectangle<int> box)
{
    const auto area = box.toFloat();
    // Only the baseline point is tested, so descenders below it may leave the box.
    return std::all_of (glyphs.begin(), glyphs.end(), [&] (const auto& glyph) { return area.contains (glyph.baseline); });
}
} // namespace signal_node_test

TEST (SignalNodePainting, TextsSitInTheirLayoutRectangles)
{
    using namespace signal_node_test;
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::BoardEdition edition (0);
    // An effect whose picture is drawn as an image, so the artwork adds no lettering of its own.
    auto& cache = *ombrel::GearArtworkCache::getInstance();
    juce::Image tile (juce::Image::ARGB, 64, 64, true);
    tile.clear (tile.getBounds(), juce::Colours::darkgrey);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (tile, png);
    // Installs a 64 × 64 dark grey PNG as artwork for type 9, model 0, so no lettering in the
    // picture is counted as node text.
    cache.installContentArtwork ({ { ombrel::gearResourceName (9, 0), png.getMemoryBlock() } });
    cache.request (9, 0, false);
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // The artwork loads asynchronously; the test waits in 20 ms steps, for up to 20 s, until the
    // cache returns a valid image.
    while (! cache.request (9, 0, false).isValid() && juce::Time::getMillisecondCounter() < deadline)
        cache.activity.wait (20);
    ASSERT_TRUE (cache.request (9, 0, false).isValid());

    const auto white = ombrel::productColour (0xfff0f2f9);
    const auto muted = ombrel::productColour (0xff8b96ac);
    // The subtitle is drawn in the effect's own colour, so its glyphs are found by that colour.
    const auto accent = ombrel::productColour (ombrel::effectInfo (9, ombrel::ProductFlavor::guitar).colour);

    // Heights of 93 px and more use 11/9 pt text and show the file line; 92 px and less use 10/8
    // pt and drop it.
    const struct { int height; float title, subtitle; bool fileLine; } cases[] {
        { 120, 11.0f, 9.0f, true },
        { 93, 11.0f, 9.0f, true },
        { 92, 10.0f, 8.0f, false },
        { 84, 10.0f, 8.0f, false },
        { 80, 10.0f, 8.0f, false },
    };

    for (const auto& c : cases)
    {
        ombrel::SignalNode node;
        node.type = 9;
        node.setSize (100, c.height);
        node.title = "Tide";
        node.modelFileName = "tide.nam";
        const auto layout = node.contentLayout();
        const auto glyphs = korvane::test::recordGlyphs (node);

        const auto title = glyphsOf (glyphs, white, c.title);
        const auto subtitle = glyphsOf (glyphs, accent, c.subtitle);
        const auto fileLine = glyphsOf (glyphs, muted, 7.5f);
        // "Tide" gives four glyphs in the title colour and size.
        EXPECT_EQ (title.size(), 4u) << c.height;
        EXPECT_EQ (subtitle.size(), (size_t) juce::String (ombrel::effectTypeLabel (9, ombrel::ProductFlavor::guitar)).length())
            << c.height;
        EXPECT_TRUE (allInside (title, layout.title)) << c.height;
        EXPECT_TRUE (allInside (subtitle, layout.caption)) << c.height;
        // "tide.nam" gives eight glyphs at 7.5 pt when the file line shows.
        EXPECT_EQ (fileLine.size(), c.fileLine ? 8u : 0u) << c.height << ": the file line shows only above 92 px";
        EXPECT_TRUE (allInside (fileLine, layout.fileLine)) << c.height;
        // No white glyph may appear at the other title size, so exactly one size is used per
        // height.
        EXPECT_TRUE (glyphsOf (glyphs, white, c.title == 11.0f ? 10.0f : 11.0f).empty()) << c.height;
    }

    // Removes the installed artwork so later tests see the cache without it.
    cache.installContentArtwork ({});
}

TEST (SignalNodePainting, BypassedArtworkIsDesaturatedOnce)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::SignalNode node;
    node.type = 11;
    node.setSize (100, 84);
    // A bypassed node, so painting goes through the desaturated artwork cache.
    node.isEnabled = false;

    juce::Image canvas (juce::Image::ARGB, 100, 84, true);
    const auto paintOnce = [&] {
        juce::Graphics g (canvas);
        node.paintEntireComponent (g, true);
    };

    paintOnce();
    ASSERT_TRUE (node.bypassArtwork.isValid());
    // The pixel data address identifies the cached image; an unchanged address below means nothing
    // was rendered again.
    const auto* rendered = node.bypassArtwork.getPixelData();

    // Every pixel is grey: red, green and blue agree.
    int coloured = 0;
    for (int y = 0; y < node.bypassArtwork.getHeight(); ++y)
        for (int x = 0; x < node.bypassArtwork.getWidth(); ++x)
        {
            const auto p = node.bypassArtwork.getPixelAt (x, y);
            // A pixel counts as coloured when red, green or blue differ by more than 1.
            coloured += std::abs (p.getRed() - p.getGreen()) > 1 || std::abs (p.getGreen() - p.getBlue()) > 1 ? 1 : 0;
        }
    EXPECT_EQ (coloured, 0);

    // The meters repaint the node many times a second; none of those renders the artwork again.
    for (int i = 0; i < 50; ++i)
    {
        node.meter.input.level = -60.0f + (float) i;
        node.meter.output.level = -10.0f - (float) i * 0.5f;
        // Every tenth repaint also sets a fault hold, as the meters may.
        node.meter.faultHold = (i % 10) == 0 ? 2.0 : 0.0;
        paintOnce();
    }
    EXPECT_EQ (node.bypassArtwork.getPixelData(), rendered);

    // A change of what the picture shows renders it once more.
    const struct { const char* what; std::function<void()> change; } changes[] {
        { "model", [&] { node.model = 1; } },
        { "delay", [&] { node.delayMs = 300.0; } },
        { "size", [&] { node.setSize (100, 120); } },
        { "type", [&] { node.type = 12; } },
    };

    for (const auto& c : changes)
    {
        // Each change below must replace the cached image with a new one.
        const auto* before = node.bypassArtwork.getPixelData();
        c.change();
        paintOnce();
        paintOnce();
        EXPECT_NE (node.bypassArtwork.getPixelData(), before) << c.what;
    }

    // Enabled nodes draw the artwork directly and leave the cache alone.
    const auto* last = node.bypassArtwork.getPixelData();
    node.isEnabled = true;
    paintOnce();
    // Once the node is enabled, painting leaves the cached image as it was.
    EXPECT_EQ (node.bypassArtwork.getPixelData(), last);
}
