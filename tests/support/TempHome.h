#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{

/** Points HOME and the XDG folders into a fresh temporary folder for its lifetime, so nothing a
    test does reaches the user's real files. Every test executable already runs inside one (see
    TestMain.cpp); make another when a test needs a home of its own. */
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

    const juce::File& root() const noexcept { return folder; }
    juce::File home() const { return folder.getChildFile ("home"); }
    /** The environment entries this home sets, for starting a child process inside it. */
    juce::StringPairArray environment() const;

private:
    juce::File folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

/** A fresh empty folder, removed with its contents at the end of its scope. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& path() const noexcept { return folder; }
    juce::File operator/ (const juce::String& child) const { return folder.getChildFile (child); }

private:
    juce::File folder;
};

/** A file or folder of the project's test fixtures, by its path inside tests/fixtures ("nam/lstm.nam", "fuzz").
    One that is missing fails the calling test with a message that names the path it looked for, so a fixture
    left out of a checkout never reads as a quiet pass or an unexplained load error. */
juce::File testFixture (const juce::String& relativePath);

/** The checkout's root and the build folder the tests were built in. Only the support library
    knows them at compile time, so the tests' own objects do not depend on where the checkout is
    and the compiler cache serves them to any clone. */
juce::File sourceTree();
juce::File buildTree();

} // namespace korvane::test
