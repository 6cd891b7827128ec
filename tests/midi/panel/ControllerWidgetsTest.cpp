/*
 * Drives the controller panel's two widgets through a real JUCE window and simulated mouse and
 * keyboard input. ControllerNumber is checked for its plus and minus steppers, its five-digit
 * typing limit, its change and Return notifications and how value() reads its text.
 * ControllerTestButton's onGesture is wired to a real FootController, and takeEvents reads back
 * the queued transitions, so each button test asserts on what the foot controller received.
 * Text-editor notifications arrive as posted messages, so typing steps are followed by
 * runPostedMessages before counts are checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "midi/ControllerNumber.h"
#include "midi/ControllerTestButton.h"
#include "midi/FootController.h"
#include "model/ThemeColour.h"
#include "ControllerTestSupport.h"

namespace controllerWidgetsTest
{
using korvane::test::OnScreen;
using korvane::test::takeEvents;
using korvane::test::pumpMessagesUntil;
using korvane::test::runPostedMessages;
using ombrel::ControllerNumber;
using ombrel::ControllerTestButton;
using ombrel::FootController;

namespace
{
/** A test button for switch 2 in a window, its gestures going into a real foot controller as the panel
    routes them. */
struct ButtonOnScreen
{
    // Declared first so JUCE's GUI layer exists before any component is built and is shut down
    // last.
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared before the button so it outlives it: destroying a held button still sends its
    // release here, as the hiding test relies on.
    FootController foot;
    juce::Component content;
    // Index 1, so takeEvents reports its press as 1 and its release as -2.
    std::unique_ptr<ControllerTestButton> button = std::make_unique<ControllerTestButton> (1);
    // When set, every gesture is turned down before it reaches the foot controller.
    bool refuse = false;
    std::unique_ptr<OnScreen> screen;

    ButtonOnScreen()
    {
        // The index is captured once; the handler's return value tells the button whether the
        // press or release was accepted.
        button->onGesture = [this, index = button->switchIndex] (bool pressed, double timeMs)
        {
            if (refuse)
                return false;
            return pressed ? foot.press (index, timeMs) : foot.release (index, timeMs);
        };
        content.setSize (200, 80);
        content.addAndMakeVisible (*button);
        // Placed away from the content's edges so a drag to a negative x lands outside the button
        // but still inside the window.
        button->setBounds (50, 25, 90, 30);
        screen = std::make_unique<OnScreen> (content);
    }

    // In the button's own coordinates: (45, 15) for its 90 by 30 bounds.
    juce::Point<float> centre() const { return button->getLocalBounds().getCentre().toFloat(); }
};

/** A number field in a window that counts its notifications. */
struct NumberOnScreen
{
    juce::ScopedJuceInitialiser_GUI gui;
    ControllerNumber field;
    int changes = 0, returns = 0;
    std::unique_ptr<OnScreen> screen;

    explicit NumberOnScreen (int step) : field (step)
    {
        // The counters let tests tell a user edit from a setText and count Return presses
        // separately.
        field.onChange = [this] { ++changes; };
        field.onReturn = [this] { ++returns; };
        field.setSize (80, 30);
        screen = std::make_unique<OnScreen> (field);
    }
};
} // namespace

TEST (ControllerNumber, SteppersAddAndTakeTheStepWithoutGoingBelowZero)
{
    struct Case
    {
        int step;
        const char* shown;
        bool plus;
        const char* expected;
    };
    // Each case shows a text, clicks one stepper and expects the new text: a step below zero
    // clamps at 0 (10 - 20 gives 0), nothing caps the top (127 + 1 gives 128), and an empty field
    // counts as -1, so +20 gives 19.
    const Case cases[] = {
        { 1, "0", false, "0" },      // "-" at 0 keeps 0
        { 20, "600", true, "620" },  // the hold field steps by 20
        { 20, "10", false, "0" },
        { 1, "127", true, "128" },   // the range is the router's to judge
        { 20, "", true, "19" },      // an empty field reads -1
    };
    for (const auto& c : cases)
    {
        NumberOnScreen n (c.step);
        n.field.setText (c.shown);
        EXPECT_EQ (n.changes, 0) << "showing a value is no edit";
        // The cast gives both branches of the conditional the common type Component&.
        OnScreen::click (c.plus ? static_cast<juce::Component&> (n.field.plus) : n.field.minus);
        EXPECT_EQ (n.field.getText(), juce::String (c.expected)) << c.shown << (c.plus ? " +" : " -") << c.step;
        // Exactly one change per click, whether or not the result was clamped.
        EXPECT_EQ (n.changes, 1);
    }
}

