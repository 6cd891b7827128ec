#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include <cmath>

#include "model/EffectCatalog.h"
#include "model/ModelCatalog.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
/** Effect types by name, as the inspector's table lists them. */
enum EffectType : int
{
    gate, compressor, overdrive, distortion, amplifier, cabinet, delay, reverb, equalizer, chorus, flanger, phaser,
    tremolo, rotary, wah, volume, boost, fuzz, vibrato, ringMod, bitcrusher, autoSwell, resonantFilter, stereoWidth,
    tapeSaturation, limiter, octaver, autoPan, guitarSynth, chiptune, arpeggiator, stutter, powerAmp, namPedal,
    toneAssistEq, acousticSimulator
};

constexpr int namCaptureMode = 3;
constexpr int irCabinetMode = 2;
constexpr float namGainZero = 0.28f;
constexpr float namGainDbPerUnit = 24.0f;
constexpr double normalisedStep = 0.01;

const juce::StringArray delayModes { "Digital", "Tape", "Ping-pong", "Analog" };
const juce::StringArray delayDivisions { "1/4 note", "1/8 note", "Dotted 1/8", "1/2 note" };
const juce::StringArray reverbModes { "Plate", "Hall", "Room", "Shimmer" };
const juce::StringArray equalizerModes { "Graphic 6", "Studio Parametric", "Tilt" };
const juce::StringArray wahModes { "Zodod wah", "Auto wah" };
const juce::StringArray volumeCurves { "Linear", "Audio taper" };
const juce::StringArray synthWaves { "Saw", "Square", "Triangle" };
const juce::StringArray acousticBodies { "Dreadnought", "Jumbo", "Parlor", "Parlor Pick" };
const juce::StringArray acousticPickups { "Single-coil pickup", "Humbucker pickup" };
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
const juce::String metadataMissing { "Calibration metadata missing. Select Raw to restore audio." };
const juce::String rawWithoutMetadata { "Raw levels: this capture has no input calibration metadata." };

int roundedWave (float wave)
{
    return std::isfinite (wave) && std::abs (wave) < 1000.0f ? (int) std::round (wave) : -1;
}

/** The name of a choice knob's value: the nearest item, clamped to the list. */
juce::String choiceText (const juce::StringArray& items, double value)
{
    const auto index = juce::jlimit (0, items.size() - 1, juce::roundToInt (value));
    return items[index];
}

/** Typed text of a choice knob: an item's index ignoring case, else the number typed. */
double choiceValue (const juce::StringArray& items, const juce::String& text)
{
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
    const auto rounded = std::round (value * scale) / scale + 0.0;
    return decimals > 0 ? juce::String (rounded, decimals) : juce::String (juce::roundToInt (rounded));
}

juce::String fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}
} // namespace

MainComponent::Parameter::Parameter()
{
    slider.setWantsKeyboardFocus (true);
}

//==================================================================================================
juce::String MainComponent::effectTypeTitle (int type)
{
    return effectTypeLabel (type, runningEdition());
}

NamBackend::Calibration MainComponent::selectedNamCalibration (const State& edited)
{
    const auto path = selectedType == namPedal ? edited.namZododPath : edited.namPath;
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    const auto modified = file == juce::File() ? juce::Time() : file.getLastModificationTime();

    if (namCalibrationCache.filled && namCalibrationCache.path == path && namCalibrationCache.modified == modified)
        return namCalibrationCache.calibration;

    namCalibrationCache.path = path;
    namCalibrationCache.modified = modified;
    namCalibrationCache.calibration = file == juce::File() ? NamBackend::Calibration {}
                                                           : NamBackend::inspectCalibration (file);
    namCalibrationCache.filled = true;
    return namCalibrationCache.calibration;
}

