#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The test button of one foot switch: it presses the switch while the mouse button, Space or Return, or
    the test hook holds it, and releases it on the first release trigger (mouse up, dragging off, hiding,
    focus loss, the key going up, its own 30 Hz check, the owner, destruction). It reports each press and
    release through `onGesture`; a refused press leaves it released. Lamps show which switch taps the tempo
    and which selects the active preset slot. Message thread only. */
class ControllerTestButton : public juce::Button, public juce::Timer
{
public:
    /** What holds a press. */
    enum HoldSource
    {
        mouseHold = 0,
        keyboardHold = 1,
        testHookHold = 2
    };

    explicit ControllerTestButton (int switchIndex);

    /** Sends the release gesture first when the button is still held. */
    ~ControllerTestButton() override;

    /** The press of every source; `timeMs` is the gesture time. True when the press was accepted. */
    bool pressFrom (HoldSource source, double timeMs);

    /** Releases a held button with the gesture time `timeMs`. False when the button was not held; otherwise
        the gesture's answer (true without a gesture callback). */
    bool releaseAt (double timeMs);

    bool isHeld() const noexcept { return held; }
    HoldSource getHoldSource() const noexcept { return holdSource; }

    /** Sets the lamps and repaints. */
    void setLamps (bool beat, bool slot);

    const int switchIndex;

    /** (pressed, time in ms) -> accepted. */
    std::function<bool (bool pressed, double timeMs)> onGesture;

    bool beatLit = false;
    bool slotLit = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void timerCallback() override;

private:
    static double now();
    static bool holdKeyDown();

    bool held = false;
    HoldSource holdSource = mouseHold;

    JUCE_DECLARE_NON_COPYABLE (ControllerTestButton)
};

} // namespace ombrel
