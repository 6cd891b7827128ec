/*
 * Tests what the inspector shows for each effect type and state: knob labels, the state members
 * the knobs are bound to, their ranges, the mode selector's items, titles, value texts and how
 * typed text is parsed, the synced delay time, which calibration modes are enabled, snapshots in
 * each edition, and keyboard Tab order. `inspect` sets the engine state and selects the type on
 * the board. For a type no board node can hold, it hands that type to the inspector directly. The
 * `Inspector` fixture provides one workspace with a live preset, which most tests reuse through
 * `inspect` calls that run one after another.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "model/EffectCatalog.h"
#include "model/ModelCatalog.h"
#include "support/TempHome.h"

namespace workspaceInspectorTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** Shows effect `type` of a rig in the inspector of an isolated workspace, with `tweak` applied to the rig. */
void inspect (MainComponent& w, int type, const std::function<void (State&)>& tweak = {})
{
    // The rig takes the currently selected instrument, so the same helper works in the guitar and
    // bass editions.
    auto rig = namedRig ("Inspect", ombrel::selectedRigInstrument.load());
    if (type >= 0 && type < ombrel::effectTypeCount)
        rig.present[(size_t) type] = true;
    if (tweak)
        tweak (rig);
    w.getEngine().setState (rig);
    // A known type is shown by selecting its node on the board, which brings the inspector along.
    if (type >= 0 && type < ombrel::effectTypeCount)
    {
        selectOnBoard (w, type);
        return;
    }

    // No node of the board holds an unknown type: the open inspector is handed one to show.
    w.refresh (false);
    inspectorOf (w).show (w.effectEditorState(), type, false);
    w.resized();
}

juce::StringArray knobLabels (MainComponent& w)
{
    juce::StringArray labels;
    for (int k = 0; k < inspectorOf (w).knobCount(); ++k)
        labels.add (inspectorOf (w).knobLabel (k).getText());
    return labels;
}

/** The float-parameter key of each knob in use ("?" for a member without a row). */
juce::StringArray knobKeys (MainComponent& w)
{
    juce::StringArray keys;
    for (int k = 0; k < inspectorOf (w).knobCount(); ++k)
    {
        const auto member = inspectorOf (w).knobMember (k);
        juce::String key = "?";
        for (const auto& row : ombrel::Preset::floatParameters())
            if (row.member == member)
                key = row.key;
        keys.add (key);
    }
    return keys;
}

juce::StringArray selectorItems (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

juce::String capture (const char* name)
{
    return testFixture ("nam/" + juce::String (name)).getFullPathName();
}

// The text the knob would display for its current value, produced by its own formatter.
juce::String knobText (MainComponent& w, int k)
{
    auto& slider = inspectorOf (w).knob (k);
    return slider.getTextFromValue (slider.getValue());
}

/** Types into a knob's own text box and presses Return, as a player would. */
void typeIntoKnob (WorkspaceWindow& window, juce::Slider& slider, const juce::String& text)
{
    juce::Label* box = nullptr;
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    // Fails this helper, and stops it early, when the slider has no text box.
    ASSERT_NE (box, nullptr);
    box->showEditor();
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->grabKeyboardFocus();
    ASSERT_TRUE (editor->hasKeyboardFocus (false));
    window.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    window.type (text);
    EXPECT_EQ (editor->getText(), text);
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    settle();
}

/** An isolated workspace whose preset is live and booked, so the inspector's edits are accepted. */
struct Inspector
{
    // Applies the preset in the constructor body so it is live before any `inspect` call edits it.
    Inspector() { workspace.applyPreset (namedRig ("Inspect"), -1, -1); }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent workspace { true, true };
};
} // namespace

