/*
 * Exercises the assignable knob's menu gestures and several shared controls in real windows,
 * finding the popup menu among the desktop's components. KnobWindow puts one AssignableSlider in a
 * shown window and counts calls to its onAssign. The checks feed the knob synthetic mouse events
 * built by event, wait for the menu, pick its item with keys and read the count. Menus open and
 * close through the message loop, so each step pumps messages until openMenu finds or loses the
 * menu. The drawing checks paint icons and switches into images and read pixels, and the gallery
 * paints the controls once per edition and writes a PNG snapshot for each.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "support/Snapshot.h"
#include "ui/AssignableSlider.h"
#include "ui/IconButtons.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace sharedControlsTest
{
using korvane::test::colourDistance;
using korvane::test::pumpMessagesUntil;
using ombrel::AssignableSlider;

namespace
{
/** The assignment menu while it is open. */
juce::Component* openMenu()
{
    // Scans the desktop's top-level components for a visible one named "menu" and returns null
    // when none is open.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

// Pumps messages for up to ms milliseconds and reports whether the menu appeared in time.
bool waitForMenu (int ms = 2000) { return pumpMessagesUntil ([] { return openMenu() != nullptr; }, ms); }

void dismissMenu()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissal also completes through the message loop, so this waits until the menu is gone.
    pumpMessagesUntil ([] { return openMenu() == nullptr; }, 2000);
}

/** Chooses the menu's only item with the keyboard, as a user could, and lets the answer arrive. */
void chooseItem()
{
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // Down highlights the first and only item, and return picks it.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessagesUntil ([] { return openMenu() == nullptr; }, 2000);
    // A condition that is never true turns this into a plain 50 ms pump, which lets the chosen
    // item's callback run after the menu has closed.
    pumpMessagesUntil ([] { return false; }, 50);
}

/** An assignable knob in a window on screen, counting its assignments. */
struct KnobWindow
{
    // First member, so the framework is initialised before the look and feel and the window are
    // built, and shut down only after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::OmbrelLookAndFeel lf;
    juce::DocumentWindow window { "knob", juce::Colours::black, 0 };
    juce::Component content;
    // Held through a pointer so a case can delete the knob while its menu is open.
    std::unique_ptr<AssignableSlider> knob = std::make_unique<AssignableSlider>();
    int assignments = 0;

    KnobWindow()
    {
        content.setLookAndFeel (&lf);
        content.setSize (300, 300);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (0.0, 1.0);
        knob->setValue (0.5, juce::dontSendNotification);
        // Double-click sets the knob to 0.2, which differs from the starting 0.5, so a reset can
        // be seen.
        knob->setDoubleClickReturnValue (true, 0.2);
        knob->setBounds (100, 100, 80, 80);
        // Each assignment the knob reports adds one here; the checks read the count to tell
        // whether the menu item acted.
        knob->onAssign = [this] { ++assignments; };
        content.addAndMakeVisible (*knob);
        window.setContentNonOwned (&content, true);
        korvane::test::showAndAwaitFocusIn (window);
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
    }

    ~KnobWindow()
    {
        // The menu goes first, then the knob, then the content leaves the window, and only then is
        // the look and feel removed.
        dismissMenu();
        knob.reset();
        window.clearContentComponent();
        content.setLookAndFeel (nullptr);
    }

