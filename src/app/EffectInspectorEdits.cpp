/*
 * Turns each change the player makes on the inspector's controls into one `Edit`. `style` sets the
 * controls' fonts, colours and texts and adds every knob as a child, and `wire` connects each
 * control to a handler. Each handler reads the rig's state fresh through `currentState`, changes
 * one member, and passes the whole State to `onEdit` with its `mergeable` and `rebuild` flags. The
 * mode, division and tempo-sync handlers do nothing while `updating` is set, and each optional
 * callback is skipped when it is null.
 */
#include "app/EffectInspector.h"
#include "app/EffectInspectorSupport.h"
#include "app/WorkspaceSupport.h"

#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

using namespace effect_inspector_detail;

namespace
{
// Shown as a lasting error when a capture's metadata cannot support the calibration mode the
// player picked.
const juce::String calibrationRefusal { "This capture lacks the metadata for that calibration mode. Use Raw." };

struct BodyDefaults
{
    float body, top, air, attack;
};

// Indexed by the acoustic simulator's mode; `modeChosen` checks that the mode is within the array
// before reading it.
constexpr std::array<BodyDefaults, 4> bodyDefaults { {
    { 0.55f, 0.55f, 0.35f, 0.45f }, // Dreadnought
    { 0.60f, 0.45f, 0.30f, 0.45f }, // Jumbo
    { 0.40f, 0.60f, 0.35f, 0.60f }, // Parlor
    { 0.48f, 0.62f, 0.45f, 0.75f }, // Parlor Pick
} };
} // namespace

//==================================================================================================
void EffectInspector::style()
{
    const auto muted = productColour (0xff8b96ac);
    const auto onText = productColour (0xfff0f2f9);

    inspectorTitleLabel.setFont (interfaceFont (22.0f, true));
    for (auto* label : { &inspectorSummaryLabel, &modeCaptionLabel, &modelFileLabel })
    {
        label->setFont (interfaceFont (11.0f, false));
        label->setColour (juce::Label::textColourId, muted);
    }

    powerSwitch.setColour (juce::TextButton::buttonOnColourId, productColour (0xff65a9ff));
    powerSwitch.setColour (juce::TextButton::textColourOnId, onText);

    previousEffectButton.setButtonText ("<");
    nextEffectButton.setButtonText (">");
    changeEffectButton.setButtonText ("Change FX");
    // Item ids start at 1, so the handlers subtract 1: "1/8 note" has id 2 and becomes
    // delayDivision 1.
    divisionBox.addItemList ({ "1/4 note", "1/8 note", "Dotted 1/8", "1/2 note" }, 1);
    inspectorToneButton.setButtonText ("Explore TONE3000");
    assignExpressionButton.setButtonText ("Assign expression");
    assignExpressionButton.setTitle ("Assign expression to Volume pedal");
    assignExpressionButton.setTooltip ("Connect your expression pedal to Volume at this position in the rig.");
    eqButton.setButtonText ("Open EQ");
    loadModelButton.setButtonText ("Load NAM");
    clearModelButton.setButtonText ("Clear");

    // All eight knobs are created and added here; layOut hides those past knobCount().
    for (auto& knob : parameters)
    {
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 85, 21);
        // With the wheel off, scrolling over the panel never changes a knob's value.
        knob.slider.setScrollWheelEnabled (false);
        knob.label.setJustificationType (juce::Justification::centred);
        knob.label.setFont (interfaceFont (10.5f, true));
        knob.label.setColour (juce::Label::textColourId, muted);
        addAndMakeVisible (knob.slider);
        addAndMakeVisible (knob.label);
    }
}

