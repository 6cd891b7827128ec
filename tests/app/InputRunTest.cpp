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
    JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    writeSettings (0, { { "audioDevice", jackDeviceSetup() } });

    MainComponent workspace (true, false);
    ASSERT_NE (workspace.deviceManager.getCurrentAudioDevice(), nullptr) << workspace.deviceError;

    const auto folder = home.root().getChildFile ("input-run");
    int evaluated = 0;
    const auto result = workspace.runInputUISmoke (folder, &evaluated);
    EXPECT_EQ (result.getErrorMessage(), "Input test requires a device-free harness");
    EXPECT_EQ (evaluated, 1);
    EXPECT_FALSE (folder.exists());
}
} // namespace inputRunTest
