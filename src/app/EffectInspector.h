#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/EffectInspectorLayout.h"
#include "dsp/NamBackend.h"
#include "model/Preset.h"
#include "ui/AssignableSlider.h"
#include "ui/IconButtons.h"

namespace ombrel
{

struct SavedTone;

/** The detail panel of the selected effect: its title and description, the power switch, the mode row and up to
    eight knobs, laid out inside the panel's bounds. It edits nothing itself: every change the player makes leaves
    through `onEdit` as a whole edited State, and every other action through its callback. Message thread only.

    The owner pushes the shown effect in with `show` (which rebuilds the controls) or `showValues` (which only
    writes the knobs' values), and reads the edited effect's current state back through `currentState` at the
    moment of an edit, so that an edit never carries a stale copy of the rest of the rig. The knobs' ranges come
    from the rig's parameter table (`Preset::floatParameters`), never from the inspector. */
class EffectInspector final : public juce::Component
{
public:
    EffectInspector();
    ~EffectInspector() override;

    //==============================================================================================
    /** Rebuilds title, description, knobs and selectors for effect `type` of `edited`. A voice of a routed rig
        (`routedVoice`) is titled by its own name. */
    void show (const State& edited, int type, bool routedVoice);
    /** Writes the knobs' values from `edited` without notification, then the delay's synced time. */
    void showValues (const State& edited);
    /** The power switch and the move buttons: whether the effect is in the rig and switched on, and whether it
        can move one place left or right in its lane. */
    void showPlace (bool present, bool enabled, bool movesLeft, bool movesRight);

    /** Places the contents inside the component's bounds and shows them when `shown`. Returns the panel's
        rectangles in the component's own coordinates, so that the owner can place what it keeps beside them. */
    EffectInspectorLayout layOut (bool shown);
    /** Height the contents ask for; `frequencyViewOpen` asks for room for the frequency view. */
    int heightNeed (bool frequencyViewOpen) const;

    /** The level metadata of the shown capture (the NAM pedal's or the amplifier's), read again only when its
        path or the file's stamp changed. */
    NamBackend::Calibration calibrationOf (const State& edited);

    /** The effect type shown, as given to the last `show`. */
    int shownType() const noexcept { return type; }

    //==============================================================================================
    /** One edit of the shown effect: the whole edited State; `mergeable` when it continues the undo step the
        previous edit of the same drag opened; `rebuild` when the controls must be rebuilt for it. */
    struct Edit
    {
        State edited;
        bool mergeable = false;
        bool rebuild = false;
    };

    /** The shown effect's state as the rig holds it now; read at every edit. Must be set before any edit. */
    std::function<State()> currentState;
    /** A My Effects entry saved from `path` for effect `type`, or null: its name then titles the panel. */
    std::function<const SavedTone* (int type, const juce::String& path)> findSavedTone;

    std::function<void (const Edit&)> onEdit;
    /** A status line message; `isError` keeps it until it is replaced. */
    std::function<void (const juce::String& text, bool isError)> onMessage;
    /** The power switch of an effect not in the rig: the owner places it. */
    std::function<void (int type)> onAddToRig;
    /** The power switch of an effect in the rig, just before its edit arrives. */
    std::function<void()> onSwitched;
    /** Move the effect one place left (-1) or right (+1) in its lane. */
    std::function<void (int direction)> onMove;
    /** "Assign MIDI" for the parameter with this key, and "Assign expression" for the Volume pedal. */
    std::function<void (const juce::String& parameterKey)> onAssignParameter;
    std::function<void()> onAssignExpression;
    std::function<void()> onChangeEffect;
    std::function<void()> onShowDetails;
    /** Choose a model file: a NAM capture when `nam`, else an impulse response. */
    std::function<void (bool nam)> onChooseModel;
    std::function<void()> onClearModel;
    std::function<void()> onExploreTones;
    std::function<void()> onToneAssist;

    //==============================================================================================
    // The controls, for the owner's tests and self-check runs, which drive them as a player would.

