#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace tempHomeTest
{
TEST (TempHome, TestsRunInsideATemporaryHome)
{
    const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (home.isAChildOf (tmp)) << home.getFullPathName();
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (tmp));
    EXPECT_TRUE (home.isDirectory());
}

TEST (TempHome, ANestedHomeIsFreshAndRestored)
{
    const auto before = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::File inner;
    {
        korvane::test::TempHome nested;
        inner = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        EXPECT_NE (inner, before);
        EXPECT_EQ (inner.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 4); // .config .local .cache Documents
        EXPECT_TRUE (juce::File (std::getenv ("XDG_RUNTIME_DIR")).isDirectory());
    }
    EXPECT_FALSE (inner.exists());
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), before);
}

} // namespace tempHomeTest
