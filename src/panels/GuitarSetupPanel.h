#pragma once

#include <functional>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/CalibrationReadings.h"
#include "model/ParametricEq.h"
#include "model/State.h"
#include "panels/AssistEqEditor.h"
#include "panels/MeasurementSession.h"

namespace ombrel
{

class Engine;

/** The input setup of the guitar edition. It measures a dry phrase (and the live rig's output
    during it) through the engine and offers, each on a button press: an input trim, a master level
    with headroom, a six-band input EQ suggestion, and a saved guitar reference that another guitar or
    pickup can be matched against. "Undo setup" puts back exactly the sections the panel changed.
    It also hosts a direct editor of the input EQ.

    A measurement belongs to the input channel and sample rate it was taken at: when either changes it
    expires. Message thread only; it polls the measurement with its own 15 Hz timer. */
class GuitarSetupPanel : public juce::Component, public juce::Timer
{
    Engine& engine;

public:
    /** `guitarReference` is the parsed stored record, or a void var without one. */
    GuitarSetupPanel (Engine& engine, const juce::var& guitarReference);
    /** Stops the timer and a running measurement. */
    ~GuitarSetupPanel() override;

    /** Receives every State the panel writes; without it the panel hands it to the engine. */
    std::function<void (const State&)> onStateEdited;
    /** Receives a newly saved guitar reference record. */
    std::function<void (const juce::var&)> onReferenceSaved;
    /** "Preview Tone Assist" was pressed. */
    std::function<void()> onOpenToneAssist;
    /** The millisecond counter that times a stalled measurement; tests advance their own. */
    std::function<double()> clock;

    void startMeasurement();
    void acceptMeasurement (const CalibrationReadings& measured);
    /** False when the input channel or sample rate changed and the measurement expired. */
    bool refreshMeasurementContext();
    void applyInputTrim();
    void applyMasterLevel();
    void saveMeasuredReference();
    void matchReference();
    void generateInputSuggestion();
    void applyInputCurve (const ParametricEq::Settings& curve);
    void undoSetup();
    void commit (const State& edited);
    void updateButtons();
    void updateReadout();

    /** The panel's measurement: running, or the last one taken. */
    const MeasurementSession& measurement() const noexcept { return session; }

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    bool trimApplied = false;
    bool masterSuggestionFresh = false;
    bool trimChanged = false, masterChanged = false, inputEqChanged = false;
    std::optional<State> baseline;
    CalibrationReadings referenceReadings;
    bool hasReference = false;

    juce::Label title, instructions, readout, referenceCaption, status;
    juce::TextButton previewToneAssistButton { "Preview Tone Assist" }, measureButton { "Measure guitar" },
        suggestButton { "Apply suggested EQ" }, saveReferenceButton { "Save guitar reference" },
        trimButton { "Apply input trim" }, masterButton { "Apply master level" },
        matchButton { "Match saved reference" }, resetEqButton { "Reset input EQ" }, undoButton { "Undo setup" };
    juce::ComboBox duration;
    AssistStyleControls styleControls;
    AssistEqEditor editor;
    juce::TextEditor nameField;

private:
    MeasurementSession session;

    float livePeakDb() const;
    int durationSeconds() const;
    /** The State to change: the engine's present one, the first change keeping it for Undo. */
    State stateToChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuitarSetupPanel)
};

} // namespace ombrel
