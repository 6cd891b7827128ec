/*
 * Sets up and clears the per-type DSP blocks of a rig. `prepare` sizes every block for a sample
 * rate, block size and preset, and gives each block its settings from the preset. The other four
 * functions run on the audio thread and each switches on the effect type. `resetRemovedBlock`
 * clears a block that left the layout, and `restartSwitchedOnBlock` clears the oversampled blocks
 * that `processEffect` switches back on after they stood still. `runIdle` feeds silence through
 * absent time-based blocks, and `resetAbsent` clears absent blocks every slice.
 */
#include "engine/EffectBlocks.h"

#include <algorithm>

#include "engine/DynamicsSettings.h"
#include "engine/SaturationSettings.h"
#include "model/ParametricEq.h"

namespace ombrel
{

void EffectBlocks::prepare (double rate, int block, const State& state)
{
    sampleRate = rate;
    // A block size of 0 or below becomes 1, so blocks that size buffers by `blockSize` never get
    // zero; for example, block 0 prepares with 1.
    blockSize = std::max (1, block);
    // A negative instance prepares every type through `guarded`; any other value prepares only the
    // type whose number matches.
    const auto instance = state.instanceEffect;
    // Built once from the preset. Blocks that take the whole parameter block get `p`, while
    // dynamics and saturation blocks read their fields straight from `state` through the settings
    // templates.
    const auto p = Parameters::from (state);

    // Gate and Compressor: every prepare starts them from silence, whatever the type guard.
    gate.prepare (sampleRate);
    compressor.prepare (sampleRate);

    if (guarded (instance, EffectType::overdrive))
        overdrive.prepare (sampleRate, blockSize);

    if (guarded (instance, EffectType::distortion))
    {
        // All three distortion voices are prepared because `render` chooses one by `distMode`
        // while playing: 1 high gain, 2 smooth lead, anything else the plain drive.
        distortion.prepare (sampleRate, blockSize);
        highGainDistortion.prepare (sampleRate, blockSize);
        smoothLeadDistortion.prepare (sampleRate, blockSize);
    }

    if (guarded (instance, EffectType::amplifier))
    {
        // Every amplifier path is prepared because `ampMode` and `product` choose among them at
        // play time, and `effectLatency` asks each one for its delay.
        amplifierCapture.prepare (sampleRate, blockSize);
        amplifier.prepare (sampleRate, blockSize);
        expandedAmplifier.prepare (sampleRate, blockSize);
        instrumentAmplifier.prepare (sampleRate, blockSize, p);
    }

    if (guarded (instance, EffectType::cabinet))
    {
        cabinet.prepare (sampleRate, blockSize);
        // The convolution back-end and the instrument filter voices are both prepared; `render`
        // uses the instrument voices only when `product` is not 0 and `cabMode` is not 2.
        instrumentCabinet.prepare (sampleRate, p.cabMode);
    }

    if (guarded (instance, EffectType::delay))
        delay.prepare (sampleRate);
    if (guarded (instance, EffectType::reverb))
        reverb.prepare (sampleRate);
    if (guarded (instance, EffectType::equalizer))
        equalizer.prepare (sampleRate, p);
    // Chorus and Rotary pass 0 as the third setting, where Flanger passes its feedback. These are
    // the same settings `render` and `runIdle` give them.
    if (guarded (instance, EffectType::chorus))
        chorus.prepare (sampleRate, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix });
    if (guarded (instance, EffectType::flanger))
        flanger.prepare (sampleRate, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix });
    if (guarded (instance, EffectType::rotary))
        rotary.prepare (sampleRate, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix });
    if (guarded (instance, EffectType::volume))
        volume.prepare (sampleRate, volumeSettings (state));
    if (guarded (instance, EffectType::boost))
        boost.prepare (sampleRate, boostSettings (state));
    if (guarded (instance, EffectType::autoSwell))
        autoSwell.prepare (sampleRate, autoSwellSettings (state));
    if (guarded (instance, EffectType::limiter))
        limiter.prepare (sampleRate, limiterSettings (state));
    if (guarded (instance, EffectType::wah))
        wah.prepare (sampleRate, p);
    if (guarded (instance, EffectType::resonantFilter))
        resonantFilter.prepare (sampleRate, p);
    if (guarded (instance, EffectType::phaser))
        phaser.prepare (sampleRate, p);
    if (guarded (instance, EffectType::tremolo))
        tremolo.prepare (sampleRate, p);
    if (guarded (instance, EffectType::ringMod))
        ringMod.prepare (sampleRate, p);
    if (guarded (instance, EffectType::bitcrusher))
        bitcrusher.prepare (sampleRate, p);
    if (guarded (instance, EffectType::stereoWidth))
        stereoWidth.prepare (sampleRate, p);
    if (guarded (instance, EffectType::autoPan))
        autoPan.prepare (sampleRate, p);
    if (guarded (instance, EffectType::stutter))
        stutter.prepare (sampleRate, p);
    if (guarded (instance, EffectType::fuzz))
        fuzz.prepare (sampleRate, blockSize, fuzzControls (state));
    if (guarded (instance, EffectType::tapeSaturation))
        tape.prepare (sampleRate, blockSize, tapeControls (state));
    if (guarded (instance, EffectType::octaver))
        octaver.prepare (sampleRate, blockSize, octaverControls (state));
    if (guarded (instance, EffectType::powerAmp))
        powerAmp.prepare (sampleRate, blockSize);
    if (guarded (instance, EffectType::acousticSimulator))
        acousticSimulator.prepare (sampleRate, p);

    if (guarded (instance, EffectType::vibrato))
        vibrato.prepare (sampleRate, p);
    if (guarded (instance, EffectType::guitarSynth))
        guitarSynth.prepare (sampleRate, p);
    if (guarded (instance, EffectType::chiptune))
        chiptune.prepare (sampleRate, p);
    if (guarded (instance, EffectType::arpeggiator))
        arpeggiator.prepare (sampleRate, p);

    if (guarded (instance, EffectType::namZodod))
        pedalCapture.prepare (sampleRate, blockSize);

    // Tone Assist renders the curve read with `false`, while the input correction below reads it
    // with `true`.
    if (guarded (instance, EffectType::toneAssistEq))
        toneAssist.prepare (sampleRate, ParametricEq::read (state, false));

    // Stages every rig prepares, whatever its type.
    inputCorrection.prepare (sampleRate, ParametricEq::read (state, true));
    // These stages are not behind the type guard, so a single-instance rig also has them ready for
    // `render`.
    amplifierStage.prepare (sampleRate, p);
    cabinetStage.prepare (sampleRate, p);
    pedalStage.prepare (sampleRate, p);
}

