#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The "Audio & MIDI" page: audio system, instrument input, output, sample rate, buffer size and the
    MIDI inputs, applied at once to the workspace's device manager, with what the driver reports about
    latency, load and dropouts. Built-in microphones are never offered or accepted as the instrument
    input. It re-reads the device state twice a second. Message thread only. */
class AudioSetupPanel : public juce::Component, public juce::Timer
{
public:
    /** The MIDI inputs to list; by default the system's. */
    std::function<juce::Array<juce::MidiDeviceInfo>()> midiInputs;

    explicit AudioSetupPanel (juce::AudioDeviceManager& deviceManager);
    ~AudioSetupPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Re-reads the device manager and the MIDI inputs into the controls. */
    void update();
    /** Applies the input (true) or output (false) box's choice. */
    void changeDevice (bool input);
    /** Drops a built-in microphone from the device setup. */
    void removeInternalInput();
    /** Chooses the smallest offered buffer of at least 64 samples (the largest when all are smaller). */
    void useLowBuffer();
    /** The height the advice needs at `width`. */
    int adviceHeight (int width) const;

    juce::String readoutText() const { return readout.getText(); }
    juce::String adviceText() const { return advice.getText(); }
    const juce::String& lastDeviceError() const noexcept { return deviceError; }

    juce::ComboBox systemBox, inputBox, outputBox, rateBox, bufferBox;
    juce::TextButton lowBufferButton { "Use low buffer" };
    std::vector<std::unique_ptr<juce::ToggleButton>> midiToggles;

private:
    juce::AudioDeviceManager& deviceManager;
    bool updating = false;
    juce::String deviceError;
    juce::StringArray inputNames, outputNames;
    juce::Array<double> sampleRates;
    juce::Array<int> bufferSizes;
    juce::StringArray midiKeys;
    juce::Array<juce::MidiDeviceInfo> midiDevices;

    juce::Label title;
    juce::Label captions[6];
    juce::Viewport midiList;
    juce::Component midiContent;
    juce::Label noMidiTitle, noMidiHint;
    juce::Label readout, advice;
    juce::Rectangle<int> midiCard, adviceCard;

    void populate (juce::ComboBox&, const juce::StringArray& items, const juce::String& current, const char* noneText);
    void layoutMidi();
    int midiListHeight() const;
    void apply (const juce::AudioDeviceManager::AudioDeviceSetup& setup);

    friend struct SelfCheckAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSetupPanel)
};

} // namespace ombrel
