/*
 * Launches the built program as separate processes and watches the X desktop to check that each
 * user runs one copy. A second start hands its arguments to the running copy and exits with code 0
 * without mapping a window. A lock held under another name also makes a start leave silently, and
 * two private homes each keep a copy running. The fixture's DesktopWatcher records mapped windows
 * and activation requests by process id. Each test polls it under time limits, with a few short
 * waits that let late events still arrive.
 */
#include <gtest/gtest.h>

#include "platform/SingleInstance.h"
#include "support/TempHome.h"
#include "LaunchSupport.h"

namespace singleInstanceLaunchTest
{
using namespace korvane::test;

class SingleInstanceLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! korvaneBinary().existsAsFile())
            GTEST_SKIP() << "Korvane is not built";

        if (! watcher.isOpen())
            GTEST_SKIP() << "no X display";
    }

    DesktopWatcher watcher;
};

TEST_F (SingleInstanceLaunch, ASecondStartHandsItsCommandLineToTheRunningCopyAndLeaves)
{
    Launch first;
    ASSERT_TRUE (first.start());
    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (first.pid); }, 20000)) << "the first copy shows its window";
    // A short settle, so that activation requests caused by the first copy's own start land in
    // earlierRequests and are not mistaken for the hand-over.
    watcher.pollUntil ([] { return false; }, 300);
    const auto earlierRequests = watcher.activations().size();

    // A copy that did not hand over would stay up and map a window of its own: whichever of the two it does
    // first tells, however slowly it starts.
    Launch second;
    ASSERT_TRUE (second.start ({ "--unknown-option", "a \"quoted\" token" }));
    ASSERT_TRUE (watcher.pollUntil ([&] { return ! second.process.isRunning() || watcher.hasMapped (second.pid); }, 60000));
    EXPECT_FALSE (watcher.hasMapped (second.pid)) << "the second copy never opened a window";
    ASSERT_TRUE (second.process.waitForProcessToFinish (60000)) << "the second copy leaves";
    EXPECT_EQ (second.process.getExitCode(), 0u) << second.log.loadFileAsString();

    // The first copy reacts by bringing its window to the front (an activation request to the window manager).
    EXPECT_TRUE (watcher.pollUntil ([&] {
        const auto& requests = watcher.activations();
        // The search starts at earlierRequests, so only requests recorded after the second start
        // can satisfy it.
        return std::find (requests.begin() + (long) earlierRequests, requests.end(), first.pid) != requests.end();
    }, 5000));
    EXPECT_FALSE (watcher.hasMapped (second.pid)) << "nor after it left";
    EXPECT_TRUE (first.process.isRunning());
}

TEST_F (SingleInstanceLaunch, AnOlderVersionsLockMakesAStartLeaveSilently)
{
    // Holding a lock under this other name from the test process is enough to make the program
    // leave without a window.
    ombrel::platform::InstanceLock older ("juceAppLock_Ombrel Bass Sorvel");
    ASSERT_TRUE (older.enter());

    Launch launch;
    ASSERT_TRUE (launch.start());
    ASSERT_TRUE (watcher.pollUntil ([&] { return ! launch.process.isRunning() || watcher.hasMapped (launch.pid); }, 60000));
    EXPECT_FALSE (watcher.hasMapped (launch.pid));
    ASSERT_TRUE (launch.process.waitForProcessToFinish (60000)) << launch.log.loadFileAsString();
    EXPECT_EQ (launch.process.getExitCode(), 0u) << launch.log.loadFileAsString();
    // Waits 200 ms so that a window or activation arriving just after the exit would still be
    // seen.
    watcher.pollUntil ([] { return false; }, 200);
    EXPECT_FALSE (watcher.hasMapped (launch.pid));
    EXPECT_EQ (std::count (watcher.activations().begin(), watcher.activations().end(), launch.pid), 0)
        << "nothing was announced";
}

TEST_F (SingleInstanceLaunch, TwoUsersEachRunOneCopy)
{
    // Each TempHome gives the next launch a home of its own, so the two launches run as different
    // users and neither finds the other's lock.
    korvane::test::TempHome firstUser;
    Launch first;
    ASSERT_TRUE (first.start());

    korvane::test::TempHome secondUser;
    Launch second;
    ASSERT_TRUE (second.start());

    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (first.pid) && watcher.hasMapped (second.pid); }, 20000));
    EXPECT_TRUE (first.process.isRunning());
    EXPECT_TRUE (second.process.isRunning());
}

} // namespace singleInstanceLaunchTest
