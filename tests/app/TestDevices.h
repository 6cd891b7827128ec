#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "WorkspaceTestSupport.h"
#include "app/MainComponent.h"
#include "platform/AudioHardware.h"
#include "support/JackServer.h"

namespace korvane::test
{
inline const juce::String testType { "Korvane Test" };
inline const juce::String testInput { "Built-in Mic" };
inline const juce::String testOutput { "Test Out" };
/** A second input, never built in. */
inline const juce::String interfaceInput { "Test Interface In" };
/** How many input channels a test device with an input offers. */
inline int testInputChannelCount = 2;

/** Whether a test device calls back once started. */
enum class DevicePlay
{
    never,      ///< most tests look only at how the workspace sets the device up
    withSilence ///< a block of silent input a block's length apart, from a thread of the device's own
};

/** A device that opens with whatever it is asked for and offers the buffer sizes it was made with. Unless made to
    play, it never calls back. */
class TestDevice final : public juce::AudioIODevice
{
public:
    TestDevice (const juce::String& output, const juce::String& input, juce::Array<int> offered, DevicePlay play)
        : juce::AudioIODevice (output, testType), inputName (input), sizes (std::move (offered)), plays (play)
    {
    }
    ~TestDevice() override { stop(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 0; ! inputName.isEmpty() && i < testInputChannelCount; ++i)
            names.add ("In " + juce::String (i + 1));
        return names;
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
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        stop();
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        playing = true;
        if (plays == DevicePlay::withSilence && callback != nullptr)
        {
            running.store (true);
            player = std::thread ([this, callback] { play (*callback); });
        }
    }
    void stop() override
    {
        running.store (false);
        if (player.joinable())
            player.join();
        playing = false;
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    const juce::String inputName;

private:
    /** Calls back as hardware would, paced by the clock a device runs on. */
    void play (juce::AudioIODeviceCallback& callback)
    {
        const auto inputs = juce::jmax (1, activeInputs.countNumberOfSetBits());
        const auto outputs = juce::jmax (1, activeOutputs.countNumberOfSetBits());
        juce::AudioBuffer<float> input (inputs, currentSize), output (outputs, currentSize);
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * currentSize / getCurrentSampleRate()));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            input.clear();
            callback.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), inputs, output.getArrayOfWritePointers(),
                                                       outputs, currentSize, {});
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    juce::Array<int> sizes;
    const DevicePlay plays;
    juce::BigInteger activeInputs, activeOutputs;
    int currentSize = 0;
    bool opened = false;
    bool playing = false;
    std::atomic<bool> running { false };
    std::thread player;
};

class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit TestDeviceType (juce::Array<int> offered, DevicePlay play = DevicePlay::never)
        : juce::AudioIODeviceType (testType), sizes (std::move (offered)), plays (play)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray { testInput, interfaceInput } : juce::StringArray { testOutput, testInput };
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        auto* test = dynamic_cast<TestDevice*> (device);
        if (test == nullptr)
            return -1;
        return getDeviceNames (asInput).indexOf (asInput ? test->inputName : test->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        return new TestDevice (output.isNotEmpty() ? output : testOutput, input, sizes, plays);
    }

private:
    juce::Array<int> sizes;
    DevicePlay plays;
};

/** The sound hardware has no input of its own, as on a machine without a sound card; answered without asking ALSA,
    whose configuration a ThreadSanitizer build reads slowly (every library it opens makes the sanitizer list every
    loaded module again). */
inline std::optional<std::vector<ombrel::platform::AudioInputDeviceList>> noHardwareInputs()
{
    return std::vector<ombrel::platform::AudioInputDeviceList> { {}, {} };
}

/** Registers the test device type with every workspace built in its scope; the sound hardware answers with no input
    of its own. An isolated workspace waits for its first preset to play, so one that keeps a device that never
    plays waits its whole preset wait at the start. */
struct TestDevices
{
    explicit TestDevices (juce::Array<int> offered, DevicePlay play = DevicePlay::never)
    {
        ombrel::MainComponent::deviceTypesHookForTesting() = [offered, play] (juce::AudioDeviceManager& manager) {
            manager.addAudioDeviceType (std::make_unique<TestDeviceType> (offered, play));
        };
        ombrel::platform::setAudioInputDevicesForTesting (noHardwareInputs);
    }
    ~TestDevices()
    {
        ombrel::MainComponent::deviceTypesHookForTesting() = {};
        ombrel::platform::setAudioInputDevicesForTesting ({});
    }
};

/** The sound hardware reports the test input as the machine's own microphone; inside a TestDevices scope, whose answer
    it restores. */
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
    ~BuiltInMicrophone() { ombrel::platform::setAudioInputDevicesForTesting (noHardwareInputs); }
};

/** The stored device set-up of the running JACK server's default ports, as the workspace reads it; empty when the
    server cannot be opened. */
inline juce::String jackDeviceSetup()
{
    juce::AudioDeviceManager probe;
    probe.setCurrentAudioDeviceType ("JACK", true);
    if (probe.initialise (0, 2, nullptr, false).isNotEmpty())
        return {};
    const auto setup = probe.getAudioDeviceSetup();
    probe.closeAudioDevice();
    if (setup.outputDeviceName.isEmpty())
        return {};

    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", "JACK");
    xml.setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    xml.setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    return xml.toString();
}

/** A JACK dummy server at 48 kHz and 128 samples, and a private home on the guitar edition whose stored device set-up
    opens the server's default ports: what a workspace on a real device needs. A test skips when the server is not
    `available()`, then asserts `start()`. */
struct JackWorkspaceHome
{
    JackServer jack { 48000, 128 };
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };

    ::testing::AssertionResult start()
    {
        if (! jack.start())
            return ::testing::AssertionFailure() << jack.log();
        const auto setup = jackDeviceSetup();
        if (setup.isEmpty())
            return ::testing::AssertionFailure() << "no client could open the server's default ports";
        writeSettings (0, { { "audioDevice", setup } });
        return ::testing::AssertionSuccess();
    }
};

} // namespace korvane::test
