#include "engine/EngineImpl.h"

#include <algorithm>

#include "engine/DynamicsSettings.h"
#include "engine/SaturationSettings.h"
#include "model/ParametricEq.h"

namespace ombrel
{

namespace
{
/** Whether a block of `type` may be left out entirely while it is off and at rest. Time-based
    effects and generators keep running so that their lines and voices evolve; in the bass and
    acoustic editions the amplifier and cabinet always run. */
bool skippable (EffectType type, int product) noexcept
{
    switch (type)
    {
        case EffectType::gate: case EffectType::compressor: case EffectType::overdrive:
        case EffectType::distortion: case EffectType::equalizer: case EffectType::phaser:
        case EffectType::tremolo: case EffectType::wah: case EffectType::volume: case EffectType::boost:
        case EffectType::fuzz:
            return true;
        case EffectType::amplifier: case EffectType::cabinet:
            return product == 0;
        default:
            return false;
    }
}

/** Runs the DSP of `type` on `buffer` in place. `dry` is the input delayed by the block's latency,
    for blocks whose own mix needs it. One row per type: the compiler names a type left without one. */
void render (Engine::Impl& rig, juce::AudioBuffer<float>& buffer, EffectType type, const Parameters& p,
             const juce::AudioBuffer<float>& dry) noexcept
{
    auto& b = rig.blocks;

    switch (type)
    {
        case EffectType::gate: b.gate.process (buffer, gateSettings (p)); break;
        case EffectType::compressor: b.compressor.process (buffer, compressorSettings (p)); break;
        case EffectType::overdrive: b.overdrive.process (buffer, p.odGain, p.odTone, p.odLevel, false); break;
        case EffectType::distortion:
            if (p.distMode == 1)
                b.highGainDistortion.process (buffer, p.distGain, p.distTone, p.distLevel);
            else if (p.distMode == 2)
                b.smoothLeadDistortion.process (buffer, p.distGain, p.distTone, p.distLevel);
            else
                b.distortion.process (buffer, p.distGain, p.distTone, p.distLevel, true);
            break;
        case EffectType::amplifier: // ampMode 3 is the capture path in every edition
            if (p.ampMode == 3)
                b.amplifierStage.process (buffer, b.amplifierCapture, p);
            else if (p.product != 0)
                b.instrumentAmplifier.process (buffer, p);
            else if (p.ampMode < 3)
                b.amplifier.process (buffer, p);
            else
                b.expandedAmplifier.process (buffer, p);
            break;
        case EffectType::cabinet:
            if (p.product != 0 && p.cabMode != 2)
                b.instrumentCabinet.process (buffer, p);
            else
            {
                b.cabinet.setMode (std::clamp (p.cabMode, 0, 8));
                b.cabinet.process (buffer);
            }
            b.cabinetStage.process (buffer, dry, p);
            break;
        case EffectType::delay: b.delay.process (buffer, p); break;
        case EffectType::reverb: b.reverb.process (buffer, p); break;
        case EffectType::equalizer: b.equalizer.process (buffer, p); break;
        case EffectType::chorus: b.chorus.process (buffer, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix }); break;
        case EffectType::flanger:
            b.flanger.process (buffer, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix });
            break;
        case EffectType::phaser: b.phaser.process (buffer, p); break;
        case EffectType::tremolo: b.tremolo.process (buffer, p); break;
        case EffectType::rotary: b.rotary.process (buffer, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix }); break;
        case EffectType::wah: b.wah.process (buffer, p); break;
        case EffectType::volume: b.volume.process (buffer, volumeSettings (p)); break;
        case EffectType::boost: b.boost.process (buffer, boostSettings (p)); break;
        case EffectType::fuzz: b.fuzz.process (buffer, fuzzControls (p)); break;
        case EffectType::vibrato: b.vibrato.process (buffer, p); break;
        case EffectType::ringMod: b.ringMod.process (buffer, p); break;
        case EffectType::bitcrusher: b.bitcrusher.process (buffer, p); break;
        case EffectType::autoSwell: b.autoSwell.process (buffer, autoSwellSettings (p)); break;
        case EffectType::resonantFilter: b.resonantFilter.process (buffer, p); break;
        case EffectType::stereoWidth: b.stereoWidth.process (buffer, p); break;
        case EffectType::tapeSaturation: b.tape.process (buffer, tapeControls (p)); break;
        case EffectType::limiter: b.limiter.process (buffer, limiterSettings (p)); break;
        case EffectType::octaver: b.octaver.process (buffer, octaverControls (p)); break;
        case EffectType::autoPan: b.autoPan.process (buffer, p); break;
        case EffectType::guitarSynth: b.guitarSynth.process (buffer, p); break;
        case EffectType::chiptune: b.chiptune.process (buffer, p); break;
        case EffectType::arpeggiator: b.arpeggiator.process (buffer, p); break;
        case EffectType::stutter: b.stutter.process (buffer, p); break;
        case EffectType::powerAmp: b.powerAmp.process (buffer, powerAmpControls (p)); break;
        case EffectType::namZodod: b.pedalStage.process (buffer, b.pedalCapture, dry, p); break;
        case EffectType::toneAssistEq: b.toneAssist.process (buffer, ParametricEq::read (p, false)); break;
        case EffectType::acousticSimulator: b.acousticSimulator.process (buffer, p); break;
    }
}

/** After a modulated delay has run, how long (in samples) the chain keeps running it once it is
    absent, so that its line empties instead of freezing; -1 for other types. */
