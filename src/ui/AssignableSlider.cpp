/*
 * A slider that, when onAssign is set, offers a MIDI controller assignment menu on a right-click
 * or Control-click, on a press held for holdMs without moving more than holdSlopPx, or on
 * Shift+F10. The mouse handlers and the timer share holdTriggered and pressPosition: mouseDown
 * arms the timer, a long drag disarms it, and timerCallback opens the menu at the press point.
 * Once the menu has opened from a press, later drags and double-clicks of that press are kept from
 * the slider.
 */
#include "ui/AssignableSlider.h"

namespace ombrel
{
namespace
{
/** The framework's popup-menu press (the right button), and a Control-click as on the desktop it was designed on. */
bool isPopupClick (const juce::MouseEvent& event)
{
    return event.mods.isPopupMenu() || event.mods.isCtrlDown();
}

juce::Rectangle<int> pointArea (juce::Point<int> screenPosition)
{
    return { screenPosition.x, screenPosition.y, 1, 1 };
}
} // namespace

AssignableSlider::AssignableSlider()
{
    setWantsKeyboardFocus (true);
}

AssignableSlider::~AssignableSlider()
{
    stopTimer();
}

void AssignableSlider::showAssignmentMenu (juce::Rectangle<int> screenArea)
{
    if (! isEnabled() || ! onAssign)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Assign MIDI controller...", true, false);
    // The menu is asynchronous, so the callback rechecks that the slider still exists, is enabled
    // and still has onAssign before acting.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (screenArea),
                        [safe = juce::Component::SafePointer<AssignableSlider> (this)] (int result) {
                            if (result != 1 || safe == nullptr || ! safe->isEnabled() || ! safe->onAssign)
                                return;

                            // The handler is taken into a local before the call, so the call does
                            // not run through the slider's member.
                            auto action = safe->onAssign;
                            action();
                        });
}

void AssignableSlider::mouseDown (const juce::MouseEvent& event)
{
    if (isPopupClick (event) && onAssign)
    {
        // Marked as triggered so a drag or double-click following this press does not reach the
        // slider.
        holdTriggered = true;
        showAssignmentMenu (pointArea (event.getScreenPosition()));
        return;
    }

    holdTriggered = false;
    pressPosition = event.getScreenPosition();

    if (onAssign)
        startTimer (holdMs);

    juce::Slider::mouseDown (event);
}

void AssignableSlider::mouseDrag (const juce::MouseEvent& event)
{
    // Moving more than holdSlopPx cancels the hold, while the slider keeps following the drag.
    if (event.getDistanceFromDragStart() > holdSlopPx)
        stopTimer();

    if (! holdTriggered)
        juce::Slider::mouseDrag (event);
}

void AssignableSlider::mouseUp (const juce::MouseEvent& event)
{
    stopTimer();
    // The flag is cleared on release so the next press starts without a hold.
    holdTriggered = false;
    juce::Slider::mouseUp (event);
}

void AssignableSlider::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (holdTriggered || isPopupClick (event))
        return;

    juce::Slider::mouseDoubleClick (event);
}

bool AssignableSlider::keyPressed (const juce::KeyPress& key)
{
    // Shift+F10 opens the menu aligned to the whole slider's screen bounds.
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && onAssign)
    {
        showAssignmentMenu (getScreenBounds());
        return true;
    }

    return juce::Slider::keyPressed (key);
}

void AssignableSlider::timerCallback()
{
    stopTimer();
    // Marking the hold stops the rest of this press from dragging the slider once the menu is up.
    holdTriggered = true;
    showAssignmentMenu (pointArea (pressPosition));
}

} // namespace ombrel
