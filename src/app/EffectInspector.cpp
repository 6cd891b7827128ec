/*
 * Fills the effect inspector for one effect type from a rig. `show` rebuilds the title, captions,
 * selectors and up to the fixed number of knob slots from the knob table. `addKnob` sets each
 * slot's range and text formatting from the preset parameter table. `showValues` later moves only
 * the knob positions, and `showDelayTiming` rewrites the delay time knob. NAM capture calibration
 * is read from the model file and cached by path and modification time, so repeated shows skip the
 * file inspection.
 */
#include "app/EffectInspector.h"
#include "app/EffectInspectorSupport.h"
#include "app/EffectKnobTable.h"
#include "app/WorkspaceSupport.h"

#include <cmath>

#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/SavedTone.h"

namespace ombrel
{
using workspace::runningEdition;

using namespace effect_inspector_detail;

namespace
{
// A captured amplifier's gain knob reads in dB as (value − 0.28) × 24. For example, 0.28 shows
// "0.0 dB" and 0.78 shows "12.0 dB"; typed text goes through the inverse.
constexpr float namGainZero = 0.28f;
constexpr float namGainDbPerUnit = 24.0f;

// An item's index in each list is the value stored in the rig. `fillSelector` numbers items from
// 1, so the combo box ID is the stored value plus one.
const juce::StringArray delayModes { "Digital", "Tape", "Ping-pong", "Analog" };
const juce::StringArray delayDivisions { "1/4 note", "1/8 note", "Dotted 1/8", "1/2 note" };
const juce::StringArray reverbModes { "Plate", "Hall", "Room", "Shimmer" };
const juce::StringArray equalizerModes { "Graphic 6", "Studio Parametric", "Tilt" };
const juce::StringArray wahModes { "Zodod wah", "Auto wah" };
const juce::StringArray volumeCurves { "Linear", "Audio taper" };
const juce::StringArray synthWaves { "Saw", "Square", "Triangle" };
const juce::StringArray acousticBodies { "Dreadnought", "Jumbo", "Parlor", "Parlor Pick" };
const juce::StringArray acousticPickups { "Single-coil pickup", "Humbucker pickup" };
// The second and third items are enabled only when the capture carries the matching calibration
// metadata.
const juce::StringArray namLevelModes { "Raw", "Input calibrated", "Input + output" };
const juce::StringArray arpeggiatorPatterns { "Up", "Down", "Up-down" };
const juce::StringArray stutterDivisions { "1/4", "1/8", "1/16", "1/32" };

const juce::String knobTooltip { "Drag to adjust / double-click to reset / right-click or hold to assign MIDI" };
const juce::String harmonicsTooltip {
    "Harmonic colour: 5.0 preserves the original sound. Lower values soften harmonics; higher values add richness. "
    "Editing activates this control for older presets."
};
const juce::String namLevelsTooltip {
    "Raw preserves the capture's digital levels. Calibrated modes need model metadata and a known 0 dBFS reference. "
    "Zodod-to-amp chaining uses Input + output on the pedal and Input calibrated on the amp."
};
// These replace the summary line when the chosen level mode cannot be met, or when raw mode has no
// input data.
const juce::String metadataMissing { "Calibration metadata missing. Select Raw to restore audio." };
const juce::String rawWithoutMetadata { "Raw levels: this capture has no input calibration metadata." };

/** The name of a choice knob's value: the nearest item, clamped to the list. */
juce::String choiceText (const juce::StringArray& items, double value)
{
    // The value is rounded and clamped. With the four stutter divisions, 2.6 becomes 3 and reads
    // "1/32", and −1 reads "1/4".
    const auto index = juce::jlimit (0, items.size() - 1, juce::roundToInt (value));
    return items[index];
}

/** Typed text of a choice knob: an item's index ignoring case, else the number typed. */
double choiceValue (const juce::StringArray& items, const juce::String& text)
{
    // "up-down" matches the arpeggiator's "Up-down" and gives 2. Text matching no item falls back
    // to its numeric reading.
    const auto index = items.indexOf (text.trim(), true);
    return index >= 0 ? (double) index : text.trim().getDoubleValue();
}

void fillSelector (juce::ComboBox& box, const juce::StringArray& items, int selectedId)
{
    box.addItemList (items, 1);
    box.setSelectedId (selectedId, juce::dontSendNotification);
}

/** A value with a fixed number of decimals that never reads "-0.0". */
juce::String fixed (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    // Adding 0.0 turns a negative zero into positive zero. So −0.04 with one decimal rounds to
    // −0.0, becomes 0.0, and reads "0.0".
    const auto rounded = std::round (value * scale) / scale + 0.0;
    return decimals > 0 ? juce::String (rounded, decimals) : juce::String (juce::roundToInt (rounded));
}

juce::String fileNameOf (const juce::String& path)
{
    // Only '/' separates the name; a path without one is returned whole.
    return path.fromLastOccurrenceOf ("/", false, false);
}

/** The short line under the title, for the types that explain where they belong. */
juce::String descriptionOf (int type, bool namAmplifier)
{
    // A captured amplifier's line takes precedence over every type-specific line.
    if (namAmplifier)
        return "Gain: model input trim. Tone: post-model EQ.";
    if (is (type, T::volume))
        return "Before delay/reverb: keep the tails. After them: control the whole sound.";
    if (is (type, T::powerAmp))
        return "Optional: place after a preamp, before the cabinet. Full amps may already include this stage.";
    if (is (type, T::namZodod))
        return "Independent pedal capture. Input trims drive; Output balances its level.";
    if (is (type, T::acousticSimulator))
        return "Clean electric input. Direct output; bypass electric amp and cabinet.";
    return {};
}

/** The mode row's caption; the power amp and the NAM pedal repeat their description there. */
juce::String captionOf (int type, const juce::String& description)
{
    if (is (type, T::amplifier))
        return "VOICE";
    if (is (type, T::cabinet))
        return "CABINET";
    if (is (type, T::equalizer))
        return "MODEL";
    if (is (type, T::volume))
        return "CURVE";
    // For these two types the caption row repeats the description, which may be empty.
    if (is (type, T::powerAmp) || is (type, T::namZodod))
        return description;
    if (is (type, T::acousticSimulator))
        return "BODY";
    return "CHARACTER";
}
} // namespace

EffectInspector::Parameter::Parameter()
{
    // Keyboard focus lets the knob be adjusted from the keyboard once selected.
    slider.setWantsKeyboardFocus (true);
}

EffectInspector::EffectInspector()
{
    // The inspector's own area lets clicks through, while its children still receive them.
    setInterceptsMouseClicks (false, true);

    for (auto* label : { &inspectorTitleLabel, &inspectorSummaryLabel, &modeCaptionLabel, &modelFileLabel })
        addAndMakeVisible (*label);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &powerSwitch, &previousEffectButton, &nextEffectButton, &loadModelButton, &clearModelButton, &modeBox,
             &divisionBox, &tempoSyncToggle, &inspectorToneButton, &helpButton, &assignExpressionButton,
             &changeEffectButton, &eqButton })
        addAndMakeVisible (*child);

    // Styling runs before the callbacks are wired.
    style();
    wire();
}

