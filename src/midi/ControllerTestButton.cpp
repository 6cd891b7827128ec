/*
 * Turns a button into a foot-switch tester whose held flag gates everything. pressFrom sets the
 * flag only when onGesture accepts the press or is unset, and it starts a polling timer. releaseAt
 * clears the flag, stops the timer and reports the release. Because releaseAt does nothing when
 * the button is not held, the overlapping release triggers still produce exactly one release
 * gesture per press. Painting reads held and the two lamps that the panel sets.
 */
#include "midi/ControllerTestButton.h"

#include "midi/ControllerStyle.h"
#include "model/ThemeColour.h"

namespace ombrel
{

namespace
{
// At 30 Hz, a lost mouse-up or key-up ends a hold within about 33 ms.
constexpr int checkHz = 30;
} // namespace

ControllerTestButton::ControllerTestButton (int index)
    : juce::Button ("Test switch " + juce::String (index + 1)), switchIndex (index)
{
    setTitle (getName());
    setTooltip ("Press and release to test tap. Keep pressed to test hold.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus (true);
}

ControllerTestButton::~ControllerTestButton()
{
    // The foot controller must never keep a switch pressed for a button that no longer exists.
    releaseAt (now());
}

double ControllerTestButton::now() { return juce::Time::getMillisecondCounterHiRes(); }

bool ControllerTestButton::holdKeyDown()
{
    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey)
           || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey);
}

bool ControllerTestButton::pressFrom (HoldSource source, double timeMs)
{
    if (held)
        return false;
    // A refused press stays released, with no timer running.
    if (onGesture && ! onGesture (true, timeMs))
    {
        repaint();
        return false;
    }
    held = true;
    holdSource = source;
    startTimerHz (checkHz);
    repaint();
    return true;
}

bool ControllerTestButton::releaseAt (double timeMs)
{
    if (! held)
        return false;
    // held is cleared before onGesture runs, so the button ends released even when the release
    // gesture is refused.
    held = false;
    stopTimer();
    const bool accepted = onGesture ? onGesture (false, timeMs) : true;
    repaint();
    return accepted;
}

void ControllerTestButton::setLamps (bool beat, bool slot)
{
    beatLit = beat;
    slotLit = slot;
    repaint();
}

void ControllerTestButton::mouseDown (const juce::MouseEvent& e)
{
    juce::Button::mouseDown (e);
    // Only a left-button press on an enabled button starts a hold.
    if (e.mods.isLeftButtonDown() && isEnabled())
        pressFrom (mouseHold, now());
}

void ControllerTestButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! getLocalBounds().contains (e.getPosition()))
        releaseAt (now());
    juce::Button::mouseDrag (e);
}

void ControllerTestButton::mouseUp (const juce::MouseEvent& e)
{
    releaseAt (now());
    juce::Button::mouseUp (e);
}

void ControllerTestButton::visibilityChanged()
{
    if (! isShowing())
        releaseAt (now());
    juce::Button::visibilityChanged();
}

bool ControllerTestButton::keyPressed (const juce::KeyPress& key)
{
    // Other keys are left unconsumed for other components.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    if (isEnabled())
        pressFrom (keyboardHold, now());  // key repeats arrive while held and are ignored there
    return true;
}

bool ControllerTestButton::keyStateChanged (bool)
{
    // Only a keyboard hold ends here, and only once neither Space nor Return is down, so letting
    // go of one of two held keys keeps the hold.
    if (! held || holdSource != keyboardHold || holdKeyDown())
        return false;
    releaseAt (now());
    return true;
}

void ControllerTestButton::focusLost (FocusChangeType cause)
{
    releaseAt (now());
    juce::Button::focusLost (cause);
}

void ControllerTestButton::timerCallback()
{
    // A hidden button always releases. A mouse hold also needs the button down in both the
    // component's state and the real-time modifiers. A test-hook hold ends only by hiding or by an
    // explicit release.
    bool stillHeld = isShowing();
    if (stillHeld && holdSource == mouseHold)
        stillHeld = isMouseButtonDown() && juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    else if (stillHeld && holdSource == keyboardHold)
        stillHeld = holdKeyDown();
    if (! stillHeld)
        releaseAt (now());
}

void ControllerTestButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Lamp priority is held first, then beat, then slot, then idle.
    const std::uint32_t lamp = held ? 0xffe6c28c : beatLit ? 0xff79adfa : slotLit ? 0xff87cbb0 : 0xff98a6bc;
    const auto lampColour = productColour (lamp);
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const float corner = 6.0f;

    // A switch beyond the applied mapping cannot be tested: its button is drawn faded.
    if (! isEnabled())
        g.beginTransparencyLayer (0.4f);

    g.setColour (productColour (held ? 0xff4a3d2e : highlighted ? 0xff334158 : 0xff253145));
    g.fillRoundedRectangle (area, corner);

    // The outline is drawn at full strength when the button is held, lit or focused, and at half
    // strength otherwise.
    const bool strong = held || beatLit || slotLit || hasKeyboardFocus (false);
    g.setColour (lampColour.withMultipliedAlpha (strong ? 1.0f : 0.5f));
    g.drawRoundedRectangle (area, corner, held ? 1.5f : 1.0f);

    g.setColour (lampColour);
    g.setFont (controllerStyle::font (*this, 10.5f, true));
    g.drawFittedText (held ? "HOLDING" : "PRESS / HOLD", getLocalBounds().reduced (4, 0), juce::Justification::centred, 1);
    if (! isEnabled())
        g.endTransparencyLayer();
}

} // namespace ombrel
