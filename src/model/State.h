#pragma once

#include "model/EffectNames.h"
#include "model/Product.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ombrel
{

/** One node of a multi-instance routing graph: a voice step (`voice` >= 0) plays one voice of the
    containing State; a split step (`voice` -1) divides the signal into paths `a` and `b`. */
struct RouteStep
{
    int id = 0;                     // 1..10^9 and unique within a valid graph
    int voice = -1;                 // index into the container's voices, -1 for a split
    std::vector<RouteStep> a;       // path A of a split
    std::vector<RouteStep> b;       // path B of a split
    float levelA = 0.5f;
    float levelB = 0.5f;
    int routeA = 0;                 // 0 both outputs, 1 Out 1, 2 Out 2
    int routeB = 0;
    bool terminal = false;          // the paths end at separate outputs instead of merging

    bool operator== (const RouteStep&) const = default;
};

/** One MIDI controller assignment stored with a preset. */
struct MidiBinding
{
    juce::String target;            // key of a float parameter
    juce::String deviceName;        // display name of the input, at most 256 characters
    std::uint32_t device = 0;       // MidiInputIdentity of the input; 0 matches any input
    int cc = 0;                     // 0..127
    int channel = 1;                // 1..16
    float minimum = 0.0f;           // parameter value at the bottom of the controller range
    float maximum = 1.0f;           // parameter value at the top of the controller range
    bool pickup = false;
    bool inverted = false;
    int encoderMode = 0;            // 0 absolute, 1..3 relative encodings
    int instanceId = 0;             // 0 the rig itself, else the id of the step whose voice owns the target

    bool operator== (const MidiBinding&) const = default;
};

namespace detail
{
    constexpr std::array<int, effectTypeCount> identityOrder()
    {
        std::array<int, effectTypeCount> order {};
        for (int i = 0; i < effectTypeCount; ++i)
            order[(size_t) i] = i;
        return order;
    }

    constexpr std::array<bool, effectTypeCount> defaultEnabled()
    {
        std::array<bool, effectTypeCount> enabled {};
        for (auto& e : enabled)
            e = true;
        enabled[typeIndex (EffectType::overdrive)] = false;
        enabled[typeIndex (EffectType::distortion)] = false;
        return enabled;
    }

    constexpr std::array<bool, effectTypeCount> defaultPresent()
    {
        std::array<bool, effectTypeCount> present {};
        // Gate through Reverb.
        for (int i = 0; i <= typeNumber (EffectType::reverb); ++i)
            present[(size_t) i] = true;
        return present;
    }

    constexpr std::array<int, effectTypeCount> defaultLanes()
    {
        std::array<int, effectTypeCount> lane {};
        lane[typeIndex (EffectType::delay)] = 1;   // path A
        lane[typeIndex (EffectType::reverb)] = 2;  // path B
        return lane;
    }
} // namespace detail

/** One rig, and at the same time one preset. A plain value: copies are deep and member-wise.
    The default value is the rig "First Light". Limits and consistency rules are checked by
    Preset::valid, never enforced here. The member order is fixed: the float-parameter table, the
    codec and the parameter block all follow it. */
struct State
{
    bool guitarGlobal = true;
    bool inputGlobal = true;
    bool outputGlobal = false;
    juce::String guitarReferenceJson;
    bool instanceRouting = false;
    std::vector<State> voices;
    std::vector<RouteStep> routing;
    int instanceEffect = -1;
    std::vector<MidiBinding> midiBindings;
    ProductFlavor product = ProductFlavor::guitar;

    // Bass and acoustic input shaping
    float bassCrossover = 150.0f;
    float bassBlend = 0.5f;
    float acousticDynamicOn = 0.0f;
    float acousticDynamicFreq = 180.0f;
    float acousticDynamicQ = 1.4f;
    float acousticDynamicThreshold = -24.0f;
    float acousticDynamicRange = 6.0f;
    float acousticHpf = 70.0f;
    float acousticPolarity = 0.0f;
    float acousticNotch1Freq = 150.0f;
    float acousticNotch2Freq = 300.0f;
    float acousticNotch1Q = 8.0f;
    float acousticNotch2Q = 8.0f;
    float acousticNotch1Gain = 0.0f;
    float acousticNotch2Gain = 0.0f;

    juce::String name { "First Light" };
    juce::String genre;
    juce::StringArray tags;
    juce::String namPath;
    juce::String irPath;
    juce::String namZododPath;

    std::array<int, effectTypeCount> order = detail::identityOrder();    // effect type at each chain position
    std::array<bool, effectTypeCount> enabled = detail::defaultEnabled(); // by effect type
    bool parallel = false;
    bool splitOutputs = false;
    std::array<bool, effectTypeCount> present = detail::defaultPresent(); // by effect type
    std::array<int, effectTypeCount> lane = detail::defaultLanes();       // by effect type: 0 pre, 1 A, 2 B, 3 post
    int routeA = 0;
    int routeB = 0;

    // Rig-wide levels and the instrument input EQ
    float branchALevel = 0.5f;
    float branchBLevel = 0.5f;
    float inputDb = 0.0f;
    float outputDb = -12.0f;
    float bpm = 72.0f;
    float inputEq100 = 0.0f;
    float inputEq250 = 0.0f;
    float inputEq630 = 0.0f;
    float inputEq1600 = 0.0f;
    float inputEq4000 = 0.0f;
    float inputEq8000 = 0.0f;
    float inputEqFreq1 = 100.0f;
    float inputEqFreq2 = 250.0f;
    float inputEqFreq3 = 630.0f;
    float inputEqFreq4 = 1600.0f;
    float inputEqFreq5 = 4000.0f;
    float inputEqFreq6 = 8000.0f;
    float inputEqQ1 = 1.1f;
    float inputEqQ2 = 1.1f;
    float inputEqQ3 = 1.1f;
    float inputEqQ4 = 1.1f;
    float inputEqQ5 = 1.1f;
    float inputEqQ6 = 1.1f;
    float inputEqLowCut = 20.0f;
    float inputEqHighCut = 20000.0f;
    bool inputEqLowCutEnabled = false;
    bool inputEqHighCutEnabled = false;
    bool outputsLinked = true;
    float output1Db = 0.0f;
    float output2Db = 0.0f;
    bool output1Muted = false;
    bool output2Muted = false;

    // Gate
    float gateThreshold = -62.0f;
    float gateRelease = 180.0f;

    // Compressor
    float compThreshold = -22.0f;
    float compRatio = 3.0f;
    float compAttack = 15.0f;
    float compRelease = 120.0f;
    float compMakeup = 3.0f;
    float compMix = 0.7f;

    // Overdrive
    float odGain = 0.24f;
    float odTone = 0.55f;
    float odLevel = 0.65f;

    // Distortion
    int distMode = 0;
    float distGain = 0.4f;
    float distTone = 0.5f;
    float distLevel = 0.5f;

    // Amplifier
    int ampMode = 0;
    float ampGain = 0.28f;
    float ampBass = 0.48f;
    float ampMid = 0.52f;
    float ampTreble = 0.55f;
    float ampPresence = 0.5f;
    float ampLevel = 0.7f;

    // Cabinet
    int cabMode = 0;
    float cabLowCut = 80.0f;
    float cabHighCut = 7000.0f;
    float cabMix = 1.0f;
    float cabLevelDb = 0.0f;

    // Acoustic simulator
    int acousticSimMode = 0;
    float acousticSimBody = 0.55f;
    float acousticSimTop = 0.55f;
    float acousticSimAir = 0.35f;
    float acousticSimAttack = 0.45f;
    float acousticSimPickup = 0.0f;
    float acousticSimMix = 1.0f;
    float acousticSimLevel = -3.0f;

    // Delay
    int delayMode = 0;
    int delayDivision = 2;
    bool delaySync = true;
    float delayTime = 420.0f;
    float delayFeedback = 0.32f;
    float delayMix = 0.18f;
    float delayTone = 0.6f;

    // Reverb
    int reverbMode = 1;
    float reverbDecay = 0.65f;
    float reverbDamping = 0.45f;
    float reverbMix = 0.22f;
    float reverbWidth = 0.85f;
    float reverbPreDelay = 25.0f;

    // Equalizer
    int eqMode = 0;
    float eq100 = 0.0f;
    float eq250 = 0.0f;
    float eq630 = 0.0f;
    float eq1600 = 0.0f;
    float eq4000 = 0.0f;
    float eq8000 = 0.0f;
    float eqLow = 0.0f;
    float eqMidFreq = 1000.0f;
    float eqMidGain = 0.0f;
    float eqMidQ = 0.7f;
    float eqHigh = 0.0f;
    float eqLevel = 0.0f;
    float eqTilt = 0.0f;
    float eqPivot = 900.0f;
    float eqLowCut = 20.0f;
    float eqHighCut = 20000.0f;

    // Chorus
    float chorusRate = 0.8f;
    float chorusDepth = 0.5f;
    float chorusMix = 0.35f;

    // Flanger
    float flangerRate = 0.25f;
    float flangerDepth = 0.6f;
    float flangerFeedback = 0.35f;
    float flangerMix = 0.5f;

    // Phaser
    float phaserRate = 0.5f;
    float phaserDepth = 0.65f;
    float phaserFeedback = 0.25f;
    float phaserMix = 0.5f;

    // Tremolo
    float tremoloRate = 4.0f;
    float tremoloDepth = 0.5f;
    float tremoloShape = 0.0f;

    // Rotary
    float rotaryRate = 1.2f;
    float rotaryDepth = 0.65f;
    float rotaryMix = 0.5f;

    // Wah
    int wahMode = 0;
    float wahPosition = 0.5f;
    float wahSensitivity = 0.6f;
    float wahQ = 3.0f;
    float wahMix = 1.0f;

    // Volume
    float volumePosition = 1.0f;
    int volumeCurve = 1;

    // Boost
    float boostDb = 6.0f;
    float boostTone = 0.0f;

    // Fuzz
    float fuzzGain = 0.5f;
    float fuzzTone = 0.5f;
    float fuzzLevel = 0.5f;
    float fuzzBias = 0.0f;

    // Vibrato
    float vibratoRate = 3.0f;
    float vibratoDepth = 0.35f;
    float vibratoMix = 1.0f;

    // Ring modulator
    float ringFrequency = 160.0f;
    float ringMix = 0.35f;

    // Bitcrusher
    float crushBits = 10.0f;
    float crushRate = 12000.0f;
    float crushMix = 0.5f;

    // Auto swell
    float swellAttack = 250.0f;
    float swellRelease = 180.0f;
    float swellThreshold = -48.0f;
    float swellMix = 1.0f;

    // Resonant filter
    float filterCutoff = 1800.0f;
    float filterResonance = 0.8f;
    float filterMix = 1.0f;

    // Stereo width
    float widthAmount = 1.3f;
    float widthBass = 160.0f;

    // Tape saturation
    float tapeDrive = 0.25f;
    float tapeTone = 0.5f;
    float tapeMix = 1.0f;

    // Limiter
    float limitCeiling = -3.0f;
    float limitRelease = 80.0f;

    // Octaver
    float octaveDown = 0.5f;
    float octaveUp = 0.2f;
    float octaveDry = 0.8f;
    float octaveTone = 0.5f;

    // Auto pan
    float panRate = 0.7f;
    float panDepth = 0.7f;

    // Guitar synth; synthWave is continuous, its value rounded half away from zero selects the model
    float synthWave = 0.0f;
    float synthCutoff = 2400.0f;
    float synthMix = 0.7f;
    bool synthHarmonicsActive = false;
    float synthAttackMs = 12.0f;
    float synthReleaseMs = 120.0f;
    float synthCharacter = 0.5f;
    float synthMotion = 0.25f;
    float synthLevelDb = 0.0f;

    // Chiptune
    float chipDuty = 0.25f;
    float chipOctave = 0.0f;
    float chipMix = 0.7f;

    // Arpeggiator
    float arpRate = 6.0f;
    float arpPattern = 0.0f;
    float arpMix = 0.65f;

    // Stutter
    float stutterDivision = 1.0f;
    float stutterGate = 0.65f;
    float stutterMix = 0.7f;

    // Power amp
    int powerAmpMode = 0;
    float powerDrive = 0.25f;
    float powerPresence = 0.5f;
    float powerResonance = 0.5f;
    float powerSag = 0.35f;
    float powerLevel = 0.65f;

    // NAM pedal and NAM calibration
    float namZododInputDb = 0.0f;
    float namZododOutputDb = 0.0f;
    float namZododMix = 1.0f;
    int namCalibrated = 0;
    int namZododCalibrated = 0;
    float namReferenceDbU = 0.0f;
    float namAmpInputDb = 0.0f;

    // Tone Assist EQ
    float assist100 = 0.0f;
    float assist250 = 0.0f;
    float assist630 = 0.0f;
    float assist1600 = 0.0f;
    float assist4000 = 0.0f;
    float assist8000 = 0.0f;
    float assistLevel = 0.0f;
    float assistFreq1 = 31.25f;
    float assistFreq2 = 62.5f;
    float assistFreq3 = 125.0f;
    float assistFreq4 = 250.0f;
    float assistFreq5 = 500.0f;
    float assistFreq6 = 1000.0f;
    float assistBand7 = 0.0f;
    float assistBand8 = 0.0f;
    float assistBand9 = 0.0f;
    float assistBand10 = 0.0f;
    float assistFreq7 = 2000.0f;
    float assistFreq8 = 4000.0f;
    float assistFreq9 = 8000.0f;
    float assistFreq10 = 16000.0f;
    float assistQ7 = 1.1f;
    float assistQ8 = 1.1f;
    float assistQ9 = 1.1f;
    float assistQ10 = 1.1f;
    float assistQ1 = 1.1f;
    float assistQ2 = 1.1f;
    float assistQ3 = 1.1f;
    float assistQ4 = 1.1f;
    float assistQ5 = 1.1f;
    float assistQ6 = 1.1f;
    float assistLowCut = 20.0f;
    float assistHighCut = 20000.0f;
    bool assistLowCutEnabled = false;
    bool assistHighCutEnabled = false;

    bool operator== (const State&) const = default;
};

} // namespace ombrel
