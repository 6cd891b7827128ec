#include <gtest/gtest.h>

#include "engine/DevicePolicy.h"
#include "platform/AudioHardware.h"
#include "engine/EngineTestSupport.h"
#include "platform/JackAudio.h"
#include "support/JackPorts.h"
#include "support/JackServer.h"

namespace devicePolicyTest
{
using namespace ombrel;
using platform::AudioInputDevice;
using platform::AudioInputDeviceList;

namespace
{
// Answers the hardware query from a table for the life of the fixture.
struct HardwareTable
{
    explicit HardwareTable (std::optional<std::vector<AudioInputDeviceList>> table)
    {
        platform::setAudioInputDevicesForTesting ([table] { return table; });
    }
    ~HardwareTable() { platform::setAudioInputDevicesForTesting ({}); }
};

/** Counts the blocks the open device has run. */
struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int outputCount, int samples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < outputCount; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], samples);
        blocks.fetch_add (1);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    /** Waits until the device has run a few blocks since the last call. Closing a device stops JACK's process thread
        by cancelling it, and under the thread sanitizer that thread may still be inside its first blocks' race check
        (JUCE's own port race, suppressed), which a cancellation there aborts; a few blocks in, it is past it. */
    bool ranAFewBlocks()
    {
        const auto from = blocks.load();
        return korvane::test::waitFor ([&] { return blocks.load() >= from + 4; }, std::chrono::seconds (10));
    }

    std::atomic<int> blocks { 0 };
};

juce::StringArray listOf (std::initializer_list<const char*> names)
{
    juce::StringArray result;
    for (auto* name : names)
        result.add (name);
    return result;
}
} // namespace

TEST (DevicePolicy, AlikeBuiltInDevicesAreNumberedLikeTheDeviceList)
{
    HardwareTable table (std::vector<AudioInputDeviceList> {
        { { "Mic", 2, true }, { "Scarlett 2i2 USB", 2, false }, { "Mic", 1, true }, { "Line", 0, true } },
        { { "HDA Intel PCH, ALC3246 Analog; Front", 2, true }, { "pipewire", 64, false } } });

    EXPECT_EQ (internalMicrophoneDevices(),
               listOf ({ "Mic (1)", "Mic (2)", "HDA Intel PCH, ALC3246 Analog; Front" }));

    struct Case { const char* name; bool builtIn; };
    for (const auto& c : { Case { "Mic", false }, Case { "Mic (1)", true }, Case { "Mic (2)", true },
                           Case { "mic (1)", false }, Case { "", false }, Case { "Line", false },
                           Case { "Scarlett 2i2 USB", false }, Case { "pipewire", false } })
        EXPECT_EQ (isInternalMicrophone (c.name), c.builtIn) << c.name;

    EXPECT_EQ (filterInputDevices (listOf ({ "Mic (1)", "Scarlett 2i2 USB", "Mic (2)", "MIC (1)" })),
               listOf ({ "Scarlett 2i2 USB", "MIC (1)" }));
}

TEST (DevicePolicy, WithoutBuiltInDevicesOrHardwareNothingIsRemoved)
{
    const auto names = listOf ({ "Scarlett 2i2 USB", "system", "Mic" });
    {
        // An interface whose kind cannot be told counts as plugged in.
        HardwareTable table (std::vector<AudioInputDeviceList> { { { "Scarlett 2i2 USB", 2, false } } });
        EXPECT_TRUE (internalMicrophoneDevices().isEmpty());
        EXPECT_EQ (filterInputDevices (names), names);
    }
    {
        HardwareTable table (std::nullopt); // the card list could not be read
        EXPECT_TRUE (internalMicrophoneDevices().isEmpty());
        EXPECT_FALSE (isInternalMicrophone ("Mic"));
        EXPECT_EQ (filterInputDevices (names), names);
    }
}

TEST (DevicePolicy, OnlyOnBoardCodecDriversCountAsBuiltIn)
{
    struct Case { const char* driver; bool builtIn; };
    for (const auto& c : { Case { "HDA-Intel", true }, Case { "sof-hda-dsp", true }, Case { "USB-Audio", false },
                           Case { "hda-intel", false }, Case { "Dummy", false }, Case { "", false } })
        EXPECT_EQ (platform::isOnBoardCodecDriver (c.driver), c.builtIn) << c.driver;
}

// The running device's input decides, on a real JACK server (dummy backend).
TEST (DevicePolicy, InstrumentInputOfTheRunningDeviceOnJack)
{
    korvane::test::JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    BlockCounter counter; // outlives the manager, which may still call it
    juce::AudioDeviceManager manager;
    ombrel::platform::useOwnJackDevices (manager);
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_TRUE (manager.initialise (2, 2, nullptr, false).isEmpty());
    ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
    manager.addAudioCallback (&counter);
    ASSERT_TRUE (counter.ranAFewBlocks());
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto inputName = manager.getAudioDeviceSetup().inputDeviceName;
    ASSERT_TRUE (inputName.isNotEmpty());

    {
        HardwareTable table (std::vector<AudioInputDeviceList> { { { "Mic", 2, true } } });
        EXPECT_TRUE (instrumentInputAllowed (manager, device));
        EXPECT_FALSE (instrumentInputAllowed (manager, nullptr));
    }
    {
        // The same device reported as the machine's own codec.
        HardwareTable table (std::vector<AudioInputDeviceList> { { { inputName, 2, true } } });
        EXPECT_FALSE (instrumentInputAllowed (manager, device));
    }

    // An external device whose inputs are all switched off cannot feed the rig.
    auto setup = manager.getAudioDeviceSetup();
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    ASSERT_TRUE (manager.setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (counter.ranAFewBlocks());
    device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    HardwareTable table (std::vector<AudioInputDeviceList> {});
    EXPECT_FALSE (instrumentInputAllowed (manager, device));
    manager.removeAudioCallback (&counter);
    manager.closeAudioDevice();
}

} // namespace devicePolicyTest
