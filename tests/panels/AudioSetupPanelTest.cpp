#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "panels/AudioSetupPanel.h"
#include "platform/AudioHardware.h"

namespace audioSetupPanelTest
{
using korvane::test::OnScreen;
using ombrel::AudioSetupPanel;

namespace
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

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& name, const FakeOffer& o) : juce::AudioIODevice (name, "Fake"), offer (o) {}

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
    void close() override { isOpenFlag = false; }
    bool isOpen() override { return isOpenFlag; }
    void start (juce::AudioIODeviceCallback* cb) override { callback = cb; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return offer.latency; }
    int getInputLatencyInSamples() override { return offer.latency; }
    int getXRunCount() const noexcept override { return -1; }

private:
    FakeOffer offer;
    juce::BigInteger inputs, outputs;
    double currentRate = 0;
    int currentSize = 0;
    bool isOpenFlag = false;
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

/** A device manager with only the fake type, its first output and input open. */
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
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        manager.setAudioDeviceSetup (setup, true);
    }
};

juce::Array<juce::MidiDeviceInfo> midiInputs (int count)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (int i = 0; i < count; ++i)
        list.add ({ "Pedal " + juce::String (i + 1), "fake-midi-" + juce::String (i) });
    return list;
}
} // namespace

TEST (AudioSetupPanel, UseLowBufferChoosesTheFirstSizeOfAtLeast64)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        juce::Array<int> sizes;
        int chosen;
    };
    const Case cases[] { { { 32, 48, 96, 128 }, 96 }, { { 16, 32 }, 32 }, { { 64, 128 }, 64 }, { { 256, 64, 32 }, 64 } };
    for (const auto& c : cases)
    {
        FakeOffer offer;
        offer.sizes = c.sizes;
        FakeAudio audio (offer);
        AudioSetupPanel panel (audio.manager);
        OnScreen screen (panel);
        OnScreen::click (panel.lowBufferButton);
        EXPECT_EQ (audio.manager.getAudioDeviceSetup().bufferSize, c.chosen);
        EXPECT_EQ (panel.bufferBox.getText(), juce::String (c.chosen) + " samples");
    }
}

TEST (AudioSetupPanel, ListsRatesDevicesAndAdvice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    EXPECT_EQ (panel.systemBox.getText(), "Fake");
    EXPECT_EQ (panel.rateBox.getNumItems(), 2);
    EXPECT_EQ (panel.rateBox.getItemText (0), "44.1 kHz");
    EXPECT_EQ (panel.rateBox.getItemText (1), "48 kHz");
    EXPECT_EQ (panel.inputBox.getItemText (0), "No instrument input");
    EXPECT_EQ (panel.inputBox.getText(), "Interface");
    EXPECT_EQ (panel.outputBox.getText(), "Interface");
    EXPECT_EQ (panel.readoutText(), "Driver I/O  4.4 ms (reported)\nAudio CPU  0.0%    Dropouts  n/a");
    EXPECT_TRUE (panel.adviceText().startsWith ("Built-in computer microphones are unavailable as instrument inputs. "
                                                "Use your interface's"));

    // A separate output device adds the buffering advice.
    OnScreen screen (panel);
    panel.outputBox.grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().outputDeviceName == "Other"; }, 2000));
    EXPECT_TRUE (panel.adviceText().contains ("Separate input/output devices can add buffering. "));

    // "No instrument input": no input device and no input channels.
    panel.inputBox.grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().inputDeviceName.isEmpty(); }, 2000));
    EXPECT_TRUE (audio.manager.getAudioDeviceSetup().inputChannels.isZero());

    // Choosing a rate applies it.
    panel.rateBox.grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().sampleRate == 48000.0; }, 2000));
}

