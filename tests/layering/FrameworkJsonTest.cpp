#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "SourceTreeCheck.h"

namespace frameworkJsonTest
{
namespace
{
/** Every use of the framework's JSON reader or writer in the sources under `src`, as
    "src/<path>:<line> <what was found>". The framework's reader has no depth limit and wraps long
    integers, and its writer gives U+0007 a form that is not JSON, so the program reads and writes
    JSON through its own strict reader and writer (ombrel::Json) only. */
std::vector<std::string> frameworkJsonUses (const juce::File& src)
{
    static const std::regex use (R"(\bJSON\s*::\s*[A-Za-z_]+|\bwriteAsJSON\b|\bJSONUtils\b)");
    std::vector<std::string> found;

    for (const auto& source : juce::RangedDirectoryIterator (src, true, "*.h;*.hpp;*.cpp;*.inl"))
    {
        juce::StringArray lines;
        lines.addLines (source.getFile().loadFileAsString());
        for (int n = 0; n < lines.size(); ++n)
        {
            const auto line = lines[n].toStdString();
            for (std::sregex_iterator match (line.begin(), line.end(), use), end; match != end; ++match)
                found.push_back ("src/" + source.getFile().getRelativePathFrom (src).toStdString() + ":"
                                 + std::to_string (n + 1) + " " + match->str());
        }
    }
    return found;
}

using korvane::test::joinedLines;
} // namespace

// No source reads or writes JSON through the framework: stored and downloaded JSON goes through the strict reader.
TEST (FrameworkJson, NoSourceUsesTheFrameworksJsonReaderOrWriter)
{
    const auto src = korvane::test::sourceTree().getChildFile ("src");
    ASSERT_TRUE (src.getChildFile ("model/Json.cpp").existsAsFile()) << src.getFullPathName();
    const auto found = frameworkJsonUses (src);
    EXPECT_TRUE (found.empty()) << joinedLines (found);
}

// The check itself, on a small tree: every spelling of the framework's calls is found with its file and
// line, our own reader and writer and the word JSON elsewhere are not.
TEST (FrameworkJson, FindsEachFrameworkCallWithItsFileAndLine)
{
    korvane::test::TempFolder tree;
    const auto write = [&tree] (const char* path, const char* text) { korvane::test::writeTreeFile (tree, path, text); };
    write ("src/app/Reads.cpp", "auto a = juce::JSON::parse (text);\n"
                                "// JSON text, read strictly\n"
                                "auto b = JSON::fromString (text); auto c = juce::JSON :: parse (stream);\n");
    write ("src/model/Writes.h", "#pragma once\nauto d = Json::toText (value);\nauto e = Json::parse (text, value);\n"
                                 "auto f = juce::JSON::toString (value, true);\n");
    write ("src/tone3000/deep/Stream.cpp", "object->writeAsJSON (out, 0, true, 15);\nJSON::writeToStream (out, value);\n");
    write ("src/panels/Notes.txt", "juce::JSON::parse is not a source file\n");

    auto found = frameworkJsonUses (tree / "src");
    std::sort (found.begin(), found.end());
    EXPECT_EQ (joinedLines (found), "src/app/Reads.cpp:1 JSON::parse\n"
                               "src/app/Reads.cpp:3 JSON :: parse\n"
                               "src/app/Reads.cpp:3 JSON::fromString\n"
                               "src/model/Writes.h:4 JSON::toString\n"
                               "src/tone3000/deep/Stream.cpp:1 writeAsJSON\n"
                               "src/tone3000/deep/Stream.cpp:2 JSON::writeToStream\n");
}

} // namespace frameworkJsonTest
