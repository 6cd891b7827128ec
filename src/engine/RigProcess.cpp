#include "engine/EngineImpl.h"
#include "engine/InstanceRoute.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
/** Whether a rig that is being replaced keeps sounding: its delay or reverb repeats go on. */
bool hasTail (const Engine::Impl& rig) noexcept
{
    if (rig.instanceRouting)
        return Engine::Impl::routeHasTail (rig.route);
    const auto& p = rig.currentParameters;
    const auto playing = [&p] (EffectType type) { return p.present[typeIndex (type)] && p.enabled[typeIndex (type)]; };
    return playing (EffectType::delay) || playing (EffectType::reverb);
}

} // namespace

void Engine::Impl::releaseRig (Impl* rig) noexcept
{
    // The host rig belongs to the engine, never to the pool.
    if (rig != nullptr && rig != this)
        rig->poolState.store (0, std::memory_order_release);
}

void Engine::Impl::showModelsOf (const Impl& rig) noexcept
{
    activeModelsLoaded[0].store (rig.blocks.amplifierCapture.isLoaded(), std::memory_order_relaxed);
    activeModelsLoaded[1].store (rig.blocks.cabinet.isLoaded(), std::memory_order_relaxed);
    activeModelsLoaded[2].store (rig.blocks.pedalCapture.isLoaded(), std::memory_order_relaxed);
}

void Engine::Impl::process (juce::AudioBuffer<float>& buffer, bool bypass, bool outputActive) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), 2);

    // Newest root block; a live rig takes it only when it was computed for that rig.
    parameterBuffer.read();
    const auto& root = parameterBuffer.latest();
    if (root.generation == activeRig->rigGeneration)
        activeRig->currentParameters = root;

    // Adoption of an offered rig, only between crossfades.
    if (previousRig == nullptr)
    {
        if (auto* offered = offeredRig.exchange (nullptr, std::memory_order_acq_rel))
        {
            if (offered->rigGeneration == requestedGeneration.load (std::memory_order_acquire))
            {
                previousHasTail = hasTail (*activeRig);
                previousRig = activeRig;
                activeRig = offered;
                offered->poolState.store (3, std::memory_order_release);
                if (root.generation == offered->rigGeneration)
                    offered->currentParameters = root;

                crossfade.reset (crossfadeLength);
                crossfade.setCurrentAndTargetValue (crossfadeLength > 0 ? 0.0f : 1.0f);
                crossfade.setTargetValue (1.0f);

                transitionBusy.store (true, std::memory_order_release);
                showModelsOf (*offered);
                adoptedRig.store (offered, std::memory_order_release);
                publishedGeneration.store (offered->rigGeneration, std::memory_order_release);
            }
            else
            {
                offered->poolState.store (0, std::memory_order_release);
            }
        }
    }

    auto* live = activeRig;

    // Input calibration hears the instrument input as it arrives.
    calibration.beginBlock (live->currentParameters.outputDb);
    if (channels > 0)
        calibration.input (buffer.getReadPointer (0), n);

    // The raw input's clip, before any trim.
    bool rawClip = false;
    if (channels > 0)
    {
        const auto* in = buffer.getReadPointer (0);
        for (int j = 0; j < n; ++j)
            rawClip = rawClip || (std::isfinite (in[j]) && std::abs (in[j]) >= 1.0f);
    }

    // Noise learned on another input channel is not this input's noise.
    const auto inputChannel = engine.inputChannel.load (std::memory_order_acquire);
    if (inputChannel != lastInputChannel)
    {
        lastInputChannel = inputChannel;
        noiseReduction.clearProfile();
    }
    noiseReduction.process (buffer, engine.inputAllowed.load (std::memory_order_acquire));
    // Listening to the removed noise: the player hears it dry, without the rig.
    bypass = bypass || noiseReduction.listening();

    // The outgoing rig of a crossfade hears the same input.
    auto previous = viewOf (previousInput, channels, n);
    if (previousRig != nullptr)
        for (int k = 0; k < channels; ++k)
            previous.copyFrom (k, 0, buffer, k, 0, n);

    for (size_t v = 0; v < voiceParameterBuffers.size(); ++v)
        if (voiceParameterBuffers[v].read())
            voiceParameters[v] = voiceParameterBuffers[v].latest();
    if (live->instanceRouting)
        applyVoiceControls (live->route, voiceParameters, live->rigGeneration);

    live->processRig (buffer, live->currentParameters, bypass, outputActive, &signalAnalyser, &nodeSignalAnalyser);

    if (previousRig != nullptr)
    {
        if (previousHasTail)
        {
            // The outgoing rig stops receiving new input while its repeats go on.
            auto ramp = crossfade;
            for (int j = 0; j < n; ++j)
            {
                const auto gain = 1.0f - ramp.getNextValue();
                for (int k = 0; k < channels; ++k)
                    previous.getWritePointer (k)[j] *= gain;
            }
        }
        previousRig->processRig (previous, previousRig->currentParameters, bypass, outputActive, nullptr, nullptr);
    }

    auto tail = viewOf (tailScratch, channels, n);
    tail.clear();
    if (tailRig != nullptr)
        tailRig->processRig (tail, tailRig->currentParameters, false, false, nullptr, nullptr);

    engine.laneALatency.store (live->laneLatencyA, std::memory_order_release);
    engine.laneBLatency.store (live->laneLatencyB, std::memory_order_release);

    // Block results, read by the device callback's meters and output check.
    const auto liveInputPeak = live->inputPeak;
    const auto liveInputClipped = live->inputClipped;
    const auto liveSplit = live->splitOutputsActive;
    inputPeak = liveInputPeak;
    inputClipped = rawClip || liveInputClipped;
    splitOutputsActive = liveSplit || (previousRig != nullptr && previousRig->splitOutputsActive)
                         || (tailRig != nullptr && tailRig->splitOutputsActive);
    showModelsOf (*live);

    // Looper command: any command but stop waits for an audible, unbypassed output.
    auto& looper = engine.looper;
    const auto command = looper.command.exchange (SessionLooper::none, std::memory_order_acq_rel);
    looper.apply (outputActive && ! bypass ? command : (int) SessionLooper::stop);

    // Mix: the live rig through the crossfade, the outgoing rig and the tail, then the looper and
    // the soft clipper.
    const bool crossfading = previousRig != nullptr;
    const bool tailAudible = tailRig != nullptr && outputActive && ! bypass;
    const bool muted[2] = { live->currentParameters.output1Muted, live->currentParameters.output2Muted };
    const auto tailFade = (float) (0.1 * sampleRate);
    float* out[2] {};
    const float* prev[2] {};
    const float* tails[2] {};
    float* unclipped[2] {};
    for (int k = 0; k < channels; ++k)
    {
        out[k] = buffer.getWritePointer (k);
        prev[k] = previousInput.getReadPointer (k);
        tails[k] = tailScratch.getReadPointer (k);
        unclipped[k] = unclippedOutput.getWritePointer (k);
    }

    for (int j = 0; j < n; ++j)
    {
        const auto c = crossfade.getNextValue();
        const auto w = crossfading ? 1.0f - c : std::clamp (((float) tailRemaining - (float) j) / tailFade, 0.0f, 1.0f);
        float values[2] {};
        for (int k = 0; k < channels; ++k)
        {
            auto v = out[k][j] * c;
            if (crossfading)
                v += prev[k][j] * (previousHasTail ? 1.0f : 1.0f - c);
            if (tailAudible && ! muted[k])
                v += tails[k][j] * w;
            values[k] = std::isfinite (v) ? v : 0.0f;
        }

        const float before[2] = { values[0], values[1] };
        looper.tick (values[0], values[1]);
        for (int k = 0; k < channels; ++k)
        {
            const auto v = muted[k] ? before[k] : values[k];
            unclipped[k][j] = v;
            out[k][j] = softClip (v);
        }
    }
    buffer.setNotClear();

    // Tail countdown.
    if (tailRig != nullptr)
    {
        tailRemaining -= n;
        const bool crossfadeEnded = crossfading && ! crossfade.isSmoothing();
        if (tailRemaining <= 0 || ! outputActive || bypass || crossfadeEnded)
        {
            releaseRig (tailRig);
            tailRig = nullptr;
            tailRemaining = 0;
        }
    }

    // End of the crossfade: the outgoing rig plays its tail or goes back to the pool.
    if (crossfading && ! crossfade.isSmoothing())
    {
        if (previousHasTail && outputActive && ! bypass)
        {
            tailRig = previousRig;
            tailRemaining = (int) (12.0 * sampleRate);
        }
        else
        {
            releaseRig (previousRig);
        }
        previousRig = nullptr;
        transitionBusy.store (false, std::memory_order_release);
    }
}

