/*
 * Checks that a rig State is well formed and maps parameter keys and MIDI targets onto it. One
 * table of float parameters, built once on first use, gives each key a State member and an
 * inclusive range; floatsValid, findFloatParameter and the binding checks all read it.
 * Preset::valid runs its checks in a fixed order and stops at the first failure, from the
 * reference JSON and instance graph through bindings, routing, texts and float ranges to the mode
 * indices. midiDestination turns a binding's instance id into the top-level State for 0, or into a
 * voice's State found by searching the routing tree.
 */
#include "model/Preset.h"

#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Json.h"

#include <cmath>

namespace ombrel
{
namespace
{

// Each row pairs a key with a pointer to the State member it names and with the inclusive minimum
// and maximum that floatsValid enforces and that bound a MIDI binding's range. findFloatParameter
// returns the first row whose key matches, so a key listed twice would only ever resolve to its
// earlier row.
std::vector<FloatParameter> buildFloatParameters()
{
    return {
        { "eq100", &State::eq100, -12.0f, 12.0f, 2 },
        { "eq250", &State::eq250, -12.0f, 12.0f, 2 },
        { "eq630", &State::eq630, -12.0f, 12.0f, 2 },
        { "eq1600", &State::eq1600, -12.0f, 12.0f, 2 },
        { "eq4000", &State::eq4000, -12.0f, 12.0f, 2 },
        { "eq8000", &State::eq8000, -12.0f, 12.0f, 2 },
        { "eqLow", &State::eqLow, -12.0f, 12.0f, 2 },
        { "eqMidFreq", &State::eqMidFreq, 200.0f, 5000.0f, 2 },
        { "eqMidGain", &State::eqMidGain, -12.0f, 12.0f, 2 },
        { "eqMidQ", &State::eqMidQ, 0.2f, 5.0f, 2 },
        { "eqHigh", &State::eqHigh, -12.0f, 12.0f, 2 },
        { "eqLevel", &State::eqLevel, -12.0f, 12.0f, 2 },
        { "eqTilt", &State::eqTilt, -12.0f, 12.0f, 2 },
        { "eqPivot", &State::eqPivot, 250.0f, 2500.0f, 2 },
        { "eqLowCut", &State::eqLowCut, 20.0f, 250.0f, 2 },
        { "eqHighCut", &State::eqHighCut, 2500.0f, 20000.0f, 2 },
        { "branchALevel", &State::branchALevel, 0.0f, 1.0f, 2 },
        { "branchBLevel", &State::branchBLevel, 0.0f, 1.0f, 2 },
        { "inputDb", &State::inputDb, -24.0f, 24.0f, 2 },
        { "outputDb", &State::outputDb, -60.0f, 6.0f, 2 },
        { "output1Db", &State::output1Db, -60.0f, 6.0f, 2 },
        { "output2Db", &State::output2Db, -60.0f, 6.0f, 2 },
        { "bpm", &State::bpm, 30.0f, 240.0f, 2 },
        { "gateThreshold", &State::gateThreshold, -90.0f, -10.0f, 2 },
        { "gateRelease", &State::gateRelease, 10.0f, 1000.0f, 2 },
        { "compThreshold", &State::compThreshold, -60.0f, 0.0f, 2 },
        { "compRatio", &State::compRatio, 1.0f, 12.0f, 2 },
        { "compAttack", &State::compAttack, 0.1f, 100.0f, 2 },
        { "compRelease", &State::compRelease, 10.0f, 1000.0f, 2 },
        { "compMakeup", &State::compMakeup, 0.0f, 24.0f, 2 },
        { "compMix", &State::compMix, 0.0f, 1.0f, 2 },
        { "odGain", &State::odGain, 0.0f, 1.0f, 2 },
        { "odTone", &State::odTone, 0.0f, 1.0f, 2 },
        { "odLevel", &State::odLevel, 0.0f, 1.0f, 2 },
        { "distGain", &State::distGain, 0.0f, 1.0f, 2 },
        { "distTone", &State::distTone, 0.0f, 1.0f, 2 },
        { "distLevel", &State::distLevel, 0.0f, 1.0f, 2 },
        { "ampGain", &State::ampGain, 0.0f, 1.0f, 2 },
        { "ampBass", &State::ampBass, 0.0f, 1.0f, 2 },
        { "ampMid", &State::ampMid, 0.0f, 1.0f, 2 },
        { "ampTreble", &State::ampTreble, 0.0f, 1.0f, 2 },
        { "ampPresence", &State::ampPresence, 0.0f, 1.0f, 2 },
        { "ampLevel", &State::ampLevel, 0.0f, 1.0f, 2 },
        { "cabLowCut", &State::cabLowCut, 20.0f, 400.0f, 2 },
        { "cabHighCut", &State::cabHighCut, 2000.0f, 16000.0f, 2 },
        { "cabMix", &State::cabMix, 0.0f, 1.0f, 2 },
        { "cabLevelDb", &State::cabLevelDb, -24.0f, 12.0f, 18 },
        { "acousticSimBody", &State::acousticSimBody, 0.0f, 1.0f, 21 },
        { "acousticSimTop", &State::acousticSimTop, 0.0f, 1.0f, 21 },
        { "acousticSimAir", &State::acousticSimAir, 0.0f, 1.0f, 21 },
        { "acousticSimAttack", &State::acousticSimAttack, 0.0f, 1.0f, 21 },
        { "acousticSimPickup", &State::acousticSimPickup, 0.0f, 1.0f, 21 },
        { "acousticSimMix", &State::acousticSimMix, 0.0f, 1.0f, 21 },
        { "acousticSimLevel", &State::acousticSimLevel, -24.0f, 12.0f, 21 },
        { "synthAttackMs", &State::synthAttackMs, 2.0f, 1000.0f, 18 },
        { "synthReleaseMs", &State::synthReleaseMs, 20.0f, 3000.0f, 18 },
        { "synthCharacter", &State::synthCharacter, 0.0f, 1.0f, 18 },
        { "synthMotion", &State::synthMotion, 0.0f, 1.0f, 18 },
        { "synthLevelDb", &State::synthLevelDb, -24.0f, 12.0f, 18 },
        { "delayTime", &State::delayTime, 20.0f, 2000.0f, 2 },
        { "delayFeedback", &State::delayFeedback, 0.0f, 0.85f, 2 },
        { "delayMix", &State::delayMix, 0.0f, 1.0f, 2 },
        { "delayTone", &State::delayTone, 0.0f, 1.0f, 2 },
        { "reverbDecay", &State::reverbDecay, 0.0f, 1.0f, 2 },
        { "reverbDamping", &State::reverbDamping, 0.0f, 1.0f, 2 },
        { "reverbMix", &State::reverbMix, 0.0f, 1.0f, 2 },
        { "reverbWidth", &State::reverbWidth, 0.0f, 1.0f, 2 },
        { "reverbPreDelay", &State::reverbPreDelay, 0.0f, 200.0f, 2 },
        { "chorusRate", &State::chorusRate, 0.05f, 8.0f, 8 },
        { "chorusDepth", &State::chorusDepth, 0.0f, 1.0f, 8 },
        { "chorusMix", &State::chorusMix, 0.0f, 1.0f, 8 },
        { "flangerRate", &State::flangerRate, 0.05f, 8.0f, 8 },
        { "flangerDepth", &State::flangerDepth, 0.0f, 1.0f, 8 },
        { "flangerFeedback", &State::flangerFeedback, -0.9f, 0.9f, 8 },
        { "flangerMix", &State::flangerMix, 0.0f, 1.0f, 8 },
        { "phaserRate", &State::phaserRate, 0.05f, 8.0f, 8 },
        { "phaserDepth", &State::phaserDepth, 0.0f, 1.0f, 8 },
        { "phaserFeedback", &State::phaserFeedback, 0.0f, 0.85f, 8 },
        { "phaserMix", &State::phaserMix, 0.0f, 1.0f, 8 },
        { "tremoloRate", &State::tremoloRate, 0.1f, 15.0f, 8 },
        { "tremoloDepth", &State::tremoloDepth, 0.0f, 1.0f, 8 },
        { "tremoloShape", &State::tremoloShape, 0.0f, 1.0f, 8 },
        { "rotaryRate", &State::rotaryRate, 0.1f, 8.0f, 8 },
        { "rotaryDepth", &State::rotaryDepth, 0.0f, 1.0f, 8 },
        { "rotaryMix", &State::rotaryMix, 0.0f, 1.0f, 8 },
        { "wahPosition", &State::wahPosition, 0.0f, 1.0f, 8 },
        { "wahSensitivity", &State::wahSensitivity, 0.0f, 1.0f, 8 },
        { "wahQ", &State::wahQ, 0.5f, 8.0f, 8 },
        { "wahMix", &State::wahMix, 0.0f, 1.0f, 8 },
        { "volumePosition", &State::volumePosition, 0.0f, 1.0f, 8 },
        { "boostDb", &State::boostDb, 0.0f, 24.0f, 8 },
        { "boostTone", &State::boostTone, -1.0f, 1.0f, 8 },
        { "fuzzGain", &State::fuzzGain, 0.0f, 1.0f, 8 },
        { "fuzzTone", &State::fuzzTone, 0.0f, 1.0f, 8 },
        { "fuzzLevel", &State::fuzzLevel, 0.0f, 1.0f, 8 },
        { "fuzzBias", &State::fuzzBias, -1.0f, 1.0f, 8 },
        { "vibratoRate", &State::vibratoRate, 0.1f, 10.0f, 9 },
        { "vibratoDepth", &State::vibratoDepth, 0.0f, 1.0f, 9 },
        { "vibratoMix", &State::vibratoMix, 0.0f, 1.0f, 9 },
        { "ringFrequency", &State::ringFrequency, 20.0f, 2000.0f, 9 },
        { "ringMix", &State::ringMix, 0.0f, 1.0f, 9 },
        { "crushBits", &State::crushBits, 4.0f, 16.0f, 9 },
        { "crushRate", &State::crushRate, 1000.0f, 48000.0f, 9 },
        { "crushMix", &State::crushMix, 0.0f, 1.0f, 9 },
        { "swellAttack", &State::swellAttack, 10.0f, 1500.0f, 9 },
        { "swellRelease", &State::swellRelease, 20.0f, 1500.0f, 9 },
        { "swellThreshold", &State::swellThreshold, -70.0f, -10.0f, 9 },
        { "swellMix", &State::swellMix, 0.0f, 1.0f, 9 },
        { "filterCutoff", &State::filterCutoff, 40.0f, 16000.0f, 9 },
        { "filterResonance", &State::filterResonance, 0.5f, 5.0f, 9 },
        { "filterMix", &State::filterMix, 0.0f, 1.0f, 9 },
        { "widthAmount", &State::widthAmount, 0.0f, 2.0f, 9 },
        { "widthBass", &State::widthBass, 80.0f, 500.0f, 9 },
        { "tapeDrive", &State::tapeDrive, 0.0f, 1.0f, 9 },
        { "tapeTone", &State::tapeTone, 0.0f, 1.0f, 9 },
        { "tapeMix", &State::tapeMix, 0.0f, 1.0f, 9 },
        { "limitCeiling", &State::limitCeiling, -18.0f, 0.0f, 9 },
        { "limitRelease", &State::limitRelease, 10.0f, 500.0f, 9 },
        { "octaveDown", &State::octaveDown, 0.0f, 1.0f, 9 },
        { "octaveUp", &State::octaveUp, 0.0f, 1.0f, 9 },
        { "octaveDry", &State::octaveDry, 0.0f, 1.0f, 9 },
        { "octaveTone", &State::octaveTone, 0.0f, 1.0f, 9 },
        { "panRate", &State::panRate, 0.05f, 10.0f, 9 },
        { "panDepth", &State::panDepth, 0.0f, 1.0f, 9 },
        { "synthWave", &State::synthWave, 0.0f, 11.0f, 9 },
        { "synthCutoff", &State::synthCutoff, 200.0f, 8000.0f, 9 },
        { "synthMix", &State::synthMix, 0.0f, 1.0f, 9 },
        { "chipDuty", &State::chipDuty, 0.125f, 0.5f, 9 },
        { "chipOctave", &State::chipOctave, -1.0f, 2.0f, 9 },
        { "chipMix", &State::chipMix, 0.0f, 1.0f, 9 },
        { "arpRate", &State::arpRate, 1.0f, 16.0f, 9 },
        { "arpPattern", &State::arpPattern, 0.0f, 2.0f, 9 },
        { "arpMix", &State::arpMix, 0.0f, 1.0f, 9 },
        { "stutterDivision", &State::stutterDivision, 0.0f, 3.0f, 9 },
        { "stutterGate", &State::stutterGate, 0.1f, 1.0f, 9 },
        { "stutterMix", &State::stutterMix, 0.0f, 1.0f, 9 },
        { "powerDrive", &State::powerDrive, 0.0f, 1.0f, 10 },
        { "powerPresence", &State::powerPresence, 0.0f, 1.0f, 10 },
        { "powerResonance", &State::powerResonance, 0.0f, 1.0f, 10 },
        { "powerSag", &State::powerSag, 0.0f, 1.0f, 10 },
        { "powerLevel", &State::powerLevel, 0.0f, 1.0f, 10 },
        { "namAmpInputDb", &State::namAmpInputDb, -24.0f, 24.0f, 19 },
        { "namReferenceDbU", &State::namReferenceDbU, -24.0f, 36.0f, 19 },
        { "namZododInputDb", &State::namZododInputDb, -24.0f, 24.0f, 10 },
        { "namZododOutputDb", &State::namZododOutputDb, -24.0f, 12.0f, 10 },
        { "namZododMix", &State::namZododMix, 0.0f, 1.0f, 10 },
        { "inputEq100", &State::inputEq100, -12.0f, 12.0f, 11 },
        { "inputEq250", &State::inputEq250, -12.0f, 12.0f, 11 },
        { "inputEq630", &State::inputEq630, -12.0f, 12.0f, 11 },
        { "inputEq1600", &State::inputEq1600, -12.0f, 12.0f, 11 },
        { "inputEq4000", &State::inputEq4000, -12.0f, 12.0f, 11 },
        { "inputEq8000", &State::inputEq8000, -12.0f, 12.0f, 11 },
        { "assist100", &State::assist100, -12.0f, 12.0f, 11 },
        { "assist250", &State::assist250, -12.0f, 12.0f, 11 },
        { "assist630", &State::assist630, -12.0f, 12.0f, 11 },
        { "assist1600", &State::assist1600, -12.0f, 12.0f, 11 },
        { "assist4000", &State::assist4000, -12.0f, 12.0f, 11 },
        { "assist8000", &State::assist8000, -12.0f, 12.0f, 11 },
        { "assistLevel", &State::assistLevel, -12.0f, 12.0f, 11 },
        { "inputEqFreq1", &State::inputEqFreq1, 20.0f, 20000.0f, 12 },
        { "inputEqFreq2", &State::inputEqFreq2, 20.0f, 20000.0f, 12 },
        { "inputEqFreq3", &State::inputEqFreq3, 20.0f, 20000.0f, 12 },
        { "inputEqFreq4", &State::inputEqFreq4, 20.0f, 20000.0f, 12 },
        { "inputEqFreq5", &State::inputEqFreq5, 20.0f, 20000.0f, 12 },
        { "inputEqFreq6", &State::inputEqFreq6, 20.0f, 20000.0f, 12 },
        { "inputEqQ1", &State::inputEqQ1, 0.2f, 10.0f, 12 },
        { "inputEqQ2", &State::inputEqQ2, 0.2f, 10.0f, 12 },
        { "inputEqQ3", &State::inputEqQ3, 0.2f, 10.0f, 12 },
        { "inputEqQ4", &State::inputEqQ4, 0.2f, 10.0f, 12 },
        { "inputEqQ5", &State::inputEqQ5, 0.2f, 10.0f, 12 },
        { "inputEqQ6", &State::inputEqQ6, 0.2f, 10.0f, 12 },
        { "inputEqLowCut", &State::inputEqLowCut, 20.0f, 500.0f, 12 },
        { "inputEqHighCut", &State::inputEqHighCut, 2000.0f, 20000.0f, 12 },
        { "assistFreq1", &State::assistFreq1, 20.0f, 20000.0f, 12 },
        { "assistFreq2", &State::assistFreq2, 20.0f, 20000.0f, 12 },
        { "assistFreq3", &State::assistFreq3, 20.0f, 20000.0f, 12 },
        { "assistFreq4", &State::assistFreq4, 20.0f, 20000.0f, 12 },
        { "assistFreq5", &State::assistFreq5, 20.0f, 20000.0f, 12 },
        { "assistFreq6", &State::assistFreq6, 20.0f, 20000.0f, 12 },
        { "assistQ1", &State::assistQ1, 0.2f, 10.0f, 12 },
        { "assistQ2", &State::assistQ2, 0.2f, 10.0f, 12 },
        { "assistQ3", &State::assistQ3, 0.2f, 10.0f, 12 },
        { "assistQ4", &State::assistQ4, 0.2f, 10.0f, 12 },
        { "assistQ5", &State::assistQ5, 0.2f, 10.0f, 12 },
        { "assistQ6", &State::assistQ6, 0.2f, 10.0f, 12 },
        { "assistLowCut", &State::assistLowCut, 20.0f, 500.0f, 12 },
        { "assistHighCut", &State::assistHighCut, 2000.0f, 20000.0f, 12 },
        { "assistBand7", &State::assistBand7, -12.0f, 12.0f, 12 },
        { "assistFreq7", &State::assistFreq7, 20.0f, 20000.0f, 12 },
        { "assistQ7", &State::assistQ7, 0.2f, 10.0f, 12 },
        { "assistBand8", &State::assistBand8, -12.0f, 12.0f, 12 },
        { "assistFreq8", &State::assistFreq8, 20.0f, 20000.0f, 12 },
        { "assistQ8", &State::assistQ8, 0.2f, 10.0f, 12 },
        { "assistBand9", &State::assistBand9, -12.0f, 12.0f, 12 },
        { "assistFreq9", &State::assistFreq9, 20.0f, 20000.0f, 12 },
        { "assistQ9", &State::assistQ9, 0.2f, 10.0f, 12 },
        { "assistBand10", &State::assistBand10, -12.0f, 12.0f, 12 },
        { "assistFreq10", &State::assistFreq10, 20.0f, 20000.0f, 12 },
        { "assistQ10", &State::assistQ10, 0.2f, 10.0f, 12 },
        { "bassCrossover", &State::bassCrossover, 60.0f, 350.0f, 13 },
        { "bassBlend", &State::bassBlend, 0.0f, 1.0f, 13 },
        { "acousticDynamicOn", &State::acousticDynamicOn, 0.0f, 1.0f, 15 },
        { "acousticDynamicFreq", &State::acousticDynamicFreq, 60.0f, 6000.0f, 15 },
        { "acousticDynamicQ", &State::acousticDynamicQ, 0.3f, 10.0f, 15 },
        { "acousticDynamicThreshold", &State::acousticDynamicThreshold, -60.0f, 0.0f, 15 },
        { "acousticDynamicRange", &State::acousticDynamicRange, 0.0f, 12.0f, 15 },
        { "acousticHpf", &State::acousticHpf, 20.0f, 250.0f, 13 },
        { "acousticPolarity", &State::acousticPolarity, 0.0f, 1.0f, 13 },
        { "acousticNotch1Freq", &State::acousticNotch1Freq, 40.0f, 2000.0f, 13 },
        { "acousticNotch2Freq", &State::acousticNotch2Freq, 40.0f, 2000.0f, 13 },
        { "acousticNotch1Q", &State::acousticNotch1Q, 1.0f, 20.0f, 13 },
        { "acousticNotch2Q", &State::acousticNotch2Q, 1.0f, 20.0f, 13 },
        { "acousticNotch1Gain", &State::acousticNotch1Gain, -18.0f, 0.0f, 13 },
        { "acousticNotch2Gain", &State::acousticNotch2Gain, -18.0f, 0.0f, 13 },
    };
}

// The length is checked before parsing, so text over 16384 characters is rejected without being
// parsed, and empty text passes as having no reference. Any other text must parse to a value
// holding an object, so a bare array, number or string fails.
bool referenceJsonValid (const juce::String& text)
{
    if (text.length() > 16384)
        return false;

    if (text.isEmpty())
        return true;

    // The framework's own parser lets trailing text and lax forms pass; this one is strict. The text is the
    // workspace's own, so one written by the framework's writer before reads as it did.
    return Json::storedValue (text).getDynamicObject() != nullptr;
}

// Both ends are inclusive: inRange (127, 0, 127) is true and inRange (-1, 0, 127) is false.
bool inRange (int value, int low, int high) noexcept
{
    return value >= low && value <= high;
}

// Depth-first: each step is tested, then its whole a branch, then its whole b branch, before the
// next sibling, so with repeated ids the first found in that order wins. The pointer refers into
// the vector passed in and lasts only while that vector is neither resized nor destroyed.
const RouteStep* findStep (const std::vector<RouteStep>& chain, int id)
{
    for (const auto& step : chain)
    {
        if (step.id == id)
            return &step;

        if (auto* found = findStep (step.a, id))
            return found;

        if (auto* found = findStep (step.b, id))
            return found;
    }

    return nullptr;
}

// The first broken rule rejects the whole State. Each binding is compared with every earlier one,
// at most 64·63/2 = 2016 pairs for the largest list allowed.
bool bindingsValid (const State& state)
{
    const auto& bindings = state.midiBindings;

    if (bindings.size() > 64)
        return false;

    for (size_t i = 0; i < bindings.size(); ++i)
    {
        const auto& binding = bindings[i];

        // A nonzero instance id must resolve through the routing to a voice whose effect index is
        // in range and whose effect owns the target key; id 0 is the top-level State and skips
        // this test.
        if (binding.instanceId != 0)
        {
            const auto* voice = midiDestination (state, binding.instanceId);

            if (voice == nullptr || ! inRange (voice->instanceEffect, 0, effectTypeCount - 1)
                || ! effectOwnsParameter (voice->instanceEffect, binding.target))
                return false;
        }

        // The target must be a key of the float table, whose row then bounds the binding's range
        // below.
        const auto* row = Preset::findFloatParameter (binding.target);

        if (row == nullptr)
            return false;

        // Each binding also needs a non-negative instance id, a device name of at most 256
        // characters, CC 0..127, channel 1..16 and encoder mode 0..3.
        if (binding.instanceId < 0 || binding.deviceName.length() > 256 || ! inRange (binding.cc, 0, 127)
            || ! inRange (binding.channel, 1, 16) || ! inRange (binding.encoderMode, 0, 3))
            return false;

        // Both ends must be finite, ordered and within the row's inclusive range; a minimum equal
        // to the maximum passes. For eq100 (−12..12), −6..6 passes and −15..6 fails.
        if (! std::isfinite (binding.minimum) || ! std::isfinite (binding.maximum) || binding.minimum > binding.maximum
            || binding.minimum < row->minimum || binding.maximum > row->maximum)
            return false;

        for (size_t j = 0; j < i; ++j)
        {
            const auto& earlier = bindings[j];

            // Each parameter of each instance may have at most one binding.
            if (earlier.target == binding.target && earlier.instanceId == binding.instanceId)
                return false;

            // Two bindings may share a CC and channel only when they listen to two different, named inputs.
            const bool distinctDevices = earlier.device != 0 && binding.device != 0 && earlier.device != binding.device;

            // Example: two bindings on CC 7, channel 1, with devices 2 and 3 pass; with devices 2
            // and 0, or 2 and 2, they clash.
            if (earlier.cc == binding.cc && earlier.channel == binding.channel && ! distinctDevices)
                return false;
        }
    }

    return true;
}

// Accepts order only when every entry is a valid effect index and none repeats; when order holds
// effectTypeCount entries, this means each effect appears exactly once. seen is indexed only after
// the range test.
bool orderIsPermutation (const State& state)
{
    std::array<bool, effectTypeCount> seen {};

    for (int type : state.order)
    {
        if (! inRange (type, 0, effectTypeCount - 1) || seen[(size_t) type])
            return false;

        seen[(size_t) type] = true;
    }

    return true;
}

// The name is tested for blankness after trimming but for length before, so surrounding spaces
// count toward its 120 characters. At most 16 tags are allowed, each non-blank and at most 40
// characters.
bool textsValid (const State& state)
{
    if (state.name.trim().isEmpty() || state.name.length() > 120)
        return false;

    if (state.namPath.length() > 4096 || state.irPath.length() > 4096 || state.namZododPath.length() > 4096)
        return false;

    if (state.genre.length() > 80 || state.tags.size() > 16)
        return false;

    for (const auto& tag : state.tags)
        if (tag.trim().isEmpty() || tag.length() > 40)
            return false;

    return true;
}

// isfinite comes first, so NaN, which fails every comparison, is rejected instead of slipping past
// the range tests; a value equal to either bound passes.
bool floatsValid (const State& state)
{
    for (const auto& row : Preset::floatParameters())
    {
        const float value = state.*row.member;

        if (! std::isfinite (value) || value < row.minimum || value > row.maximum)
            return false;
    }

    return true;
}

// Each mode is an integer index with an inclusive range; the cab low cut must lie strictly below
// the cab high cut.
bool modesValid (const State& state)
{
    return inRange (state.ampMode, 0, 8) && inRange (state.cabMode, 0, 8)
        && inRange (state.delayMode, 0, 3) && inRange (state.reverbMode, 0, 3)
        && inRange (state.delayDivision, 0, 3) && state.cabLowCut < state.cabHighCut
        && inRange (state.eqMode, 0, 2) && inRange (state.wahMode, 0, 1)
        && inRange (state.volumeCurve, 0, 1) && inRange (state.distMode, 0, 2)
        && inRange (state.namCalibrated, 0, 2) && inRange (state.namZododCalibrated, 0, 2)
        && inRange (state.powerAmpMode, 0, 3) && inRange (state.acousticSimMode, 0, 3);
}

} // namespace

// The table is built on the first call and kept for the program's lifetime; a function-local
// static initialises once even with concurrent callers, so pointers returned by findFloatParameter
// stay valid.
const std::vector<FloatParameter>& Preset::floatParameters()
{
    static const std::vector<FloatParameter> table = buildFloatParameters();
    return table;
}

// Linear search with exact, case-sensitive key equality; an unknown key gives nullptr, which
// bindingsValid treats as an invalid target.
const FloatParameter* Preset::findFloatParameter (const juce::String& key)
{
    for (const auto& row : floatParameters())
        if (key == row.key)
            return &row;

    return nullptr;
}

// The checks run in sequence, and the first one that fails returns false.
bool Preset::valid (const State& state)
{
    if (! referenceJsonValid (state.guitarReferenceJson))
        return false;

    if (! InstanceGraph::valid (state))
        return false;

    if (! bindingsValid (state))
        return false;

    if (! inRange (state.product, 0, 2))
        return false;

    // Products other than guitar accept only amp and cab modes 0..3, tighter than the 0..8 that
    // modesValid allows for every product.
    if (state.product != ProductFlavor::guitar && (state.ampMode > 3 || state.cabMode > 3))
        return false;

    if (! orderIsPermutation (state))
        return false;

    // Every lane entry must be 0..3.
    for (int lane : state.lane)
        if (! inRange (lane, 0, 3))
            return false;

    if (! inRange (state.routeA, 0, 2) || ! inRange (state.routeB, 0, 2))
        return false;

    // With parallel branches sent to separate outputs, route A must be 1 and route B must be 2,
    // and no present effect may sit in lane 3.
    if (state.parallel && state.splitOutputs)
    {
        if (state.routeA != 1 || state.routeB != 2)
            return false;

        for (int type = 0; type < effectTypeCount; ++type)
            if (state.present[(size_t) type] && state.lane[(size_t) type] == 3)
                return false;
    }

    // Linked outputs must match exactly: equal float dB values and equal mute flags.
    if (state.outputsLinked && (state.output1Db != state.output2Db || state.output1Muted != state.output2Muted))
        return false;

    if (! textsValid (state))
        return false;

    if (! floatsValid (state))
        return false;

    return modesValid (state);
}

// An out-of-range type owns nothing; otherwise a key belongs to the type whose prefix it starts
// with, and type 4 additionally owns bassCrossover and bassBlend.
bool effectOwnsParameter (int type, const juce::String& key)
{
    if (! inRange (type, 0, effectTypeCount - 1))
        return false;

    if (key.startsWith (effectKeyPrefixes[(size_t) type]))
        return true;

    // The bass crossover and blend are controls of the bass amplifier voices.
    return type == 4 && key.startsWith ("bass");
}

// Instance 0 is the top-level State itself; any other id is looked up in the routing tree. The
// returned pointer points into state.voices and is invalidated if that vector reallocates.
const State* midiDestination (const State& state, int instanceId)
{
    if (instanceId == 0)
        return &state;

    const auto* step = findStep (state.routing, instanceId);

    // A split step names no voice; an index below -1 is as meaningless as one past the end.
    if (step == nullptr || step->voice < 0 || (size_t) step->voice >= state.voices.size())
        return nullptr;

    return &state.voices[(size_t) step->voice];
}

// Shares the lookup with the const overload; casting the const away is well defined because state
// itself is not const.
State* midiDestination (State& state, int instanceId)
{
    return const_cast<State*> (midiDestination (std::as_const (state), instanceId));
}

} // namespace ombrel
