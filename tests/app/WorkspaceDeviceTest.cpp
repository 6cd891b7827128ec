#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "platform/AudioHardware.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

using ombrel::MainComponent;
using namespace korvane::test;

namespace
{
const juce::String testType { "Korvane Test" };
const juce::String testInput { "Built-in Mic" };
const juce::String testOutput { "Test Out" };

/** A device that opens with whatever it is asked for and offers the buffer sizes it was made with. It never calls
    back: these tests look at how the workspace sets it up. */
class TestDevice final : public juce::AudioIODevice
{
public:
    TestDevice (const juce::String& output, const juce::String& input, juce::Array<int> offered)
        : juce::AudioIODevice (output, testType), inputName (input), sizes (std::move (offered))
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        return inputName.isEmpty() ? juce::StringArray() : juce::StringArray { "In 1", "In 2" };
    }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return sizes; }
    int getDefaultBufferSize() override { return sizes.isEmpty() ? 512 : sizes.getLast(); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int bufferSize) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        currentSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        playing = true;
    }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::String inputName;
    juce::Array<int> sizes;
    juce::BigInteger activeInputs, activeOutputs;
    int currentSize = 0;
    bool opened = false;
    bool playing = false;
};

class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit TestDeviceType (juce::Array<int> offered) : juce::AudioIODeviceType (testType), sizes (std::move (offered)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return { wantInputNames ? testInput : testOutput };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        juce::ignoreUnused (asInput);
        return device != nullptr ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        return new TestDevice (output.isNotEmpty() ? output : testOutput, input, sizes);
    }

private:
    juce::Array<int> sizes;
};

/** Registers the test device type with every workspace built in its scope. */
struct TestDevices
{
    explicit TestDevices (juce::Array<int> offered)
    {
        MainComponent::deviceTypesHookForTesting() = [offered] (juce::AudioDeviceManager& manager) {
            manager.addAudioDeviceType (std::make_unique<TestDeviceType> (offered));
        };
    }
    ~TestDevices() { MainComponent::deviceTypesHookForTesting() = {}; }
};

/** The sound hardware reports the test input as the machine's own microphone. */
struct BuiltInMicrophone
{
    BuiltInMicrophone()
    {
        using namespace ombrel::platform;
        setAudioInputDevicesForTesting ([] {
            return std::optional<std::vector<AudioInputDeviceList>> (
                std::vector<AudioInputDeviceList> { { AudioInputDevice { testInput, 2, true } } });
        });
    }
    ~BuiltInMicrophone() { ombrel::platform::setAudioInputDevicesForTesting ({}); }
};

juce::String storedSetup (int bufferSize, bool withInput)
{
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    if (withInput)
    {
        xml.setAttribute ("audioInputDeviceName", testInput);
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

    for (const auto& c : { Case { { 96, 160 }, 0, 96 }, Case { { 64, 256 }, 0, 64 }, Case { { 64, 128, 256 }, 0, 128 },
                           Case { { 64, 256 }, 256, 256 } })
    {
        SCOPED_TRACE (juce::String (c.expected) + " from " + juce::String (c.offered.size()) + " sizes, stored " + juce::String (c.stored));
        TempHome home;
        EditionScope edition (0);
        TestDevices devices (c.offered);
        if (c.stored > 0)
            writeSettings (0, { { "audioDevice", storedSetup (c.stored, false) } });

        MainComponent workspace (false, false);
        auto* device = workspace.deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << workspace.deviceError;
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expected);
        EXPECT_TRUE (workspace.deviceSummaryLabel.getText().endsWith (juce::String (c.expected) + " samples"))
            << workspace.deviceSummaryLabel.getText();
    }
}

TEST (WorkspaceDevice, ABuiltInMicrophoneIsNeverTheInstrumentInput)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    BuiltInMicrophone microphone;
    writeSettings (0, { { "audioDevice", storedSetup (128, true) } });

    MainComponent workspace (false, false);
    ASSERT_NE (workspace.deviceManager.getCurrentAudioDevice(), nullptr) << workspace.deviceError;
    const auto setup = workspace.deviceManager.getAudioDeviceSetup();
    EXPECT_TRUE (setup.inputDeviceName.isEmpty());
    EXPECT_FALSE (setup.useDefaultInputChannels);
    EXPECT_TRUE (workspace.deviceManager.getCurrentAudioDevice()->getActiveInputChannels().isZero());
    EXPECT_TRUE (workspace.deviceSummaryLabel.getText().contains ("No input selected"));
}

TEST (WorkspaceDevice, OnAJackServerAudioIsOnAndTheFirstPresetGoesLive)
{
    JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);

    {
        juce::AudioDeviceManager probe;
        probe.setCurrentAudioDeviceType ("JACK", true);
        ASSERT_TRUE (probe.initialise (0, 2, nullptr, false).isEmpty());
        const auto setup = probe.getAudioDeviceSetup();
        ASSERT_TRUE (setup.outputDeviceName.isNotEmpty());
        juce::XmlElement xml ("DEVICESETUP");
        xml.setAttribute ("deviceType", "JACK");
        xml.setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
        xml.setAttribute ("audioInputDeviceName", setup.inputDeviceName);
        writeSettings (0, { { "audioDevice", xml.toString() } });
        probe.closeAudioDevice();
    }

    MainComponent workspace (false, false);
    ASSERT_NE (workspace.deviceManager.getCurrentAudioDevice(), nullptr) << workspace.deviceError;
    EXPECT_EQ (workspace.deviceManager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_TRUE (workspace.engine.audioEnabled.load());

    const auto live = [&] {
        const auto status = workspace.engine.presetTransitionStatus();
        return status.liveGeneration == status.requestedGeneration && ! status.pending && status.error.isEmpty();
    };
    EXPECT_TRUE (pumpMessagesUntil (live, 2000)) << workspace.engine.presetTransitionStatus().error;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return workspace.requestedTransition == 0; }, 1000))
        << "the MIDI poll finishes the transition";
    EXPECT_NE (workspace.bookedTransition, 0u);
}
