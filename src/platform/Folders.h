#pragma once

#include <juce_core/juce_core.h>

namespace ombrel::platform
{
/** Creates a folder and any missing folders above it, like juce::File::createDirectory, but safe
    when another thread or process creates one of them at the same moment. The framework checks
    whether a folder exists and then makes it, so when a worker and the message thread both save into
    a data folder that does not exist yet, one of them fails on the folder the other has just made.
    Here a folder that appeared in between counts as made. Fails when a part of the path is a file
    or cannot be created, with the system's reason. */
juce::Result createFolder (const juce::File& folder);
} // namespace ombrel::platform
