#include "platform/Folders.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace ombrel::platform
{
juce::Result createFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();

    const auto parent = folder.getParentDirectory();

    if (parent == folder)
        return juce::Result::fail ("Cannot create parent directory");

    if (auto made = createFolder (parent); made.failed())
        return made;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return juce::Result::ok();

    const auto error = errno;

    // Made by someone else since the check above: what the caller asked for is there.
    if (error == EEXIST && folder.isDirectory())
        return juce::Result::ok();

    return juce::Result::fail (juce::String (std::strerror (error)));
}
} // namespace ombrel::platform