    /** A mouse event on the knob at `offset` from its centre, for a press that began at the centre. */
    juce::MouseEvent event (juce::ModifierKeys mods, juce::Point<float> offset = {}, int clicks = 1)
    {
        // Positions are local to the knob: the press starts at its centre and the event sits at
        // offset from that point.
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The event counts as dragged whenever offset is non-zero, and clicks sets the click
        // count, 2 for a double-click.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre + offset, mods, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, knob.get(), knob.get(), now, centre, now, clicks, ! offset.isOrigin());
    }
};

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (AssignableSlider, APressHeldStillFor650MsOpensTheMenuAndFreezesTheKnob)
{
    KnobWindow w;
    // A left press at the centre with no movement, which starts the hold.
    w.knob->mouseDown (w.event (left));

    // The press starts the hold's 650 ms wait and nothing else; how soon a timer comes on a loaded machine is the
    // framework's business, so the wait is read from the knob and the menu is only watched for.
    EXPECT_EQ (ombrel::AssignableSlider::holdMs, 650);
    EXPECT_TRUE (w.knob->isHoldPending());
    EXPECT_EQ (w.knob->pendingHoldWaitMs(), ombrel::AssignableSlider::holdMs);
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_FALSE (w.knob->isHoldTriggered());

    // Only the menu's arrival is awaited, for up to 20 s; after it the hold counts as triggered
    // and no longer pending.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return openMenu() != nullptr; }, 20000));
    EXPECT_TRUE (w.knob->isHoldTriggered());
    EXPECT_FALSE (w.knob->isHoldPending());

    // The menu opens at the press point.
    const auto pressPoint = w.knob->getScreenBounds().getCentre();
    // The menu's top-left corner must lie within 40 px of the knob's centre, where the press
    // began.
    EXPECT_LE (openMenu()->getScreenBounds().getTopLeft().getDistanceFrom (pressPoint), 40);

    // Drags and a double-click of the same press leave the value alone.
    w.knob->mouseDrag (w.event (left, { 0.0f, -60.0f }));
    // After the hold has fired, a 60 px drag and a double-click leave the value at 0.5, so the
    // triggered hold takes the rest of the press.
    w.knob->mouseDoubleClick (w.event (left, {}, 2));
    EXPECT_DOUBLE_EQ (w.knob->getValue(), 0.5);

    chooseItem();
    EXPECT_EQ (w.assignments, 1);

    // The release ends the triggered hold, so the next press starts fresh.
    w.knob->mouseUp (w.event (left));
    EXPECT_FALSE (w.knob->isHoldTriggered());

    // An ordinary press and drag still moves the knob, and its double-click resets it.
    w.knob->mouseDown (w.event (left));
    // Dragging 60 px upward in an ordinary press raises the value above 0.5.
    w.knob->mouseDrag (w.event (left, { 0.0f, -60.0f }));
    w.knob->mouseUp (w.event (left, { 0.0f, -60.0f }));
    EXPECT_GT (w.knob->getValue(), 0.5);
    w.knob->mouseDoubleClick (w.event (left, {}, 2));
    EXPECT_DOUBLE_EQ (w.knob->getValue(), 0.2);
}

TEST (AssignableSlider, MovingMoreThanFivePixelsMakesThePressAnOrdinaryDrag)
{
    KnobWindow w;
    struct Case
    {
        juce::Point<float> move;
        bool stillHolding;
    };
    // Distance from the press point decides: (3, 4) and (0, 5) are exactly 5 px and keep the hold
    // pending, while (0, 6) is 6 px and (5, 4) about 6.4 px, which turn the press into a drag.
    const Case cases[] { { { 3.0f, 4.0f }, true }, { { 0.0f, 5.0f }, true }, { { 0.0f, 6.0f }, false },
                         { { 5.0f, 4.0f }, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.move.toString());
        w.knob->mouseDown (w.event (left));
        w.knob->mouseDrag (w.event (left, c.move));
        EXPECT_EQ (w.knob->isHoldPending(), c.stillHolding);
        w.knob->mouseUp (w.event (left, c.move));
        EXPECT_FALSE (w.knob->isHoldPending()) << "the release always stops the wait";
    }
}

