#include <gtest/gtest.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

// The input controls run refuses a workspace that plays through an audio device: it drives the engine itself.
namespace inputRunTest
{
using ombrel::MainComponent;
using namespace korvane::test;

TEST (InputRun, AWorkspaceOnAJackDeviceIsRefusedBeforeTheFolderIsMade)
{
    JackWorkspaceHome jackHome;
    if (! jackHome.jack.available())
        GTEST_SKIP() << jackHome.jack.whyUnavailable();
    ASSERT_TRUE (jackHome.start());

    MainComponent workspace (true, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);

    const auto folder = jackHome.home.root().getChildFile ("input-run");
    int evaluated = 0;
    const auto result = workspace.runInputUISmoke (folder, &evaluated);
    EXPECT_EQ (result.getErrorMessage(), "Input test requires a device-free harness");
    EXPECT_EQ (evaluated, 1);
    EXPECT_FALSE (folder.exists());
}
} // namespace inputRunTest
