#include "engine/EffectBlocks.h"

#include <algorithm>

#include "engine/DynamicsSettings.h"
#include "panels/ParametricEq.h"

namespace ombrel
{

void EffectBlocks::prepare (double rate, int block, const State& state)
{
    sampleRate = rate;
    blockSize = std::max (1, block);
    const auto instance = state.instanceEffect;

    // 0 Gate, 1 Compressor: every prepare starts them from silence, whatever the type guard.
    gate.prepare (sampleRate);
    compressor.prepare (sampleRate);

    // 2 Overdrive
    // 3 Distortion

    // 4 Amplifier
    if (guarded (instance, 4))
        amplifierCapture.prepare (sampleRate, blockSize);

    // 5 Cabinet
    // 6 Delay
    // 7 Reverb
    // 8 Equalizer
    // 9 Chorus, 10 Flanger, 13 Rotary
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
    // 11 Phaser, 12 Tremolo, 19 Ring Mod, 20 Bitcrusher, 23 Stereo Width, 27 Auto Pan, 31 Stutter
    // 17 Fuzz, 24 Tape Saturation, 26 Octaver, 32 Power Amp
    // 35 Acoustic Simulator
    // 18 Vibrato
    // 28 Guitar Synth, 29 Chiptune, 30 Arpeggiator

    // 33 NAM Zodod
    if (guarded (instance, 33))
        pedalCapture.prepare (sampleRate, blockSize);

    // 34 Tone Assist EQ
    if (guarded (instance, 34))
        toneAssist.prepare (sampleRate, ParametricEq::read (state, false));

    // Stages every rig prepares, whatever its type.
    inputCorrection.prepare (sampleRate, ParametricEq::read (state, true));
}

void EffectBlocks::resetRemovedBlock (int type) noexcept
{
    switch (type)
    {
        case 4:  break; // Amplifier
        case 5:  break; // Cabinet
        case 20: break; // Bitcrusher
        case 22: break; // Resonant Filter
        case 23: break; // Stereo Width
        case 24: break; // Tape Saturation
        case 25: limiter.reset(); break;
        case 26: break; // Octaver
        case 32: break; // Power Amp
        case 34: toneAssist.reset(); break;
        case 35: break; // Acoustic Simulator
        default: break;
    }
}

void EffectBlocks::runIdle (int type, juce::AudioBuffer<float>& silence, const Parameters& p) noexcept
{
    juce::ignoreUnused (p);
    switch (type)
    {
        case 6:  break; // Delay
        case 7:  break; // Reverb
        case 9:  break; // Chorus
        case 10: break; // Flanger
        case 13: break; // Rotary
        case 18: break; // Vibrato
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
        case 28: break; // Guitar Synth
        case 29: break; // Chiptune
        case 30: break; // Arpeggiator
        case 31: break; // Stutter
        default: break;
    }
}

} // namespace ombrel