TEST (AssignableSlider, PopupClicksAndShiftF10OpenTheMenuAtOnce)
{
    KnobWindow w;

    // A right click and a control-left click both trigger the menu at once, with no wait pending.
    for (const auto mods : { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                             juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier) })
    {
        w.knob->mouseDown (w.event (mods));
        EXPECT_TRUE (w.knob->isHoldTriggered());
        EXPECT_FALSE (w.knob->isHoldPending());
        ASSERT_TRUE (waitForMenu (500));
        dismissMenu();
        w.knob->mouseUp (w.event (mods));
    }

    // F10 without shift is not consumed, and no menu appears after 100 ms of messages.
    EXPECT_FALSE (w.knob->keyPressed (juce::KeyPress (juce::KeyPress::F10Key)));
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (openMenu(), nullptr) << "F10 alone goes to the slider";

    EXPECT_TRUE (w.knob->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (waitForMenu (500));
    // Opened from the keyboard, the menu appears below the knob, its top within 40 px of the
    // knob's bottom edge.
    EXPECT_LE (openMenu()->getScreenBounds().getY() - w.knob->getScreenBounds().getBottom(), 40);
    chooseItem();
    EXPECT_EQ (w.assignments, 1);
    // Choosing the item leaves the value unchanged.
    EXPECT_EQ (w.knob->getValue(), 0.5);
}

TEST (AssignableSlider, WithoutAnAssignmentTheGesturesAreTheSlidersOwn)
{
    KnobWindow w;
    // With no action assigned, a right click, a held press and Shift+F10 all fall through to the
    // plain slider.
    w.knob->onAssign = nullptr;

    w.knob->mouseDown (w.event (juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (w.knob->isHoldTriggered());
    EXPECT_FALSE (w.knob->isHoldPending());
    w.knob->mouseUp (w.event (juce::ModifierKeys::rightButtonModifier));

    w.knob->mouseDown (w.event (left));
    EXPECT_FALSE (w.knob->isHoldPending());
    w.knob->mouseUp (w.event (left));

    EXPECT_FALSE (w.knob->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (openMenu(), nullptr);
}

TEST (AssignableSlider, TheItemActsOnlyOnALiveEnabledKnobThatStillHasItsAction)
{
    // Each change is made after the menu opens and before the item is chosen, so the item must
    // recheck the knob when it fires; only an unchanged knob counts an assignment.
    enum class Change { none, disabled, cleared, deleted };
    struct Case
    {
        const char* name;
        Change change;
        int assignments;
    };
    const Case cases[] { { "unchanged", Change::none, 1 }, { "disabled", Change::disabled, 0 },
                         { "action cleared", Change::cleared, 0 }, { "knob deleted", Change::deleted, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobWindow w;
        // Opens the menu directly at the knob's screen bounds, without any gesture.
        w.knob->showAssignmentMenu (w.knob->getScreenBounds());
        ASSERT_TRUE (waitForMenu (500));

        if (c.change == Change::disabled)
            w.knob->setEnabled (false);
        else if (c.change == Change::cleared)
            w.knob->onAssign = nullptr;
        else if (c.change == Change::deleted)
            w.knob.reset();

        chooseItem();
        EXPECT_EQ (w.assignments, c.assignments);
    }

    // After the cases, a disabled knob must refuse to open the menu at all.
    KnobWindow w;
    w.knob->setEnabled (false);
    w.knob->showAssignmentMenu (w.knob->getScreenBounds());
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (openMenu(), nullptr) << "a disabled knob shows no menu";
}

//==============================================================================
TEST (DrawCloseIcon, StaysInsideItsAreaAndShrinksToADot)
{
    // A transparent 40 x 40 image, so untouched pixels read alpha 0.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        // A 20 x 20 area at (10, 10) with a 2 px stroke; the stroke must stay between 10 and 30 on
        // both axes.
        ombrel::drawCloseIcon (g, { 10.0f, 10.0f, 20.0f, 20.0f }, juce::Colours::white, 2.0f);
    }
    EXPECT_GT (image.getPixelAt (11, 11).getAlpha(), 100) << "the stroke reaches the corner";
    EXPECT_EQ (image.getPixelAt (9, 9).getAlpha(), 0) << "and stays inside the area";
    EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (20, 20).getAlpha(), 200);

    // A thickness at least the area's size leaves a dot of that diameter at the area's corner plus half of it.
    juce::Image dot (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (dot);
        // Thickness 12 on an 8 x 8 area: the dot's centre sits at 10 + 12 / 2 = 16 on both axes,
        // with radius 6.
        ombrel::drawCloseIcon (g, { 10.0f, 10.0f, 8.0f, 8.0f }, juce::Colours::white, 12.0f);
    }
    // (20, 16) and (16, 11) lie 4 and 5 px from the centre, inside the radius; (23, 16) at 7 px
    // and (16, 8) at 8 px fall outside it.
    EXPECT_GT (dot.getPixelAt (16, 16).getAlpha(), 200);
    EXPECT_GT (dot.getPixelAt (20, 16).getAlpha(), 200);
    EXPECT_GT (dot.getPixelAt (16, 11).getAlpha(), 200);
    EXPECT_EQ (dot.getPixelAt (23, 16).getAlpha(), 0);
    EXPECT_EQ (dot.getPixelAt (16, 8).getAlpha(), 0);
    // (10, 10) lies about 8.5 px from the centre on the diagonal, inside a 12 px square but
    // outside the circle.
    EXPECT_EQ (dot.getPixelAt (10, 10).getAlpha(), 0) << "round, not square";
}

TEST (EffectPowerSwitch, ShowsOffWhateverItsStateTextSays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::EffectPowerSwitch power;
    power.setSize (120, 34);

    // Sets text and state together and paints the switch alone, with no look and feel set on it.
    const auto paintWith = [&] (const juce::String& stateText, bool on) {
        power.setButtonText (stateText);
        power.setToggleState (on, juce::dontSendNotification);
        return korvane::test::paintToImage (power);
    };

    const auto bypassed = paintWith ("BYPASSED", false);
    // The state text plays no part: three different texts, all off, paint identical images.
    EXPECT_TRUE (korvane::test::sameImages (bypassed, paintWith ("ADD TO RIG", false)));
    EXPECT_TRUE (korvane::test::sameImages (bypassed, paintWith ("ON", false)));

    const auto on = paintWith ("BYPASSED", true);
    EXPECT_FALSE (korvane::test::sameImages (bypassed, on));
    // At x 42 the switch shows its white knob when on and bare track when off; the off knob sits
    // at x 14.
    EXPECT_LE (colourDistance (on.getPixelAt (42, 17), juce::Colours::white), 8) << "knob on the right";
    EXPECT_LE (colourDistance (bypassed.getPixelAt (42, 17), juce::Colour (0xff424957)), 3) << "bare track";
    EXPECT_LE (colourDistance (bypassed.getPixelAt (14, 17), juce::Colours::white), 8) << "knob on the left";
}

TEST (CloseIconButton, ShowsAFocusRingOnlyWhileFocused)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::OmbrelLookAndFeel lf;
    juce::DocumentWindow window ("close", juce::Colours::black, 0);
    ombrel::CloseIconButton close;
    close.setLookAndFeel (&lf);
    close.setSize (40, 30);
    window.setContentNonOwned (&close, true);
    korvane::test::showAndAwaitFocusIn (window);
    pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);
    window.toFront (true);

    // Pixel (2, 15) lies at the left edge where the ring is drawn; it counts as blue when blue
    // exceeds red by more than 60.
    const auto ringPixel = [&] { return korvane::test::paintToImage (close).getPixelAt (2, 15); };
    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > c.getRed() + 60; };
    EXPECT_FALSE (isBlue (ringPixel()));

    // Focus arrives through the message loop, so the check waits up to 10 s for it before reading
    // the ring.
    close.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return close.hasKeyboardFocus (false); }, 10000));
    EXPECT_TRUE (isBlue (ringPixel()));

    window.clearContentComponent();
    close.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