    /** The number of knobs in use; knobs 0..knobCount() - 1 show the effect's parameters. */
    int knobCount() const noexcept { return parameterCount; }
    static constexpr int maximumKnobs = 8;
    AssignableSlider& knob (int index) { return parameters[(size_t) index].slider; }
    juce::Label& knobLabel (int index) { return parameters[(size_t) index].label; }
    /** The State member knob `index` edits; null while unused. */
    float State::* knobMember (int index) const { return parameters[(size_t) index].member; }
    /** A knob is being dragged; `dragStepOpen` once the drag's first change opened its undo step. */
    bool dragging() const noexcept { return dragActive; }
    bool dragStepOpen() const noexcept { return dragStepIsOpen; }

    juce::Label& titleLabel() noexcept { return inspectorTitleLabel; }
    juce::Label& summaryLabel() noexcept { return inspectorSummaryLabel; }
    juce::Label& modeCaption() noexcept { return modeCaptionLabel; }
    juce::Label& modelFile() noexcept { return modelFileLabel; }
    juce::ComboBox& modeSelector() noexcept { return modeBox; }
    juce::ComboBox& divisionSelector() noexcept { return divisionBox; }
    juce::ToggleButton& tempoSync() noexcept { return tempoSyncToggle; }
    EffectPowerSwitch& power() noexcept { return powerSwitch; }
    HelpIconButton& help() noexcept { return helpButton; }
    juce::TextButton& previousEffect() noexcept { return previousEffectButton; }
    juce::TextButton& nextEffect() noexcept { return nextEffectButton; }
    juce::TextButton& changeEffect() noexcept { return changeEffectButton; }
    juce::TextButton& loadModel() noexcept { return loadModelButton; }
    juce::TextButton& clearModel() noexcept { return clearModelButton; }
    juce::TextButton& exploreTones() noexcept { return inspectorToneButton; }
    juce::TextButton& assignExpression() noexcept { return assignExpressionButton; }
    juce::TextButton& toneAssist() noexcept { return eqButton; }

private:
    /** One knob: its slider, the label above it and the State member it edits (null while unused). */
    struct Parameter
    {
        Parameter();

        AssignableSlider slider;
        juce::Label label;
        float State::* member = nullptr;
    };

    struct NamCalibrationCache
    {
        juce::String path;
        juce::Time modified;
        NamBackend::Calibration calibration;
        bool filled = false;
    };

    void style();
    void wire();
    /** The shown effect's state: the owner's current one, else the one last shown. */
    State edited() const;
    /** Fills the next free knob for `member` of `edited`, its range from the parameter table. */
    void addKnob (const State& edited, const juce::String& label, float State::* member, double step,
                  const juce::String& suffix);
    /** The delay's time knob follows tempo sync: disabled, and showing the synced time, while sync is on. */
    void showDelayTiming (const State& edited);
    void edit (const State& edited, bool mergeable, bool rebuild);
    void message (const juce::String& text, bool isError);
    void powerSwitchClicked();
    void modeChosen();
    void divisionChosen();
    void tempoSyncClicked();

    std::array<Parameter, maximumKnobs> parameters;
    int parameterCount = 0;
    int type = 4;
    State shownState;
    bool routedVoice = false;
    /** Notifications while the controls are being filled are none of the player's. */
    bool updating = false;
    bool dragActive = false;
    bool dragStepIsOpen = false;
    NamCalibrationCache namCalibrationCache;

    juce::Label inspectorTitleLabel, inspectorSummaryLabel, modeCaptionLabel, modelFileLabel;
    juce::TextButton previousEffectButton, nextEffectButton, loadModelButton, clearModelButton, inspectorToneButton,
        assignExpressionButton, changeEffectButton, eqButton;
    HelpIconButton helpButton;
    EffectPowerSwitch powerSwitch;
    juce::ComboBox modeBox, divisionBox;
    juce::ToggleButton tempoSyncToggle { "Tempo sync" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectInspector)
};

} // namespace ombrel