TEST (WorkspaceInspector, EveryTypeShowsItsKnobsRangesAndSelectors)
{
    Inspector inspector;
    auto& w = inspector.workspace;

    // One row per type and variant. Lists are compared as comma-joined text, and an empty
    // `selector` means no mode selector is shown.
    struct Case
    {
        const char* what;
        int type;
        std::function<void (State&)> tweak;
        const char* labels;     // knob labels, comma separated
        const char* keys;       // their State members
        const char* selector;   // items of the mode selector, comma separated, when one is shown
    };

    const Case cases[] {
        { "gate", 0, {}, "THRESHOLD,RELEASE", "gateThreshold,gateRelease", "" },
        { "compressor", 1, {}, "THRESHOLD,RATIO,ATTACK,RELEASE,MAKEUP,BLEND",
          "compThreshold,compRatio,compAttack,compRelease,compMakeup,compMix", "" },
        { "overdrive", 2, {}, "DRIVE,TONE,LEVEL", "odGain,odTone,odLevel", "" },
        { "distortion", 3, {}, "DRIVE,TONE,LEVEL", "distGain,distTone,distLevel", "" },
        { "amplifier", 4, {}, "GAIN,BASS,MIDDLE,TREBLE,PRESENCE,MASTER",
          "ampGain,ampBass,ampMid,ampTreble,ampPresence,ampLevel", "" },
        { "NAM amplifier", 4, [] (State& s) { s.ampMode = 3; s.namPath = capture ("lstm.nam"); },
          "INPUT TRIM,BASS,MIDDLE,TREBLE,PRESENCE,MASTER,INPUT OFFSET,REFERENCE",
          "ampGain,ampBass,ampMid,ampTreble,ampPresence,ampLevel,namAmpInputDb,namReferenceDbU",
          "Raw,Input calibrated,Input + output" },
        { "cabinet", 5, {}, "LOW CUT,HIGH CUT,BLEND,VOLUME", "cabLowCut,cabHighCut,cabMix,cabLevelDb", "" },
        { "delay", 6, {}, "SYNC TIME,FEEDBACK,BLEND,TONE", "delayTime,delayFeedback,delayMix,delayTone", "" },
        { "reverb", 7, {}, "DECAY,DAMPING,BLEND,WIDTH,PRE-DELAY",
          "reverbDecay,reverbDamping,reverbMix,reverbWidth,reverbPreDelay", "" },
        { "graphic EQ", 8, [] (State& s) { s.eqMode = 0; }, "100 HZ,250 HZ,630 HZ,1.6 KHZ,4 KHZ,8 KHZ",
          "eq100,eq250,eq630,eq1600,eq4000,eq8000", "" },
        { "studio EQ", 8, [] (State& s) { s.eqMode = 1; }, "LOW SHELF,MID FREQ,MID GAIN,MID Q,HIGH SHELF,LEVEL",
          "eqLow,eqMidFreq,eqMidGain,eqMidQ,eqHigh,eqLevel", "" },
        { "tilt EQ", 8, [] (State& s) { s.eqMode = 2; }, "TILT,PIVOT,LOW CUT,HIGH CUT,LEVEL",
          "eqTilt,eqPivot,eqLowCut,eqHighCut,eqLevel", "" },
        { "chorus", 9, {}, "RATE,DEPTH,BLEND", "chorusRate,chorusDepth,chorusMix", "" },
        { "flanger", 10, {}, "RATE,DEPTH,FEEDBACK,BLEND", "flangerRate,flangerDepth,flangerFeedback,flangerMix", "" },
        { "phaser", 11, {}, "RATE,DEPTH,FEEDBACK,BLEND", "phaserRate,phaserDepth,phaserFeedback,phaserMix", "" },
        { "tremolo", 12, {}, "RATE,DEPTH,SHAPE", "tremoloRate,tremoloDepth,tremoloShape", "" },
        { "rotary", 13, {}, "RATE,DEPTH,BLEND", "rotaryRate,rotaryDepth,rotaryMix", "" },
        { "wah", 14, {}, "POSITION,SENSITIVITY,RESONANCE,BLEND", "wahPosition,wahSensitivity,wahQ,wahMix", "" },
        { "volume", 15, {}, "POSITION", "volumePosition", "Linear,Audio taper" },
        { "boost", 16, {}, "BOOST,TILT", "boostDb,boostTone", "" },
        { "fuzz", 17, {}, "FUZZ,TONE,LEVEL,BIAS", "fuzzGain,fuzzTone,fuzzLevel,fuzzBias", "" },
        { "vibrato", 18, {}, "RATE,DEPTH,BLEND", "vibratoRate,vibratoDepth,vibratoMix", "" },
        { "ring mod", 19, {}, "FREQUENCY,BLEND", "ringFrequency,ringMix", "" },
        { "bitcrusher", 20, {}, "BITS,SAMPLE RATE,BLEND", "crushBits,crushRate,crushMix", "" },
        { "auto swell", 21, {}, "ATTACK,RELEASE,THRESHOLD,BLEND", "swellAttack,swellRelease,swellThreshold,swellMix", "" },
        { "resonant filter", 22, {}, "CUTOFF,RESONANCE,BLEND", "filterCutoff,filterResonance,filterMix", "" },
        { "stereo width", 23, {}, "WIDTH,BASS FOCUS", "widthAmount,widthBass", "" },
        { "tape", 24, {}, "DRIVE,TONE,BLEND", "tapeDrive,tapeTone,tapeMix", "" },
        { "limiter", 25, {}, "CEILING,RELEASE", "limitCeiling,limitRelease", "" },
        { "octaver", 26, {}, "DOWN,UP,DRY,TONE", "octaveDown,octaveUp,octaveDry,octaveTone", "" },
        { "auto pan", 27, {}, "RATE,DEPTH", "panRate,panDepth", "" },
        { "synth saw", 28, [] (State& s) { s.synthWave = 0.0f; },
          "BRIGHTNESS,ATTACK,RELEASE,HARMONICS,VIBRATO,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb",
          "Saw,Square,Triangle" },
        { "synth 3", 28, [] (State& s) { s.synthWave = 3.0f; }, "BRIGHTNESS,ATTACK,RELEASE,BOW / BODY,ENSEMBLE,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb", "" },
        { "synth 5", 28, [] (State& s) { s.synthWave = 5.0f; }, "BRIGHTNESS,PERCUSSION,RELEASE,DRAWBARS,CHORUS,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb", "" },
        { "synth 6", 28, [] (State& s) { s.synthWave = 6.0f; }, "BRIGHTNESS,ATTACK,RELEASE,BRILLIANCE,VIBRATO,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb", "" },
        { "synth 8", 28, [] (State& s) { s.synthWave = 8.0f; }, "BRIGHTNESS,IMPACT,DECAY,HARMONICS,VIBRATO,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb", "" },
        { "synth 10", 28, [] (State& s) { s.synthWave = 10.0f; }, "BRIGHTNESS,ATTACK,DECAY,METAL,STRIKE,BLEND,VOLUME",
          "synthCutoff,synthAttackMs,synthReleaseMs,synthCharacter,synthMotion,synthMix,synthLevelDb", "" },
        { "chiptune", 29, {}, "DUTY,OCTAVE,BLEND", "chipDuty,chipOctave,chipMix", "" },
        { "arpeggiator", 30, {}, "RATE,PATTERN,BLEND", "arpRate,arpPattern,arpMix", "" },
        { "stutter", 31, {}, "DIVISION,GATE,BLEND", "stutterDivision,stutterGate,stutterMix", "" },
        { "power amp", 32, {}, "DRIVE,PRESENCE,RESONANCE,SAG,LEVEL",
          "powerDrive,powerPresence,powerResonance,powerSag,powerLevel", "" },
        { "NAM pedal", 33, [] (State& s) { s.namZododPath = capture ("lstm.nam"); }, "INPUT,OUTPUT,BLEND,REFERENCE",
          "namZododInputDb,namZododOutputDb,namZododMix,namReferenceDbU", "Raw,Input calibrated,Input + output" },
        { "tone assist EQ", 34, {}, "LEVEL", "assistLevel", "" },
        { "acoustic simulator", 35, {}, "BODY,TOP,AIR,ATTACK,BLEND,LEVEL",
          "acousticSimBody,acousticSimTop,acousticSimAir,acousticSimAttack,acousticSimMix,acousticSimLevel",
          "Dreadnought,Jumbo,Parlor,Parlor Pick" },
        { "unknown type", 99, {}, "", "", "" },
    };

    // Cases run one after another on the same workspace, so each `inspect` must fully replace what
    // the previous case showed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        inspect (w, c.type, c.tweak);

        EXPECT_EQ (knobLabels (w).joinIntoString (","), c.labels);
        EXPECT_EQ (knobKeys (w).joinIntoString (","), c.keys);
        const bool selectorShown = juce::String (c.selector).isNotEmpty();
        EXPECT_EQ (inspectorOf (w).modeSelector().isVisible(), selectorShown);
        EXPECT_EQ (inspectorOf (w).modeCaption().isVisible(), selectorShown);
        if (selectorShown)
        {
            EXPECT_EQ (selectorItems (inspectorOf (w).modeSelector()).joinIntoString (","), c.selector);
        }

        // There are eight knob slots. Those past `knobCount()` must be hidden, and each shown
        // knob's range must equal its parameter row's minimum and maximum.
        for (int k = 0; k < 8; ++k)
        {
            auto& knob = inspectorOf (w).knob (k);
            EXPECT_EQ (knob.isVisible(), k < inspectorOf (w).knobCount()) << k;
            if (k >= inspectorOf (w).knobCount())
                continue;
            for (const auto& row : ombrel::Preset::floatParameters())
                if (row.member == inspectorOf (w).knobMember (k))
                {
                    EXPECT_EQ (knob.getMinimum(), (double) row.minimum) << row.key;
                    EXPECT_EQ (knob.getMaximum(), (double) row.maximum) << row.key;
                }
        }

        // Extra controls appear only on certain types: tempo sync on the delay (6), the division
        // selector on the delay and the acoustic simulator (35), the expression assignment on the
        // volume (15) and tone assist on type 34.
        EXPECT_EQ (inspectorOf (w).tempoSync().isVisible(), c.type == 6);
        EXPECT_EQ (inspectorOf (w).divisionSelector().isVisible(), c.type == 6 || c.type == 35);
        EXPECT_EQ (inspectorOf (w).assignExpression().isVisible(), c.type == 15);
        EXPECT_EQ (inspectorOf (w).toneAssist().isVisible(), c.type == 34);
        EXPECT_TRUE (inspectorOf (w).power().isVisible());
        EXPECT_TRUE (inspectorOf (w).changeEffect().isVisible());
        // In every case above, these five buttons stay hidden.
        for (auto* hidden : { &inspectorOf (w).previousEffect(), &inspectorOf (w).nextEffect(), &inspectorOf (w).loadModel(), &inspectorOf (w).clearModel(),
                              &inspectorOf (w).exploreTones() })
            EXPECT_FALSE (hidden->isVisible());
    }

    // A type beyond the catalogue takes the catalogue's unknown entry as its title, with "  /
    // Unknown" appended, and shows no knobs.
    inspect (w, 99);
    EXPECT_EQ (inspectorOf (w).titleLabel().getText(), juce::String (ombrel::EffectInfo::unknown.name) + "  /  Unknown");
    EXPECT_EQ (inspectorOf (w).knobCount(), 0);

    // Each model of a type with models titles the inspector.
    for (int type : { 3, 4, 5, 6, 7, 8, 14, 32, 35 })
        for (const auto& model : ombrel::modelsForEffect (type, ombrel::ProductFlavor::guitar))
        {
            inspect (w, type, [&] (State& s) {
                switch (type)
                {
                    case 3: s.distMode = model.id; break;
                    case 4: s.ampMode = model.id; break;
                    case 5: s.cabMode = model.id; break;
                    case 6: s.delayMode = model.id; break;
                    case 7: s.reverbMode = model.id; break;
                    case 8: s.eqMode = model.id; break;
                    case 14: s.wahMode = model.id; break;
                    case 32: s.powerAmpMode = model.id; break;
                    // The default branch covers type 35, the only listed type not matched above.
                    default: s.acousticSimMode = model.id; break;
                }
            });
            EXPECT_EQ (inspectorOf (w).titleLabel().getText(), juce::String (model.name)) << type << " " << model.id;
        }

    // The synth's title follows `synthWave`, which is a float rather than a mode member.
    inspect (w, 28, [] (State& s) { s.synthWave = 1.0f; });
    EXPECT_EQ (inspectorOf (w).titleLabel().getText(), "Neon");
}

