#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/State.h"
#include "panels/AssistEqEditor.h"

namespace ombrel
{

class Engine;

/** The input setup of the bass and acoustic editions: the input trim and the six-band instrument
    input EQ, and for an acoustic rig the body and feedback controls (low cut, two notches,
    polarity) with the way to the acoustic live tools.

    It has no preview and no undo of its own: every change starts from the engine's current State,
    so edits made elsewhere meanwhile stay, and is committed at once through onCommit, whose owner
    records it in the undo history. Message thread only. */
class InstrumentSetupPanel : public juce::Component
{
public:
    explicit InstrumentSetupPanel (Engine& engine);
    ~InstrumentSetupPanel() override;

    /** Receives every State the panel writes; without it the panel hands it to the engine. */
    std::function<void (const State&)> onCommit;
    /** "Dual input & live tools..." was pressed. */
    std::function<void()> onOpenLiveTools;

    /** A labelled slider bound to one float field of the rig. */
    struct Control
    {
        juce::Label label;
        juce::Slider slider;
        float State::*member = nullptr;
    };

    /** Adds the next control, showing the bound field of the engine's current State. */
    void addControl (const char* name, float State::*member, double min, double max, double step, const char* suffix);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The rig at construction is an acoustic one; otherwise the bass layout is used. */
    const bool acoustic;
    std::array<Control, 8> controls;
    int controlCount = 0;

    juce::Label title, description, sectionLabel;
    juce::ToggleButton polarityToggle { "Invert polarity" };
    juce::TextButton liveToolsButton { "Dual input & live tools..." };
    AssistEqEditor editor;

private:
    Engine& engine;
    std::array<juce::Rectangle<int>, 2> notchGroups;

    void commit (const std::function<void (State&)>& change);

    friend struct SelfCheckAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentSetupPanel)
};

} // namespace ombrel
