#include "engine/EffectBlocks.h"

#include <algorithm>

#include "engine/DynamicsSettings.h"
#include "engine/SaturationSettings.h"
#include "panels/ParametricEq.h"

namespace ombrel
{

void EffectBlocks::prepare (double rate, int block, const State& state)
{
    sampleRate = rate;
    blockSize = std::max (1, block);
    const auto instance = state.instanceEffect;
    const auto p = Parameters::from (state);

    // 0 Gate, 1 Compressor: every prepare starts them from silence, whatever the type guard.
    gate.prepare (sampleRate);
    compressor.prepare (sampleRate);

    // 2 Overdrive
    if (guarded (instance, 2))
        overdrive.prepare (sampleRate, blockSize);

    // 3 Distortion
    if (guarded (instance, 3))
    {
        distortion.prepare (sampleRate, blockSize);
        highGainDistortion.prepare (sampleRate, blockSize);
        smoothLeadDistortion.prepare (sampleRate, blockSize);
    }

    // 4 Amplifier
    if (guarded (instance, 4))
    {
        amplifierCapture.prepare (sampleRate, blockSize);
        amplifier.prepare (sampleRate, blockSize);
        expandedAmplifier.prepare (sampleRate, blockSize);
        instrumentAmplifier.prepare (sampleRate, blockSize, p);
    }

    // 5 Cabinet
    if (guarded (instance, 5))
    {
        cabinet.prepare (sampleRate, blockSize);
        instrumentCabinet.prepare (sampleRate, p.cabMode);
    }

    // 6 Delay
    if (guarded (instance, 6))
        delay.prepare (sampleRate);
    // 7 Reverb
    if (guarded (instance, 7))
        reverb.prepare (sampleRate);
    // 8 Equalizer
    if (guarded (instance, 8))
        equalizer.prepare (sampleRate, p);
    // 9 Chorus, 10 Flanger, 13 Rotary
    if (guarded (instance, 9))
        chorus.prepare (sampleRate, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix });
    if (guarded (instance, 10))
        flanger.prepare (sampleRate, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix });
    if (guarded (instance, 13))
        rotary.prepare (sampleRate, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix });
    // 15 Volume, 16 Boost, 21 Auto Swell, 25 Limiter
    if (guarded (instance, 15))
        volume.prepare (sampleRate, volumeSettings (state));
    if (guarded (instance, 16))
        boost.prepare (sampleRate, boostSettings (state));
    if (guarded (instance, 21))
        autoSwell.prepare (sampleRate, autoSwellSettings (state));
    if (guarded (instance, 25))
        limiter.prepare (sampleRate, limiterSettings (state));
    // 14 Wah, 22 Resonant Filter
    if (guarded (instance, 14))
        wah.prepare (sampleRate, p);
    if (guarded (instance, 22))
        resonantFilter.prepare (sampleRate, p);
    // 11 Phaser, 12 Tremolo, 19 Ring Mod, 20 Bitcrusher, 23 Stereo Width, 27 Auto Pan, 31 Stutter
    if (guarded (instance, 11))
        phaser.prepare (sampleRate, p);
    if (guarded (instance, 12))
        tremolo.prepare (sampleRate, p);
    if (guarded (instance, 19))
        ringMod.prepare (sampleRate, p);
    if (guarded (instance, 20))
        bitcrusher.prepare (sampleRate, p);
    if (guarded (instance, 23))
        stereoWidth.prepare (sampleRate, p);
    if (guarded (instance, 27))
        autoPan.prepare (sampleRate, p);
    if (guarded (instance, 31))
        stutter.prepare (sampleRate, p);
    // 17 Fuzz, 24 Tape Saturation, 26 Octaver, 32 Power Amp
    if (guarded (instance, 17))
        fuzz.prepare (sampleRate, blockSize, fuzzControls (state));
    if (guarded (instance, 24))
        tape.prepare (sampleRate, blockSize, tapeControls (state));
    if (guarded (instance, 26))
        octaver.prepare (sampleRate, blockSize, octaverControls (state));
    if (guarded (instance, 32))
        powerAmp.prepare (sampleRate, blockSize);
    // 35 Acoustic Simulator
    if (guarded (instance, 35))
        acousticSimulator.prepare (sampleRate, p);

    // 18 Vibrato
    if (guarded (instance, 18))
        vibrato.prepare (sampleRate, p);
    // 28 Guitar Synth, 29 Chiptune, 30 Arpeggiator
    if (guarded (instance, 28))
        guitarSynth.prepare (sampleRate, p);
    if (guarded (instance, 29))
        chiptune.prepare (sampleRate, p);
    if (guarded (instance, 30))
        arpeggiator.prepare (sampleRate, p);

    // 33 NAM Zodod
    if (guarded (instance, 33))
        pedalCapture.prepare (sampleRate, blockSize);

    // 34 Tone Assist EQ
    if (guarded (instance, 34))
        toneAssist.prepare (sampleRate, ParametricEq::read (state, false));

    // Stages every rig prepares, whatever its type.
    inputCorrection.prepare (sampleRate, ParametricEq::read (state, true));
    amplifierStage.prepare (sampleRate, p);
    cabinetStage.prepare (sampleRate, p);
    pedalStage.prepare (sampleRate, p);
}

void EffectBlocks::resetRemovedBlock (int type) noexcept
{
    switch (type)
    {
        case 4:
            amplifierStage.reset();
            amplifier.reset();
            expandedAmplifier.reset();
            instrumentAmplifier.reset();
            break;
        case 5:
            cabinet.reset();
            instrumentCabinet.reset();
            cabinetStage.reset();
            break;
        case 20: bitcrusher.reset(); break;
        case 22: resonantFilter.reset(); break;
        case 23: stereoWidth.reset(); break;
        case 24: tape.reset(); break;
        case 25: limiter.reset(); break;
        case 26: octaver.reset(); break;
        case 32: powerAmp.reset(); break;
        case 33: pedalStage.reset(); break;
        case 34: toneAssist.reset(); break;
        case 35: acousticSimulator.reset(); break;
        default: break;
    }
}

void EffectBlocks::runIdle (int type, juce::AudioBuffer<float>& silence, const Parameters& p) noexcept
{
    switch (type)
    {
        case 6:  delay.process (silence, p); break;
        case 7:  reverb.process (silence, p); break;
        case 9:  chorus.process (silence, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix }); break;
        case 10: flanger.process (silence, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix }); break;
        case 13: rotary.process (silence, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix }); break;
        case 18: vibrato.process (silence, p); break;
        case 33:
            if (pedalCapture.isLoaded())
                pedalCapture.process (silence, 0, 0.0f);
            break;
        default: break;
    }
}

void EffectBlocks::resetAbsent (int type) noexcept
{
    switch (type)
    {
        case 21: autoSwell.reset(); break;
        case 28: guitarSynth.resetSignal(); break;
        case 29: chiptune.resetSignal(); break;
        case 30: arpeggiator.resetSignal(); break;
        case 31: stutter.reset(); break;
        default: break;
    }
}

} // namespace ombrel