TEST (WorkspaceInspector, BassAmpModelsOneAndTwoAddTheBlendAndCrossover)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    // Edition 1 with a Bass rig. Here amplifier modes 1 and 2 add two knobs to mode 0's six.
    EditionScope edition (1);
    MainComponent w (true, true);
    w.applyPreset (namedRig ("Bass", 1), -1, -1);

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        inspect (w, 4, [mode] (State& s) { s.ampMode = mode; });
        EXPECT_EQ (inspectorOf (w).knobCount(), mode == 0 ? 6 : 8);
        if (mode != 0)
        {
            EXPECT_EQ (inspectorOf (w).knobLabel (6).getText(), "DRIVE BLEND");
            // DRIVE BLEND reads 50% as this rig loads, since it is not set here.
            EXPECT_EQ (knobText (w, 6), "50%");
            EXPECT_EQ (inspectorOf (w).knobLabel (7).getText(), "LOW CROSSOVER");
        }
    }

    // The rule reads the rig's own instrument, not the edition.
    inspect (w, 4, [] (State& s) {
        s.ampMode = 1;
        s.product = ombrel::ProductFlavor::guitar;
    });
    EXPECT_EQ (inspectorOf (w).knobCount(), 6);
}

TEST (WorkspaceInspector, KnobTextsFollowTheirFormats)
{
    Inspector inspector;
    auto& w = inspector.workspace;
    WorkspaceWindow window (w);

    // The capture amplifier's gain is an input trim in dB around 0.28.
    inspect (w, 4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("lstm.nam");
        s.ampGain = 0.28f;
    });
    ASSERT_EQ (inspectorOf (w).knobLabel (0).getText(), "INPUT TRIM");
    EXPECT_EQ (knobText (w, 0), "0.0 dB");
    auto& gain = inspectorOf (w).knob (0);
    EXPECT_EQ (gain.getTextFromValue (1.0), "17.3 dB");
    // The knob's name combines the effect and its label, and is used as its accessible name.
    EXPECT_EQ (gain.getName(), "Amplifier Input trim");
    EXPECT_EQ (inspectorOf (w).summaryLabel().getText(), "Gain: model input trim. Tone: post-model EQ.");
    EXPECT_EQ (inspectorOf (w).modelFile().getText(), "lstm.nam");

    struct Case
    {
        int type;
        int knob;
        double value;
        const char* text;
    };
    // Each row gives type, knob index, a value and the text expected from that knob's formatter.
    const Case cases[] {
        { 2, 0, 0.55, "5.5" },          // x10 with one decimal
        { 1, 5, 0.4, "40%" },           // Blend
        { 1, 1, 4.0, "4.0:1" },         // plain, decimals of its step
        { 6, 1, 0.5, "50%" },           // Feedback by its label, range 0..0.85
        { 10, 2, -0.25, "-0.25" },      // flanger feedback: plain, two decimals
        { 26, 3, 0.3, "3.0" },          // the octaver's Tone stays x10
        { 26, 0, 0.3, "30%" },          // its other knobs are percentages
        { 23, 0, 1.5, "150%" },         // width
        { 29, 0, 0.25, "25.0%" },       // duty with one decimal
        { 31, 0, 2.0, "1/16" },         // stutter division
        { 30, 1, 2.0, "Up-down" },      // arpeggiator pattern
        { 31, 1, 0.5, "50%" },          // stutter gate
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + "/" + juce::String (c.knob));
        inspect (w, c.type);
        EXPECT_EQ (inspectorOf (w).knob (c.knob).getTextFromValue (c.value), c.text);
    }

    // Typed texts: 0 dB on the capture amplifier, a pattern name in any case, a number clamped to the range.
    inspect (w, 4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("lstm.nam");
        s.ampGain = 0.8f;
    });
    // Typing "0" on the capture amplifier's trim stores 0.28, the value that reads as 0 dB, in
    // place of 0.8.
    typeIntoKnob (window, inspectorOf (w).knob (0), "0");
    EXPECT_NEAR (w.getEngine().state().ampGain, 0.28f, 1.0e-6f) << ombrel::SelfCheckAccess::statusLabel (w).getText() << " / " << inspectorOf (w).knob (0).getValue();

    inspect (w, 30);
    // The pattern name is matched regardless of case, and Up-down is value 2, as the format table
    // shows.
    typeIntoKnob (window, inspectorOf (w).knob (1), "uP-DoWn");
    EXPECT_EQ (w.getEngine().state().arpPattern, 2.0f);

    inspect (w, 31);
    // Knob 0 of the stutter is DIVISION. The 7 typed in is stored as 3.
    typeIntoKnob (window, inspectorOf (w).knob (0), "7");
    EXPECT_EQ (w.getEngine().state().stutterDivision, 3.0f);
}

