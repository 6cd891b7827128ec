/*
 * Drives the audio device side of the engine: preparing the host rig, reacting to a device
 * stopping, forwarding MIDI, handing readings to the message thread, and rendering each device
 * callback. Preparation takes the engine lock, takes over any adopted preset, and then holds a
 * render-gate suspension while the rig is rebuilt, so the callback never touches a half-prepared
 * rig. A callback refused by the gate outputs silence and flags a ramp-in for the next open pass.
 * An open callback cuts the device buffer into slices no longer than the prepared block size and
 * renders each one with renderSlice. Port meters gather in deviceMeters across the slices and are
 * published once at the end of the callback.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineImpl.h"
#include "midi/MidiInputIdentity.h"
#include "model/Parameters.h"

namespace ombrel
{
namespace
{
constexpr double defaultSampleRate = 48000.0;
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
constexpr int largestBlockSize = 32768;

// Rejects a rate rather than clamping it: NaN, 4000 or 500000 all become 48000, while 44100 passes
// unchanged.
double validSampleRate (double rate) noexcept
{
    if (! std::isfinite (rate) || rate < lowestSampleRate || rate > highestSampleRate)
        return defaultSampleRate;
    return rate;
}

// Clears `numSamples` samples from `start` in every output and skips null channel pointers.
void clearOutputs (float* const* outputs, int numOutputs, int start, int numSamples) noexcept
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel] + start, numSamples);
}
} // namespace

Engine::Engine()
{
    impl = std::make_unique<Impl> (*this, true);
    // Prepares at once, so the callback has a rig to render even before any device has started.
    prepare (defaultSampleRate, 512);
}

Engine::~Engine() = default;

void Engine::prepare (double newSampleRate, int blockSize)
{
    // The lock comes first and the adopted preset is taken over before the gate closes, so the
    // host is rebuilt with the preset the device actually plays.
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    const RenderGate::Suspension suspension (renderGate);

    const auto rate = validSampleRate (newSampleRate);
    sampleRate.store (rate);
    const auto block = std::clamp (blockSize, 1, largestBlockSize);

    auto& host = *impl;
    // Stopping the worker drops any offered or adopted rig and makes the host the active rig
    // again, which is why the host must be prepared with currentState.
    host.stopWorker();

    host.prepare (rate, block, currentState);

    // Every prepare issues a new generation for the host rig; no request stays outstanding.
    const auto generation = ++host.generationCounter;
    // All trackers get the same new generation: with the counter at 7, each becomes 8 and nothing
    // is outstanding, so the status reports no pending preset.
    host.rigGeneration = generation;
    host.acceptedGeneration = generation;
    host.outstandingGeneration = 0;
    host.requestedGeneration.store (generation, std::memory_order_release);
    host.publishedGeneration.store (generation, std::memory_order_release);

    // The parameter buffer restarts with a root block stamped with the new generation, so the rig
    // finds a block that matches it.
    auto parameters = Parameters::from (currentState);
    parameters.generation = generation;
    host.currentParameters = parameters;
    host.parameterBuffer.reset (parameters);

    host.showModelsOf (host);
}

void Engine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Without an inputPolicy the device input is never used.
    inputAllowed.store (inputPolicy ? inputPolicy (device) : false, std::memory_order_release);
    // The device's rate and buffer size still go through the validation and clamping in prepare.
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void Engine::audioDeviceStopped()
{
    // Called after the device has stopped calling back; the gate still keeps a callback driven by
    // another thread away from the rig meanwhile.
    const RenderGate::Suspension suspension (renderGate);

    inputAllowed.store (false, std::memory_order_release);

    // Only a recording capture is moved to finished; an idle or already finished capture is left
    // as it is.
    auto recording = static_cast<int> (DiagnosticCapture::recording);
    capture.state.compare_exchange_strong (recording, DiagnosticCapture::finished, std::memory_order_acq_rel);

    impl->resetMetronome();
    looper.command.store (SessionLooper::clear, std::memory_order_release);
    practicePlayer.playing.store (false, std::memory_order_release);
    feedbackSearchRequested.store (false, std::memory_order_release);

    impl->calibration.cancel();
    impl->noiseReduction.cancelLearning();
    impl->noiseReduction.setListenRemoved (false);

    // Meters zeroed.
    impl->meterPeaks.reset();
    impl->signalAnalyser.resetPublished();
    impl->nodeSignalAnalyser.reset();

    // Restarting the tuner drops what it still had queued, so no reading of the stopped device's
    // input can follow the zeros it publishes.
    impl->tuner.prepare (impl->sampleRate);
}

// Combines the peak accumulator that each callback publishes into with the latest signal analysis
// and the per-effect readings.
Engine::MeterReadings Engine::consumeMeterReadings()
{
    auto& host = *impl;
    MeterReadings readings;
    host.meterPeaks.take (readings);
    readings.analysis = host.signalAnalyser.read();
    readings.effects = host.nodeSignalAnalyser.consume();
    return readings;
}

std::uint64_t Engine::requestEffectSpectrum (int effectType)
{
    return impl->nodeSignalAnalyser.request (effectType);
}

void Engine::startCalibration (float seconds)
{
    impl->calibration.start (seconds);
}

void Engine::cancelCalibration()
{
    impl->calibration.cancel();
}

Engine::CalibrationReadings Engine::calibrationReadings() const
{
    return impl->calibration.readings();
}

std::array<float, 6> Engine::suggestEqMatch (const CalibrationReadings& reference, const CalibrationReadings& current)
{
    return CalibrationAnalyser::suggestEqMatch (reference, current);
}

void Engine::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    midiRouter.accept (message, MidiInputIdentity::ofInput (source));
}

void Engine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                               float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&)
{
    // Stops denormal numbers in the rig's filters from slowing the callback down.
    const juce::ScopedNoDenormals noDenormals;
    const RenderGate::Pass pass (renderGate);

    // The gate is held by a preparation: the whole buffer is silenced and the next open callback
    // is told to ramp in.
    if (! pass.isOpen())
    {
        clearOutputs (outputs, numOutputs, 0, numSamples);
        rampInAfterSuspension = true;
        return;
    }

    if (rampInAfterSuspension)
    {
        // The smoother jumps to 0 while its target is set again in renderSlice, so the output
        // fades in instead of resuming at full level.
        impl->outputEnable.setCurrentAndTargetValue (0.0f);
        rampInAfterSuspension = false;
    }

    const float* input = nullptr;
    const float* mic = nullptr;
    if (inputAllowed.load (std::memory_order_acquire))
    {
        const auto channel = inputChannel.load (std::memory_order_acquire);
        // An out-of-range channel leaves the input null, and renderSlice then renders silence.
        if (channel >= 0 && channel < numInputs)
            input = inputs[channel];
        // The acoustic microphone is another input channel than the instrument's.
        const auto micInput = micChannel.load (std::memory_order_acquire);
        // A microphone set to the same channel as the instrument is ignored: inputChannel 0 with
        // micChannel 0 gives no microphone.
        if (micInput >= 0 && micInput < numInputs && micInput != channel)
            mic = inputs[micInput];
    }

    // Meters restart for each callback and hold the maximum across all of its slices.
    deviceMeters = {};
    const auto sliceLength = impl->blockSize;
    // With a block size of 512 and a 1200-sample callback, the slices start at 0, 512 and 1024 and
    // are 512, 512 and 176 samples long.
    for (int start = 0; start < numSamples; start += sliceLength)
        renderSlice (input, mic, outputs, numOutputs, start, std::min (sliceLength, numSamples - start));
    impl->meterPeaks.publish (deviceMeters);
    impl->signalAnalyser.publish();
}

void Engine::meterOutputs (float out1, float out2, float raw1, float raw2) noexcept
{
    auto& meters = deviceMeters;
    meters.output1Peak = std::max (meters.output1Peak, std::abs (out1));
    meters.output2Peak = std::max (meters.output2Peak, std::abs (out2));
    // Clipping is judged on the sample before the soft clipper, at 0.8 where softClip starts to
    // bend; the peak is taken from the final sample.
    meters.output1Clip = meters.output1Clip || std::abs (raw1) > 0.8f;
    meters.output2Clip = meters.output2Clip || std::abs (raw2) > 0.8f;
}

void Engine::renderSlice (const float* input, const float* mic, float* const* outputs, int numOutputs, int start,
                          int n) noexcept
{
    auto& host = *impl;

    // Recording tap, dry channel.
    const bool recording = capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording;
    // Only what still fits in the capture is taken: with capacity 48000, position 47900 and n 512,
    // 100 samples are recorded.
    capture.pendingCount = recording ? std::clamp (capture.capacity - capture.position, 0, n) : 0;
    if (capture.pendingCount > 0 && input != nullptr)
        juce::FloatVectorOperations::copy (capture.buffer.getWritePointer (0, capture.position), input + start,
                                           capture.pendingCount);

    // The slice of the instrument input in both channels of a fixed two-channel view.
    auto& device = host.deviceBuffer;
    // The mono input fills both channels; without input the buffer is cleared once and stays
    // marked clear, so later slices skip the work.
    if (input != nullptr)
    {
        device.copyFrom (0, 0, input + start, n);
        device.copyFrom (1, 0, input + start, n);
    }
    else if (! device.hasBeenCleared())
    {
        device.clear();
    }
    float* channels[2] = { device.getWritePointer (0), device.getWritePointer (1) };
    juce::AudioBuffer<float> view (channels, 2, n);

    // Acoustic edition: the pickup mixed with the microphone, and the ringing finder listening to it.
    if (host.activeRig->currentParameters.product == 2)
    {
        host.mixAcousticInput (view, input != nullptr ? input + start : nullptr, mic != nullptr ? mic + start : nullptr);
        // The acoustic mix writes into the buffer, so it is marked not clear, and a later slice
        // without input clears it again.
        device.setNotClear();
        feedbackFinder.process (view.getReadPointer (0), n, feedbackSearchRequested, feedbackFrequency);
    }

    const bool outputWanted = audioEnabled.load (std::memory_order_acquire)
                              && ! tunerMute.load (std::memory_order_acquire);
    host.outputEnable.setTargetValue (outputWanted ? 1.0f : 0.0f);
    // During a fade-out the rig keeps running, so the ramp to zero fades the real signal instead
    // of cutting it.
    const bool outputActive = outputWanted || host.outputEnable.isSmoothing();

    // The tuner gets the slice before the rig processes it.
    host.feedTuner (view);
    host.process (view, tunerBypass.load (std::memory_order_acquire), outputActive);
    deviceMeters.inputPeak = std::max (deviceMeters.inputPeak, host.inputPeak);
    deviceMeters.inputClip = deviceMeters.inputClip || host.inputClipped;

    const bool twoOutputs = numOutputs >= 2 && outputs[0] != nullptr && outputs[1] != nullptr;
    // Forcing the smoother to 0 means the output ramps in again once both device outputs are
    // present.
    if (host.splitOutputsActive && ! twoOutputs)
    {
        // Separate outputs need both device outputs; without them everything stays silent.
        view.clear();
        host.outputEnable.setCurrentAndTargetValue (0.0f);
    }
    else if (! outputActive)
    {
        view.clear();
    }

    auto* left = view.getWritePointer (0);
    auto* right = view.getWritePointer (1);
    float* recordLeft = nullptr;
    float* recordRight = nullptr;
    // Channels 1 and 2 of the capture take the rig output at the same position as the dry input in
    // channel 0.
    if (capture.pendingCount > 0)
    {
        recordLeft = capture.buffer.getWritePointer (1, capture.position);
        recordRight = capture.buffer.getWritePointer (2, capture.position);
    }

    const bool hasOutput1 = numOutputs > 0 && outputs[0] != nullptr;
    const bool hasOutput2 = numOutputs > 1 && outputs[1] != nullptr;
    host.beginMetronomeBlock();
    // The click follows the live rig's output levels, so a muted output stays silent.
    const auto& live = *host.activeRig;
    const auto routing = host.clickRouting;
    // Routing 1 silences the click on output 2 and routing 2 silences it on output 1; any other
    // value sends it to both at the live rig's current output levels.
    const float clickLevel[2] = { routing != 2 ? live.output1Level.getCurrentValue() : 0.0f,
                                  routing != 1 ? live.output2Level.getCurrentValue() : 0.0f };
    practicePlayer.begin (outputWanted);
    const auto* rawLeft = host.unclippedOutput.getReadPointer (0);
    const auto* rawRight = host.unclippedOutput.getReadPointer (1);

    for (int i = 0; i < n; ++i)
    {
        const auto g = host.outputEnable.getNextValue();
        const auto click = host.metronomeStep();
        float backLeft = 0.0f;
        float backRight = 0.0f;
        practicePlayer.tick (backLeft, backRight);
        const auto rigLeft = left[i];
        const auto rigRight = right[i];
        // The recording keeps the ramped rig output without the click or the backing track.
        if (i < capture.pendingCount)
        {
            recordLeft[i] = g * rigLeft;
            recordRight[i] = g * rigRight;
        }
        // Anything added to the rig (click and backing track) is clipped together with the rig's
        // unclipped output.
        const auto addedLeft = backLeft + click * clickLevel[0];
        const auto addedRight = backRight + click * clickLevel[1];
        // With nothing added, the rig's own clipped sample passes unchanged; otherwise the sum is
        // clipped again, so an unclipped 0.7 plus a 0.2 click gives softClip (0.9), about 0.891.
        left[i] = g * (addedLeft == 0.0f ? rigLeft : softClip (addedLeft + rawLeft[i]));
        right[i] = g * (addedRight == 0.0f ? rigRight : softClip (addedRight + rawRight[i]));

        // Meters and analysis of the final samples; a missing device output reads silence.
        meterOutputs (hasOutput1 ? left[i] : 0.0f, hasOutput2 ? right[i] : 0.0f,
                      hasOutput1 ? g * (addedLeft + rawLeft[i]) : 0.0f, hasOutput2 ? g * (addedRight + rawRight[i]) : 0.0f);
        // Calibration measures the rig alone, without the click or the backing track.
        host.calibration.output (hasOutput1 ? g * rigLeft : 0.0f, hasOutput2 ? g * rigRight : 0.0f,
                                 hasOutput1 ? g * rawLeft[i] : 0.0f, hasOutput2 ? g * rawRight[i] : 0.0f);
    }
    // Calibration progress is published once per slice rather than once per sample.
    host.calibration.publishProgress();
    host.signalAnalyser.feed (1, hasOutput1 ? left : nullptr, n);
    host.signalAnalyser.feed (2, hasOutput2 ? right : nullptr, n);

    if (numOutputs > 0 && outputs[0] != nullptr)
        juce::FloatVectorOperations::copy (outputs[0] + start, left, n);
    if (numOutputs > 1 && outputs[1] != nullptr)
        juce::FloatVectorOperations::copy (outputs[1] + start, right, n);
    // Device outputs beyond the first two are silenced.
    for (int channel = 2; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel] + start, n);

    // Recording bookkeeping.
    if (recording)
    {
        // The capture finishes once it is full or a stop was requested: 47900 plus 100 reaches
        // 48000 and stops it.
        capture.position += capture.pendingCount;
        if (capture.position >= capture.capacity || capture.stopRequested.load (std::memory_order_acquire))
            capture.state.store (DiagnosticCapture::finished, std::memory_order_release);
    }
}

} // namespace ombrel
