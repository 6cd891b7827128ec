#pragma once

// What the checks that read the source tree as text share: their report and the small trees their own tests write.

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::test
{
/** The findings one to a line, for a failure message or a comparison. */
inline std::string joinedLines (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

/** Writes `text` to `path` inside `tree`, creating its folders. */
inline void writeTreeFile (TempFolder& tree, const char* path, const char* text)
{
    const auto file = tree / path;
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace korvane::test
