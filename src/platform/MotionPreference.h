#pragma once

namespace ombrel
{

/** True when the user asked the desktop to reduce motion: GNOME's (and GTK's) "enable-animations" setting of
    `org.gnome.desktop.interface` is off. False where that setting does not exist. No side effects; cheap enough
    to call on every repaint. */
bool platformPrefersReducedMotion();

/** One process-wide override for the animated widgets, initially -1: a negative value lets
    `platformPrefersReducedMotion` decide, 0 allows motion, a positive value reduces it. Nothing in the program
    changes it; tests do. */
int& reducedMotionTestOverride();

} // namespace ombrel