/** Every control of the look and feel and the shared controls side by side, for people to look at. */
struct Gallery final : juce::Component
{
    // settings and frequency get the names and the property that turn on the update badge and the
    // special frequency drawing.
    juce::TextButton plain { "Save preset" }, toggled { "Tuner" }, disabled { "Undo" }, explore { "Explore TONE3000" },
        settings, frequency { "Close" };
    juce::ComboBox combo;
    juce::TextEditor field;
    juce::Slider fader { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    AssignableSlider knob;
    ombrel::CloseIconButton close;
    ombrel::HelpIconButton help;
    ombrel::EffectPowerSwitch powerOn, powerOff;
    juce::ToggleButton toggle { "Link outputs" };
    juce::Label label { {}, "Output 1" };

    Gallery()
    {
        toggled.setClickingTogglesState (true);
        toggled.setToggleState (true, juce::dontSendNotification);
        toggled.setColour (juce::TextButton::buttonOnColourId, ombrel::productColour (0xff65a9ff));
        toggled.setColour (juce::TextButton::textColourOnId, ombrel::productColour (0xfff0f2f9));
        disabled.setEnabled (false);
        settings.setName ("Settings");
        settings.getProperties().set ("app-update-available", true);
        frequency.setName ("zodod-frequency-details");
        frequency.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffb03a48));
        combo.addItem ("Input 1", 1);
        combo.setSelectedId (1);
        field.setText ("Clean crunch");
        fader.setRange (-12.0, 12.0);
        fader.setValue (6.0);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // 70 % of the knob's maximum leaves the value arc partly filled, whatever the default
        // range is.
        knob.setValue (0.7 * knob.getMaximum());
        powerOn.setToggleState (true, juce::dontSendNotification);
        powerOff.setButtonText ("BYPASSED");
        toggle.setToggleState (true, juce::dontSendNotification);

