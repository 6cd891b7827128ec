#include "Harness.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace korvane::fuzz
{
// A target prints as its name, so CTest's test names stay readable and the same from build to build.
void PrintTo (const Target& target, std::ostream* out)
{
    *out << target.name;
}
} // namespace korvane::fuzz

namespace
{
using korvane::fuzz::Target;

juce::Array<juce::File> filesIn (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

class FuzzReplay : public testing::TestWithParam<Target>
{
};

/** Each harness over its seeds and over every input that once broke a reader. A crash, a sanitizer report or a
    failed check ends the process, so the file being read is named first. */
TEST_P (FuzzReplay, SeedsAndKnownBadInputsPassTheHarness)
{
    const auto& target = GetParam();
    const auto seeds = filesIn (korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus").getChildFile (target.name));
    const auto known = filesIn (korvane::test::sharedFixtures().getChildFile ("fuzz"));
    ASSERT_FALSE (seeds.isEmpty()) << "tests/fuzz/corpus/" << target.name << " holds the seeds";

    auto inputs = seeds;
    inputs.addArray (known);

    for (const auto& file : inputs)
    {
        std::fprintf (stderr, "%s < %s\n", target.name, file.getFullPathName().toRawUTF8());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        target.run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }
}

// The fuzzing build makes one program per folder of seeds, and each program runs the harness of its folder's name.
TEST (FuzzTargets, EveryHarnessHasAFolderOfSeedsAndEveryFolderAHarness)
{
    juce::StringArray folders;
    for (const auto& folder : korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus").findChildFiles (juce::File::findDirectories, false))
        folders.add (folder.getFileName());
    juce::StringArray harnesses;
    for (const auto& target : korvane::fuzz::targets())
        harnesses.add (target.name);

    folders.sort (false);
    harnesses.sort (false);
    EXPECT_EQ (folders.joinIntoString (" "), harnesses.joinIntoString (" "));
}

INSTANTIATE_TEST_SUITE_P (Readers, FuzzReplay, testing::ValuesIn (korvane::fuzz::targets()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