void EffectBlocks::resetRemovedBlock (EffectType type) noexcept
{
    // Only the types listed here keep state that must not survive removal; every other type is
    // left as it is.
    switch (type)
    {
        case EffectType::amplifier:
            // The capture stage is cleared here, but the loaded capture model in
            // `amplifierCapture` is not touched.
            amplifierStage.reset();
            amplifier.reset();
            expandedAmplifier.reset();
            instrumentAmplifier.reset();
            break;
        case EffectType::cabinet:
            cabinet.reset();
            instrumentCabinet.reset();
            cabinetStage.reset();
            break;
        case EffectType::bitcrusher: bitcrusher.reset(); break;
        case EffectType::resonantFilter: resonantFilter.reset(); break;
        case EffectType::stereoWidth: stereoWidth.reset(); break;
        case EffectType::tapeSaturation: tape.reset(); break;
        case EffectType::limiter: limiter.reset(); break;
        case EffectType::octaver: octaver.reset(); break;
        case EffectType::powerAmp: powerAmp.reset(); break;
        // Only the stage around the pedal capture is cleared here.
        case EffectType::namZodod: pedalStage.reset(); break;
        case EffectType::toneAssistEq: toneAssist.reset(); break;
        case EffectType::acousticSimulator: acousticSimulator.reset(); break;
        default: break;
    }
}

void EffectBlocks::restartSwitchedOnBlock (EffectType type) noexcept
{
    switch (type)
    {
        // Covers only the drive, fuzz, amplifier and cabinet blocks: the types here that
        // `skippable` lets stand still.
        case EffectType::overdrive: overdrive.reset(); break;
        case EffectType::distortion:
            distortion.reset();
            highGainDistortion.reset();
            smoothLeadDistortion.reset();
            break;
        case EffectType::fuzz: fuzz.reset(); break;
        case EffectType::amplifier:
            amplifier.reset();
            expandedAmplifier.reset();
            break;
        case EffectType::cabinet: cabinet.reset(); break;
        default: break;
    }
}

void EffectBlocks::runIdle (EffectType type, juce::AudioBuffer<float>& silence, const Parameters& p) noexcept
{
    switch (type)
    {
        // Absent blocks are fed silence with the current controls, so that their delay lines and
        // reverb tails decay instead of freezing.
        case EffectType::delay: delay.process (silence, p); break;
        case EffectType::reverb: reverb.process (silence, p); break;
        case EffectType::chorus: chorus.process (silence, { p.chorusRate, p.chorusDepth, 0.0f, p.chorusMix }); break;
        case EffectType::flanger:
            flanger.process (silence, { p.flangerRate, p.flangerDepth, p.flangerFeedback, p.flangerMix });
            break;
        case EffectType::rotary: rotary.process (silence, { p.rotaryRate, p.rotaryDepth, 0.0f, p.rotaryMix }); break;
        case EffectType::vibrato: vibrato.process (silence, p); break;
        case EffectType::namZodod:
            // Run only when a model is loaded.
            if (pedalCapture.isLoaded())
                pedalCapture.process (silence, 0, 0.0f);
            break;
        default: break;
    }
}

void EffectBlocks::resetAbsent (EffectType type) noexcept
{
    switch (type)
    {
        // The synth voices clear their signal with `resetSignal`; the other two types use `reset`.
        case EffectType::autoSwell: autoSwell.reset(); break;
        case EffectType::guitarSynth: guitarSynth.resetSignal(); break;
        case EffectType::chiptune: chiptune.resetSignal(); break;
        case EffectType::arpeggiator: arpeggiator.resetSignal(); break;
        case EffectType::stutter: stutter.reset(); break;
        default: break;
    }
}

} // namespace ombrel
