#include "platform/Folders.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace ombrel::platform
{
namespace
{
TEST (Folders, CreatesWhatIsMissingAndRefusesAFileInTheWay)
{
    korvane::test::TempFolder temp;
    ASSERT_TRUE ((temp / "file").replaceWithText ("in the way"));
    ASSERT_TRUE ((temp / "present").createDirectory().wasOk());

    struct Case
    {
        const char* path;
        bool made;
    };
    const Case cases[] = {
        { "present", true },
        { "a/b/c", true },
        { "file", false },
        { "file/below", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto result = createFolder (temp / c.path);
        EXPECT_EQ (result.wasOk(), c.made);
        EXPECT_EQ ((temp / c.path).isDirectory(), c.made);
        EXPECT_EQ (result.getErrorMessage().isEmpty(), c.made) << "a failure gives the system's reason";
    }
}

// The data folder is made by whichever save comes first, on the message thread or on a worker. With
// the framework's check-then-make, one of two savers starting together failed on the folder the
// other had just made.
TEST (Folders, SaversMakingOneFolderTogetherAllSucceed)
{
    korvane::test::TempFolder temp;
    constexpr int savers = 8;
    constexpr int rounds = 200;

    for (int round = 0; round < rounds; ++round)
    {
        const auto folder = (temp / ("round" + juce::String (round))).getChildFile ("Korvane/ImportedPacks");
        std::latch start (savers);
        std::atomic<int> failures { 0 };
        std::vector<std::thread> threads;

        for (int i = 0; i < savers; ++i)
            threads.emplace_back ([&] {
                start.arrive_and_wait();
                if (createFolder (folder).failed())
                    ++failures;
            });

        for (auto& thread : threads)
            thread.join();

        ASSERT_EQ (failures.load(), 0) << "round " << round;
        ASSERT_TRUE (folder.isDirectory());
    }
}
} // namespace
} // namespace ombrel::platform
