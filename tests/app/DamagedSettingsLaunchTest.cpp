#include <gtest/gtest.h>

#include "support/TempHome.h"
#include "LaunchSupport.h"

namespace damagedSettingsLaunchTest
{
using namespace korvane::test;

// The framework's XML reader hangs on one of these files and reads out of bounds on the other; with either in
// place the program starts as usual, on its defaults, and the file is kept aside beside the settings.
TEST (DamagedSettingsLaunch, TheProgramStartsWithEachDamagedSettingsFileInPlace)
{
    if (! korvaneBinary().existsAsFile())
        GTEST_SKIP() << "Korvane is not built";

    DesktopWatcher watcher;
    if (! watcher.isOpen())
        GTEST_SKIP() << "no X display";

    for (const char* name : { "settings-endless-loop.settings", "settings-invalid-utf8.settings" })
    {
        SCOPED_TRACE (name);
        TempHome home;
        const auto fixture = testFixture ("fuzz/" + juce::String (name));
        const auto settings = home.home().getChildFile (".config/OmbrelDeru/OmbrelDeru.settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (fixture.copyFileTo (settings));

        Launch launch;
        ASSERT_TRUE (launch.start());
        ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (launch.pid); }, 20000))
            << "the window shows within the usual time\n" << launch.log.loadFileAsString();
        EXPECT_TRUE (launch.process.isRunning());
        EXPECT_TRUE (settings.getSiblingFile ("OmbrelDeru.settings.damaged").hasIdenticalContentTo (fixture));
    }
}

} // namespace damagedSettingsLaunchTest