void Engine::process (juce::AudioBuffer<float>& buffer)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    auto& host = *impl;
    const auto rendered = std::min (numChannels, 2);
    deviceMeters = {};
    for (int start = 0; start < numSamples; start += host.blockSize)
    {
        const auto length = std::min (host.blockSize, numSamples - start);
        float* channels[2] {};
        for (int k = 0; k < rendered; ++k)
            channels[k] = buffer.getWritePointer (k, start);
        juce::AudioBuffer<float> slice (channels, rendered, length);
        // The tuner hears the slice before the rig changes it, as in the device callback.
        host.feedTuner (slice);
        host.process (slice, tunerBypass.load (std::memory_order_acquire), true);

        deviceMeters.inputPeak = std::max (deviceMeters.inputPeak, host.inputPeak);
        deviceMeters.inputClip = deviceMeters.inputClip || host.inputClipped;
        const auto* raw = host.unclippedOutput.getArrayOfReadPointers();
        for (int j = 0; j < length; ++j)
        {
            const auto out2 = rendered > 1 ? channels[1][j] : 0.0f;
            const auto raw2 = rendered > 1 ? raw[1][j] : 0.0f;
            meterOutputs (channels[0][j], out2, raw[0][j], raw2);
            host.calibration.output (channels[0][j], out2, raw[0][j], raw2);
        }
        host.calibration.publishProgress();
        host.signalAnalyser.feed (1, channels[0], length);
        host.signalAnalyser.feed (2, rendered > 1 ? channels[1] : nullptr, length);
    }
    host.meterPeaks.publish (deviceMeters);
    host.signalAnalyser.publish();

    for (int k = 2; k < numChannels; ++k)
        buffer.clear (k, 0, numSamples);
}

} // namespace ombrel