void EffectInspector::wire()
{
    for (auto& knob : parameters)
    {
        knob.slider.onDragStart = [this] {
            dragActive = true;
            dragStepIsOpen = false;
        };
        knob.slider.onDragEnd = [this] {
            dragActive = false;
            dragStepIsOpen = false;
        };
        // The first change of a drag opens an undo step; the rest of the drag merges into it.
        knob.slider.onValueChange = [this, &knob] {
            // Skips the writes `show` makes while it fills the controls, and any knob that is not
            // in use.
            if (updating || knob.member == nullptr)
                return;
            // The rig's state is read fresh so that the edit carries the rest of the rig as it is
            // now.
            auto edited = currentState();
            edited.*(knob.member) = (float) knob.slider.getValue();
            // Moving the character knob also switches the synth's harmonics on.
            if (knob.member == &State::synthCharacter)
                edited.synthHarmonicsActive = true;
            // Trace of one drag: onDragStart clears the flag, the first change is sent unmergeable
            // and opens the step, and every later change is sent mergeable. A change made outside
            // a drag, such as typing a value, keeps the flag false, so each such change is its own
            // undo step.
            const bool mergeable = dragActive && dragStepIsOpen;
            dragStepIsOpen = dragActive;
            edit (edited, mergeable, false);
        };
    }

    // Calls a button's callback only when the owner has set one.
    const auto forward = [] (const std::function<void()>& callback) {
        if (callback != nullptr)
            callback();
    };

    powerSwitch.onClick = [this] { powerSwitchClicked(); };
    previousEffectButton.onClick = [this] { if (onMove != nullptr) onMove (-1); };
    nextEffectButton.onClick = [this] { if (onMove != nullptr) onMove (1); };
    modeBox.onChange = [this] { modeChosen(); };
    divisionBox.onChange = [this] { divisionChosen(); };
    tempoSyncToggle.onClick = [this] { tempoSyncClicked(); };
    assignExpressionButton.onClick = [this, forward] { forward (onAssignExpression); };
    changeEffectButton.onClick = [this, forward] { forward (onChangeEffect); };
    helpButton.onClick = [this, forward] { forward (onShowDetails); };
    clearModelButton.onClick = [this, forward] { forward (onClearModel); };
    inspectorToneButton.onClick = [this, forward] { forward (onExploreTones); };
    eqButton.onClick = [this, forward] { forward (onToneAssist); };
    loadModelButton.onClick = [this] {
        // The cabinet's file is an impulse response; the amplifier and the NAM pedal take captures.
        const auto* rule = modelFileRule (type);
        if (onChooseModel != nullptr)
            onChooseModel (rule == nullptr || rule->namCapture);
    };
}

void EffectInspector::edit (const State& edited, bool mergeable, bool rebuild)
{
    if (onEdit != nullptr)
        onEdit ({ edited, mergeable, rebuild });
}

void EffectInspector::message (const juce::String& text, bool isError)
{
    if (onMessage != nullptr)
        onMessage (text, isError);
}

//==================================================================================================
void EffectInspector::powerSwitchClicked()
{
    // The type indexes the present and enabled arrays, so a type outside them ignores the click.
    if (type < 0 || type >= effectTypeCount)
        return;

    auto edited = currentState();
    // An effect not yet in the rig is handed to the owner to place, and no edit is sent.
    if (! edited.present[(size_t) type])
    {
        if (onAddToRig != nullptr)
            onAddToRig (type);
        return;
    }

    edited.enabled[(size_t) type] = ! edited.enabled[(size_t) type];
    if (onSwitched != nullptr)
        onSwitched();
    edit (edited, false, false);
}