TEST (WorkspaceInspector, SyncedDelayShowsTheTimeOfItsDivision)
{
    Inspector inspector;
    auto& w = inspector.workspace;

    // Division 2 is a dotted eighth, which is 0.75 of a beat. At 120 bpm a beat is 500 ms, giving
    // 375 ms. At 70 bpm a beat is 857.142... ms, giving 642.857 ms.
    for (auto [bpm, expected] : { std::pair { 120.0f, "375 ms" }, std::pair { 70.0f, "642.857 ms" } })
    {
        inspect (w, 6, [bpm] (State& s) {
            s.delaySync = true;
            s.delayDivision = 2;
            s.bpm = bpm;
        });
        EXPECT_EQ (inspectorOf (w).knobLabel (0).getText(), "SYNC TIME");
        EXPECT_EQ (knobText (w, 0), expected);
        // While synced, the time knob only displays the result. It is disabled, and the division
        // selector is the control in use.
        EXPECT_FALSE (inspectorOf (w).knob (0).isEnabled());
        EXPECT_TRUE (inspectorOf (w).divisionSelector().isEnabled());
        EXPECT_EQ (inspectorOf (w).divisionSelector().getText(), "Dotted 1/8");
    }

    // Sets the toggle off and then calls the click handler, so the state turns unsynced.
    inspectorOf (w).tempoSync().setToggleState (false, juce::sendNotificationSync);
    inspectorOf (w).tempoSync().onClick();
    EXPECT_FALSE (w.getEngine().state().delaySync);
    EXPECT_EQ (inspectorOf (w).knobLabel (0).getText(), "TIME");
    EXPECT_TRUE (inspectorOf (w).knob (0).isEnabled());
    EXPECT_FALSE (inspectorOf (w).divisionSelector().isEnabled());
    // Unsynced, the knob reads TIME and shows `delayTime` rounded to whole milliseconds.
    EXPECT_EQ (knobText (w, 0), juce::String (juce::roundToInt (w.getEngine().state().delayTime)) + " ms");
}

