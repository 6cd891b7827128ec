#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

class Engine;

/** The metronome dialog's content: the engine's click on or off, beats per bar, the outputs that carry
    it and its level. It keeps no state: each control starts from one of the engine's metronome atomics
    and writes it back on every change, so the practice panel's strip and this panel share one setting.
    Message thread only. */
class MetronomePanel : public juce::Component
{
public:
    /** Builds the controls from the engine's values without writing anything back. */
    explicit MetronomePanel (Engine& engine);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Engine& engine;
    juce::Label title, description;
    juce::ToggleButton clickToggle { "Click on" };
    juce::Label beatsLabel, destinationLabel, levelLabel;
    juce::ComboBox beatsBox, destinationBox;
    juce::Slider levelSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomePanel)
};

} // namespace ombrel
