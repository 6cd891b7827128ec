#include <gtest/gtest.h>

#include "app/OmbrelApplication.h"
#include "platform/SingleInstance.h"
#include "support/TempHome.h"
#include "LaunchSupport.h"

namespace selfCheckLaunchTest
{
using namespace korvane::test;

// The program itself takes no self-check option: with one on its command line it starts as always, holding its
// lock and showing its window (a self-check window would stay hidden), and writes no snapshot.
TEST (SelfCheckLaunch, TheProgramIgnoresASnapshotOption)
{
    if (! korvaneBinary().existsAsFile())
        GTEST_SKIP() << "Korvane is not built";
    DesktopWatcher watcher;
    if (! watcher.isOpen())
        GTEST_SKIP() << "no X display";

    TempFolder folder;
    const auto png = folder / "x.png";
    Launch launch;
    ASSERT_TRUE (launch.start ({ "--snapshot", png.getFullPathName() }));
    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (launch.pid); }, 20000))
        << "the ordinary window shows: " << launch.log.loadFileAsString();

    ombrel::platform::InstanceLock probe (ombrel::OmbrelApplication::instanceLockName);
    EXPECT_FALSE (probe.enter()) << "the program holds its single-instance lock";

    // Longer than a self-check's 400 ms delay.
    watcher.pollUntil ([] { return false; }, 800);
    EXPECT_TRUE (launch.process.isRunning());
    EXPECT_FALSE (png.exists());
}
} // namespace selfCheckLaunchTest
