#pragma once

#include <juce_core/juce_core.h>

namespace ombrel
{

/** Opens the folder that holds `target` (or `target` itself when it is a folder) in the desktop's file
    manager through `xdg-open`, found on PATH.

    The folder is handed over as one argument of its own, never through a shell, so that no character of a
    path (quotes, "$(...)", ";") can run anything; the framework's own reveal builds a shell command line from
    the path. The opener runs detached: this returns once it has been started, without waiting for the file
    manager. False when the folder does not exist or no process could be started. */
bool showInFileManager (const juce::File& target);

} // namespace ombrel
