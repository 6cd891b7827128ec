/*
 * Prepares one rig for a sample rate, block size and preset, and derives the structural layout the
 * fixed chain renders with. prepare resets voice blocks and route state, sizes the two-channel
 * work buffers, and sets up engine-wide services only on the host rig. It then snaps every ramp to
 * its target, so the first block starts with no glide running. It also restamps the root parameter
 * block and makes this rig active with no previous or tail rig. Effect blocks are prepared before
 * any instance route is compiled, and per-rig counters and readings are cleared last.
 */
#include "engine/EngineImpl.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/InstanceRoute.h"
#include "engine/PreparationWorker.h"

namespace ombrel
{
namespace
{
int samplesOf (double seconds, double rate) noexcept
{
    // Floors rather than rounds: 0.015 s at 48000 Hz gives 720 samples, and at 44100 Hz 661.5
    // becomes 661.
    return (int) std::floor (seconds * rate);
}

float decibelsToGain (float db) noexcept
{
    // Amplitude gain, so 0 dB gives 1 and -6 dB gives about 0.501.
    return std::pow (10.0f, db / 20.0f);
}

void setRamp (Engine::Impl::Ramp& ramp, float value, int length) noexcept
{
    ramp.reset (length);
    // Current and target are set together after the length, so the ramp sits settled at `value`;
    // only a later new target glides, over `length` samples.
    ramp.setCurrentAndTargetValue (value);
}

void sizeTwoChannels (juce::AudioBuffer<float>& buffer, int samples)
{
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != samples)
        buffer.setSize (2, samples);
}
} // namespace

RigLayout RigLayout::of (const Parameters& p) noexcept
{
    RigLayout layout;
    std::copy (std::begin (p.order), std::end (p.order), std::begin (layout.order));
    std::copy (std::begin (p.present), std::end (p.present), std::begin (layout.present));
    layout.parallel = p.parallel;
    // A serial block keeps lanes, split outputs and routes at zero, so two serial layouts compare
    // equal through the defaulted operator== whatever those Parameters fields hold.
    if (p.parallel)
    {
        std::copy (std::begin (p.lane), std::end (p.lane), std::begin (layout.lane));
        layout.splitOutputs = p.splitOutputs;
        layout.routeA = p.routeA;
        layout.routeB = p.routeB;
    }
    return layout;
}

RigLayout::LaneDelays RigLayout::laneDelays (int latencyA, int latencyB) const noexcept
{
    // A route of 0 counts as shared: routes 1 and 2 are separate, while routes 1 and 0 or 2 and 2
    // are not.
    const bool separateRoutes = routeA != 0 && routeB != 0 && routeA != routeB;
    if (splitOutputs || separateRoutes)
        return {};
    // Only the lower-latency lane is delayed, by the difference: latencies A 64 and B 200 give
    // {136, 0}, and equal latencies give {0, 0}.
    return { std::max (latencyB - latencyA, 0), std::max (latencyA - latencyB, 0) };
}

Engine::Impl::Impl (Engine& owner, bool isHost)
    : host (isHost), engine (owner), tuner (owner.tunerFrequency, owner.tunerConfidence)
{
    const Parameters defaults;
    for (auto& buffer : voiceParameterBuffers)
        buffer.reset (defaults);
    // currentParameters still holds its default-constructed value here, so the root buffer starts
    // from defaults until prepare restamps it.
    parameterBuffer.reset (currentParameters);
}

Engine::Impl::~Impl()
{
    stopWorker();
}

