/*
 * Checks the custom look and feel by painting with it into off-screen images and reading pixels
 * back, and by driving its focus handling in real windows. Drawing checks either call one drawing
 * method onto a Canvas filled with the backdrop, or paint a whole button through paintButton. They
 * then compare single pixels within a small colour distance, or compare regions against a button
 * with a blank label. Colour checks run once per edition inside a ScopedEdition. Focus checks
 * build FocusWindow instances that must hold keyboard focus before any click is simulated, and
 * components have the look and feel removed before it goes out of scope.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "support/Snapshot.h"
#include "ui/OmbrelLookAndFeel.h"

namespace lookAndFeelTest
{
using korvane::test::colourDistance;
using korvane::test::ScopedEdition;
using ombrel::OmbrelLookAndFeel;

namespace
{
// Backdrop every Canvas starts with; pixels the drawing leaves untouched compare exactly equal to
// it, which is how the checks tell bare areas from painted ones.
constexpr juce::uint32 backdrop = 0xff0f1521;

// A 200 x 200 ARGB image with a Graphics bound to it; image is declared first so it already exists
// when g is constructed from it.
struct Canvas
{
    juce::Image image { juce::Image::ARGB, 200, 200, true };
    juce::Graphics g { image };

    // Filling with the backdrop first gives half-transparent strokes a fixed colour to blend over,
    // so expected colours can be worked out with overlaidWith.
    Canvas() { g.fillAll (juce::Colour (backdrop)); }
    // Rounds fractional coordinates to the nearest pixel; e.g. (49.6, 3.04) reads pixel (50, 3).
    juce::Colour at (float x, float y) const { return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)); }
};

// The look and feel is attached only for the paint and detached before returning, so the button
// never refers to lf after the call.
juce::Image paintButton (OmbrelLookAndFeel& lf, juce::TextButton& button, int width, int height)
{
    button.setLookAndFeel (&lf);
    button.setSize (width, height);
    auto image = korvane::test::paintToImage (button);
    button.setLookAndFeel (nullptr);
    return image;
}

// Exact pixel comparison over a rectangle that stops at the first difference; an empty area
// compares equal.
bool regionsEqual (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// The slider asks for a half-turn sweep from 0 to pi, but the cases show the drawn sweep ignores
// it: value 0 points at 3.895575 rad and value 1 at 8.670796 rad, a span of 4.775221 rad whose
// midpoint is 2 pi, so value 0.5 points straight up.
TEST (OmbrelLookAndFeel, KnobSweepsTheSameFixedArcWhateverTheSliderAsks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    slider.setRotaryParameters (0.0f, juce::MathConstants<float>::pi, true);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto pointer = thumb.brighter (0.25f);
    const auto track = ombrel::productColour (0xff343c4b);

    // A 100 px knob: centre (50, 50), body radius 42, arcs on radius 47, pointer from 18.9 to 31.9.
    const auto pointAt = [] (float angle, float radius) {
        // Angle 0 points up and angles grow clockwise because y grows downward; e.g. angle pi/2 at
        // radius 25 gives (75, 50).
        return juce::Point<float> (50.0f + radius * std::sin (angle), 50.0f - radius * std::cos (angle));
    };
    struct Case
    {
        float value;
        float pointerAngle;
        juce::Colour topOfArc;
    };
    // Each case gives the pointer's angle and the colour expected just left of the top of the arc:
    // bare track at value 0, and the value colour once the fill has passed the top.
    const Case cases[] { { 0.0f, 3.895575f, track }, { 0.5f, juce::MathConstants<float>::twoPi, thumb },
                         { 1.0f, 8.670796f, thumb } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        Canvas canvas;
        lf.drawRotarySlider (canvas.g, 0, 0, 100, 100, c.value, 0.0f, juce::MathConstants<float>::pi, slider);

        // Radius 25 lies inside the pointer's 18.9 to 31.9 span, so this pixel falls on the
        // pointer stroke.
        const auto tip = pointAt (c.pointerAngle, 25.0f);
        EXPECT_LE (colourDistance (canvas.at (tip.x, tip.y), pointer), 12);
        const auto nearTop = pointAt (-0.1f, 47.0f);
        EXPECT_LE (colourDistance (canvas.at (nearTop.x, nearTop.y), c.topOfArc), 12) << "the arc passes straight up";
        // Straight down at radius 47 is angle pi (or 3 pi), outside 3.895575 to 8.670796 on both
        // sides, so the gap at the bottom stays backdrop.
        EXPECT_EQ (canvas.at (50.0f, 97.0f), juce::Colour (backdrop)) << "the sweep leaves the bottom open";

        // 0.05 rad past the start, any value above zero has already filled this point, while value
        // 0 leaves only the track.
        const auto start = pointAt (3.895575f + 0.05f, 47.0f);
        EXPECT_LE (colourDistance (canvas.at (start.x, start.y), c.value > 0.0f ? thumb : track), 12);
    }

    slider.setLookAndFeel (nullptr);
}

TEST (OmbrelLookAndFeel, FaderDrawsItsScaleAndAValueBarFromTheCentre)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&lf);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const auto slot = ombrel::productColour (0xff080e17);

    // x 0, y 20, 80 x 160: centre line x 40, middle y 100; the cap sits at y 60.
    Canvas canvas;
    // Slider position 60 in a box from y 20 to 180 puts the cap 40 px above the middle at y 100,
    // so the bar should cover rows 60 to 100 and nothing below them.
    lf.drawLinearSlider (canvas.g, 0, 20, 80, 160, 60.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);

    // The bar is the thumb colour at 35 % alpha laid over the slot, so this blend is what a pixel
    // between cap and middle should read.
    EXPECT_LE (colourDistance (canvas.at (40, 85), slot.overlaidWith (thumb.withAlpha (0.35f))), 3) << "bar between cap and middle";
    EXPECT_LE (colourDistance (canvas.at (40, 110), slot), 3) << "no bar beyond the middle";
    // The 1 px centre tick on y 100 covers half of rows 99 and 100.
    const auto halfTick = juce::Colour (backdrop).overlaidWith (thumb.withAlpha (0.75f * 0.5f));
    EXPECT_LE (colourDistance (canvas.at (55, 99), halfTick), 4) << "the centre tick";
    EXPECT_LE (colourDistance (canvas.at (55, 100), halfTick), 4);
    // From the centre line at x 40, end ticks reach x 64 and short ticks x 59, so x 62 tells them
    // apart and x 57 lies on both.
    EXPECT_NE (canvas.at (62, 20), juce::Colour (backdrop)) << "long end tick reaches 24 px out";
    EXPECT_EQ (canvas.at (62, 40), juce::Colour (backdrop)) << "short ticks stop at 19 px";
    EXPECT_NE (canvas.at (57, 40), juce::Colour (backdrop));
    EXPECT_LE (colourDistance (canvas.at (40, 60), ombrel::productColour (0xff0d1820)), 40) << "the cap's centre line";

    // Other styles are the framework's.
    Canvas horizontal, framework;
    // A plain framework look and feel paints the reference for the horizontal style; the two
    // images must match pixel for pixel, so only the vertical style is custom.
    juce::LookAndFeel_V4 plain;
    lf.drawLinearSlider (horizontal.g, 0, 0, 200, 40, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    plain.drawLinearSlider (framework.g, 0, 0, 200, 40, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    EXPECT_TRUE (korvane::test::sameImages (horizontal.image, framework.image));

    slider.setLookAndFeel (nullptr);
}

TEST (OmbrelLookAndFeel, UpdateBadgeShowsOnlyOnTheSettingsButtonWhileAnUpdateIsAvailable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;
    const auto accent = ombrel::productColour (0xff65a9ff);

    struct Case
    {
        const char* name;
        juce::var update;
        bool badge;
    };
    // The badge needs both the name "Settings" and the property holding true; false, an absent
    // property and another name must all leave pixel (32, 8) without the accent.
    const Case cases[] { { "Settings", true, true }, { "Settings", false, false }, { "Settings", juce::var(), false },
                         { "Library", true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.update.toString());
        juce::TextButton button;
        button.setName (c.name);
        // A void var stands for a property never set, so it is skipped rather than stored.
        if (! c.update.isVoid())
            button.getProperties().set ("app-update-available", c.update);

        const auto image = paintButton (lf, button, 40, 30);
        EXPECT_EQ (colourDistance (image.getPixelAt (32, 8), accent) <= 3, c.badge);
    }
}

TEST (OmbrelLookAndFeel, FrequencyButtonReadingCloseWearsItsOwnColour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;

    for (const bool toggled : { false, true })
    {
        for (const auto* label : { "Close", "Frequency details" })
        {
            SCOPED_TRACE (juce::String (label) + (toggled ? " toggled" : ""));
            juce::TextButton button (label);
            // The name selects the special drawing, and the label text decides whether the red
            // buttonColour shows.
            button.setName ("zodod-frequency-details");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd03030));
            button.setToggleState (toggled, juce::dontSendNotification);

            // Pixel (4, 15) lies in the fill at the left edge; it counts as red when red exceeds
            // green by more than 80, which is expected only for "Close", toggled or not.
            const auto fill = paintButton (lf, button, 160, 30).getPixelAt (4, 15);
            const bool red = fill.getRed() > fill.getGreen() + 80;
            EXPECT_EQ (red, juce::String (label) == "Close");
        }
    }
}

TEST (OmbrelLookAndFeel, ExploreTone3000LeavesOutWhatHasNoRoom)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;
    juce::TextButton explore ("Explore TONE3000"), blank ("");

    // Under 20 px neither the word nor the logo has room.
    EXPECT_TRUE (korvane::test::sameImages (paintButton (lf, explore, 18, 30), paintButton (lf, blank, 18, 30)));

    // At 61 px the word takes its 41 px and the logo has none.
    const auto narrow = paintButton (lf, explore, 61, 30), narrowBlank = paintButton (lf, blank, 61, 30);
    // At 61 px the word's 41 px run from x 10 to 51; the strip from x 52 to the edge must match
    // the blank button, so the logo is left out rather than clipped.
    EXPECT_FALSE (regionsEqual (narrow, narrowBlank, { 10, 5, 41, 20 }));
    EXPECT_TRUE (regionsEqual (narrow, narrowBlank, { 52, 0, 9, 30 }));

    // With room to spare the logo follows the word.
    const auto wide = paintButton (lf, explore, 160, 30), wideBlank = paintButton (lf, blank, 160, 30);
    // At 160 px the region from x 54 to 150 lies past the word, so a difference there comes from
    // the logo drawn after it.
    EXPECT_FALSE (regionsEqual (wide, wideBlank, { 54, 5, 96, 20 }));
}

TEST (OmbrelLookAndFeel, ColourIdsFollowTheRunningEdition)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // Three editions, indexed 0 to 2; the look and feel is built inside each ScopedEdition, and
    // the checks expect its colours from that edition's palette.
    for (int flavor = 0; flavor < 3; ++flavor)
    {
        ScopedEdition edition (flavor);
        OmbrelLookAndFeel lf;
        const auto& palette = ombrel::productBranding (flavor).colours;
        // Palette slot 0 feeds window backgrounds, slot 2 popup menus and slot 7 the slider thumb,
        // which also serves at 35 % alpha as the text highlight.
        EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (palette[0]));
        EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (palette[2]));
        EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId), juce::Colour (palette[7]));
        EXPECT_EQ (lf.findColour (juce::TextEditor::highlightColourId), juce::Colour (palette[7]).withAlpha (0.35f));
    }
}

//==============================================================================
namespace
{
/** A window with a focused text field, a child inside it, a neighbour and the look and feel on all of them. */
struct FocusWindow
{
    // Refers to a look and feel owned by the caller, which must outlive the window.
    OmbrelLookAndFeel& lf;
    // Declared before content and its children, so it is destroyed after them; the destructor
    // detaches content first so the window never holds a destroyed component.
    juce::DocumentWindow window { "focus", juce::Colours::black, 0 };
    juce::Component content;
    juce::TextEditor field;
    juce::Label insideField;
    juce::Label neighbour;