EffectInspector::~EffectInspector() = default;

//==================================================================================================
NamBackend::Calibration EffectInspector::calibrationOf (const State& edited)
{
    // The NAM pedal's capture while the pedal is shown, else the amplifier's.
    const auto path = modelFilePath (edited, *modelFileRule (is (type, T::namZodod) ? T::namZodod : T::amplifier));
    // A relative or empty path gives the default file. That file yields an empty calibration and a
    // default time without touching the disk.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto modified = file == juce::File() ? juce::Time() : file.getLastModificationTime();

    // The cache holds one entry. Switching between two captures re-reads each one, and saving over
    // the same file changes its time and forces a fresh inspection.
    if (namCalibrationCache.filled && namCalibrationCache.path == path && namCalibrationCache.modified == modified)
        return namCalibrationCache.calibration;

    namCalibrationCache.path = path;
    namCalibrationCache.modified = modified;
    namCalibrationCache.calibration = file == juce::File() ? NamBackend::Calibration {}
                                                           : NamBackend::inspectCalibration (file);
    namCalibrationCache.filled = true;
    return namCalibrationCache.calibration;
}

void EffectInspector::show (const State& s, int shownType, bool routed)
{
    // `updating` stays true until `show` returns, then the setter restores its previous value.
    const juce::ScopedValueSetter<bool> filling (updating, true);
    const auto edition = runningEdition();
    type = shownType;
    routedVoice = routed;
    shownState = s;

    // Every slot is cleared first, so knobs left from the previous type stay hidden. A null member
    // marks a slot `showValues` must skip.
    parameterCount = 0;
    for (auto& knob : parameters)
    {
        knob.member = nullptr;
        knob.slider.setVisible (false);
        knob.label.setVisible (false);
    }

    // Title: the model's name where the type has models, else the effect's catalog name and its type name.
    const auto modelId = modelIdOf (s, type);
    // A negative model id means the type shows no model, and the title falls back to the catalog
    // name and type label.
    const auto* model = modelId >= 0 ? findModel (type, edition, modelId) : nullptr;
    juce::String title = model != nullptr ? juce::String (model->name)
                                          : juce::String (effectInfo (type, edition).name) + "  /  "
                                                + effectTypeLabel (type, edition);
    // Synth waves 0 to 2 are titled "Neon". A routed voice overrides every title with the rig's
    // own name, though a saved tone found below can still replace it.
    if (is (type, T::guitarSynth) && synthWaveOf (s) <= 2)
        title = "Neon";
    if (routedVoice)
        title = s.name;

    const bool capturedAmplifier = is (type, T::amplifier) && amplifierPlaysCapture (s);
    auto description = descriptionOf (type, capturedAmplifier);
    auto caption = captionOf (type, description);

    modeBox.clear (juce::dontSendNotification);
    // This compares type numbers, so it relies on the order of the type enumeration. Only types
    // numbered above distortion get a mode selector.
    modeBox.setVisible (type > typeNumber (T::distortion));
    modeCaptionLabel.setVisible (type > typeNumber (T::distortion));

    const auto savedPath = playedModelFile (s, type);
    auto modelFile = fileNameOf (savedPath);

    divisionBox.clear (juce::dontSendNotification);
    if (is (type, T::acousticSimulator))
    {
        // Pickup values of 0.5 and above select ID 2, the humbucker; lower values select the
        // single coil.
        fillSelector (divisionBox, acousticPickups, s.acousticSimPickup >= 0.5f ? 2 : 1);
        divisionBox.setEnabled (true);
        divisionBox.setTooltip ("Match your electric guitar pickup. This is broad correction, not a personalised "
                                "pickup measurement.");
    }
    else
    {
        fillSelector (divisionBox, delayDivisions, s.delayDivision + 1);
        divisionBox.setTooltip ("Tempo-synced delay subdivision.");
    }
    divisionBox.setVisible (is (type, T::delay) || is (type, T::acousticSimulator));
    tempoSyncToggle.setVisible (is (type, T::delay));
    tempoSyncToggle.setToggleState (s.delaySync, juce::dontSendNotification);

    // Knobs fill slots in table order. The wah, delay and capture code below relies on that order
    // for the first, second and last slots.
    for (const auto& spec : inspectorKnobs (s, type))
        addKnob (s, spec.label, spec.member, spec.step, spec.suffix);

    switch (static_cast<T> (type))
    {
        case T::delay: fillSelector (modeBox, delayModes, s.delayMode + 1); break;
        case T::reverb: fillSelector (modeBox, reverbModes, s.reverbMode + 1); break;
        case T::equalizer: fillSelector (modeBox, equalizerModes, s.eqMode + 1); break;
        case T::volume: fillSelector (modeBox, volumeCurves, s.volumeCurve + 1); break;
        case T::acousticSimulator: fillSelector (modeBox, acousticBodies, s.acousticSimMode + 1); break;
        case T::guitarSynth:
        {
            const auto w = synthWaveOf (s);
            // These waves get the harmonics tooltip on the fourth knob; only waves 0 to 2 also get
            // the wave selector.
            if (w == 0 || w == 1 || w == 2 || w == 8 || w == 9 || w == 11)
                parameters[3].slider.setTooltip (harmonicsTooltip);
            if (w <= 2)
                fillSelector (modeBox, synthWaves, juce::jlimit (0, 11, w) + 1);
            break;
        }
        case T::wah:
        {
            fillSelector (modeBox, wahModes, s.wahMode + 1);
            // Each wah mode answers to one of its first two knobs; the other dims and says why.
            const bool automatic = s.wahMode == 1;
            auto& position = parameters[0];
            auto& sensitivity = parameters[1];
            position.slider.setEnabled (! automatic);
            position.label.setAlpha (automatic ? 0.45f : 1.0f);
            position.slider.setTooltip (automatic ? "Auto Wah follows your picking; Position applies only to Manual Wah."
                                                  : "Manual filter position; assign to an expression pedal.");
            sensitivity.slider.setEnabled (automatic);
            sensitivity.label.setAlpha (automatic ? 1.0f : 0.45f);
            sensitivity.slider.setTooltip (automatic ? "Sensitivity of the picking envelope."
                                                     : "Sensitivity applies only to Auto Wah.");
            break;
        }
        default:
            break;
    }

    // A played capture replaces the caption, the mode items and the tooltip, and forces the mode
    // box visible even for types the check above hid.
    if (playsCapture (s, type))
    {
        const auto calibration = calibrationOf (s);
        const bool hasInput = calibration.inputLevelDbu.has_value();
        const bool hasBoth = hasInput && calibration.outputLevelDbu.has_value();
        const int mode = is (type, T::namZodod) ? s.namZododCalibrated : s.namCalibrated;

        caption = "LEVELS";
        fillSelector (modeBox, namLevelModes, mode + 1);
        // Items 2 and 3 are "Input calibrated" and "Input + output". Each needs its metadata:
        // input alone, or input and output.
        modeBox.setItemEnabled (2, hasInput);
        modeBox.setItemEnabled (3, hasBoth);
        modeBox.setTooltip (namLevelsTooltip);
        modeBox.setVisible (true);

        // The reference, the last knob, only counts once the levels are calibrated.
        parameters[(size_t) parameterCount - 1].slider.setEnabled (mode > 0);

        // Mode 1 needs input metadata and mode 2 needs both levels; otherwise the summary warns.
        // For example, mode 2 with input metadata but no output level shows `metadataMissing`.
        // Mode 0 without input data only notes it.
        if (mode > 0 && (! hasInput || ! (mode == 1 || (mode == 2 && calibration.outputLevelDbu.has_value()))))
            description = metadataMissing;
        else if (mode == 0 && ! hasInput)
            description = rawWithoutMetadata;
    }
    else
    {
        modeBox.setTooltip ({});
    }

    // A file saved into My Effects shows the name the player gave it.
    if (savedPath.isNotEmpty() && findSavedTone != nullptr)
    {
        if (const auto* tone = findSavedTone (type, savedPath))
        {
            title = tone->name;
            modelFile = tone->originalFileName;
        }
    }

    inspectorTitleLabel.setText (title, juce::dontSendNotification);
    inspectorSummaryLabel.setText (description, juce::dontSendNotification);
    modeCaptionLabel.setText (caption, juce::dontSendNotification);
    modelFileLabel.setText (modelFile, juce::dontSendNotification);
    // The file name shows only for types that take model files and only when a name exists.
    modelFileLabel.setVisible (takesModelFile (type) && modelFile.isNotEmpty());

    // Delay timing runs last because it rewrites the first knob's label and text after `addKnob`
    // has set them.
    showDelayTiming (s);
}

