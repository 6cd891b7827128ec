#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/AcousticSimulator.h"
#include "dsp/Amplifier.h"
#include "dsp/CabinetBackend.h"
#include "dsp/CabinetResponses.h"
#include "dsp/CaptureStages.h"
#include "dsp/Drive.h"
#include "dsp/Dynamics.h"
#include "dsp/FilterEffects.h"
#include "dsp/GuitarSynthVoice.h"
#include "dsp/InstrumentAmplifier.h"
#include "dsp/ModulatedDelay.h"
#include "dsp/ModulationEffects.h"
#include "dsp/NamBackend.h"
#include "dsp/Saturation.h"
#include "dsp/SixBandCorrection.h"
#include "dsp/StereoDelay.h"
#include "dsp/StereoReverb.h"
#include "model/EffectNames.h"
#include "model/Parameters.h"
#include "model/State.h"

namespace ombrel
{

/** The processing state of every effect type a rig can hold, and the stages every rig runs around
    them. A rig holds one set for all 36 types at once; a rig prepared for a single instance
    prepares only its own type's blocks (the type guard) plus the stages every rig prepares.

    One place per type, in each function below, in the order of the effect types. */
struct EffectBlocks
{
    // Gate, Compressor: envelope state, reset by every prepare.
    Gate gate;
    Compressor compressor;

    // Overdrive, Distortion: the drive stages (2x; the smooth lead 4x).
    Drive overdrive;
    Drive distortion;
    HighGainDistortion highGainDistortion;
    SmoothLeadDistortion smoothLeadDistortion;

    // Amplifier: the amplifier capture (NAM mode), the guitar models and the bass and
    // acoustic amplifier.
    NamBackend amplifierCapture;
    Amplifier amplifier;
    ExpandedAmplifier expandedAmplifier;
    InstrumentAmplifier instrumentAmplifier;

    // Cabinet: the convolution back-end (guitar, and every edition's own response) and the
    // filter voices of the bass and acoustic editions.
    CabinetBackend cabinet;
    InstrumentCabinet instrumentCabinet;

    // Fuzz, Tape Saturation, Octaver, Power Amp (2x).
    Fuzz fuzz;
    TapeSaturation tape;
    Octaver octaver;
    PowerAmp powerAmp;

    // Volume, Boost, Auto Swell, Limiter: controls and envelopes.
    Volume volume;
    Boost boost;
    AutoSwell autoSwell;
    Limiter limiter;

    // Delay, Reverb: both keep running while absent so their tails ring out.
    StereoDelay delay;
    StereoReverb reverb;

    // Equalizer.
    Equalizer equalizer;

    // Chorus, Flanger, Rotary.
    ModulatedDelay chorus { ModulatedDelay::Voicing::chorus };
    ModulatedDelay flanger { ModulatedDelay::Voicing::flanger };
    ModulatedDelay rotary { ModulatedDelay::Voicing::rotary };

    // Wah, Resonant Filter.
    Wah wah;
    ResonantFilter resonantFilter;

    // Phaser, Tremolo, Ring Mod, Bitcrusher, Stereo Width, Auto Pan, Stutter.
    Phaser phaser;
    Tremolo tremolo;
    RingMod ringMod;
    Bitcrusher bitcrusher;
    StereoWidth stereoWidth;
    AutoPan autoPan;
    Stutter stutter;

    // Vibrato.
    Vibrato vibrato;

    // Guitar Synth, Chiptune, Arpeggiator: one synthesizer each.
    GuitarSynthVoice guitarSynth { GuitarSynthVoice::guitarSynth };
    GuitarSynthVoice chiptune { GuitarSynthVoice::chiptune };
    GuitarSynthVoice arpeggiator { GuitarSynthVoice::arpeggiator };

    // NAM Zodod: the pedal capture.
    NamBackend pedalCapture;

    // Tone Assist EQ: ten bands, rendered with the curve ParametricEq::read (parameters, false).
    SixBandCorrection toneAssist;

    // Acoustic Simulator.
    AcousticSimulator acousticSimulator;

    // Every rig: the six-band instrument input correction, with ParametricEq::read (parameters, true).
    SixBandCorrection inputCorrection;

    // Every rig: the stages around the amplifier capture, after the cabinet model and around the pedal capture.
    NamAmplifierStage amplifierStage;
    CabinetPostStage cabinetStage;
    NamPedalStage pedalStage;

    /** Whether a rig prepared for `instanceEffect` prepares the blocks of `type`: any negative
        value prepares every type. */
    static bool guarded (int instanceEffect, EffectType type) noexcept
    {
        return instanceEffect < 0 || instanceEffect == typeNumber (type);
    }

    /** Sizes and resets the blocks for a rate, a block size (at least 1) and a preset. Loaded
        models stay loaded. Allocates; never on the audio thread. */
    void prepare (double sampleRate, int blockSize, const State& state);

    /** Audio thread: a block of `type` left the layout; it starts from silence when it returns. */
    void resetRemovedBlock (EffectType type) noexcept;

    /** Audio thread: an oversampled block of `type` that stood still while it was off is switched on
        again; its filter and oversampler memories are cleared (its controls kept), so that it fades
        in from silence rather than from what it heard when it was last on. */
    void restartSwitchedOnBlock (EffectType type) noexcept;

    /** Audio thread: runs an absent block of `type` on `silence` so that its tails die away
        (Delay, Reverb, the modulated delays and Vibrato, the pedal capture). */
    void runIdle (EffectType type, juce::AudioBuffer<float>& silence, const Parameters& p) noexcept;

    /** Audio thread: an absent block of `type` whose state must not outlive its absence (Auto
        Swell, the synth voices, Stutter) is reset every slice. */
    void resetAbsent (EffectType type) noexcept;

    double sampleRate = 48000.0;
    int blockSize = 512;
};

} // namespace ombrel
