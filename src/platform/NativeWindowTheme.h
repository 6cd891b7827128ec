#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** Dresses the component's top-level X11 window: asks the window manager for the dark variant of its theme
    (the `_GTK_THEME_VARIANT` property, honoured by GNOME's and other GTK-aware window managers for their
    decorations) and sets the window's background pixel to `background` (shown before the first paint and while
    resizing). A component without a window peer or native window is left alone, and so is one whose window the
    server no longer has (JUCE destroys windows on its own connection, unordered against ours): it reads as not
    themed. These functions talk to the X server on a connection of their own; call them on the message thread
    only.

    There is no application-wide dark appearance and no transparent, separator-free title bar on X11: the window
    manager draws the title bar, so those parts of the dressing have no counterpart here. */
void applyNativeWindowTheme (juce::Component& component, juce::Colour background);

/** True when the component's native window exists, carries the dark theme variant and was given `background`
    (red, green and blue each within 0.002) by `applyNativeWindowTheme`. */
bool nativeWindowHasTheme (juce::Component& component, juce::Colour background);

namespace platform
{
/** The window's theme variant property as set on the X server ("dark" once dressed), empty when unset or
    when the component has no native window. */
juce::String nativeWindowThemeVariant (juce::Component& component);
} // namespace platform

} // namespace ombrel