void EffectInspector::addKnob (const State& s, const juce::String& label, float State::* member, double step,
                               const juce::String& suffix)
{
    // The knob is matched to its table row by member pointer; the row supplies the range and the
    // key used for MIDI assignment.
    const auto& rows = Preset::floatParameters();
    const auto row = std::find_if (rows.begin(), rows.end(), [member] (const auto& r) { return r.member == member; });
    jassert (row != rows.end()); // every knob edits a parameter of the table, which gives its range
    // In a release build an unknown member or a full set of slots just skips the knob.
    if (parameterCount >= (int) parameters.size() || row == rows.end())
        return;

    const auto edition = runningEdition();
    auto& knob = parameters[(size_t) parameterCount++];
    knob.member = member;
    auto& slider = knob.slider;
    const double minimum = row->minimum;
    const double maximum = row->maximum;

    // The key is copied into the callback, so the callback keeps the key after the table lookup is
    // gone.
    slider.onAssign = [this, key = juce::String (row->key)] {
        if (onAssignParameter != nullptr)
            onAssignParameter (key);
    };
    slider.setTooltip (knobTooltip);
    slider.setEnabled (true);
    knob.label.setText (label.toUpperCase(), juce::dontSendNotification);
    knob.label.setAlpha (1.0f);
    slider.setName (juce::String (effectTypeLabel (type, edition)) + " " + label);

    // Slots are reused across types, so the formatting a previous knob left behind is cleared
    // first.
    slider.textFromValueFunction = nullptr;
    slider.valueFromTextFunction = nullptr;
    slider.setTextValueSuffix (suffix);

    // A knob over 0..1 reads as a percentage where it blends or spreads, else in tenths.
    if (minimum == 0.0 && maximum <= 1.0)
    {
        // On a 0 to 1 range, blending and spreading knobs, and every octaver knob except Tone,
        // read as percentages (0.35 reads "35%"). Other knobs read in tenths, so 0.35 reads "3.5".
        const bool percent = label == "Drive blend" || label == "Blend" || label == "Feedback" || label == "Width"
                          || (is (type, T::octaver) && label != "Tone");
        if (percent)
        {
            slider.textFromValueFunction = [] (double v) { return fixed (v * 100.0, 0); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue() / 100.0; };
            slider.setTextValueSuffix ("%");
        }
        else
        {
            slider.textFromValueFunction = [] (double v) { return fixed (v * 10.0, 1); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue() / 10.0; };
            slider.setTextValueSuffix ({});
        }
    }

    // Later blocks override earlier ones. A captured amplifier's gain therefore reads in dB even
    // though its range is 0 to 1.
    if (member == &State::ampGain && amplifierPlaysCapture (s))
    {
        slider.textFromValueFunction = [] (double v) {
            return fixed ((v - namGainZero) * namGainDbPerUnit, 1);
        };
        slider.valueFromTextFunction = [] (const juce::String& t) {
            return t.getDoubleValue() / namGainDbPerUnit + namGainZero;
        };
        slider.setTextValueSuffix (" dB");
    }

    if (member == &State::widthAmount || member == &State::chipDuty || member == &State::stutterGate)
    {
        // The chip duty keeps one decimal, so 0.125 reads "12.5%"; width and gate read whole
        // percents.
        const int decimals = member == &State::chipDuty ? 1 : 0;
        slider.textFromValueFunction = [decimals] (double v) {
            return fixed (v * 100.0, decimals);
        };
        slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue() / 100.0; };
        slider.setTextValueSuffix ("%");
    }

    if (member == &State::stutterDivision || member == &State::arpPattern)
    {
        const auto& items = member == &State::stutterDivision ? stutterDivisions : arpeggiatorPatterns;
        // The lists live at namespace scope, so the callbacks' references stay valid for the
        // program's lifetime.
        slider.textFromValueFunction = [&items] (double v) { return choiceText (items, v); };
        slider.valueFromTextFunction = [&items] (const juce::String& t) { return choiceValue (items, t); };
        slider.setTextValueSuffix ({});
    }

    if (member == &State::namReferenceDbU)
        slider.setTooltip ("Known analog dBu RMS corresponding to 0 dBFS peak on this signal bus. Use the same measured "
                           "reference for chained NAMs. Raw mode ignores this value.");
    else if (member == &State::namAmpInputDb)
        slider.setTooltip ("Additional level adjustment before the amp capture. Adds to Input trim; 0 dB preserves older "
                           "presets. Lower this to keep headroom while increasing pedal distortion. Master controls "
                           "volume after the amp.");

    // The six-band graphic mode (mode 0) and the tone assist EQ use vertical faders; every other
    // knob is rotary.
    const bool fader = is (type, T::toneAssistEq) || (is (type, T::equalizer) && s.eqMode == 0);
    slider.setSliderStyle (fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);

    slider.setRange (minimum, maximum, step);
    // The skew is reset because the slider may carry another knob's setting.
    slider.setSkewFactor (1.0);
    slider.setValue (s.*member, juce::dontSendNotification);
    slider.updateText();
    // Double-clicking, or clicking with Alt held, returns the knob to its value when it was built,
    // not to a table default.
    slider.setDoubleClickReturnValue (true, s.*member, juce::ModifierKeys::altModifier);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (effectInfo (type, edition).colour));

    slider.setVisible (true);
    knob.label.setVisible (true);
}

