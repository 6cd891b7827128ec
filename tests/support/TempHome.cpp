#include "TempHome.h"

#include "BuildPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace korvane::test
{
namespace
{
const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR" };

juce::File makeUniqueFolder (const juce::String& prefix)
{
    auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = base.getNonexistentChildFile (prefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false);
    folder.createDirectory();
    return folder;
}

// The framework takes a socket for a folder (its mode shares the folder bit) and cannot delete one, so a folder
// holding the socket of a program the test killed would stay behind; the standard library removes any kind of file.
void removeTree (const juce::File& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
}
} // namespace

TempHome::TempHome() : folder (makeUniqueFolder ("korvane-home-"))
{
    const auto env = environment();
    for (auto* name : variables)
    {
        const char* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        const auto value = env.getValue (name, {});
        juce::File (value).createDirectory();
        ::setenv (name, value.toRawUTF8(), 1);
    }
    // The runtime folder must belong to the user alone, as on a real session.
    juce::File (env.getValue ("XDG_RUNTIME_DIR", {})).setExecutePermission (true);
    ::chmod (env.getValue ("XDG_RUNTIME_DIR", {}).toRawUTF8(), 0700);
}

TempHome::~TempHome()
{
    for (auto& [name, value] : saved)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
    removeTree (folder);
}

juce::StringPairArray TempHome::environment() const
{
    juce::StringPairArray env;
    const auto h = home();
    env.set ("HOME", h.getFullPathName());
    env.set ("XDG_CONFIG_HOME", h.getChildFile (".config").getFullPathName());
    env.set ("XDG_DATA_HOME", h.getChildFile (".local/share").getFullPathName());
    env.set ("XDG_CACHE_HOME", h.getChildFile (".cache").getFullPathName());
    env.set ("XDG_STATE_HOME", h.getChildFile (".local/state").getFullPathName());
    env.set ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName());
    env.set ("XDG_DOCUMENTS_DIR", h.getChildFile ("Documents").getFullPathName());
    return env;
}

TempFolder::TempFolder() : folder (makeUniqueFolder ("korvane-test-")) {}
TempFolder::~TempFolder() { removeTree (folder); }

juce::File testFixture (const juce::String& relativePath)
{
    const auto file = sourceTree().getChildFile ("tests/fixtures").getChildFile (relativePath);
    if (! file.exists())
        ADD_FAILURE() << "missing test fixture: " << file.getFullPathName();
    return file;
}

juce::File sourceTree()
{
    return juce::File (build_paths::sourceDir());
}

juce::File buildTree()
{
    return juce::File (build_paths::binaryDir());
}

} // namespace korvane::test