    explicit FocusWindow (OmbrelLookAndFeel& lookAndFeel) : lf (lookAndFeel)
    {
        content.setLookAndFeel (&lf);
        content.setSize (400, 200);
        field.setBounds (10, 10, 200, 30);
        insideField.setBounds (2, 2, 20, 20);
        neighbour.setBounds (10, 100, 200, 30);
        // The label is a child of the text field itself, so presses on it land inside the field's
        // hierarchy.
        field.addAndMakeVisible (insideField);
        content.addAndMakeVisible (field);
        content.addAndMakeVisible (neighbour);
        // Non-owned, so the window never deletes the member; true sizes the window to the
        // content's 400 x 200.
        window.setContentNonOwned (&content, true);
        korvane::test::showAndAwaitFocusIn (window);
        // Showing and focus changes arrive as messages, so each step pumps the loop; focus is
        // grabbed only once the window is showing and in front.
        korvane::test::pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
        window.toFront (true);
        field.grabKeyboardFocus();
        korvane::test::pumpMessagesUntil ([this] { return field.hasKeyboardFocus (false); }, 10000);
    }

    ~FocusWindow()
    {
        // Detaches the content from the window before the look and feel is removed and before the
        // members are destroyed.
        window.clearContentComponent();
        content.setLookAndFeel (nullptr);
    }
};
} // namespace

