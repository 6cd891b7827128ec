/*
 * Tests how the workspace opens its audio device on the test device type: the buffer size it
 * picks, recovery from a damaged settings file, refusal of a built-in microphone as input, a tick
 * that never rescans the sound hardware, and start-up on a JACK server. Tests that need a stored
 * device write it with storedSetup under the "audioDevice" key before building the workspace, and
 * read the result through the device manager and the workspace's summary label.
 */
#include <gtest/gtest.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "platform/AudioHardware.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

namespace workspaceDeviceTest
{
using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
// Builds the device setup XML for the test output at 48 kHz with the given buffer size. An input,
// when given, also gets the channel mask "11", the binary form that selects its first two
// channels.
juce::String storedSetup (int bufferSize, const juce::String& input = {})
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    if (input.isNotEmpty())
    {
        xml.setAttribute ("audioInputDeviceName", input);
        xml.setAttribute ("audioDeviceInChans", "11");
    }
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", bufferSize);
    return xml.toString();
}
} // namespace

TEST (WorkspaceDevice, BufferSizeNearestTo128UnlessOneIsStored)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    struct Case
    {
        juce::Array<int> offered;
        int stored;   // 0: no stored "audioDevice"
        int expected;
    };

    // Traced: from 96 and 160, both 32 away from 128, the smaller 96 is expected; from 64 and 256,
    // 64 is nearer; 128 is taken when offered; and a stored 256 wins over the nearest size.
    for (const auto& c : { Case { { 96, 160 }, 0, 96 }, Case { { 64, 256 }, 0, 64 }, Case { { 64, 128, 256 }, 0, 128 },
                           Case { { 64, 256 }, 256, 256 } })
    {
        SCOPED_TRACE (juce::String (c.expected) + " from " + juce::String (c.offered.size()) + " sizes, stored " + juce::String (c.stored));
        TempHome home;
        EditionScope edition (0);
        TestDevices devices (c.offered);
        if (c.stored > 0)
            writeSettings (0, { { "audioDevice", storedSetup (c.stored) } });

        MainComponent workspace (false, false);
        auto* device = ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expected);
        // The summary label has to end with the buffer size in samples.
        EXPECT_TRUE (ombrel::WorkspaceTestAccess::deviceSummaryLabel (workspace).getText().endsWith (juce::String (c.expected) + " samples"))
            << ombrel::WorkspaceTestAccess::deviceSummaryLabel (workspace).getText();
    }
}

TEST (WorkspaceDevice, ADamagedStoredSetupGivesTheDefaultSetUp)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 64, 256 });
    // Uses the last damaged fixture, which has to include an "audioDevice" entry so the damage
    // reaches the device setup.
    const auto fixture = damagedSettingsFixtures().getLast();
    ASSERT_TRUE (fixture.loadFileAsString().contains ("audioDevice"));
    const auto file = MainComponent::settingsFileFor (0);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (fixture.copyFileTo (file));

    MainComponent workspace (false, false);
    auto* device = ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice();
    ASSERT_NE (device, nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);
    EXPECT_EQ (device->getName(), testOutput);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 64) << "the size nearest to 128, as with nothing stored";
    // The damaged file is kept beside the settings file under a ".damaged" suffix, with identical
    // content.
    EXPECT_TRUE (file.getSiblingFile (file.getFileName() + ".damaged").hasIdenticalContentTo (fixture));
}

TEST (WorkspaceDevice, ABuiltInMicrophoneIsNeverTheInstrumentInput)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    BuiltInMicrophone microphone;
    // The stored setup asks for testInput; with the built-in microphone in place the workspace is
    // expected to start with no input at all.
    writeSettings (0, { { "audioDevice", storedSetup (128, testInput) } });

    MainComponent workspace (false, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);
    const auto setup = ombrel::SelfCheckAccess::deviceManager (workspace).getAudioDeviceSetup();
    EXPECT_TRUE (setup.inputDeviceName.isEmpty());
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_TRUE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice()->getActiveInputChannels().isZero());
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::deviceSummaryLabel (workspace).getText().contains ("No input selected"));
}

TEST (WorkspaceDevice, TheTickNeverScansTheSoundHardware)
{
    // The sound hardware is asked when a device starts; the tick, 24 times a second, reuses that answer for the
    // noise reduction's input context.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    std::atomic<int> scans { 0 };
    // Every hardware scan goes through this hook and is counted.
    ombrel::platform::setAudioInputDevicesForTesting ([&scans] {
        ++scans;
        return noHardwareInputs();
    });
    writeSettings (0, { { "audioDevice", storedSetup (128, interfaceInput) } });

    MainComponent workspace (false, false);
    // Stops the workspace's own timers, so only the ticks called below run.
    ombrel::WorkspaceTestAccess::stopTimers (workspace);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);
    ASSERT_TRUE (workspace.getEngine().inputAllowed.load());
    // The count is taken after start-up, since starting the device may scan the hardware.
    const auto before = scans.load();
    // Fifty ticks is about two seconds at 24 ticks a second.
    for (int tick = 0; tick < 50; ++tick)
        workspace.timerCallback();
    EXPECT_EQ (scans.load(), before);
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::noiseContext (workspace).contains (interfaceInput)) << ombrel::WorkspaceTestAccess::noiseContext (workspace);

    // Without an input the context empties at the next tick.
    auto setup = ombrel::SelfCheckAccess::deviceManager (workspace).getAudioDeviceSetup();
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    // An empty string from setAudioDeviceSetup means the setup without an input was accepted.
    ASSERT_TRUE (ombrel::SelfCheckAccess::deviceManager (workspace).setAudioDeviceSetup (setup, true).isEmpty());
    workspace.timerCallback();
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::noiseContext (workspace).isEmpty()) << ombrel::WorkspaceTestAccess::noiseContext (workspace);
}

TEST (WorkspaceDevice, OnAJackServerAudioIsOnAndTheFirstPresetGoesLive)
{
    JackWorkspaceHome jackHome;
    // The test is skipped, not failed, when no JACK server can be run here.
    if (! jackHome.jack.available())
        GTEST_SKIP() << jackHome.jack.whyUnavailable();
    ASSERT_TRUE (jackHome.start());

    MainComponent workspace (false, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);
    EXPECT_EQ (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (workspace.getEngine().audioEnabled.load());

    // The preset is live once the live generation has caught up with the requested one, nothing is
    // pending and there is no error.
    const auto live = [&] {
        const auto status = workspace.getEngine().presetTransitionStatus();
        return status.liveGeneration == status.requestedGeneration && ! status.pending && status.error.isEmpty();
    };
    EXPECT_TRUE (pumpMessagesUntil (live, 2000)) << workspace.getEngine().presetTransitionStatus().error;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return presetRoad (workspace).requested() == 0; }, 1000))
        << "the MIDI poll finishes the transition";
    // After the transition the preset road has booked a request.
    EXPECT_NE (presetRoad (workspace).booked(), 0u);
}

} // namespace workspaceDeviceTest
