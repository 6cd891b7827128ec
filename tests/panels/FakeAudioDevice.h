#pragma once

#include <mutex>
#include <thread>

#include <juce_audio_devices/juce_audio_devices.h>

#include "platform/JackAudio.h"
#include "support/JackServer.h"

namespace korvane::test
{

/** What a fake device offers. */
struct FakeOffer
{
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> sizes { 64, 128, 256 };
    int latency = 96;
    bool separate = true;
    /** A rate the device refuses to open at, with this text. */
    double refusedRate = 0.0;
};

/** A device with two inputs and two outputs that runs its callback only when the test delivers blocks
    (from a thread of the test's, as a driver would from its own). Like a real driver it tells its
    callback when it starts and stops, and it can stop by itself as an unplugged interface does. */
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const FakeOffer& o) : juce::AudioIODevice (name, "Fake"), offer (o) {}
    ~FakeDevice() override { stop(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return offer.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return offer.sizes; }
    int getDefaultBufferSize() override { return offer.sizes.getFirst(); }
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int size) override
    {
        if (rate == offer.refusedRate)
            return "The device cannot run at this rate.";
        inputs = ins;
        outputs = outs;
        currentRate = rate > 0 ? rate : offer.rates.getFirst();
        currentSize = size > 0 ? size : getDefaultBufferSize();
        isOpenFlag = true;
        return {};
    }
    void close() override
    {
        stop();
        isOpenFlag = false;
    }
    bool isOpen() override { return isOpenFlag; }
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb != nullptr)
            cb->audioDeviceAboutToStart (this);
        const std::lock_guard<std::mutex> lock (running);
        callback = cb;
    }
    void stop() override
    {
        juce::AudioIODeviceCallback* stopped = nullptr;
        {
            const std::lock_guard<std::mutex> lock (running);
            std::swap (stopped, callback);
        }
        if (stopped != nullptr)
            stopped->audioDeviceStopped();
    }
    bool isPlaying() override
    {
        const std::lock_guard<std::mutex> lock (running);
        return callback != nullptr;
    }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return offer.latency; }
    int getInputLatencyInSamples() override { return offer.latency; }
    int getXRunCount() const noexcept override { return -1; }

    /** Runs `blocks` callbacks of the current buffer size; active input channel c carries
        `signal (c, n)` at its n-th sample since the first delivered block. Returns the outputs of
        the last block. */
    juce::AudioBuffer<float> deliver (int blocks, const std::function<float (int channel, int sample)>& signal)
    {
        const auto ins = inputs.countNumberOfSetBits(), outs = outputs.countNumberOfSetBits();
        juce::AudioBuffer<float> in (std::max (ins, 1), currentSize), out (std::max (outs, 1), currentSize);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < ins; ++c)
                for (int i = 0; i < currentSize; ++i)
                    in.setSample (c, i, signal (c, delivered + i));
            out.clear();
            for (int c = 0; c < outs; ++c)
                juce::FloatVectorOperations::fill (out.getWritePointer (c), 0.5f, currentSize);
            const std::lock_guard<std::mutex> lock (running);
            if (callback == nullptr)
                break;
            callback->audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), ins, out.getArrayOfWritePointers(),
                                                        outs, currentSize, {});
            delivered += currentSize;
        }
        return out;
    }

    /** The same, from a thread of its own that is joined before returning. */
    juce::AudioBuffer<float> deliverOnAudioThread (int blocks, const std::function<float (int, int)>& signal)
    {
        juce::AudioBuffer<float> out;
        std::thread audio ([&] { out = deliver (blocks, signal); });
        audio.join();
        return out;
    }

    /** Stops by itself, as an interface that is pulled out. */
    void unplug() { stop(); }

private:
    FakeOffer offer;
    juce::BigInteger inputs, outputs;
    double currentRate = 0;
    int currentSize = 0;
    bool isOpenFlag = false;
    int delivered = 0;
    std::mutex running;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeType : public juce::AudioIODeviceType
{
public:
    FakeType (juce::StringArray in, juce::StringArray out, FakeOffer o)
        : juce::AudioIODeviceType ("Fake"), inputs (std::move (in)), outputs (std::move (out)), offer (o)
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputs) const override { return wantInputs ? inputs : outputs; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d == nullptr ? -1 : (asInput ? inputs : outputs).indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return offer.separate; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        return name.isEmpty() ? nullptr : new FakeDevice (name, offer);
    }

private:
    juce::StringArray inputs, outputs;
    FakeOffer offer;
};

/** A device manager with only the fake type, its first output and input open with both channels each. */
struct FakeAudio
{
    juce::AudioDeviceManager manager;

    explicit FakeAudio (FakeOffer offer = {}, juce::StringArray inputs = { "Interface", "Other" },
                        juce::StringArray outputs = { "Interface", "Other" })
    {
        manager.addAudioDeviceType (std::make_unique<FakeType> (inputs, outputs, offer));
        manager.setCurrentAudioDeviceType ("Fake", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = inputs[0];
        setup.outputDeviceName = outputs[0];
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);
        manager.setAudioDeviceSetup (setup, true);
    }

    FakeDevice* device() { return dynamic_cast<FakeDevice*> (manager.getCurrentAudioDevice()); }
};

/** A device manager on a private JACK dummy server at 48 kHz and 128 samples, with two inputs and two
    outputs open: a real device whose callbacks run in real time on the server's thread. The device is the
    program's own JACK kind, as the workspace uses; the framework's restarts once the server's late notice
    of its port connections reaches the message loop, which ends whatever a test was recording. */
struct JackAudio
{
    JackServer server { 48000, 128 };
    juce::AudioDeviceManager manager;

    ~JackAudio() { manager.closeAudioDevice(); }

    /** Starts the server and opens the device; empty on success, else why not, with what the server printed. */
    juce::String open()
    {
        if (! server.start())
            return "the JACK server did not start: " + server.log();
        ombrel::platform::useOwnJackDevices (manager);
        manager.setCurrentAudioDeviceType ("JACK", true);
        if (const auto error = manager.initialise (2, 2, nullptr, false); error.isNotEmpty())
            return "the device did not open: " + error + "\n" + server.log();
        return {};
    }
};

} // namespace korvane::test