void Engine::Impl::prepare (double newSampleRate, int newBlockSize, const State& state)
{
    // Voice blocks back to defaults.
    const Parameters defaults;
    for (auto& buffer : voiceParameterBuffers)
        buffer.reset (defaults);
    voiceParameters.fill (defaults);

    // Route state.
    route.clear();
    instanceRouting = state.instanceRouting;
    routeHasDelayOrReverb = false;
    routeReady = true;
    routeError.clear();

    // Format.
    sampleRate = newSampleRate;
    // A block size of 0 or below becomes 1, so no work buffer is sized to zero samples.
    blockSize = std::max (1, newBlockSize);

    // Work buffers; an unchanged size keeps its allocation.
    for (auto* buffer : { &deviceBuffer, &effectDryBuffer, &laneBufferA, &laneBufferB, &idleScratch, &dryBuffer,
                          &unclippedOutput })
        sizeTwoChannels (*buffer, blockSize);

    // Engine-wide services the host prepares.
    if (host)
    {
        noiseReduction.prepare (sampleRate);
        lastInputChannel = engine.inputChannel.load (std::memory_order_acquire);
        engine.looper.prepare (sampleRate);
        engine.practicePlayer.prepare (sampleRate);
        engine.feedbackFinder.prepare (sampleRate);

        // The delay line holds 0.03 s plus 2 samples: 1440 + 2 = 1442 at 48000 Hz.
        acousticPickupDelay.prepare (std::max (0, (int) (0.03 * sampleRate)) + 2);
        const auto mixLength = samplesOf (0.015, sampleRate);
        setRamp (micMix, engine.micEnabled.load (std::memory_order_acquire) ? 1.0f : 0.0f, mixLength);
        setRamp (pickupGain, decibelsToGain (engine.pickupLevelDb.load (std::memory_order_acquire)), mixLength);
        const auto mic = decibelsToGain (engine.micLevelDb.load (std::memory_order_acquire));
        // Inverted polarity is carried in the gain's sign, so -6 dB inverted starts at about
        // -0.501.
        setRamp (micGain, engine.micPolarityInverted.load (std::memory_order_acquire) ? -mic : mic, mixLength);
    }

    // Crossfade buffers; no tail survives a prepare.
    sizeTwoChannels (previousInput, blockSize);
    sizeTwoChannels (tailScratch, blockSize);
    tailRig = nullptr;
    tailRemaining = 0;

    // Alignments.
    laneAlignmentA.prepare (laneLineSize);
    laneAlignmentB.prepare (laneLineSize);
    for (auto& alignment : typeAlignments)
        alignment.prepare (typeLineSize);

    // Meters, analysers and the calibration filters.
    meterPeaks.reset();
    signalAnalyser.prepare (sampleRate);
    nodeSignalAnalyser.prepare (sampleRate);
    nodeSignalAnalyser.reset();
    calibration.prepare (sampleRate);

    // Nothing of the previous rig's audio is left in the work buffers.
    deviceBuffer.clear();
    effectDryBuffer.clear();

    // The preset's block, still unstamped, and its layout.
    currentParameters = Parameters::from (state);
    parameterBuffer.reset (currentParameters);
    activeLayout = RigLayout::of (currentParameters);

    // Hand-over.
    activeRig = this;
    previousRig = nullptr;
    // At 48000 Hz this is 1920 samples.
    crossfadeLength = samplesOf (0.04, sampleRate);
    // The adopted rig's gain starts at full, so no crossfade is running after a prepare.
    setRamp (crossfade, 1.0f, crossfadeLength);
    // Cleared only after the active, previous and crossfade fields are reset, with release order
    // for the thread that reads the flag.
    transitionBusy.store (false, std::memory_order_release);

    // Rig ramps.
    const auto& p = currentParameters;
    setRamp (layoutFade, 1.0f, samplesOf (0.005, sampleRate));
    setRamp (bypassMix, engine.tunerBypass.load (std::memory_order_acquire) ? 1.0f : 0.0f,
             samplesOf (0.015, sampleRate));
    setRamp (branchALevel, state.branchALevel, samplesOf (0.03, sampleRate));
    setRamp (branchBLevel, state.branchBLevel, samplesOf (0.03, sampleRate));
    setRamp (inputTrim, decibelsToGain (state.inputDb), samplesOf (0.03, sampleRate));
    setRamp (outputGain, decibelsToGain (state.outputDb), samplesOf (0.03, sampleRate));
    const bool outputOn = engine.audioEnabled.load (std::memory_order_acquire)
                          && ! engine.tunerMute.load (std::memory_order_acquire);
    // Output starts on only when audio is enabled and the tuner is not muting.
    setRamp (outputEnable, outputOn ? 1.0f : 0.0f, samplesOf (0.015, sampleRate));
    // A muted output starts at 0 whatever its dB setting; the same holds for output 2 on the next
    // line.
    setRamp (output1Level, p.output1Muted ? 0.0f : decibelsToGain (p.output1Db), samplesOf (0.015, sampleRate));
    setRamp (output2Level, p.output2Muted ? 0.0f : decibelsToGain (p.output2Db), samplesOf (0.015, sampleRate));
    for (int t = 0; t < typeCount; ++t)
        setRamp (typeRamps[(size_t) t], p.enabled[t] ? 1.0f : 0.0f, samplesOf (0.015, sampleRate));

    // Metronome.
    resetMetronome();
    setRamp (metronomeGain, 0.0f, samplesOf (0.01, sampleRate));

    // Effect blocks under their type guards, and the stages every rig runs.
    blocks.prepare (sampleRate, blockSize, state);
    acousticConditioning.prepare (sampleRate, currentParameters);

    // A graph preset's route. Only the host keeps going when it cannot be compiled: it renders
    // silence with its output off and reports why; any other rig's preparation fails.
    if (instanceRouting)
    {
        try
        {
            compileRoute (state.routing, state);
        }
        catch (const std::exception& e)
        {
            if (! host)
                throw;
            route.clear();
            routeReady = false;
            // The exception's text is kept for reporting while the host renders silence.
            routeError = juce::String (e.what());
            engine.audioEnabled.store (false, std::memory_order_release);
        }
    }

    // Per-rig counters and readings start afresh.
    flushCounters.fill (0);

    inputPeak = 0.0f;
    inputClipped = false;
    splitOutputsActive = false;
    laneLatencyA = laneLatencyB = 0;
    // No processRig call is running on a rig that is being prepared.
    nodeAnalyser = nullptr;

    // Tuner feed for the new rate.
    if (host)
        tuner.prepare (sampleRate);
}

} // namespace ombrel