void EffectInspector::modeChosen()
{
    if (updating)
        return;

    const int id = modeBox.getSelectedId();
    // Combo ids are 1-based and the stored modes 0-based.
    const int mode = id - 1;
    auto edited = currentState();

    // For a capture, this selector picks calibration. Id 1 is always accepted, id 2 needs an input
    // level, and id 3 needs both input and output levels. A capture with only an input level
    // refuses id 3: the box is reset silently to the stored mode and the refusal is shown.
    if (playsCapture (edited, type))
    {
        const auto calibration = calibrationOf (edited);
        const bool hasInput = calibration.inputLevelDbu.has_value();
        const bool accepted = id == 1 || (hasInput && id == 2)
                           || (hasInput && calibration.outputLevelDbu.has_value() && id == 3);
        // The NAM pedal keeps its calibration in its own member, apart from the amplifier's.
        auto& stored = is (type, T::namZodod) ? edited.namZododCalibrated : edited.namCalibrated;

        if (! accepted)
        {
            modeBox.setSelectedId (stored + 1, juce::dontSendNotification);
            message (calibrationRefusal, true);
            return;
        }

        const auto chosen = modeBox.getItemText (modeBox.indexOfItemId (id));
        stored = mode;
        // A calibration change asks for the controls to be rebuilt.
        edit (edited, false, true);
        message (chosen + " selected.", false);
        return;
    }

    // Every other type writes the mode into its own member; types not listed here send no edit.
    switch (static_cast<T> (type))
    {
        case T::delay: edited.delayMode = mode; break;
        case T::reverb: edited.reverbMode = mode; break;
        case T::equalizer: edited.eqMode = mode; break;
        case T::wah: edited.wahMode = mode; break;
        case T::volume: edited.volumeCurve = mode; break;
        case T::guitarSynth:
            // While the wave is not one of the selector's, the choice is ignored; otherwise it is
            // clamped to 0..2.
            if (! synthHasWaveSelector (edited))
                return;
            edited.synthWave = (float) juce::jlimit (0, 2, mode);
            break;
        case T::acousticSimulator:
            // Picking a different body resets its tone knobs to that body's defaults, with mix at
            // 1 and level at -3. Picking the same mode, or one outside the table, passes the state
            // on unchanged.
            if (mode != edited.acousticSimMode && mode >= 0 && mode < (int) bodyDefaults.size())
            {
                const auto edition = runningEdition();
                // The old body is looked up before acousticSimMode is overwritten.
                const auto* oldBody = findModel (type, edition, edited.acousticSimMode);
                const auto* newBody = findModel (type, edition, mode);
                const auto& defaults = bodyDefaults[(size_t) mode];
                edited.acousticSimMode = mode;
                edited.acousticSimBody = defaults.body;
                edited.acousticSimTop = defaults.top;
                edited.acousticSimAir = defaults.air;
                edited.acousticSimAttack = defaults.attack;
                edited.acousticSimMix = 1.0f;
                edited.acousticSimLevel = -3.0f;
                // A routed voice still named after its body follows the new body.
                if (routedVoice && oldBody != nullptr && newBody != nullptr && edited.name == oldBody->name)
                    edited.name = newBody->name;
            }
            break;
        default:
            return;
    }

    const auto chosen = modeBox.getText();
    // Among the types that reach this call, only the equalizer and the acoustic simulator ask for
    // a rebuild.
    edit (edited, false, is (type, T::amplifier) || is (type, T::cabinet) || is (type, T::equalizer)
                             || is (type, T::acousticSimulator));
    message (chosen + " selected.", false);
}

void EffectInspector::divisionChosen()
{
    if (updating)
        return;

    const int id = divisionBox.getSelectedId();
    auto edited = currentState();
    // The delay stores the 0-based division. The acoustic simulator maps the first item to pickup
    // 0 and every other item to 1.
    if (is (type, T::delay))
        edited.delayDivision = id - 1;
    else if (is (type, T::acousticSimulator))
        edited.acousticSimPickup = id <= 1 ? 0.0f : 1.0f;
    else
        return;

    edit (edited, false, false);
}

void EffectInspector::tempoSyncClicked()
{
    if (updating)
        return;

    auto edited = currentState();
    // Reads the toggle's state as it is after the click.
    edited.delaySync = tempoSyncToggle.getToggleState();
    edit (edited, false, false);
}

} // namespace ombrel
