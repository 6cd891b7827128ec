#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "SourceTreeCheck.h"

namespace folderLayersTest
{
namespace
{
/** The folders of src/ from the bottom up. A folder's sources may include headers of its own folder
    and of the folders before it, never of one after it: each folder's library links only those
    below it, so an upward include would be a dependency the build does not declare (or a cycle).
    A nested folder named here ("app/selfcheck": the workspace's self-check runs) is a layer of its own
    above its parent: the workspace's files never include a run's header. */
const std::vector<std::string> folderOrder { "platform", "nam",      "model",    "midi",   "dsp",
                                             "engine",   "ui",       "services", "tone3000", "panels",
                                             "board",    "selfcheck", "app",     "app/selfcheck" };

int rankOf (const std::string& folder)
{
    for (size_t i = 0; i < folderOrder.size(); ++i)
        if (folderOrder[i] == folder)
            return (int) i;
    return -1;
}

/** The layer of a path relative to src/ ("app/selfcheck/Run.h"): its top folder, or the nested folder of the
    order that holds it. */
std::string layerOf (const std::string& path)
{
    const auto first = path.find ('/');
    const auto second = first == std::string::npos ? std::string::npos : path.find ('/', first + 1);
    if (second != std::string::npos && rankOf (path.substr (0, second)) >= 0)
        return path.substr (0, second);
    return path.substr (0, first);
}

/** Every include of a header in a folder above the including file's own, as
    "src/<folder>/<file>:<line> includes <header>", and every folder of `src` missing from the
    order, as "src/<folder> has no place in the folder order". */
std::vector<std::string> upwardIncludes (const juce::File& src)
{
    static const std::regex include (R"(^\s*#\s*include\s*["<]([A-Za-z0-9_]+/[^">]+)[">])");
    std::vector<std::string> found;

    for (const auto& entry : juce::RangedDirectoryIterator (src, false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile().getFileName().toStdString();
        if (rankOf (folder) < 0)
        {
            found.push_back ("src/" + folder + " has no place in the folder order");
            continue;
        }

        for (const auto& source : juce::RangedDirectoryIterator (entry.getFile(), true, "*.h;*.cpp"))
        {
            const auto sourcePath = source.getFile().getRelativePathFrom (src).toStdString();
            const auto rank = rankOf (layerOf (sourcePath));
            juce::StringArray lines;
            lines.addLines (source.getFile().loadFileAsString());
            for (int n = 0; n < lines.size(); ++n)
            {
                std::smatch match;
                const auto line = lines[n].toStdString();
                if (! std::regex_search (line, match, include))
                    continue;
                const auto header = match[1].str();
                if (rankOf (layerOf (header)) > rank)
                    found.push_back ("src/" + sourcePath + ":" + std::to_string (n + 1) + " includes " + header);
            }
        }
    }
    return found;
}

using korvane::test::joinedLines;
} // namespace

// No source folder includes a header of a folder above it.
TEST (FolderLayers, NoSourceIncludesAHeaderOfAHigherFolder)
{
    const auto src = korvane::test::sourceTree().getChildFile ("src");
    ASSERT_TRUE (src.getChildFile ("engine").isDirectory()) << src.getFullPathName();
    const auto found = upwardIncludes (src);
    EXPECT_TRUE (found.empty()) << joinedLines (found);
}

// The check itself, on a small tree: an upward include (into a nested layer too) and an unplaced folder are
// found, a downward include (out of a nested layer too), an include of its own folder and a system header are not.
TEST (FolderLayers, FindsAnUpwardIncludeAndAnUnplacedFolder)
{
    korvane::test::TempFolder tree;
    const auto write = [&tree] (const char* path, const char* text) { korvane::test::writeTreeFile (tree, path, text); };
    write ("src/dsp/Block.h", "#pragma once\n#include \"model/State.h\"\n#include \"dsp/Biquad.h\"\n"
                              "#include <juce_core/juce_core.h>\n\n  #  include \"engine/Parameters.h\"\n");
    write ("src/engine/Rig.cpp", "#include \"dsp/Block.h\"\n#include \"midi/MidiRouter.h\"\n");
    write ("src/model/deep/Nested.h", "#include \"app/MainComponent.h\"\n");
    write ("src/extras/Thing.h", "#include \"model/State.h\"\n");
    write ("src/app/Window.cpp", "#include \"app/Workspace.h\"\n#include \"app/selfcheck/Run.h\"\n");
    write ("src/app/selfcheck/Run.cpp", "#include \"app/selfcheck/Run.h\"\n#include \"app/Workspace.h\"\n"
                                        "#include \"selfcheck/Access.h\"\n");
    write ("src/selfcheck/Access.cpp", "#include \"app/selfcheck/Run.h\"\n");

    auto found = upwardIncludes (tree / "src");
    std::sort (found.begin(), found.end());
    EXPECT_EQ (joinedLines (found), "src/app/Window.cpp:2 includes app/selfcheck/Run.h\n"
                               "src/dsp/Block.h:6 includes engine/Parameters.h\n"
                               "src/extras has no place in the folder order\n"
                               "src/model/deep/Nested.h:1 includes app/MainComponent.h\n"
                               "src/selfcheck/Access.cpp:1 includes app/selfcheck/Run.h\n");
}

} // namespace folderLayersTest
