#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/CalibrationReadings.h"
#include "model/ParametricEq.h"
#include "model/State.h"
#include "panels/AssistEqEditor.h"
#include "panels/MeasurementSession.h"
#include "panels/ToneAssist.h"

namespace ombrel
{

class Engine;

/** The content of the Tone Assist dialog: edits one equaliser curve of the live rig, either the
    six-band instrument input EQ (input mode) or the ten-band Tone Assist EQ of one voice.

    For a guitar rig it measures a dry phrase through the engine and suggests a starting curve.
    Every audible change before Apply is a preview written so that it can be taken out exactly:
    values that still equal what the preview wrote go back, values changed elsewhere meanwhile stay.
    For another edition's rig it is a plain parametric EQ.

    Message thread only; it polls the engine's measurement with its own 15 Hz timer. */
class ToneAssistPanel : public juce::Component, public juce::Timer
{
    Engine& engine;

public:
    /** `voice` is the id of the routing step whose voice owns the edited EQ, 0 for the root State
        (always 0 in input mode). */
    ToneAssistPanel (Engine& engine, bool inputMode, int voice);
    /** Stops a running measurement and takes any preview out of the rig. */
    ~ToneAssistPanel() override;

    /** Receives the full State on Apply; without it the panel hands it to the engine itself. */
    std::function<void (const State&)> onApply;
    /** A preview was written or taken out. */
    std::function<void()> onPreviewChanged;
    /** Asks the owner to close the dialog. */
    std::function<void()> onClose;
    /** The millisecond counter that times a stalled measurement; tests advance their own. */
    std::function<double()> clock;

    /** `full` with the panel's un-applied preview taken out (inside the edited voice when the
        rig is a graph): what may be stored while a preview plays. */
    State stateForSaving (const State& full) const;
    /** The rig changed under the panel: the preview comes out and only Cancel works from now on. */
    void invalidatePreview();

    void startMeasurement();
    /** Takes a finished measurement as the panel's own, as its timer does when one completes: one
        taken while none runs belongs to the engine's present input channel and sample rate; a
        suggestion follows while that context still holds. */
    void acceptMeasurement (const CalibrationReadings& measured);
    void generateSuggestion();
    void previewAfter();
    void showBefore();
    void apply();
    void reset();
    /** Cancel and Escape: stops a measurement, takes the preview out and asks to close. */
    void cancel();

    /** The curve to preview or apply: the editor's, with the output gain of the compensation slider
        (0 in input mode). */
    ParametricEq::Settings draft() const;

    /** The panel's measurement: running, or the last one taken. */
    const MeasurementSession& measurement() const noexcept { return session; }

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    const bool inputMode;
    const int voice;
    /** The edited rig belongs to the guitar edition: measurement and suggestions are offered. */
    const bool guitarRig;

    bool rigCurrent = true;
    bool previewLive = false;
    bool showingAfter = false;
    State beforeState;
    State previewState;
    ToneAssist::Suggestion suggestion;

    juce::Label title, intro, note, progressLabel, compensationLabel;
    juce::TextButton measureButton { "Measure guitar" }, suggestButton { "Suggest EQ" }, beforeButton { "Before" },
        afterButton { "After" }, resetButton { "Reset curve" }, cancelButton { "Cancel" }, applyButton { "Apply EQ" };
    juce::ComboBox duration;
    AssistStyleControls styleControls;
    AssistEqEditor editor;
    juce::Slider compensation;

private:
    MeasurementSession session;

    /** The edited State: the voice of `voice` when it exists, else the root State. */
    State readState() const;
    /** The State to hand to the engine for an edited State: the voice's Tone Assist EQ put into the
        engine's current root State, or the edited State itself when it is the root. */
    State fullState (const State& edited) const;
    /** Step of stateForSaving on the edited State itself. */
    State withoutPreview (State edited) const;
    void writePreview (const ParametricEq::Settings& curve);
    void auditionDraft();
    void restorePreview();
    bool refreshMeasurementContext();
    void updateButtons();
    void setStatus (const juce::String& text);
    double displaySampleRate() const;
    int durationSeconds() const;

    friend struct SelfCheckAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToneAssistPanel)
};

} // namespace ombrel
