#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

class Engine;
struct State;

/** The acoustic edition's live tools: the blend of the pickup with a microphone input, a dynamic EQ
    against resonances, the ringing finder with its notch suggestion, a compact session looper and the
    import of a measured body impulse response.

    The blend, the looper and the finder are engine atomics written directly. The dynamic EQ and the
    notch are rig parameters: each change is made on a fresh copy of the engine's State and handed to
    the owner through onStateEdited. Message thread only. */
class AcousticLivePanel : public juce::Component, public juce::Timer
{
public:
    std::function<void (const State&)> onStateEdited;
    /** A blend setting changed; the owner stores the blend. */
    std::function<void()> onSettingsChanged;
    std::function<void()> onImportBodyIR;

    /** One labelled slider. */
    struct Control
    {
        juce::Label label;
        juce::Slider slider;
    };

    /** The blend, dynamic EQ and loop level controls, in this order. */
    enum ControlIndex
    {
        pickupLevel,
        micLevel,
        pickupDelay,
        dynamicFrequency,
        dynamicQ,
        dynamicThreshold,
        dynamicRange,
        loopLevel
    };

    std::array<Control, 8> controls;

    /** `inputChannelNames` are the open device's inputs (empty without a device). */
    AcousticLivePanel (Engine& engine, const juce::StringArray& inputChannelNames);
    /** Cancels a running ringing search; leaves everything else as it is. */
    ~AcousticLivePanel() override;

    /** Refreshes the button states and the status line from the engine. */
    void timerCallback() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label title, description, status;
    juce::ComboBox channelBox;
    juce::ToggleButton blendToggle { "Blend pickup + microphone" }, invertToggle { "Invert mic" },
        dynamicToggle { "Enable dynamic EQ / reduce resonances only above threshold" };
    juce::TextButton recordButton { "Record new" }, playButton { "Play" }, overdubButton { "Overdub" },
        stopButton { "Stop" }, clearButton { "Clear" }, listenButton { "Listen for ringing" },
        applyButton { "Apply suggestion to Notch 2" }, importButton { "Import measured body IR..." };

private:
    Engine& engine;

    void add (int index, const char* labelText, double min, double max, double step, double value,
              std::function<void (float)> onChange, const char* suffix);
    void editState (const std::function<void (State&)>& change);
    void settingsChanged();
    void listenForRinging();
    void applySuggestion();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AcousticLivePanel)
};

} // namespace ombrel
