#pragma once

#include <juce_core/juce_core.h>

namespace ombrel::platform
{
/** The argument with which the framework starts the process that runs its web view (a new start of the
    application binary, or a fork of a test executable). */
inline constexpr const char* webViewChildArgument = "--juce-gtkwebkitfork-child";

/** The folder that holds everything the embedded sign-in web view stores (local storage, caches and
    similar website data): "quillbeck/Korvane/Sign-in web data" in the user's application data folder.
    Only the sign-in page ever loads there, so clearing its contents forgets the site. */
juce::File webViewDataFolder();

/** Makes sure `base`/`parts...` is a private folder of this user: every part that exists must be a real
    folder (not a symbolic link) owned by this user, every missing part is created with mode 0700, and the
    last part is closed to everybody else when it is not already. `base` itself may be a symbolic link (a
    user's configuration folder often is); it is created when missing. Returns the reason on refusal. */
juce::Result preparePrivateFolder (const juce::File& base, const juce::StringArray& parts);

/** preparePrivateFolder for webViewDataFolder(). */
juce::Result prepareWebViewDataFolder();

/** Removes everything inside webViewDataFolder(), keeping the folder. Symbolic links are removed as
    links and never followed, and nothing outside the folder is touched: a folder on the way that is a
    link is refused. A missing folder holds nothing and counts as removed. Fails when any entry stays.
    May run on any thread. */
juce::Result clearWebViewDataFolder();

/** Whether this process was started as the framework's web view child (the argument comes first). */
bool isWebViewChild (int argc, const char* const* argv);

/** For the web view child, before the web engine starts: prepares webViewDataFolder() and points the
    process's data and cache folders into it, so the engine writes nothing into the folders the user's
    other programs share. False when the folder is refused: the child must then not run. */
bool confineWebViewChild();
} // namespace ombrel::platform