void MainComponent::rebuildEditor()
{
    const auto edition = runningEdition();
    const auto s = effectEditorState();
    const auto type = selectedType;

    parameterCount = 0;
    for (auto& knob : parameters)
    {
        knob.member = nullptr;
        knob.slider.setVisible (false);
        knob.label.setVisible (false);
    }

    // Title: the model's name where the type has models, else the effect's catalog name and its type name.
    const auto typeName = effectTypeTitle (type);
    const auto modelId = modelIdOf (s, type);
    const auto* model = modelId >= 0 ? findModel (type, edition, modelId) : nullptr;
    juce::String title = model != nullptr ? juce::String (model->name)
                                          : juce::String (effectInfo (type, edition).name) + "  /  " + typeName;
    if (type == guitarSynth && roundedWave (s.synthWave) <= 2)
        title = "Neon";

    if (audibleState().instanceRouting)
        title = s.name;

    const bool namAmplifier = type == amplifier && s.ampMode == namCaptureMode;
    juce::String description;
    if (namAmplifier)
        description = "Gain: model input trim. Tone: post-model EQ.";
    else if (type == volume)
        description = "Before delay/reverb: keep the tails. After them: control the whole sound.";
    else if (type == powerAmp)
        description = "Optional: place after a preamp, before the cabinet. Full amps may already include this stage.";
    else if (type == namPedal)
        description = "Independent pedal capture. Input trims drive; Output balances its level.";
    else if (type == acousticSimulator)
        description = "Clean electric input. Direct output; bypass electric amp and cabinet.";

    modeBox.clear (juce::dontSendNotification);
    juce::String caption = "CHARACTER";
    if (type == amplifier)
        caption = "VOICE";
    else if (type == cabinet)
        caption = "CABINET";
    else if (type == equalizer)
        caption = "MODEL";
    else if (type == volume)
        caption = "CURVE";
    else if (type == powerAmp || type == namPedal)
        caption = description;
    modeBox.setVisible (type > distortion);
    modeCaptionLabel.setVisible (type > distortion);

    juce::String modelFile;
    if (namAmplifier)
        modelFile = fileNameOf (s.namPath);
    else if (type == cabinet && s.cabMode == irCabinetMode)
        modelFile = fileNameOf (s.irPath);
    else if (type == namPedal)
        modelFile = fileNameOf (s.namZododPath);

    divisionBox.clear (juce::dontSendNotification);
    if (type == acousticSimulator)
    {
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
    divisionBox.setVisible (type == delay || type == acousticSimulator);
    tempoSyncToggle.setVisible (type == delay);
    tempoSyncToggle.setToggleState (s.delaySync, juce::dontSendNotification);

    const auto knob = [this, &s] (const juce::String& label, float State::* member, double minimum, double maximum,
                                  double step, const juce::String& suffix) {
        addKnob (s, label, member, minimum, maximum, step, suffix);
    };
    const auto normalised = [&knob] (const juce::String& label, float State::* member) {
        knob (label, member, 0.0, 1.0, normalisedStep, {});
    };

    switch (type)
    {
        case gate:
            knob ("Threshold", &State::gateThreshold, -80.0, 0.0, 0.1, " dB");
            knob ("Release", &State::gateRelease, 5.0, 1000.0, 1.0, " ms");
            break;
        case compressor:
            knob ("Threshold", &State::compThreshold, -60.0, 0.0, 0.1, " dB");
            knob ("Ratio", &State::compRatio, 1.0, 20.0, 0.1, ":1");
            knob ("Attack", &State::compAttack, 0.1, 100.0, 0.1, " ms");
            knob ("Release", &State::compRelease, 5.0, 1000.0, 1.0, " ms");
            knob ("Makeup", &State::compMakeup, 0.0, 24.0, 0.1, " dB");
            normalised ("Blend", &State::compMix);
            break;
        case overdrive:
            normalised ("Drive", &State::odGain);
            normalised ("Tone", &State::odTone);
            normalised ("Level", &State::odLevel);
            break;
        case distortion:
            normalised ("Drive", &State::distGain);
            normalised ("Tone", &State::distTone);
            normalised ("Level", &State::distLevel);
            break;
        case amplifier:
            normalised (namAmplifier ? "Input trim" : "Gain", &State::ampGain);
            normalised ("Bass", &State::ampBass);
            normalised ("Middle", &State::ampMid);
            normalised ("Treble", &State::ampTreble);
            normalised ("Presence", &State::ampPresence);
            normalised ("Master", &State::ampLevel);
            if (s.product == ProductFlavor::bass && (s.ampMode == 1 || s.ampMode == 2))
            {
                normalised ("Drive blend", &State::bassBlend);
                knob ("Low crossover", &State::bassCrossover, 60.0, 400.0, 1.0, " Hz");
            }
            break;
        case cabinet:
            knob ("Low cut", &State::cabLowCut, 20.0, 400.0, 1.0, " Hz");
            knob ("High cut", &State::cabHighCut, 2000.0, 20000.0, 1.0, " Hz");
            normalised ("Blend", &State::cabMix);
            knob ("Volume", &State::cabLevelDb, -24.0, 12.0, 0.1, " dB");
            break;
        case delay:
            knob ("Time", &State::delayTime, 1.0, 2000.0, 1.0, " ms");
            normalised ("Feedback", &State::delayFeedback);
            normalised ("Blend", &State::delayMix);
            normalised ("Tone", &State::delayTone);
            fillSelector (modeBox, delayModes, s.delayMode + 1);
            break;
        case reverb:
            normalised ("Decay", &State::reverbDecay);
            normalised ("Damping", &State::reverbDamping);
            normalised ("Blend", &State::reverbMix);
            normalised ("Width", &State::reverbWidth);
            knob ("Pre-delay", &State::reverbPreDelay, 0.0, 200.0, 1.0, " ms");
            fillSelector (modeBox, reverbModes, s.reverbMode + 1);
            break;
        case equalizer:
            if (s.eqMode <= 0)
            {
                knob ("100 Hz", &State::eq100, -12.0, 12.0, 0.1, " dB");
                knob ("250 Hz", &State::eq250, -12.0, 12.0, 0.1, " dB");
                knob ("630 Hz", &State::eq630, -12.0, 12.0, 0.1, " dB");
                knob ("1.6 kHz", &State::eq1600, -12.0, 12.0, 0.1, " dB");
                knob ("4 kHz", &State::eq4000, -12.0, 12.0, 0.1, " dB");
                knob ("8 kHz", &State::eq8000, -12.0, 12.0, 0.1, " dB");
            }
            else if (s.eqMode == 1)
            {
                knob ("Low shelf", &State::eqLow, -12.0, 12.0, 0.1, " dB");
                knob ("Mid freq", &State::eqMidFreq, 200.0, 5000.0, 1.0, " Hz");
                knob ("Mid gain", &State::eqMidGain, -12.0, 12.0, 0.1, " dB");
                knob ("Mid Q", &State::eqMidQ, 0.3, 4.0, 0.01, {});
                knob ("High shelf", &State::eqHigh, -12.0, 12.0, 0.1, " dB");
                knob ("Level", &State::eqLevel, -12.0, 12.0, 0.1, " dB");
            }
            else
            {
                knob ("Tilt", &State::eqTilt, -6.0, 6.0, 0.1, " dB");
                knob ("Pivot", &State::eqPivot, 200.0, 3000.0, 1.0, " Hz");
                knob ("Low cut", &State::eqLowCut, 20.0, 400.0, 1.0, " Hz");
                knob ("High cut", &State::eqHighCut, 2000.0, 20000.0, 1.0, " Hz");
                knob ("Level", &State::eqLevel, -12.0, 12.0, 0.1, " dB");
            }
            fillSelector (modeBox, equalizerModes, s.eqMode + 1);
            break;
        case chorus:
            knob ("Rate", &State::chorusRate, 0.05, 5.0, 0.01, " Hz");
            normalised ("Depth", &State::chorusDepth);
            normalised ("Blend", &State::chorusMix);
            break;
        case flanger:
            knob ("Rate", &State::flangerRate, 0.05, 5.0, 0.01, " Hz");
            normalised ("Depth", &State::flangerDepth);
            knob ("Feedback", &State::flangerFeedback, -0.9, 0.9, 0.01, {});
            normalised ("Blend", &State::flangerMix);
            break;
        case phaser:
            knob ("Rate", &State::phaserRate, 0.05, 5.0, 0.01, " Hz");
            normalised ("Depth", &State::phaserDepth);
            normalised ("Feedback", &State::phaserFeedback);
            normalised ("Blend", &State::phaserMix);
            break;
        case tremolo:
            knob ("Rate", &State::tremoloRate, 0.1, 15.0, 0.01, " Hz");
            normalised ("Depth", &State::tremoloDepth);
            normalised ("Shape", &State::tremoloShape);
            break;
        case rotary:
            knob ("Rate", &State::rotaryRate, 0.1, 10.0, 0.01, " Hz");
            normalised ("Depth", &State::rotaryDepth);
            normalised ("Blend", &State::rotaryMix);
            break;
        case wah:
        {
            normalised ("Position", &State::wahPosition);
            normalised ("Sensitivity", &State::wahSensitivity);
            knob ("Resonance", &State::wahQ, 0.5, 10.0, 0.1, {});
            normalised ("Blend", &State::wahMix);
            fillSelector (modeBox, wahModes, s.wahMode + 1);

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
        case volume:
            normalised ("Position", &State::volumePosition);
            fillSelector (modeBox, volumeCurves, s.volumeCurve + 1);
            break;
        case boost:
            knob ("Boost", &State::boostDb, 0.0, 24.0, 0.1, " dB");
            knob ("Tilt", &State::boostTone, -1.0, 1.0, 0.01, {});
            break;
        case fuzz:
            normalised ("Fuzz", &State::fuzzGain);
            normalised ("Tone", &State::fuzzTone);
            normalised ("Level", &State::fuzzLevel);
            knob ("Bias", &State::fuzzBias, -1.0, 1.0, 0.01, {});
            break;
        case vibrato:
            knob ("Rate", &State::vibratoRate, 0.1, 10.0, 0.01, " Hz");
            normalised ("Depth", &State::vibratoDepth);
            normalised ("Blend", &State::vibratoMix);
            break;
        case ringMod:
            knob ("Frequency", &State::ringFrequency, 20.0, 2000.0, 1.0, " Hz");
            normalised ("Blend", &State::ringMix);
            break;
        case bitcrusher:
            knob ("Bits", &State::crushBits, 2.0, 16.0, 1.0, " bit");
            knob ("Sample rate", &State::crushRate, 1000.0, 48000.0, 1.0, " Hz");
            normalised ("Blend", &State::crushMix);
            break;
        case autoSwell:
            knob ("Attack", &State::swellAttack, 10.0, 2000.0, 1.0, " ms");
            knob ("Release", &State::swellRelease, 10.0, 2000.0, 1.0, " ms");
            knob ("Threshold", &State::swellThreshold, -80.0, 0.0, 0.1, " dB");
            normalised ("Blend", &State::swellMix);
            break;
        case resonantFilter:
            knob ("Cutoff", &State::filterCutoff, 40.0, 12000.0, 1.0, " Hz");
            knob ("Resonance", &State::filterResonance, 0.0, 1.0, 0.01, {});
            normalised ("Blend", &State::filterMix);
            break;
        case stereoWidth:
            knob ("Width", &State::widthAmount, 0.0, 2.0, 0.01, {});
            knob ("Bass focus", &State::widthBass, 20.0, 500.0, 1.0, " Hz");
            break;
        case tapeSaturation:
            normalised ("Drive", &State::tapeDrive);
            normalised ("Tone", &State::tapeTone);
            normalised ("Blend", &State::tapeMix);
            break;
        case limiter:
            knob ("Ceiling", &State::limitCeiling, -24.0, 0.0, 0.1, " dB");
            knob ("Release", &State::limitRelease, 5.0, 1000.0, 1.0, " ms");
            break;
        case octaver:
            normalised ("Down", &State::octaveDown);
            normalised ("Up", &State::octaveUp);
            normalised ("Dry", &State::octaveDry);
            normalised ("Tone", &State::octaveTone);
            break;
        case autoPan:
            knob ("Rate", &State::panRate, 0.05, 10.0, 0.01, " Hz");
            normalised ("Depth", &State::panDepth);
            break;
        case guitarSynth:
        {
            const auto w = roundedWave (s.synthWave);
            knob ("Brightness", &State::synthCutoff, 200.0, 12000.0, 1.0, " Hz");
            knob (w == 5 ? "Percussion" : (w == 8 ? "Impact" : "Attack"), &State::synthAttackMs, 1.0, 2000.0, 1.0, " ms");
            knob (w == 8 || w == 10 ? "Decay" : "Release", &State::synthReleaseMs, 10.0, 5000.0, 1.0, " ms");
            juce::String character = "Harmonics";
            if (w == 5)
                character = "Drawbars";
            else if (w == 10)
                character = "Metal";
            else if (w == 3 || w == 4)
                character = "Bow / body";
            else if (w == 6 || w == 7)
                character = "Brilliance";
            normalised (character, &State::synthCharacter);
            if (w == 0 || w == 1 || w == 2 || w == 8 || w == 9 || w == 11)
                parameters[(size_t) parameterCount - 1].slider.setTooltip (harmonicsTooltip);
            normalised (w == 3 ? "Ensemble" : (w == 5 ? "Chorus" : (w == 10 ? "Strike" : "Vibrato")),
                        &State::synthMotion);
            normalised ("Blend", &State::synthMix);
            knob ("Volume", &State::synthLevelDb, -24.0, 12.0, 0.1, " dB");
            if (w <= 2)
                fillSelector (modeBox, synthWaves, juce::jlimit (0, 11, w) + 1);
            break;
        }
        case chiptune:
            knob ("Duty", &State::chipDuty, 0.05, 0.95, 0.001, "%");
            knob ("Octave", &State::chipOctave, -2.0, 2.0, 1.0, " oct");
            normalised ("Blend", &State::chipMix);
            break;
        case arpeggiator:
            knob ("Rate", &State::arpRate, 0.5, 20.0, 0.01, " Hz");
            knob ("Pattern", &State::arpPattern, 0.0, 2.0, 1.0, {});
            normalised ("Blend", &State::arpMix);
            break;
        case stutter:
            knob ("Division", &State::stutterDivision, 0.0, 3.0, 1.0, {});
            knob ("Gate", &State::stutterGate, 0.05, 1.0, 0.01, "%");
            normalised ("Blend", &State::stutterMix);
            break;
        case powerAmp:
            normalised ("Drive", &State::powerDrive);
            normalised ("Presence", &State::powerPresence);
            normalised ("Resonance", &State::powerResonance);
            normalised ("Sag", &State::powerSag);
            normalised ("Level", &State::powerLevel);
            break;
        case namPedal:
            knob ("Input", &State::namZododInputDb, -24.0, 24.0, 0.1, " dB");
            knob ("Output", &State::namZododOutputDb, -24.0, 24.0, 0.1, " dB");
            normalised ("Blend", &State::namZododMix);
            break;
        case toneAssistEq:
            knob ("Level", &State::assistLevel, -24.0, 12.0, 0.1, " dB");
            break;
        case acousticSimulator:
            normalised ("Body", &State::acousticSimBody);
            normalised ("Top", &State::acousticSimTop);
            normalised ("Air", &State::acousticSimAir);
            normalised ("Attack", &State::acousticSimAttack);
            normalised ("Blend", &State::acousticSimMix);
            knob ("Level", &State::acousticSimLevel, -24.0, 12.0, 0.1, " dB");
            fillSelector (modeBox, acousticBodies, s.acousticSimMode + 1);
            caption = "BODY";
            break;
        default:
            break;
    }

    if (type == namPedal || namAmplifier)
    {
        const auto calibration = selectedNamCalibration (s);
        const bool hasInput = calibration.inputLevelDbu.has_value();
        const bool hasBoth = hasInput && calibration.outputLevelDbu.has_value();
        const int mode = type == namPedal ? s.namZododCalibrated : s.namCalibrated;

        caption = "LEVELS";
        fillSelector (modeBox, namLevelModes, mode + 1);
        modeBox.setItemEnabled (2, hasInput);
        modeBox.setItemEnabled (3, hasBoth);
        modeBox.setTooltip (namLevelsTooltip);
        modeBox.setVisible (true);

        if (namAmplifier)
            knob ("Input offset", &State::namAmpInputDb, -24.0, 24.0, 0.1, " dB");
        knob ("Reference", &State::namReferenceDbU, -20.0, 30.0, 0.1, " dBu");
        parameters[(size_t) parameterCount - 1].slider.setEnabled (mode > 0);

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
    juce::String savedPath;
    if (namAmplifier)
        savedPath = s.namPath;
    else if (type == cabinet && s.cabMode == irCabinetMode)
        savedPath = s.irPath;
    else if (type == namPedal)
        savedPath = s.namZododPath;
    if (savedPath.isNotEmpty() && savedTones != nullptr)
    {
        for (const auto& tone : savedTones->tones)
        {
            if (tone.effectId == type && tone.filePath == savedPath)
            {
                title = tone.name;
                modelFile = tone.originalFileName;
                break;
            }
        }
    }

    inspectorTitleLabel.setText (title, juce::dontSendNotification);
    inspectorSummaryLabel.setText (description, juce::dontSendNotification);
    modeCaptionLabel.setText (caption, juce::dontSendNotification);
    modelFileLabel.setText (modelFile, juce::dontSendNotification);
    modelFileLabel.setVisible ((type == amplifier || type == cabinet || type == namPedal) && modelFile.isNotEmpty());

    resized();
}

void MainComponent::addKnob (const State& s, const juce::String& label, float State::* member, double minimum,
                             double maximum, double step, const juce::String& suffix)
{
    if (parameterCount >= (int) parameters.size())
        return;

    const auto edition = runningEdition();
    const auto type = selectedType;
    auto& knob = parameters[(size_t) parameterCount++];
    knob.member = member;
    auto& slider = knob.slider;

    const auto& rows = Preset::floatParameters();
    const auto row = std::find_if (rows.begin(), rows.end(), [member] (const auto& r) { return r.member == member; });

    slider.onAssign = {};
    if (row != rows.end())
        slider.onAssign = [this, key = juce::String (row->key)] { showMidiAssignment (key, 0); };
    slider.setTooltip (knobTooltip);
    slider.setEnabled (true);
    knob.label.setText (label.toUpperCase(), juce::dontSendNotification);
    knob.label.setAlpha (1.0f);
    slider.setName (effectTypeTitle (type) + " " + label);

    slider.textFromValueFunction = nullptr;
    slider.valueFromTextFunction = nullptr;
    slider.setTextValueSuffix (suffix);

    if (row != rows.end())
    {
        minimum = row->minimum;
        maximum = row->maximum;
    }

    if (minimum == 0.0 && maximum <= 1.0)
    {
        const bool percent = label == "Drive blend" || label == "Blend" || label == "Feedback" || label == "Width"
                          || (type == octaver && label != "Tone");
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

    if (member == &State::ampGain && s.ampMode == namCaptureMode)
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

    const bool fader = type == toneAssistEq || (type == equalizer && s.eqMode == 0);
    slider.setSliderStyle (fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);

    slider.setRange (minimum, maximum, step);
    slider.setSkewFactor (1.0);
    slider.setValue (s.*member, juce::dontSendNotification);
    slider.updateText();
    slider.setDoubleClickReturnValue (true, s.*member, juce::ModifierKeys::altModifier);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (effectInfo (type, edition).colour));

    slider.setVisible (true);
    knob.label.setVisible (true);
}

//==================================================================================================
void MainComponent::refreshInspectorValues (const State& edited, bool rebuild)
{
    if (rebuild)
    {
        rebuildEditor();
    }
    else
    {
        for (auto& knob : parameters)
            if (knob.member != nullptr)
                knob.slider.setValue (edited.*(knob.member), juce::dontSendNotification);
    }

    if (selectedType != delay || parameterCount == 0)
        return;

    auto& time = parameters[0];
    time.slider.setEnabled (! edited.delaySync);
    divisionBox.setEnabled (edited.delaySync);

    if (edited.delaySync)
    {
        static constexpr std::array<double, 4> factors { 1.0, 0.5, 0.75, 2.0 };
        const auto factor = factors[(size_t) juce::jlimit (0, 3, edited.delayDivision)];
        const auto synced = juce::String (60000.0 / edited.bpm * factor, 0);
        time.label.setText ("SYNC TIME", juce::dontSendNotification);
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

} // namespace ombrel
