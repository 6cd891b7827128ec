#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/State.h"

// The members of the rig record that the audio thread renders from, in the order the parameter
// block declares them. Each list calls X (name) once per member; the block, its builder and the
// tests that compare a block with its State all walk the same lists.
#define OMBREL_PARAMETER_FLOATS(X) \
    X (acousticSimBody) X (acousticSimTop) X (acousticSimAir) X (acousticSimAttack) \
    X (acousticSimPickup) X (acousticSimMix) X (acousticSimLevel) X (inputDb) X (outputDb) \
    X (output1Db) X (output2Db) X (bpm) X (gateThreshold) X (gateRelease) X (compThreshold) \
    X (compRatio) X (compAttack) X (compRelease) X (compMakeup) X (compMix) X (odGain) X (odTone) \
    X (odLevel) X (distGain) X (distTone) X (distLevel) X (ampGain) X (ampBass) X (ampMid) \
    X (ampTreble) X (ampPresence) X (ampLevel) X (cabLowCut) X (cabHighCut) X (cabMix) \
    X (cabLevelDb) X (synthAttackMs) X (synthReleaseMs) X (synthCharacter) X (synthMotion) \
    X (synthLevelDb) X (delayTime) X (delayFeedback) X (delayMix) X (delayTone) X (reverbDecay) \
    X (reverbDamping) X (reverbMix) X (reverbWidth) X (reverbPreDelay) X (branchALevel) \
    X (branchBLevel) X (eq100) X (eq250) X (eq630) X (eq1600) X (eq4000) X (eq8000) X (eqLow) \
    X (eqMidFreq) X (eqMidGain) X (eqMidQ) X (eqHigh) X (eqLevel) X (eqTilt) X (eqPivot) \
    X (eqLowCut) X (eqHighCut) X (chorusRate) X (chorusDepth) X (chorusMix) X (flangerRate) \
    X (flangerDepth) X (flangerFeedback) X (flangerMix) X (phaserRate) X (phaserDepth) \
    X (phaserFeedback) X (phaserMix) X (tremoloRate) X (tremoloDepth) X (tremoloShape) \
    X (rotaryRate) X (rotaryDepth) X (rotaryMix) X (wahPosition) X (wahSensitivity) X (wahQ) \
    X (wahMix) X (volumePosition) X (boostDb) X (boostTone) X (fuzzGain) X (fuzzTone) X (fuzzLevel) \
    X (fuzzBias) X (vibratoRate) X (vibratoDepth) X (vibratoMix) X (ringFrequency) X (ringMix) \
    X (crushBits) X (crushRate) X (crushMix) X (swellAttack) X (swellRelease) X (swellThreshold) \
    X (swellMix) X (filterCutoff) X (filterResonance) X (filterMix) X (widthAmount) X (widthBass) \
    X (tapeDrive) X (tapeTone) X (tapeMix) X (limitCeiling) X (limitRelease) X (octaveDown) \
    X (octaveUp) X (octaveDry) X (octaveTone) X (panRate) X (panDepth) X (synthWave) \
    X (synthCutoff) X (synthMix) X (chipDuty) X (chipOctave) X (chipMix) X (arpRate) X (arpPattern) \
    X (arpMix) X (stutterDivision) X (stutterGate) X (stutterMix) X (powerDrive) X (powerPresence) \
    X (powerResonance) X (powerSag) X (namAmpInputDb) X (namReferenceDbU) X (powerLevel) \
    X (namZododInputDb) X (namZododOutputDb) X (namZododMix) X (inputEq100) X (inputEq250) \
    X (inputEq630) X (inputEq1600) X (inputEq4000) X (inputEq8000) X (assist100) X (assist250) \
    X (assist630) X (assist1600) X (assist4000) X (assist8000) X (assistLevel) X (inputEqFreq1) \
    X (inputEqFreq2) X (inputEqFreq3) X (inputEqFreq4) X (inputEqFreq5) X (inputEqFreq6) \
    X (inputEqQ1) X (inputEqQ2) X (inputEqQ3) X (inputEqQ4) X (inputEqQ5) X (inputEqQ6) \
    X (inputEqLowCut) X (inputEqHighCut) X (assistFreq1) X (assistFreq2) X (assistFreq3) \
    X (assistFreq4) X (assistFreq5) X (assistFreq6) X (assistQ1) X (assistQ2) X (assistQ3) \
    X (assistQ4) X (assistQ5) X (assistQ6) X (assistLowCut) X (assistHighCut) X (assistBand7) \
    X (assistFreq7) X (assistQ7) X (assistBand8) X (assistFreq8) X (assistQ8) X (assistBand9) \
    X (assistFreq9) X (assistQ9) X (assistBand10) X (assistFreq10) X (assistQ10) \
    X (acousticDynamicOn) X (acousticDynamicFreq) X (acousticDynamicQ) X (acousticDynamicThreshold) \
    X (acousticDynamicRange) X (bassCrossover) X (bassBlend) X (acousticHpf) X (acousticPolarity) \
    X (acousticNotch1Freq) X (acousticNotch1Q) X (acousticNotch1Gain) X (acousticNotch2Freq) \
    X (acousticNotch2Q) X (acousticNotch2Gain)

