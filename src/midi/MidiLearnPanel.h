#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/MidiDeviceLists.h"
#include "midi/MidiRouter.h"
#include "model/State.h"

namespace ombrel
{

/** Ties one parameter of the audible preset to a MIDI control by learning: listens for the next Control Change,
    shows where it came from, and lets the player set the range, encoder format, pickup and direction before the
    owner stores the binding in the preset.

    While the panel exists the router is armed for learning and swallows every CC, so a control being learnt
    never moves a parameter on the way. Message thread only; the capture comes through the router's atomics. */
class MidiLearnPanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int panelWidth = 640, panelHeight = 412;

    MidiLearnPanel (MidiRouter& router, const State& audible, const juce::String& parameterKey, int instanceId,
                    MidiDeviceLists devices = MidiDeviceLists::system());
    ~MidiLearnPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Stores (remove false) or removes the binding; a failure's message is shown by "Save mapping". */
    std::function<juce::Result (const MidiBinding&, bool remove)> onSave;
    std::function<void()> onClose;

    /** Listens again for one control. */
    void learnAgain();
    void saveMapping();

    /** The key in words: "volumePosition" reads "Volume Position". */
    static juce::String keyInWords (const juce::String& key);

    MidiBinding binding;
    bool canSave = false;

    juce::Label title, help, status, rangeHeading;
    juce::TextEditor minimumEditor, maximumEditor;
    juce::ComboBox encoderFormat;
    juce::ToggleButton pickupToggle { "Pickup / prevent parameter jumps" }, invertToggle { "Invert" };
    juce::TextButton learnAgainButton { "Learn again" }, saveButton { "Save mapping" }, removeButton { "Remove" },
        cancelButton { "Cancel" };

private:
    void formatChanged();

    MidiRouter& router;
    MidiDeviceLists devices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnPanel)
};

} // namespace ombrel
