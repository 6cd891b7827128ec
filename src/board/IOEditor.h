#pragma once

#include "board/MeterDisplay.h"
#include "engine/NoiseReduction.h"
#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{

/** The editor of the board's ports: the input side (port 0) or an output side (ports 1 and 2). The workspace
    pushes the rig, the devices and the noise reduction in and receives edits through the callbacks. */
class IOEditor : public juce::Component
{
public:
    IOEditor();
    ~IOEditor() override;

    /** Shows a port for the State without notifying. */
    void setState (int port, const State&);

    /** Stores the device lists and selections and shows them. */
    void setDevices (const juce::StringArray& inputDevices, const juce::StringArray& outputDevices,
                     const juce::String& currentInputDevice, const juce::String& currentOutputDevice,
                     const juce::StringArray& inputChannels, int selectedChannel,
                     const juce::StringArray& activeOutputChannels);

    /** Shows the noise reduction without notifying. */
    void setNoiseReduction (const NoiseReductionSettings&, const NoiseReductionStatus&);

    /** Stores the meter and spectrum of port 0..2 (clamped). */
    void setPortReadings (int port, const MeterDisplayState&, const SpectrumDisplayState&);

    void resized() override;

    // Callbacks set by the workspace; each is skipped while empty.
    std::function<void (const State&)> onStateEdited;
    std::function<void (bool isInput, juce::String name)> onDeviceChosen;
    std::function<void (int channel)> onChannelChosen;
    std::function<void()> onRecord;
    std::function<void()> onDeviceSettings;
    std::function<void (bool global)> onScopeChanged;
    std::function<void()> onInputSetup;
    std::function<void (juce::String text)> onMessage;
    std::function<void (const NoiseReductionSettings&)> onNoiseReductionChanged;
    std::function<void()> onLearnNoise;
    std::function<void()> onCancelNoiseLearning;
    std::function<void()> onResetNoiseProfile;
    std::function<void (bool on)> onListenRemoved;

    int port = 0;               // 0 the input side, 1 or 2 an output side
    State editedState;
    juce::StringArray inputDevices, outputDevices, inputChannels, activeOutputChannels;
    juce::String currentInputDevice, currentOutputDevice;
    int selectedChannel = 0;
    NoiseReductionSettings noiseSettings;
    NoiseReductionStatus noiseStatus;
    std::array<MeterDisplayState, 3> portMeters;
    std::array<SpectrumDisplayState, 3> portSpectra;

    juce::TextButton recordButton { "Record input + output" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IOEditor)
};

} // namespace ombrel