        for (auto* c : std::initializer_list<juce::Component*> { &plain, &toggled, &disabled, &explore, &settings, &frequency,
                                                                 &combo, &field, &fader, &knob, &close, &help, &powerOn,
                                                                 &powerOff, &toggle, &label })
            addAndMakeVisible (c);

        plain.setBounds (10, 10, 110, 30);
        toggled.setBounds (130, 10, 80, 30);
        disabled.setBounds (220, 10, 80, 30);
        explore.setBounds (10, 50, 150, 30);
        settings.setBounds (170, 50, 34, 30);
        frequency.setBounds (214, 50, 86, 30);
        combo.setBounds (10, 90, 140, 26);
        field.setBounds (160, 90, 140, 26);
        fader.setBounds (10, 126, 80, 160);
        knob.setBounds (100, 136, 90, 90);
        close.setBounds (200, 136, 34, 30);
        help.setBounds (244, 136, 28, 28);
        powerOn.setBounds (200, 176, 110, 34);
        powerOff.setBounds (200, 216, 110, 34);
        toggle.setBounds (100, 236, 100, 24);
        label.setBounds (100, 262, 100, 20);
        setSize (320, 296);
    }

    // Fills with the background colour from the look and feel, so the snapshot's empty corners
    // show the edition's palette slot 0.
    void paint (juce::Graphics& g) override { g.fillAll (findColour (juce::ResizableWindow::backgroundColourId)); }
};
} // namespace

TEST (ControlGallery, EachEditionDrawsEveryControlInItsPalette)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<juce::Image> images;

    for (int flavor = 0; flavor < 3; ++flavor)
    {
        // Each edition gets its own scope, look and feel and gallery, so nothing drawn under one
        // edition carries into the next.
        korvane::test::ScopedEdition edition (flavor);
        ombrel::OmbrelLookAndFeel lf;
        Gallery gallery;
        gallery.setLookAndFeel (&lf);
        const auto slug = juce::String (std::string (ombrel::productBranding (flavor).slug));
        // Renders the gallery, writes it as controls-<slug>.png in the snapshot folder and keeps
        // the image for comparing editions afterwards.
        images.push_back (korvane::test::snapshotToPng (gallery, korvane::test::snapshotFolder().getChildFile ("controls-" + slug + ".png")));
        ASSERT_TRUE (images.back().isValid());

        // The window background is the edition's darkest tone.
        EXPECT_EQ (images.back().getPixelAt (315, 290), juce::Colour (ombrel::productBranding (flavor).colours[0]));
        // Detached before lf leaves scope at the end of the iteration.
        gallery.setLookAndFeel (nullptr);
    }

    // Neighbouring editions must differ somewhere, which shows that each palette reached the
    // drawing.
    EXPECT_FALSE (korvane::test::sameImages (images[0], images[1]));
    EXPECT_FALSE (korvane::test::sameImages (images[1], images[2]));
}

} // namespace sharedControlsTest
