#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** A slider (the effect inspector's knob) with one extra gesture: a right-click or Control-click, a press held
    still for 650 ms, or Shift+F10 opens a one-item menu "Assign MIDI controller..." whose item calls `onAssign`.
    Every gesture does nothing while `onAssign` is empty. Once a press has turned into the gesture, its drags and
    double-clicks no longer move the knob. */
class AssignableSlider : public juce::Slider, private juce::Timer
{
public:
    static constexpr int holdMs = 650;
    static constexpr int holdSlopPx = 5;

    AssignableSlider();
    ~AssignableSlider() override;

    /** The owner's assignment action. */
    std::function<void()> onAssign;

    /** Shows the assignment menu next to `screenArea`: nothing while the slider is disabled or `onAssign` is
        empty. The item calls `onAssign` only if the slider still exists, is enabled and has `onAssign` when the
        answer arrives. */
    void showAssignmentMenu (juce::Rectangle<int> screenArea);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** True while a press has turned into the assignment gesture. */
    bool isHoldTriggered() const noexcept { return holdTriggered; }

    /** True while a plain press is waiting for the hold to complete. */
    bool isHoldPending() const noexcept { return isTimerRunning(); }

    /** How long the pending hold waits from its press, in milliseconds; 0 while none is pending. */
    int pendingHoldWaitMs() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override;

    juce::Point<int> pressPosition;
    bool holdTriggered = false;
};

} // namespace ombrel
