/*
 * Builds the list of knobs the effect inspector shows for one effect type of a State, in display
 * order. Each knob is written as a brace-initialised Row of plain literals, and append converts
 * the rows into KnobSpec entries. The switch on the type picks a fixed table, except that the
 * amplifier, the equalizer and the guitar synth read fields of the State to choose labels or rows.
 * After the switch, capture-level knobs are appended, so they follow the type's own knobs. An
 * unrecognised type matches no case and adds no knobs of its own.
 */
#include "app/EffectKnobTable.h"
#include "app/EffectInspectorSupport.h"

#include <initializer_list>

namespace ombrel
{
using namespace effect_inspector_detail;

namespace
{
// Shared by every unitless 0..1 knob, so those knobs all move in hundredths.
constexpr double normalisedStep = 0.01;

// A literal-friendly twin of KnobSpec: its strings stay const char* so whole tables can be written
// as brace lists inside initializer_lists. They become juce::String only when append copies them.
struct Row
{
    // Caption shown under the knob.
    const char* label;
    // Pointer to the float field of State that the knob reads and writes. The same pointer works
    // for any State instance.
    float State::* member;
    // Increment the knob snaps to, in the member's own units, for example 1.0 for milliseconds or
    // hertz and 0.1 for decibels.
    double step;
    // Text appended to the shown value. An empty literal means a bare number.
    const char* suffix;
};

/** A knob over 0..1 without a unit: its text shows tenths or a percentage. */
constexpr Row normalised (const char* label, float State::* member)
{
    // An empty suffix and the shared step are what make a knob "normalised". Every other knob
    // spells out its own step and suffix.
    return { label, member, normalisedStep, "" };
}

// Copies the rows into knobs in list order, after anything already there. Order matters because
// the inspector lays the knobs out in this order.
void append (std::vector<KnobSpec>& knobs, std::initializer_list<Row> rows)
{
    for (const auto& row : rows)
        knobs.push_back ({ row.label, row.member, row.step, row.suffix });
}

/** The synth's knobs take the names of the instrument its wave plays. */
void appendSynth (std::vector<KnobSpec>& knobs, const State& s)
{
    // The wave index chooses the labels below. Indices that no branch names keep the default
    // captions: Harmonics, Attack, Release and Vibrato.
    const auto w = synthWaveOf (s);
    // Default caption of the character knob. Each branch replaces it, and the first branch that
    // matches wins.
    juce::String character = "Harmonics";
    if (w == 5)
        character = "Drawbars";
    else if (w == 10)
        character = "Metal";
    else if (w == 3 || w == 4)
        character = "Bow / body";
    else if (w == 6 || w == 7)
        character = "Brilliance";

    // The six synth knobs always edit the same six members in the same order. Only their captions
    // depend on the wave.
    knobs.push_back ({ "Brightness", &State::synthCutoff, 1.0, " Hz" });
    // Worked case: wave 5 gives "Percussion", wave 8 gives "Impact", and any other wave gives
    // "Attack".
    knobs.push_back ({ w == 5 ? "Percussion" : (w == 8 ? "Impact" : "Attack"), &State::synthAttackMs, 1.0, " ms" });
    // Worked case: wave 10 gives "Decay" here, "Metal" for the character knob and "Strike" for the
    // motion knob.
    knobs.push_back ({ w == 8 || w == 10 ? "Decay" : "Release", &State::synthReleaseMs, 1.0, " ms" });
    // The brace-initialised suffix is an empty juce::String, the same as "" in a Row.
    knobs.push_back ({ character, &State::synthCharacter, normalisedStep, {} });
    knobs.push_back ({ w == 3 ? "Ensemble" : (w == 5 ? "Chorus" : (w == 10 ? "Strike" : "Vibrato")),
                       &State::synthMotion, normalisedStep, {} });
    // The last two synth rows go through append like the other tables. Volume uses a decibel step
    // of 0.1.
    append (knobs, { normalised ("Blend", &State::synthMix), { "Volume", &State::synthLevelDb, 0.1, " dB" } });
}
} // namespace

// Returns a new vector each call, built from scratch from s and type, so it can be called again
// whenever the mode fields change.
std::vector<KnobSpec> inspectorKnobs (const State& s, int type)
{
    std::vector<KnobSpec> knobs;
    // Computed before the switch because it affects two things: the amplifier's first caption and
    // the extra offset knob added after the switch. It is false for every type but the amplifier.
    const bool capturedAmplifier = is (type, T::amplifier) && amplifierPlaysCapture (s);

    // The int is cast to T and compared with the enumerators. A value that names no case reaches
    // default and adds nothing here.
    switch (static_cast<T> (type))
    {
        case T::gate:
            append (knobs, { { "Threshold", &State::gateThreshold, 0.1, " dB" }, { "Release", &State::gateRelease, 1.0, " ms" } });
            break;
        case T::compressor:
            append (knobs, { { "Threshold", &State::compThreshold, 0.1, " dB" }, { "Ratio", &State::compRatio, 0.1, ":1" },
                             { "Attack", &State::compAttack, 0.1, " ms" }, { "Release", &State::compRelease, 1.0, " ms" },
                             { "Makeup", &State::compMakeup, 0.1, " dB" }, normalised ("Blend", &State::compMix) });
            break;
        case T::overdrive:
            append (knobs, { normalised ("Drive", &State::odGain), normalised ("Tone", &State::odTone),
                             normalised ("Level", &State::odLevel) });
            break;
        case T::distortion:
            append (knobs, { normalised ("Drive", &State::distGain), normalised ("Tone", &State::distTone),
                             normalised ("Level", &State::distLevel) });
            break;
        case T::amplifier:
            // The first knob always edits ampGain. Only its caption changes to "Input trim" when
            // the amplifier plays a capture.
            append (knobs, { normalised (capturedAmplifier ? "Input trim" : "Gain", &State::ampGain),
                             normalised ("Bass", &State::ampBass), normalised ("Middle", &State::ampMid),
                             normalised ("Treble", &State::ampTreble), normalised ("Presence", &State::ampPresence),
                             normalised ("Master", &State::ampLevel) });
            // The bass edition's Warm and Drive voices split the signal at a crossover.
            if (s.product == ProductFlavor::bass && (s.ampMode == 1 || s.ampMode == 2))
                append (knobs, { normalised ("Drive blend", &State::bassBlend),
                                 { "Low crossover", &State::bassCrossover, 1.0, " Hz" } });
            break;
        case T::cabinet:
            append (knobs, { { "Low cut", &State::cabLowCut, 1.0, " Hz" }, { "High cut", &State::cabHighCut, 1.0, " Hz" },
                             normalised ("Blend", &State::cabMix), { "Volume", &State::cabLevelDb, 0.1, " dB" } });
            break;
        case T::delay:
            append (knobs, { { "Time", &State::delayTime, 1.0, " ms" }, normalised ("Feedback", &State::delayFeedback),
                             normalised ("Blend", &State::delayMix), normalised ("Tone", &State::delayTone) });
            break;
        case T::reverb:
            append (knobs, { normalised ("Decay", &State::reverbDecay), normalised ("Damping", &State::reverbDamping),
                             normalised ("Blend", &State::reverbMix), normalised ("Width", &State::reverbWidth),
                             { "Pre-delay", &State::reverbPreDelay, 1.0, " ms" } });
            break;
        case T::equalizer:
            // Three layouts chosen by eqMode. Zero or any negative value gives the six fixed
            // bands, 1 gives shelves with one parametric mid, and any value of 2 or more gives the
            // tilt layout. The last two layouts share the eqLevel member.
            if (s.eqMode <= 0)
                append (knobs, { { "100 Hz", &State::eq100, 0.1, " dB" }, { "250 Hz", &State::eq250, 0.1, " dB" },
                                 { "630 Hz", &State::eq630, 0.1, " dB" }, { "1.6 kHz", &State::eq1600, 0.1, " dB" },
                                 { "4 kHz", &State::eq4000, 0.1, " dB" }, { "8 kHz", &State::eq8000, 0.1, " dB" } });
            else if (s.eqMode == 1)
                append (knobs, { { "Low shelf", &State::eqLow, 0.1, " dB" }, { "Mid freq", &State::eqMidFreq, 1.0, " Hz" },
                                 { "Mid gain", &State::eqMidGain, 0.1, " dB" }, { "Mid Q", &State::eqMidQ, 0.01, "" },
                                 { "High shelf", &State::eqHigh, 0.1, " dB" }, { "Level", &State::eqLevel, 0.1, " dB" } });
            else
                append (knobs, { { "Tilt", &State::eqTilt, 0.1, " dB" }, { "Pivot", &State::eqPivot, 1.0, " Hz" },
                                 { "Low cut", &State::eqLowCut, 1.0, " Hz" }, { "High cut", &State::eqHighCut, 1.0, " Hz" },
                                 { "Level", &State::eqLevel, 0.1, " dB" } });
            break;
        case T::chorus:
            append (knobs, { { "Rate", &State::chorusRate, 0.01, " Hz" }, normalised ("Depth", &State::chorusDepth),
                             normalised ("Blend", &State::chorusMix) });
            break;
        case T::flanger:
            append (knobs, { { "Rate", &State::flangerRate, 0.01, " Hz" }, normalised ("Depth", &State::flangerDepth),
                             { "Feedback", &State::flangerFeedback, 0.01, "" }, normalised ("Blend", &State::flangerMix) });
            break;
        case T::phaser:
            append (knobs, { { "Rate", &State::phaserRate, 0.01, " Hz" }, normalised ("Depth", &State::phaserDepth),
                             normalised ("Feedback", &State::phaserFeedback), normalised ("Blend", &State::phaserMix) });
            break;
        case T::tremolo:
            append (knobs, { { "Rate", &State::tremoloRate, 0.01, " Hz" }, normalised ("Depth", &State::tremoloDepth),
                             normalised ("Shape", &State::tremoloShape) });
            break;
        case T::rotary:
            append (knobs, { { "Rate", &State::rotaryRate, 0.01, " Hz" }, normalised ("Depth", &State::rotaryDepth),
                             normalised ("Blend", &State::rotaryMix) });
            break;
        case T::wah:
            append (knobs, { normalised ("Position", &State::wahPosition), normalised ("Sensitivity", &State::wahSensitivity),
                             { "Resonance", &State::wahQ, 0.1, "" }, normalised ("Blend", &State::wahMix) });
            break;
        case T::volume:
            append (knobs, { normalised ("Position", &State::volumePosition) });
            break;
        case T::boost:
            append (knobs, { { "Boost", &State::boostDb, 0.1, " dB" }, { "Tilt", &State::boostTone, 0.01, "" } });
            break;
        case T::fuzz:
            append (knobs, { normalised ("Fuzz", &State::fuzzGain), normalised ("Tone", &State::fuzzTone),
                             normalised ("Level", &State::fuzzLevel), { "Bias", &State::fuzzBias, 0.01, "" } });
            break;
        case T::vibrato:
            append (knobs, { { "Rate", &State::vibratoRate, 0.01, " Hz" }, normalised ("Depth", &State::vibratoDepth),
                             normalised ("Blend", &State::vibratoMix) });
            break;
        case T::ringMod:
            append (knobs, { { "Frequency", &State::ringFrequency, 1.0, " Hz" }, normalised ("Blend", &State::ringMix) });
            break;
        case T::bitcrusher:
            append (knobs, { { "Bits", &State::crushBits, 1.0, " bit" }, { "Sample rate", &State::crushRate, 1.0, " Hz" },
                             normalised ("Blend", &State::crushMix) });
            break;
        case T::autoSwell:
            append (knobs, { { "Attack", &State::swellAttack, 1.0, " ms" }, { "Release", &State::swellRelease, 1.0, " ms" },
                             { "Threshold", &State::swellThreshold, 0.1, " dB" }, normalised ("Blend", &State::swellMix) });
            break;
        case T::resonantFilter:
            append (knobs, { { "Cutoff", &State::filterCutoff, 1.0, " Hz" }, { "Resonance", &State::filterResonance, 0.01, "" },
                             normalised ("Blend", &State::filterMix) });
            break;
        case T::stereoWidth:
            append (knobs, { { "Width", &State::widthAmount, 0.01, "" }, { "Bass focus", &State::widthBass, 1.0, " Hz" } });
            break;
        case T::tapeSaturation:
            append (knobs, { normalised ("Drive", &State::tapeDrive), normalised ("Tone", &State::tapeTone),
                             normalised ("Blend", &State::tapeMix) });
            break;
        case T::limiter:
            append (knobs, { { "Ceiling", &State::limitCeiling, 0.1, " dB" }, { "Release", &State::limitRelease, 1.0, " ms" } });
            break;
        case T::octaver:
            append (knobs, { normalised ("Down", &State::octaveDown), normalised ("Up", &State::octaveUp),
                             normalised ("Dry", &State::octaveDry), normalised ("Tone", &State::octaveTone) });
            break;
        case T::autoPan:
            append (knobs, { { "Rate", &State::panRate, 0.01, " Hz" }, normalised ("Depth", &State::panDepth) });
            break;
        case T::guitarSynth:
            appendSynth (knobs, s);
            break;
        case T::chiptune:
            // Duty uses the finest step in the table, 0.001, with a percent suffix.
            append (knobs, { { "Duty", &State::chipDuty, 0.001, "%" }, { "Octave", &State::chipOctave, 1.0, " oct" },
                             normalised ("Blend", &State::chipMix) });
            break;
        case T::arpeggiator:
            // Pattern is a float member stepped in whole units, so the knob moves through
            // whole-numbered patterns.
            append (knobs, { { "Rate", &State::arpRate, 0.01, " Hz" }, { "Pattern", &State::arpPattern, 1.0, "" },
                             normalised ("Blend", &State::arpMix) });
            break;
        case T::stutter:
            append (knobs, { { "Division", &State::stutterDivision, 1.0, "" }, { "Gate", &State::stutterGate, 0.01, "%" },
                             normalised ("Blend", &State::stutterMix) });
            break;
        case T::powerAmp:
            append (knobs, { normalised ("Drive", &State::powerDrive), normalised ("Presence", &State::powerPresence),
                             normalised ("Resonance", &State::powerResonance), normalised ("Sag", &State::powerSag),
                             normalised ("Level", &State::powerLevel) });
            break;
        case T::namZodod:
            append (knobs, { { "Input", &State::namZododInputDb, 0.1, " dB" }, { "Output", &State::namZododOutputDb, 0.1, " dB" },
                             normalised ("Blend", &State::namZododMix) });
            break;
        case T::toneAssistEq:
            append (knobs, { { "Level", &State::assistLevel, 0.1, " dB" } });
            break;
        case T::acousticSimulator:
            append (knobs, { normalised ("Body", &State::acousticSimBody), normalised ("Top", &State::acousticSimTop),
                             normalised ("Air", &State::acousticSimAir), normalised ("Attack", &State::acousticSimAttack),
                             normalised ("Blend", &State::acousticSimMix), { "Level", &State::acousticSimLevel, 0.1, " dB" } });
            break;
        default:
            break;
    }

    // A capture's levels: the amplifier's own offset before the model, then the analog reference of 0 dBFS.
    if (capturedAmplifier)
        knobs.push_back ({ "Input offset", &State::namAmpInputDb, 0.1, " dB" });
    // Appended after every other knob, including the amplifier's Input offset, so whenever it is
    // present, Reference is the last knob.
    if (playsCapture (s, type))
        knobs.push_back ({ "Reference", &State::namReferenceDbU, 0.1, " dBu" });

    // May be empty, for a type that adds no knobs of its own and plays no capture.
    return knobs;
}

} // namespace ombrel
