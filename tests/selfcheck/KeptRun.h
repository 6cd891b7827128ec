#pragma once

// Keeping a run's folder where a person can look at it after CTest: the report, the pictures and what the run printed.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace korvane::test
{
/** Copies the run's folder to where CTest keeps this test's run (KORVANE_SELFCHECK_KEEP, build/selfcheck/<run>),
    replacing whatever an earlier run left there, and writes each of `texts` (file name, contents) beside the copy.
    Does nothing for a test started by hand, without the variable; fails the test when the copy is incomplete. */
inline void keepRunFolder (const juce::File& runFolder, const std::vector<std::pair<juce::String, juce::String>>& texts)
{
    const char* keep = std::getenv ("KORVANE_SELFCHECK_KEEP");
    if (keep == nullptr || *keep == '\0')
        return;

    const juce::File kept (juce::String::fromUTF8 (keep));
    // The previous run's files go first, so the folder holds this run's alone and never grows.
    if (kept.exists() && ! kept.deleteRecursively())
    {
        ADD_FAILURE() << "could not empty " << kept.getFullPathName();
        return;
    }
    const bool copied = runFolder.isDirectory() ? runFolder.copyDirectoryTo (kept) : kept.createDirectory().wasOk();
    bool written = copied;
    for (const auto& [name, text] : texts)
        written = kept.getChildFile (name).replaceWithText (text, false, false, "\n") && written;
    if (! written)
        ADD_FAILURE() << "could not keep the run's folder in " << kept.getFullPathName();
}
} // namespace korvane::test