#define OMBREL_PARAMETER_INTS(X) \
    X (ampMode) X (cabMode) X (delayMode) X (delayDivision) X (reverbMode) X (eqMode) X (wahMode) \
    X (volumeCurve) X (distMode) X (powerAmpMode) X (acousticSimMode) X (namCalibrated) \
    X (namZododCalibrated)

#define OMBREL_PARAMETER_BOOLS(X) \
    X (delaySync) X (output1Muted) X (output2Muted) X (synthHarmonicsActive) X (inputEqLowCutEnabled) \
    X (inputEqHighCutEnabled) X (assistLowCutEnabled) X (assistHighCutEnabled)

namespace ombrel
{

/** The flat block of numbers one rig renders from.

    The audio thread never reads a State: it holds strings, vectors and nested States and could not
    be handed over without locks. A Parameters block is built from a State on the message thread or
    the preparation worker and travels to the audio thread by value, always copied whole.

    Every field except `generation` is a plain copy of the State member of the same name. The
    generation names the rig the block belongs to; `from` leaves it 0 and whoever publishes the
    block stamps the target rig's generation into it. A rig adopts only a block of its own
    generation, so an unstamped block is ignored everywhere.

    It lives beside the State it is derived from, below both the engine that hands it over and the
    effect blocks that render from it. */
struct Parameters
{
    /** The default block: every field 0 or false except `volumeCurve` 1, `delaySync` and
        `synthHarmonicsActive` true, generation 0. Empty voice buffers hold it. */
    Parameters() noexcept
    {
        volumeCurve = 1;
        delaySync = true;
        synthHarmonicsActive = true;
    }

    int product {};
    std::uint64_t generation {};
    int order[effectTypeCount] {};
    bool enabled[effectTypeCount] {};
    bool present[effectTypeCount] {};
    int lane[effectTypeCount] {};
    bool parallel {};
    bool splitOutputs {};
    int routeA {};
    int routeB {};

#define OMBREL_DECLARE_FLOAT(name) float name {};
    OMBREL_PARAMETER_FLOATS (OMBREL_DECLARE_FLOAT)
#undef OMBREL_DECLARE_FLOAT
#define OMBREL_DECLARE_INT(name) int name {};
    OMBREL_PARAMETER_INTS (OMBREL_DECLARE_INT)
#undef OMBREL_DECLARE_INT
#define OMBREL_DECLARE_BOOL(name) bool name {};
    OMBREL_PARAMETER_BOOLS (OMBREL_DECLARE_BOOL)
#undef OMBREL_DECLARE_BOOL

    /** The block of the root of `state` with generation 0. Nested voices are not read: each voice
        gets a block of its own. */
    static Parameters from (const State& state) noexcept;
};

static_assert (std::is_trivially_copyable_v<Parameters>, "parameter blocks are handed over by plain copies");
static_assert (offsetof (Parameters, generation) == 8, "the generation occupies bytes 8..15 of every block");

} // namespace ombrel
