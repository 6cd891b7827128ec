#pragma once

#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace ombrel
{
class MainComponent;
class PracticePanel;

/** The private members the self-check runs need, by the role they play there. A class names this struct as a
    friend only for a member a run cannot reach otherwise; nothing is made public for the runs. Message thread. */
struct SelfCheckAccess
{
    // The workspace's timers and audio callback: a run blocks the message loop, so it does their work itself.

    /** The 8 ms MIDI poll: foot events, pedal and bound values, Program Change. */
    static void pollMidi (MainComponent& workspace);
    /** One silent block through the engine, as the device would render it, while no device is open. */
    static void driveWithoutDevice (MainComponent& workspace);

    // The practice panel's refresh and layout, which the feature panel audit checks.

    /** When a speed change the user made is due to be applied (a millisecond counter), 0 for none. */
    static std::uint32_t pendingSpeedChangeAt (const PracticePanel& panel);
    /** The card behind the shown page's controls, from the last layout. */
    static juce::Rectangle<int> practiceContentCard (const PracticePanel& panel);
    /** The metronome strip below the page card, from the last layout. */
    static juce::Rectangle<int> practiceMetronomeStrip (const PracticePanel& panel);
};

} // namespace ombrel