int flushLength (EffectType type, double sampleRate, int& counterIndex) noexcept
{
    switch (type)
    {
        case EffectType::vibrato: counterIndex = Engine::Impl::flushVibrato; return (int) (0.03 * sampleRate);
        case EffectType::chorus:  counterIndex = Engine::Impl::flushChorus;  return (int) (2.0 * sampleRate);
        case EffectType::flanger: counterIndex = Engine::Impl::flushFlanger; return (int) (2.0 * sampleRate);
        case EffectType::rotary:  counterIndex = Engine::Impl::flushRotary;  return (int) (2.0 * sampleRate);
        default: return -1;
    }
}
/** Whether `render` reads the dry copy of `type` (blocks that mix their own dry signal). */
bool readsDry (EffectType type) noexcept
{
    return type == EffectType::cabinet || type == EffectType::namZodod;
}
} // namespace

void Engine::Impl::keepFlushing (EffectType type) noexcept
{
    auto counter = 0;
    if (const auto flush = flushLength (type, sampleRate, counter); flush >= 0)
        flushCounters[(size_t) counter] = flush;
}

void Engine::Impl::processEffect (juce::AudioBuffer<float>& buffer, int effectType, const Parameters& parameters) noexcept
{
    const auto kind = effectTypeFrom (effectType);
    if (! kind)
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

    const auto type = typeIndex (*kind);
    auto& ramp = typeRamps[type];

    // A CC 64 drive switch in force overrides the preset's flag, for the Overdrive only.
    const auto driveSwitch = engine.midiRouter.driveSwitch.load (std::memory_order_relaxed);
    const auto on = *kind == EffectType::overdrive && driveSwitch >= 0 ? driveSwitch != 0 : parameters.enabled[type];
    const auto wasAtRest = ! ramp.isSmoothing() && ramp.getCurrentValue() == 0.0f;
    ramp.setTargetValue (on ? 1.0f : 0.0f);

    const auto latency = effectLatency (effectType, parameters);
    const auto canSkip = wasAtRest && skippable (*kind, parameters.product);
    if (canSkip && ! on && latency == 0)
        return;

    // Fully on and at rest, the block's own output is heard; the dry copy serves only a block that
    // mixes it itself, or a dry line that delays and must keep listening for the fade out.
    const auto fullyOn = on && ! ramp.isSmoothing() && ramp.getCurrentValue() == 1.0f;
    auto& alignment = typeAlignments[type];
    if (fullyOn && latency == 0 && alignment.delay() == 0.0f && ! readsDry (*kind))
    {
        render (*this, buffer, *kind, parameters, buffer);
        keepFlushing (*kind);
        return;
    }

    // Dry copy, delayed like the processed signal while the block is on or fading; once fully off
    // it is no longer delayed.
    const auto channels = std::min (buffer.getNumChannels(), effectDryBuffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
        effectDryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);
    juce::AudioBuffer<float> dry (effectDryBuffer.getArrayOfWritePointers(), channels, numSamples);
    const auto dryWasUndelayed = alignment.delay() == 0.0f;
    alignment.process (dry, on || ramp.getCurrentValue() > 0.0f ? latency : 0);

    // An oversampled block off and at rest, its dry line back to no delay, is heard as its input
    // unchanged: it stands still, only the dry line keeps listening so that switching on glides from
    // what was just played. Back on, it starts from silence, not from what it heard when last on.
    if (canSkip && dryWasUndelayed)
    {
        if (! on)
            return;
        blocks.restartSwitchedOnBlock (*kind);
    }

    render (*this, buffer, *kind, parameters, dry);
    keepFlushing (*kind);
    if (fullyOn)
        return;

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
                                          const Parameters& parameters, NodeSignalAnalyser* analyser, int node,
                                          bool inputMeasured) noexcept
{
    if (analyser == nullptr)
    {
        processEffect (buffer, effectType, parameters);
        return;
    }

    if (inputMeasured)
        analyser->measureAgain (node, 0, buffer);
    else
        analyser->measure (node, 0, buffer);
    processEffect (buffer, effectType, parameters);
    analyser->measure (node, 1, buffer);

    // A capture that stopped processing while its block is switched on shows as a failed effect.
    const auto kind = effectTypeFrom (effectType);
    if (! kind || ! parameters.enabled[typeIndex (*kind)])
        return;
    const auto captureFailed = (*kind == EffectType::amplifier && parameters.ampMode == 3
                                && blocks.amplifierCapture.runtimeFailed())
                            || (*kind == EffectType::namZodod && blocks.pedalCapture.runtimeFailed());
    if (captureFailed)
        analyser->setFailed (node);
}

int Engine::Impl::effectLatency (int effectType, const Parameters& parameters) const noexcept
{
    // The delay of each oversampler (or convolution) in the type's path; 0 where there is none.
    const auto& p = parameters;
    const auto kind = effectTypeFrom (effectType);
    if (! kind)
        return 0;
    switch (*kind)
    {
        case EffectType::overdrive: return blocks.overdrive.latencySamples();
        case EffectType::distortion:
            return p.distMode == 1   ? blocks.highGainDistortion.latencySamples()
                   : p.distMode == 2 ? blocks.smoothLeadDistortion.latencySamples()
                                     : blocks.distortion.latencySamples();
        case EffectType::amplifier:
            if (p.ampMode == 3)
                return 0;
            if (p.product != 0)
                return blocks.instrumentAmplifier.latencySamples();
            return p.ampMode < 3 ? blocks.amplifier.latencySamples() : blocks.expandedAmplifier.latencySamples();
        case EffectType::cabinet: return p.product == 0 || p.cabMode == 2 ? blocks.cabinet.latencySamples() : 0;
        case EffectType::fuzz: return blocks.fuzz.latencySamples();
        case EffectType::tapeSaturation: return blocks.tape.latencySamples();
        case EffectType::octaver: return blocks.octaver.latencySamples();
        case EffectType::powerAmp: return blocks.powerAmp.latencySamples();
        default: return 0;
    }
}

} // namespace ombrel