TEST (WorkspaceInspector, CalibrationModesFollowTheCaptureMetadata)
{
    Inspector inspector;
    auto& w = inspector.workspace;
    TempFolder folder;

    // A capture whose input level lies outside -60..60 dBu counts as having none.
    auto document = juce::JSON::parse (juce::File (capture ("lstm.nam")));
    document["metadata"].getDynamicObject()->setProperty ("input_level_dbu", 75.0);
    const auto outOfRange = folder / "out-of-range.nam";
    ASSERT_TRUE (outOfRange.replaceWithText (juce::JSON::toString (document)));

    struct Case
    {
        const char* what;
        juce::String path;
        bool input, both;
        const char* rawDescription;
    };
    // `input` says whether "Input calibrated" (id 2) may be chosen, and `both` whether "Input +
    // output" (id 3) may. Raw (id 1) is always allowed.
    const Case cases[] {
        { "both levels", capture ("lstm.nam"), true, true, "" },
        { "input only", capture ("A2.nam"), true, false, "" },
        { "none", capture ("wavenet_a1_standard.nam"), false, false,
          "Raw levels: this capture has no input calibration metadata." },
        { "out of range", outOfRange.getFullPathName(), false, false,
          "Raw levels: this capture has no input calibration metadata." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (int type : { 4, 33 })
        {
            // Both paths are set so that the same case serves the amplifier (4) and the capture
            // pedal (33).
            inspect (w, type, [&] (State& s) {
                s.ampMode = 3;
                s.namPath = c.path;
                s.namZododPath = c.path;
            });
            EXPECT_EQ (inspectorOf (w).modeCaption().getText(), "LEVELS");
            EXPECT_TRUE (inspectorOf (w).modeSelector().isItemEnabled (1));
            EXPECT_EQ (inspectorOf (w).modeSelector().isItemEnabled (2), c.input);
            EXPECT_EQ (inspectorOf (w).modeSelector().isItemEnabled (3), c.both);
            // The last knob is REFERENCE, which is disabled while the stored mode is Raw.
            EXPECT_FALSE (inspectorOf (w).knob (inspectorOf (w).knobCount() - 1).isEnabled()) << "Reference in Raw";
            if (type == 4)
            {
                // Only the amplifier's summary is checked. Without input metadata it says so, and
                // otherwise it describes the trim and the EQ.
                EXPECT_EQ (inspectorOf (w).summaryLabel().getText(),
                           *c.rawDescription != 0 ? juce::String (c.rawDescription)
                                                  : juce::String ("Gain: model input trim. Tone: post-model EQ."));
            }
        }
    }

    // A stored mode the capture cannot support is explained.
    inspect (w, 33, [] (State& s) {
        s.namZododPath = capture ("A2.nam");
        s.namZododCalibrated = 2;
    });
    EXPECT_EQ (inspectorOf (w).summaryLabel().getText(), "Calibration metadata missing. Select Raw to restore audio.");
    // REFERENCE stays enabled because the stored mode is not Raw, even though the capture cannot
    // support it.
    EXPECT_TRUE (inspectorOf (w).knob (3).isEnabled());
}

TEST (WorkspaceInspector, SnapshotsOfThreeInspectorsInEachEdition)
{
    struct Shown
    {
        const char* name;
        int type;
        std::function<void (State&)> tweak;
    };
    const Shown shown[] {
        { "compressor", 1, {} },
        { "nam-amplifier", 4, [] (State& s) {
              s.ampMode = 3;
              s.namPath = capture ("lstm.nam");
              s.namCalibrated = 1;
          } },
        { "graphic-eq", 8, [] (State& s) { s.eqMode = 0; s.eq250 = 4.5f; s.eq4000 = -3.0f; } },
    };

    // Each edition gets its own runtime, temporary home, edition scope and workspace inside the
    // loop body, so nothing carries over between editions.
    for (int edition : { 0, 1, 2 })
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        TempHome home;
        EditionScope scope (edition);
        MainComponent w (true, true);
        w.applyPreset (namedRig ("Snapshot", edition), -1, -1);
        WorkspaceWindow window (w);

        for (const auto& s : shown)
        {
            SCOPED_TRACE (juce::String (edition) + " " + s.name);
            inspect (w, s.type, s.tweak);
            // One PNG per edition and inspector in the snapshot folder, named by edition number
            // and case name.
            const auto png = snapshotFolder().getChildFile ("inspector-" + juce::String (edition) + "-" + s.name + ".png");
            const auto image = snapshotToPng (w, png);
            ASSERT_TRUE (image.isValid());
            // A valid image alone does not prove the panel was laid out, so knob 0 must also be on
            // screen.
            EXPECT_TRUE (inspectorOf (w).knob (0).isShowing());
        }
    }
}