TEST (ControllerNumber, TypingTakesAtMostFiveDigitsAndReturnIsReported)
{
    NumberOnScreen n (1);
    OnScreen::click (n.field.editor);
    ASSERT_TRUE (n.field.editor.hasKeyboardFocus (true));

    // Key by key: the editor reports every key through a posted message, refused ones included.
    const std::pair<char, int> keys[] = { { '1', 1 }, { '2', 2 }, { 'a', 2 }, { '3', 3 },
                                          { '4', 4 }, { '5', 5 }, { '6', 5 } };
    // Each pair is a key and the change count expected after it: 'a' is not a digit and '6' would
    // be a sixth digit, so both leave the count where it was.
    for (const auto& [c, changes] : keys)
    {
        OnScreen::key (n.field, juce::KeyPress ((int) c, {}, (juce::juce_wchar) c));
        // Drains the posted notification before checking, or the count would lag one key behind.
        runPostedMessages();
        EXPECT_EQ (n.changes, changes) << "after " << c;
    }
    EXPECT_EQ (n.field.getText(), "12345");
    EXPECT_EQ (n.field.value(), 12345);

    // Return is reported through onReturn only; the change count stays at five.
    OnScreen::key (n.field, juce::KeyPress (juce::KeyPress::returnKey));
    runPostedMessages();
    EXPECT_EQ (n.returns, 1);
    EXPECT_EQ (n.changes, 5);
}

TEST (ControllerNumber, ValueIsTheTrimmedTextWhenItIsDigitsOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ControllerNumber field (1);
    // Surrounding spaces are trimmed (" 7 " gives 7) and leading zeros don't count ("00012" gives
    // 12); an inner space, a sign, a letter or no digits at all read -1.
    const std::pair<const char*, int> cases[] = { { "85", 85 }, { " 7 ", 7 }, { "", -1 }, { "  ", -1 }, { "1 2", -1 },
                                                  { "-3", -1 }, { "8x", -1 }, { "00012", 12 } };
    for (const auto& [text, expected] : cases)
    {
        field.setText (text);
        EXPECT_EQ (field.value(), expected) << "'" << text << "'";
    }
}

