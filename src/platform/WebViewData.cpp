#include "WebViewData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel::platform
{
namespace
{
/** Closes a descriptor at the end of its scope. */
struct Descriptor
{
    int fd = -1;
    explicit Descriptor (int handle) : fd (handle) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    Descriptor& operator= (Descriptor&& other) noexcept
    {
        std::swap (fd, other.fd);
        return *this;
    }
};

juce::String systemError (const juce::String& what) { return what + ": " + juce::String (std::strerror (errno)); }

/** A web engine's stores nest a few levels deep; anything far deeper is not its own and is left. */
constexpr int deepestClearedFolder = 32;

/** Removes every entry of the open folder `folder`, descending into real folders only; a link is
    removed as a link. Names are read first so removal never disturbs the listing. True when nothing
    is left; an entry that vanished meanwhile counts as removed. */
bool removeFolderContents (int folder, int depth)
{
    std::vector<std::string> names;
    {
        const int listing = ::dup (folder);
        if (listing < 0)
            return false;
        DIR* dir = ::fdopendir (listing);
        if (dir == nullptr)
        {
            ::close (listing);
            return false;
        }
        ::rewinddir (dir);
        while (const auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.emplace_back (entry->d_name);
        ::closedir (dir);
    }

    bool allRemoved = true;
    for (const auto& name : names)
    {
        // Anything but a folder goes at once, a link included (its target stays where it is).
        if (::unlinkat (folder, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        if (errno != EISDIR || depth >= deepestClearedFolder)
        {
            allRemoved = false;
            continue;
        }

        const Descriptor inner (::openat (folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.fd < 0)
        {
            // Swapped for a link or a file since: remove that instead of following it.
            allRemoved = (errno == ENOENT || ::unlinkat (folder, name.c_str(), 0) == 0 || errno == ENOENT) && allRemoved;
            continue;
        }
        allRemoved = removeFolderContents (inner.fd, depth + 1) && allRemoved;
        if (::unlinkat (folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            allRemoved = false;
    }
    return allRemoved;
}
} // namespace

juce::File webViewDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("quillbeck")
        .getChildFile ("Korvane")
        .getChildFile ("Sign-in web data");
}

juce::Result preparePrivateFolder (const juce::File& base, const juce::StringArray& parts)
{
    if (base.getFullPathName().isEmpty() || parts.isEmpty())
        return juce::Result::fail ("no folder");

    // The base is the user's own setting and may be a link; it is created like `mkdir -p`, closed to others.
    if (! base.isDirectory())
    {
        juce::Array<juce::File> missing;
        for (auto f = base; ! f.isDirectory() && f != f.getParentDirectory(); f = f.getParentDirectory())
            missing.insert (0, f);
        for (const auto& f : missing)
            if (::mkdir (f.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
                return juce::Result::fail (systemError ("cannot create " + f.getFullPathName()));
    }

    Descriptor current (::open (base.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
        return juce::Result::fail (systemError ("cannot open " + base.getFullPathName()));

    // Each part below the base is opened relative to the one above without following a link, so what is
    // checked is what is used, even if a part is swapped while we look.
    auto path = base;
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& name = parts[i];
        if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
            return juce::Result::fail ("invalid folder name: " + name);
        path = path.getChildFile (name);

        if (::mkdirat (current.fd, name.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail (systemError ("cannot create " + path.getFullPathName()));

        Descriptor next (::openat (current.fd, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0)
        {
            if (errno == ELOOP)
                return juce::Result::fail (path.getFullPathName() + " is a symbolic link");
            return juce::Result::fail (systemError ("cannot open " + path.getFullPathName()));
        }

        struct stat info {};
        if (::fstat (next.fd, &info) != 0)
            return juce::Result::fail (systemError ("cannot inspect " + path.getFullPathName()));
        if (info.st_uid != ::geteuid())
            return juce::Result::fail (path.getFullPathName() + " belongs to another user");
        if (i == parts.size() - 1 && (info.st_mode & 077) != 0 && ::fchmod (next.fd, 0700) != 0)
            return juce::Result::fail (systemError ("cannot close " + path.getFullPathName() + " to other users"));

        current = std::move (next);
    }
    return juce::Result::ok();
}

juce::Result prepareWebViewDataFolder()
{
    return preparePrivateFolder (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                                 { "quillbeck", "Korvane", "Sign-in web data" });
}

juce::Result clearWebViewDataFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base.getFullPathName().isEmpty())
        return juce::Result::fail ("no folder");

    Descriptor current (::open (base.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
        return errno == ENOENT ? juce::Result::ok() : juce::Result::fail (systemError ("cannot open " + base.getFullPathName()));

    // The same walk as preparePrivateFolder: below the user's own base nothing may be a link.
    auto path = base;
    for (const auto* name : { "quillbeck", "Korvane", "Sign-in web data" })
    {
        path = path.getChildFile (name);
        Descriptor next (::openat (current.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0)
        {
            if (errno == ENOENT)
                return juce::Result::ok();
            if (errno == ELOOP || errno == ENOTDIR)
                return juce::Result::fail (path.getFullPathName() + " is not a folder of its own");
            return juce::Result::fail (systemError ("cannot open " + path.getFullPathName()));
        }
        current = std::move (next);
    }

    if (! removeFolderContents (current.fd, 0))
        return juce::Result::fail ("some of " + path.getFullPathName() + " could not be removed");
    return juce::Result::ok();
}

bool isWebViewChild (int argc, const char* const* argv)
{
    return argc >= 2 && argv[1] != nullptr && std::strcmp (argv[1], webViewChildArgument) == 0;
}

bool confineWebViewChild()
{
    if (prepareWebViewDataFolder().failed())
        return false;

    // The web engine keeps its website data and caches under these folders; the page gets its own.
    const auto folder = webViewDataFolder();
    ::setenv ("XDG_DATA_HOME", folder.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", folder.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
    return true;
}
} // namespace ombrel::platform