TEST (WorkspaceInspector, TabTravelsThePanelsControlsByTheirPlaceOnScreen)
{
    Inspector inspector;
    auto& w = inspector.workspace;
    WorkspaceWindow window (w);
    // The delay in this state shows both the division selector and tempo sync, which adds controls
    // to the Tab order.
    inspect (w, 6); // the delay: tempo sync, its division selector and its knobs
    auto& panel = inspectorOf (w);
    auto& close = ombrel::SelfCheckAccess::closeButton (w);
    auto& frequency = ombrel::SelfCheckAccess::frequencyButton (w);
    ASSERT_TRUE (close.isShowing());
    ASSERT_TRUE (frequency.isShowing());

    // What the player tabs to, one place on screen per control: the workspace's or the inspector's own child that
    // holds the focused component (a knob for its text box); null outside the detail panel.
    const auto area = panel.getBoundsInParent();
    // Walks up from a focusable component to the first ancestor that is a direct child of the
    // workspace or of the panel. A knob's value box therefore maps to its knob.
    const auto unitOf = [&] (juce::Component* c) -> juce::Component* {
        for (; c != nullptr; c = c->getParentComponent())
            if (c != &panel && (c->getParentComponent() == &w || c->getParentComponent() == &panel))
                return area.intersects (w.getLocalArea (c, c->getLocalBounds())) ? c : nullptr;
        return nullptr;
    };
    // The workspace's keyboard focus order: the panel's controls make one run, each control once...
    std::vector<juce::Component*> units;
    std::vector<size_t> inPanel;
    // Traversal order of every focusable component under the top-level window.
    const auto order = w.createKeyboardFocusTraverser()->getAllComponents (w.getTopLevelComponent());
    for (size_t i = 0; i < order.size(); ++i)
    {
        auto* unit = unitOf (order[i]);
        if (unit == nullptr)
            continue;
        inPanel.push_back (i);
        // Consecutive entries that map to the same control collapse, so a knob and its box make
        // one unit.
        if (units.empty() || units.back() != unit)
            units.push_back (unit);
    }
    ASSERT_FALSE (inPanel.empty());
    // The indices inside the panel must be contiguous: Tab never leaves the panel and comes back.
    EXPECT_EQ (inPanel.back() - inPanel.front() + 1, inPanel.size()) << "nothing outside the panel among its controls";

    juce::StringArray names;
    for (auto* unit : units)
        names.add (unit->getName() + unit->getTitle() + " @" + w.getLocalPoint (unit, juce::Point<int>()).toString());
    SCOPED_TRACE (names.joinIntoString (" | "));

    // Every control expected, each exactly once. Knobs are included only when enabled, since a
    // disabled knob takes no focus.
    std::vector<juce::Component*> expected { &close, &frequency, &panel.power(), &panel.changeEffect(), &panel.help(),
                                             &panel.divisionSelector(), &panel.tempoSync() };
    for (int k = 0; k < panel.knobCount(); ++k)
        if (panel.knob (k).isEnabled()) // the time knob rests while tempo sync sets the time
            expected.push_back (&panel.knob (k));
    EXPECT_EQ (units.size(), expected.size());
    for (auto* control : expected)
        EXPECT_EQ (std::count (units.begin(), units.end(), control), 1) << control->getName() << control->getTitle();

    // ...top to bottom, and left to right along a row, where each is on screen.
    for (size_t i = 1; i < units.size(); ++i)
    {
        const auto a = w.getLocalPoint (units[i - 1], juce::Point<int>());
        const auto b = w.getLocalPoint (units[i], juce::Point<int>());
        EXPECT_TRUE (a.y < b.y || (a.y == b.y && a.x <= b.x)) << i;
    }

    // The keys follow it: on from the close button and back, and back into the frequency button from the guide.
    const auto after = [&] (juce::Component& control, bool forwards) {
        control.grabKeyboardFocus();
        EXPECT_TRUE (control.hasKeyboardFocus (false));
        window.key (juce::KeyPress (juce::KeyPress::tabKey,
                                    forwards ? juce::ModifierKeys() : juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0));
        return juce::Component::getCurrentlyFocusedComponent();
    };
    const auto at = std::find (units.begin(), units.end(), &close);
    // The close button needs a unit on each side so that both directions can be checked.
    ASSERT_TRUE (at != units.begin() && at + 1 != units.end());
    EXPECT_EQ (after (close, true), *(at + 1));
    EXPECT_EQ (after (close, false), *(at - 1));
    const auto guide = std::find (units.begin(), units.end(), &panel.help());
    ASSERT_TRUE (guide != units.begin());
    EXPECT_EQ (*(guide - 1), &frequency) << "the guide sits below the frequency button";
    EXPECT_EQ (after (panel.help(), false), &frequency);

    // A knob's value box, while the player types into it, travels in the same order: on to what follows the box,
    // back to what comes before it (its own knob).
    const auto holds = [] (juce::Component* expected, juce::Component* focused) {
        return focused != nullptr && (focused == expected || expected->isParentOf (focused));
    };
    for (int k = 0; k < panel.knobCount(); ++k)
    {
        auto& knob = panel.knob (k);
        if (! knob.isEnabled())
            continue;
        SCOPED_TRACE (knob.getName() + knob.getTitle());
        juce::Label* box = nullptr;
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        // The value box itself appears in the raw focus order. Its neighbours there are the
        // targets for Tab and Shift+Tab while editing.
        const auto at = std::find (order.begin(), order.end(), box);
        ASSERT_TRUE (at != order.begin() && at + 1 != order.end());
        for (const bool forwards : { true, false })
        {
            // Reopens the editor for each direction, because pressing Tab moves focus out of the
            // editor.
            knob.showTextBox();
            ASSERT_NE (box->getCurrentTextEditor(), nullptr);
            ASSERT_TRUE (box->getCurrentTextEditor()->hasKeyboardFocus (false));
            window.key (juce::KeyPress (juce::KeyPress::tabKey,
                                        forwards ? juce::ModifierKeys() : juce::ModifierKeys (juce::ModifierKeys::shiftModifier), 0));
            EXPECT_TRUE (holds (forwards ? *(at + 1) : *(at - 1), juce::Component::getCurrentlyFocusedComponent()))
                << (forwards ? "Tab" : "Shift+Tab");
        }
    }
}

} // namespace workspaceInspectorTest
