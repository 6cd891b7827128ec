#pragma once

#include <functional>

namespace ombrel
{
/** Forgets the TONE3000 account that browser panels of this process would open with and removes what
    the sign-in page stored, so the next sign-in starts fresh. The main window calls it when the user
    signs out of the application. `completion`, when not empty, receives the outcome of the removal on
    the message thread. Message thread. */
void clearTone3000Account (std::function<void (bool)> completion);

/** Removes everything the embedded sign-in page stored on this device (its cookies die with the web
    view's process; the rest lives in the sign-in page's own data folder). Calls `completion` exactly
    once, later, on the message thread: true when nothing is left, false when something could not be
    removed. Symbolic links inside the folder are removed, never followed. Message thread. */
void clearTone3000WebsiteData (std::function<void (bool)> completion);
} // namespace ombrel
