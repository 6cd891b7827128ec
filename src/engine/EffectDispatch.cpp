#include "engine/EngineImpl.h"

#include <algorithm>

#include "engine/DynamicsSettings.h"
#include "engine/SaturationSettings.h"
#include "panels/ParametricEq.h"

namespace ombrel
{

namespace
{
constexpr int overdriveType = 2;

/** Whether a block of `type` may be left out entirely while it is off and at rest. Time-based
    effects and generators keep running so that their lines and voices evolve; in the bass and
    acoustic editions the amplifier and cabinet always run. */
bool skippable (int type, int product) noexcept
{
    switch (type)
    {
        case 0: case 1: case 2: case 3: case 8: case 11: case 12: case 14: case 15: case 16: case 17:
            return true;
        case 4: case 5:
            return product == 0;
        default:
            return false;
    }
}

/** Runs the DSP of `type` on `buffer` in place. `dry` is the input delayed by the block's latency,
    for blocks whose own mix needs it. One row per type. */
void render (Engine::Impl& rig, juce::AudioBuffer<float>& buffer, int type, const Parameters& p,
             const juce::AudioBuffer<float>& dry) noexcept
{
    auto& b = rig.blocks;

    switch (type)
    {
        case 0:  b.gate.process (buffer, gateSettings (p)); break;
        case 1:  b.compressor.process (buffer, compressorSettings (p)); break;
        case 2:  b.overdrive.process (buffer, p.odGain, p.odTone, p.odLevel, false); break;
        case 3:
            if (p.distMode == 1)
                b.highGainDistortion.process (buffer, p.distGain, p.distTone, p.distLevel);
            else if (p.distMode == 2)
                b.smoothLeadDistortion.process (buffer, p.distGain, p.distTone, p.distLevel);
            else
                b.distortion.process (buffer, p.distGain, p.distTone, p.distLevel, true);
            break;
        case 4: // Amplifier; ampMode 3 is the capture path in every edition
            if (p.ampMode == 3)
                b.amplifierStage.process (buffer, b.amplifierCapture, p);
            else if (p.product != 0)
                b.instrumentAmplifier.process (buffer, p);
            else if (p.ampMode < 3)
                b.amplifier.process (buffer, p);
            else
                b.expandedAmplifier.process (buffer, p);
            break;
        case 5:
            if (p.product != 0 && p.cabMode != 2)
                b.instrumentCabinet.process (buffer, p);
            else
            {
                b.cabinet.setMode (std::clamp (p.cabMode, 0, 8));
                b.cabinet.process (buffer);
            }
            b.cabinetStage.process (buffer, dry, p);
            break;
        case 6:  b.delay.process (buffer, p); break;
        case 7:  b.reverb.process (buffer, p); break;
        case 8:  b.equalizer.process (buffer, p); break;
        case 9:  b.chorus.process (buffer, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix }); break;
        case 10: b.flanger.process (buffer, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix }); break;
        case 11: b.phaser.process (buffer, p); break;
        case 12: b.tremolo.process (buffer, p); break;
        case 13: b.rotary.process (buffer, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix }); break;
        case 14: b.wah.process (buffer, p); break;
        case 15: b.volume.process (buffer, volumeSettings (p)); break;
        case 16: b.boost.process (buffer, boostSettings (p)); break;
        case 17: b.fuzz.process (buffer, fuzzControls (p)); break;
        case 18: b.vibrato.process (buffer, p); break;
        case 19: b.ringMod.process (buffer, p); break;
        case 20: b.bitcrusher.process (buffer, p); break;
        case 21: b.autoSwell.process (buffer, autoSwellSettings (p)); break;
        case 22: b.resonantFilter.process (buffer, p); break;
        case 23: b.stereoWidth.process (buffer, p); break;
        case 24: b.tape.process (buffer, tapeControls (p)); break;
        case 25: b.limiter.process (buffer, limiterSettings (p)); break;
        case 26: b.octaver.process (buffer, octaverControls (p)); break;
        case 27: b.autoPan.process (buffer, p); break;
        case 28: b.guitarSynth.process (buffer, p); break;
        case 29: b.chiptune.process (buffer, p); break;
        case 30: b.arpeggiator.process (buffer, p); break;
        case 31: b.stutter.process (buffer, p); break;
        case 32: b.powerAmp.process (buffer, powerAmpControls (p)); break;
        case 33: b.pedalStage.process (buffer, b.pedalCapture, dry, p); break;
        case 34: b.toneAssist.process (buffer, ParametricEq::read (p, false)); break;
        case 35: b.acousticSimulator.process (buffer, p); break;
        default: break;
    }
}

/** After a modulated delay has run, how long (in samples) the chain keeps running it once it is
    absent, so that its line empties instead of freezing; -1 for other types. */
