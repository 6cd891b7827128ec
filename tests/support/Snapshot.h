#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvane::test
{

/** Renders a component (and its children) as a person would see it and writes a PNG.
    Returns the image, or an invalid image when the file could not be written. */
juce::Image snapshotToPng (juce::Component& component, const juce::File& png);

/** The folder where tests leave their snapshots for people to look at: <build>/snapshots,
    or $KORVANE_SNAPSHOTS when set. */
juce::File snapshotFolder();

/** Runs the message loop for up to `ms` milliseconds or until `done` returns true. */
bool pumpMessagesUntil (const std::function<bool()>& done, int ms);

/** Shows a top-level window and returns once the display's focus-in for it has been handled. Handling it, the
    framework gives the focus to the window itself when the window wants it: a focus-in handled after a test has
    clicked a field would take the focus from the field. */
void showAndAwaitFocusIn (juce::Component& window);

/** Ends what the desktop still animates, such as the image of a drag that was just released. Call it before a test's
    GUI runtime ends: the framework deletes the desktop, and with it those animations' windows, only after it has
    closed the display connection, and freeing their drawing resources then crashes the process. */
void endDesktopAnimations();

} // namespace korvane::test