//==================================================================================================
void EffectInspector::showValues (const State& edited)
{
    // Only positions change here; the layout, labels and formatting from `show` stay as they are.
    shownState = edited;
    {
        const juce::ScopedValueSetter<bool> filling (updating, true);
        for (auto& knob : parameters)
            if (knob.member != nullptr)
                knob.slider.setValue (edited.*(knob.member), juce::dontSendNotification);
    }
    showDelayTiming (edited);
}

void EffectInspector::showDelayTiming (const State& edited)
{
    // Only a shown delay with at least one knob is touched; the first slot is then the delay time.
    if (! is (type, T::delay) || parameterCount == 0)
        return;

    auto& time = parameters[0];
    time.slider.setEnabled (! edited.delaySync);
    divisionBox.setEnabled (edited.delaySync);

    if (edited.delaySync)
    {
        // The factors follow the order of `delayDivisions`. At 120 BPM a dotted 1/8 gives 60000 /
        // 120 × 0.75 = 375 ms.
        static constexpr std::array<double, 4> factors { 1.0, 0.5, 0.75, 2.0 };
        const auto factor = factors[(size_t) juce::jlimit (0, 3, edited.delayDivision)];
        const auto synced = juce::String (60000.0 / edited.bpm * factor, 0);
        time.label.setText ("SYNC TIME", juce::dontSendNotification);
        // While synced, the knob text shows the computed time whatever the knob's position;
        // switching sync off restores the default formatting.
        time.slider.textFromValueFunction = [synced] (double) { return synced; };
    }
    else
    {
        time.label.setText ("TIME", juce::dontSendNotification);
        time.slider.textFromValueFunction = nullptr;
    }
    time.slider.updateText();
    modelFileLabel.setText ({}, juce::dontSendNotification);
}

void EffectInspector::showPlace (bool present, bool enabled, bool movesLeft, bool movesRight)
{
    powerSwitch.setToggleState (enabled, juce::dontSendNotification);
    // An effect not in the rig offers "ADD TO RIG" instead of its on or bypassed state.
    powerSwitch.setButtonText (present ? (enabled ? "ON" : "BYPASSED") : "ADD TO RIG");
    previousEffectButton.setEnabled (movesLeft);
    nextEffectButton.setEnabled (movesRight);
}

} // namespace ombrel