int flushLength (int type, double sampleRate, int& counterIndex) noexcept
{
    switch (type)
    {
        case 18: counterIndex = Engine::Impl::flushVibrato; return (int) (0.03 * sampleRate);
        case 9:  counterIndex = Engine::Impl::flushChorus;  return (int) (2.0 * sampleRate);
        case 10: counterIndex = Engine::Impl::flushFlanger; return (int) (2.0 * sampleRate);
        case 13: counterIndex = Engine::Impl::flushRotary;  return (int) (2.0 * sampleRate);
        default: return -1;
    }
}
} // namespace

void Engine::Impl::processEffect (juce::AudioBuffer<float>& buffer, int effectType, const Parameters& parameters) noexcept
{
    if (effectType < 0 || effectType >= typeCount)
        return;

    // The dry copy holds one prepared block: a longer slice is taken in parts of that size.
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = effectDryBuffer.getNumSamples();
    if (numSamples > capacity && capacity > 0)
    {
        for (int start = 0; start < numSamples; start += capacity)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (capacity, numSamples - start));
            processEffect (part, effectType, parameters);
        }
        return;
    }

    const auto type = (size_t) effectType;
    auto& ramp = typeRamps[type];

    // A CC 64 drive switch in force overrides the preset's flag, for the Overdrive only.
    const auto driveSwitch = engine.midiRouter.driveSwitch.load (std::memory_order_relaxed);
    const auto on = effectType == overdriveType && driveSwitch >= 0 ? driveSwitch != 0 : parameters.enabled[type];
    ramp.setTargetValue (on ? 1.0f : 0.0f);

    const auto latency = effectLatency (effectType, parameters);
    if (latency == 0 && skippable (effectType, parameters.product) && ! ramp.isSmoothing()
        && ramp.getCurrentValue() == 0.0f)
        return;

    // Dry copy, delayed like the processed signal while the block is on or fading; once fully off
    // it is no longer delayed.
    const auto channels = std::min (buffer.getNumChannels(), effectDryBuffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
        effectDryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);
    juce::AudioBuffer<float> dry (effectDryBuffer.getArrayOfWritePointers(), channels, numSamples);
    typeAlignments[type].process (dry, on || ramp.getCurrentValue() > 0.0f ? latency : 0);

    render (*this, buffer, effectType, parameters, dry);

    auto counter = 0;
    if (const auto flush = flushLength (effectType, sampleRate, counter); flush >= 0)
        flushCounters[(size_t) counter] = flush;

    auto* const* wet = buffer.getArrayOfWritePointers();
    const auto* const* drySamples = dry.getArrayOfReadPointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = ramp.getNextValue();
        for (int c = 0; c < channels; ++c)
            wet[c][i] = drySamples[c][i] * (1.0f - g) + wet[c][i] * g;
    }
}

void Engine::Impl::processMeasuredEffect (juce::AudioBuffer<float>& buffer, int effectType,
                                          const Parameters& parameters, NodeSignalAnalyser* analyser, int node) noexcept
{
    if (analyser == nullptr)
    {
        processEffect (buffer, effectType, parameters);
        return;
    }

    analyser->measure (node, 0, buffer);
    processEffect (buffer, effectType, parameters);
    analyser->measure (node, 1, buffer);

    // A capture that stopped processing while its block is switched on shows as a failed effect.
    if (effectType < 0 || effectType >= typeCount || ! parameters.enabled[(size_t) effectType])
        return;
    const auto captureFailed = (effectType == 4 && parameters.ampMode == 3 && blocks.amplifierCapture.runtimeFailed())
                            || (effectType == 33 && blocks.pedalCapture.runtimeFailed());
    if (captureFailed)
        analyser->setFailed (node);
}

int Engine::Impl::effectLatency (int effectType, const Parameters& parameters) const noexcept
{
    // The delay of each oversampler (or convolution) in the type's path; 0 where there is none.
    const auto& p = parameters;
    switch (effectType)
    {
        case 2:  return blocks.overdrive.latencySamples();
        case 3:
            return p.distMode == 1   ? blocks.highGainDistortion.latencySamples()
                   : p.distMode == 2 ? blocks.smoothLeadDistortion.latencySamples()
                                     : blocks.distortion.latencySamples();
        case 4:
            if (p.ampMode == 3)
                return 0;
            if (p.product != 0)
                return blocks.instrumentAmplifier.latencySamples();
            return p.ampMode < 3 ? blocks.amplifier.latencySamples() : blocks.expandedAmplifier.latencySamples();
        case 5:  return p.product == 0 || p.cabMode == 2 ? blocks.cabinet.latencySamples() : 0;
        case 17: return blocks.fuzz.latencySamples();
        case 24: return blocks.tape.latencySamples();
        case 26: return blocks.octaver.latencySamples();
        case 32: return blocks.powerAmp.latencySamples();
        default: return 0;
    }
}

} // namespace ombrel