// Each case asks releaseFocusOutside whether a press should take focus from the field; only a
// press on a neighbour in the same window, drawn by the same look and feel and outside the field's
// bounds, releases it.
TEST (OmbrelLookAndFeel, ClickElsewhereInTheWindowTakesTheFocusFromATextField)
{
    juce::ScopedJuceInitialiser_GUI gui;
    OmbrelLookAndFeel lf;
    FocusWindow w (lf);
    ASSERT_TRUE (w.field.hasKeyboardFocus (false));

    // The second window's field takes focus when it is built, so it gives focus away and the first
    // field takes it back before the cases run.
    FocusWindow other (lf);
    other.field.giveAwayKeyboardFocus();
    w.field.grabKeyboardFocus();
    ASSERT_TRUE (w.field.hasKeyboardFocus (false));

    const auto centre = [] (juce::Component& c) { return c.getScreenBounds().getCentre(); };
    juce::LookAndFeel_V4 otherLook;
    struct Case
    {
        const char* name;
        juce::Component* clicked;
        juce::Point<int> position;
        const juce::LookAndFeel* look;
        bool keeps;
    };
    const Case cases[] {
        { "inside the field", &w.field, centre (w.field), &lf, true },
        { "on the field's child", &w.insideField, centre (w.insideField), &lf, true },
        { "in another window", &other.neighbour, centre (other.neighbour), &lf, true },
        { "drawn by another look and feel", &w.neighbour, centre (w.neighbour), &otherLook, true },
        { "on a neighbour but inside the field's bounds", &w.neighbour, centre (w.field), &lf, true },
        { "on a neighbour", &w.neighbour, centre (w.neighbour), &lf, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Focus is restored before each case so every case starts from the same state.
        w.field.grabKeyboardFocus();
        ombrel::releaseFocusOutside (c.clicked, c.position, *c.look);
        EXPECT_EQ (w.field.hasKeyboardFocus (false), c.keeps);
    }

    // A modal dialog blocks the neighbour: the click keeps the focus.
    w.field.grabKeyboardFocus();
    // A desktop component in a modal state blocks the neighbour's window, so a press that released
    // focus in the last case must keep it here.
    juce::Component blocker;
    blocker.setSize (10, 10);
    blocker.addToDesktop (0);
    blocker.enterModalState (false);
    ombrel::releaseFocusOutside (&w.neighbour, centre (w.neighbour), lf);
    EXPECT_TRUE (w.field.hasKeyboardFocus (false));
    // Leaving the modal state keeps later windows from being blocked.
    blocker.exitModalState (0);
}

// Nothing calls releaseFocusOutside here; the press goes through the window's peer, so losing
// focus shows the look and feel sees application-wide presses by itself.
TEST (OmbrelLookAndFeel, ListensToEveryPressInTheApplication)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto lf = std::make_unique<OmbrelLookAndFeel>();
    FocusWindow w (*lf);
    ASSERT_TRUE (w.field.hasKeyboardFocus (false));

    // A real press on the neighbour, delivered through the window's peer as the display would.
    auto* peer = w.window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer takes positions in its own coordinates, so the neighbour's screen centre is
    // converted first.
    const auto inPeer = peer->globalToLocal (w.neighbour.getScreenBounds().getCentre().toFloat());
    const auto time = juce::Time::getMillisecondCounter();
    // A left-button down and then a release 10 ms later with no buttons make one complete click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f,
                            time + 10);
    EXPECT_FALSE (w.field.hasKeyboardFocus (false));
}

} // namespace lookAndFeelTest
