#pragma once

namespace ombrel::platform
{

/** Makes sure the window-manager atoms that JUCE's X11 layer only looks up (never creates) exist
    on the display. A desktop's window manager creates them; a bare X server (Xvfb, some kiosk
    setups) does not, and JUCE's first window would then die on an X protocol error. The display
    connection used for this stays open for the process lifetime so the server keeps the atoms.
    Does nothing without $DISPLAY. Safe to call more than once. */
void ensureWindowManagerAtoms();

} // namespace ombrel::platform