TEST (AudioSetupPanel, ATypeWithoutSeparateDevicesUsesTheChosenNameForBoth)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeOffer offer;
    offer.separate = false;
    FakeAudio audio (offer);
    AudioSetupPanel panel (audio.manager);
    OnScreen screen (panel);
    panel.outputBox.grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil (
        [&] { return audio.manager.getAudioDeviceSetup().outputDeviceName == "Other"; }, 2000));
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Other");
}

TEST (AudioSetupPanel, HeightFollowsTheMidiInputs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio;
    AudioSetupPanel panel (audio.manager);
    const auto advice = panel.adviceHeight (720);
    EXPECT_GE (advice, 52);
    EXPECT_EQ (panel.getHeight(), 456 + advice) << "no MIDI input: 56 px of hints";

    juce::DialogWindow dialog ("Audio", juce::Colours::black, true, false);
    dialog.setContentNonOwned (&panel, true);
    struct Case
    {
        int inputs, height;
    };
    for (const auto& c : { Case { 3, 518 }, Case { 4, 544 }, Case { 0, 456 } })
    {
        panel.midiInputs = [n = c.inputs] { return midiInputs (n); };
        panel.update();
        EXPECT_EQ (panel.midiToggles.size(), (size_t) c.inputs);
        EXPECT_EQ (panel.getWidth(), 720);
        EXPECT_EQ (panel.getHeight(), c.height + panel.adviceHeight (720)) << c.inputs << " inputs";
    }
    dialog.clearContentComponent();
}

TEST (AudioSetupPanel, BuiltInMicrophonesAreNeverOfferedOrKept)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrel::platform::setAudioInputDevicesForTesting ([] {
        ombrel::platform::AudioInputDeviceList list { { "Laptop Mic", 2, true }, { "Interface", 2, false } };
        return std::optional<std::vector<ombrel::platform::AudioInputDeviceList>> ({ list });
    });
    FakeAudio audio ({}, { "Laptop Mic", "Interface" }, { "Interface" });
    EXPECT_EQ (audio.manager.getAudioDeviceSetup().inputDeviceName, "Laptop Mic");
    {
        AudioSetupPanel panel (audio.manager);
        EXPECT_TRUE (audio.manager.getAudioDeviceSetup().inputDeviceName.isEmpty()) << "dropped at opening";
        for (int i = 0; i < panel.inputBox.getNumItems(); ++i)
            EXPECT_NE (panel.inputBox.getItemText (i), "Laptop Mic");
        EXPECT_EQ (panel.inputBox.getText(), "No instrument input");
    }
    ombrel::platform::setAudioInputDevicesForTesting ({});
}

TEST (AudioSetupPanel, WithoutADeviceTheReadoutSaysSo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager manager;
    AudioSetupPanel panel (manager);
    EXPECT_EQ (panel.readoutText(), "No audio device selected.");
    EXPECT_FALSE (panel.rateBox.isEnabled());
    EXPECT_FALSE (panel.bufferBox.isEnabled());
    EXPECT_FALSE (panel.lowBufferButton.isEnabled());
}

TEST (AudioSetupPanel, Snapshot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio ({}, { "Interface", "Other" }, { "Other", "Interface" });
    AudioSetupPanel panel (audio.manager);
    panel.midiInputs = [] { return midiInputs (3); };
    panel.update();
    panel.setSize (720, 518 + panel.adviceHeight (720));
    OnScreen screen (panel);
    const auto image = korvane::test::snapshot (panel, "audio-setup-midi");
    ASSERT_TRUE (image.isValid());
}

TEST (AudioSetupPanel, AFailedSetupReplacesTheAdvice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeOffer offer;
    offer.refusedRate = 48000.0;
    FakeAudio audio (offer);
    AudioSetupPanel panel (audio.manager);
    OnScreen screen (panel);
    panel.rateBox.grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return panel.lastDeviceError().isNotEmpty(); }, 2000));
    EXPECT_EQ (panel.adviceText(), "The device cannot run at this rate.");
}

} // namespace audioSetupPanelTest