TEST (ControllerTestButton, HoldingSpaceSendsOnePressAndOneRelease)
{
    ButtonOnScreen s;
    // Keys are sent to the content, so the button must hold focus to receive them.
    s.button->grabKeyboardFocus();
    ASSERT_TRUE (s.button->hasKeyboardFocus (false));

    // Space going down holds the switch with the keyboard as its source and sends the press at
    // once.
    OnScreen::key (s.content, juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (s.button->isHeld());
    EXPECT_EQ (s.button->getHoldSource(), ControllerTestButton::keyboardHold);
    // The key repeats while it is held down.
    OnScreen::key (s.content, juce::KeyPress (juce::KeyPress::spaceKey));
    OnScreen::key (s.content, juce::KeyPress (juce::KeyPress::spaceKey));
    // The repeated key-downs added nothing: only the first press, as 1.
    EXPECT_EQ (takeEvents (s.foot), std::vector<int> { 1 });

    // Simulates the key going up through the window's peer; the button must release and stop its
    // timer without any further key press.
    s.content.getPeer()->handleKeyUpOrDown (false);
    EXPECT_FALSE (s.button->isHeld());
    EXPECT_FALSE (s.button->isTimerRunning());
    EXPECT_EQ (takeEvents (s.foot), std::vector<int> { -2 });

    // Other keys are not the button's.
    EXPECT_FALSE (s.button->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (takeEvents (s.foot).empty());
}

TEST (ControllerTestButton, DraggingOffReleasesBeforeTheMouseGoesUp)
{
    ButtonOnScreen s;
    // A mouse press holds the switch with the mouse as its source.
    OnScreen::press (*s.button, s.centre());
    EXPECT_TRUE (s.button->isHeld());
    EXPECT_EQ (s.button->getHoldSource(), ControllerTestButton::mouseHold);
    EXPECT_EQ (takeEvents (s.foot), std::vector<int> { 1 });

    OnScreen::dragTo (*s.button, s.centre() + juce::Point<float> (4.0f, 2.0f));
    EXPECT_TRUE (s.button->isHeld()) << "moving inside the button keeps the switch down";

    // Negative x is outside the button, so the switch must let go while the mouse is still down.
    OnScreen::dragTo (*s.button, { -30.0f, 10.0f });
    EXPECT_FALSE (s.button->isHeld());
    EXPECT_EQ (takeEvents (s.foot), std::vector<int> { -2 });

    // The later mouse-up must not send a second release.
    OnScreen::release (*s.button, { -30.0f, 10.0f });
    EXPECT_TRUE (takeEvents (s.foot).empty());
}

TEST (ControllerTestButton, AClickPressesAndReleasesOnce)
{
    ButtonOnScreen s;
    // A click is a press and a release together, so both events arrive in order.
    OnScreen::click (*s.button);
    EXPECT_FALSE (s.button->isHeld());
    EXPECT_EQ (takeEvents (s.foot), (std::vector<int> { 1, -2 }));
}

TEST (ControllerTestButton, ARefusedPressLeavesTheButtonReleased)
{
    ButtonOnScreen s;
    s.button->grabKeyboardFocus();
    // Captured with focus but before any press, as the reference for the unheld look.
    const auto idle = korvane::test::paintToImage (*s.button);
    s.refuse = true;

    OnScreen::key (s.content, juce::KeyPress (juce::KeyPress::spaceKey));
    // Space is consumed even though the press was turned down, so JUCE passes it to no other key
    // handler.
    EXPECT_TRUE (s.button->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "Space is handled even when refused";
    OnScreen::press (*s.button, s.centre());
    EXPECT_FALSE (s.button->isHeld());
    EXPECT_FALSE (s.button->isTimerRunning());
    // pressFrom reports the refusal to its caller as false.
    EXPECT_FALSE (s.button->pressFrom (ControllerTestButton::testHookHold, 10.0));
    OnScreen::release (*s.button, s.centre());
    // None of the three refused presses, nor the mouse release, reached the foot controller.
    EXPECT_TRUE (takeEvents (s.foot).empty());

    // Still drawn "PRESS / HOLD": the button looks as it did before, not as a held one.
    s.button->setState (juce::Button::buttonNormal);
    // With any hover or down look from the mouse cleared by the state reset above, the image must
    // still match the idle one.
    EXPECT_TRUE (korvane::test::sameImages (korvane::test::paintToImage (*s.button), idle));
    s.refuse = false;
    // Once accepted, the same hook press must change how the button is drawn.
    ASSERT_TRUE (s.button->pressFrom (ControllerTestButton::testHookHold, 10.0));
    EXPECT_FALSE (korvane::test::sameImages (korvane::test::paintToImage (*s.button), idle));
    s.button->releaseAt (20.0);
}

TEST (ControllerTestButton, HidingOrDestroyingAHeldButtonReleasesTheSwitch)
{
    ButtonOnScreen s;

    // Hiding the button itself.
    ASSERT_TRUE (s.button->pressFrom (ControllerTestButton::testHookHold, 100.0));
    // Hiding the button itself releases at once, with no messages pumped.
    s.button->setVisible (false);
    EXPECT_FALSE (s.button->isHeld());
    EXPECT_EQ (takeEvents (s.foot), (std::vector<int> { 1, -2 }));
    s.button->setVisible (true);

    // Hiding what holds it (a page, the dialog): the button's own check lets go.
    ASSERT_TRUE (s.button->pressFrom (ControllerTestButton::testHookHold, 200.0));
    s.content.setVisible (false);
    // Only the button's own check notices the hidden parent, so messages are pumped until it lets
    // go, for up to 2000 ms.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! s.button->isHeld(); }, 2000));
    EXPECT_EQ (takeEvents (s.foot), (std::vector<int> { 1, -2 }));
    s.content.setVisible (true);

    // A test-hook hold lasts while the button shows.
    ASSERT_TRUE (s.button->pressFrom (ControllerTestButton::testHookHold, 300.0));
    // Waits 150 ms with a condition that never holds; a visible button keeps a test-hook hold
    // through it.
    pumpMessagesUntil ([] { return false; }, 150);
    EXPECT_TRUE (s.button->isHeld());

    // Destroying the held button must still send its release.
    s.button.reset();
    EXPECT_EQ (takeEvents (s.foot), (std::vector<int> { 1, -2 }));
}

TEST (ControllerTestButton, HeldSnapshot)
{
    ButtonOnScreen s;
    s.content.setSize (320, 80);
    // A second button, switch index 0, beside the first so the snapshot also shows an unheld
    // button with lamps set.
    auto slot = std::make_unique<ControllerTestButton> (0);
    s.content.addAndMakeVisible (*slot);
    slot->setBounds (180, 25, 90, 30);
    slot->setLamps (false, true);

    ASSERT_TRUE (s.button->pressFrom (ControllerTestButton::testHookHold, 50.0));
    // The image covers the whole content, both buttons, and is what the pixel check below reads.
    const auto image = korvane::test::snapshot (s.content, "controller-test-button-held");
    ASSERT_TRUE (image.isValid());
    // The held button's outline is amber, the idle one's green slot lamp.
    const auto amber = ombrel::productColour (0xffe6c28c);
    // x 50 + 45 is the held button's centre column and y 25 its top edge in content coordinates,
    // so the pixel lies on its outline; it must be within a distance of 40 of amber.
    EXPECT_LE (korvane::test::colourDistance (image.getPixelAt (50 + 45, 25), amber), 40);
    s.button->releaseAt (60.0);
}

} // namespace controllerWidgetsTest
