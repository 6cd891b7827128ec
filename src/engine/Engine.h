#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/DiagnosticCapture.h"
#include "engine/FeedbackFinder.h"
#include "engine/Meters.h"
#include "engine/NoiseReduction.h"
#include "engine/PracticePlayer.h"
#include "engine/RenderGate.h"
#include "engine/SessionLooper.h"
#include "midi/MidiRouter.h"
#include "model/CalibrationReadings.h"
#include "model/State.h"

namespace ombrel
{

/** The output soft clipper: unchanged up to a magnitude of 0.8, then bending smoothly towards
    0.98 (0.8 + 0.18 · tanh ((|x| - 0.8) / 0.18), with the sign of x). */
inline float softClip (float x) noexcept
{
    const auto magnitude = std::abs (x);
    if (magnitude <= 0.8f)
        return x;
    return std::copysign (0.8f + 0.18f * std::tanh ((magnitude - 0.8f) / 0.18f), x);
}

/** The one audio object of a workspace: the audio callback of the open device and the MIDI input
    callback of every enabled MIDI input.

    The workspace drives it from the message thread through its operations and through the public
    atomics below, which panels write directly. The device callback takes no lock, never allocates
    and never waits; it reads the atomics and renders the host rig slice by slice.

    Rig work on other threads (preparing, destroying pooled rigs) goes through the engine's render
    gate: the callback stays silent meanwhile and ramps its output back in. A model load exchanges
    one pointer while the callback plays on. */
class Engine : public juce::AudioIODeviceCallback,
               public juce::MidiInputCallback
{
public:
    class Impl;

    /** A prepared engine at 48000 Hz and 512 samples with the output off. */
    Engine();
    ~Engine() override;

    /** Message thread: re-prepares the host rig for a sample rate and block size. A rate that is
        not finite or outside 8000..384000 Hz becomes 48000; the block size is clamped to
        1..32768. Issues a new rig generation. Safe while a device runs: the callback stays silent
        until the rig is ready again. */
    void prepare (double sampleRate, int blockSize);

    /** Renders a whole buffer offline, in place, through the host rig: at most two channels, any
        further channels cleared. Must not run while a device calls back into the same engine. */
    void process (juce::AudioBuffer<float>& buffer);

    //==============================================================================================
    // Presets: changes prepared in the background, and live edits of the playing rig.

    /** What the interface polls after a preset change. */
    struct PresetTransitionStatus
    {
        /** The newest requested generation and the one the engine's State holds. */
        std::uint64_t requestedGeneration = 0;
        std::uint64_t liveGeneration = 0;
        /** A requested preset is still on its way (and has not failed). */
        bool pending = false;
        /** The crossfade to an adopted rig is running. */
        bool transitionBusy = false;
        /** Why the requested preset failed, or why the host rig's route could not be built. */
        juce::String error;
        State state;
    };

    /** Message thread: asks for a preset change and returns at once. The rig is built in the
        background and the device crossfades to it. Refuses an invalid preset. */
    juce::Result requestPreset (const State& preset);
    /** Message thread: changes the playing rig's parameters without rebuilding it. An invalid edit,
        or one made on a preset the device has already left, is dropped. */
    void setState (const State& edited);
    /** The current preset, with every live edit. */
    State state() const;
    PresetTransitionStatus presetTransitionStatus();
    /** Takes over a rig the device has adopted. Every rig operation calls it first; the caller
        holds the engine lock. */
    void synchronisePresetState() const;
    /** Test seam, message thread: while held, the preparation worker stops each preset it has
        prepared before recording or offering anything of it, so a requested preset stays pending
        whatever the device or the workspace does meanwhile; releasing lets the worker go on. */
    void holdPresetPreparationForTesting (bool held);
    /** Message thread, never the audio thread: waits at most `timeoutMs` until the preparation
        worker has done all it can for the newest request without the device: the rig is offered
        or already adopted, the failure is recorded, or the worker waits for the device to let a
        pooled rig go. True at once when nothing is requested; false when the time ran out first
        (always while preparation is held). Whoever plays the device's part without a device
        calls it between blocks. */
    bool awaitPresetPreparation (int timeoutMs);

    //==============================================================================================
    // User model files of the live rig: amplifier capture, cabinet impulse response, pedal capture.
    // Loading goes into the rig that plays the current preset, the engine's own or an adopted one,
    // while it keeps playing; a preset change still on its way is dropped.

    juce::Result loadNam (const juce::File& file);
    juce::Result loadIR (const juce::File& file);
    juce::Result loadNamZodod (const juce::File& file);
    void unloadNam();
    void unloadIR();
    void unloadNamZodod();
    bool namLoaded() const;
    bool irLoaded() const;
    bool namZododLoaded() const;
    juce::String namName() const;
    juce::String irName() const;
    juce::String namZododName() const;
    juce::String namError() const;
    juce::String namZododError() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    using MeterReadings = ombrel::MeterReadings;
    using CalibrationReadings = ombrel::CalibrationReadings;

    /** Message thread, lock-free: the port peaks and clip flags since the previous call, the
        signal analysis and the per-effect readings. */
    MeterReadings consumeMeterReadings();
    /** Message thread: selects the effect type (0..35, else none) whose input and output spectrum
        the meters report; returns the request word the readings will carry. */
    std::uint64_t requestEffectSpectrum (int effectType);

    /** Message thread: measures the instrument input and the outputs for `seconds` of processed
        audio (not finite: 20 s; 1..30 s), replacing any running measurement. */
    void startCalibration (float seconds);
    /** Message thread: stops a requested or running measurement. */
    void cancelCalibration();
    /** Message thread: the state of the latest measurement request and, once complete, its results. */
    CalibrationReadings calibrationReadings() const;
    /** Gains for the six input correction bands from the band balance of two complete, valid and
        unclipped measurements, each -3..3 dB; all 0 otherwise. */
    static std::array<float, 6> suggestEqMatch (const CalibrationReadings& reference, const CalibrationReadings& current);

    // Input noise reduction of the host rig (message thread).
    /** Stores the amount (0..24 dB, not finite as 12) and the switch; switching off also ends
        listening to the removed noise. */
    void setNoiseReductionSettings (NoiseReductionSettings settings) noexcept;
    NoiseReductionSettings noiseReductionSettings() const noexcept;
    /** Learns a new noise profile from the next 3 s of input; the strings must be muted. */
    void startNoiseLearning() noexcept;
    void cancelNoiseLearning() noexcept;
    /** Drops the profile in force, and any restore still on its way, and ends listening. */
    void clearNoiseProfile() noexcept;
    NoiseReductionStatus noiseReductionStatus() const noexcept;
    /** Lets the player hear only what the reduction removes; the rig is bypassed meanwhile. */
    void setNoiseListenRemoved (bool listen) noexcept;
    /** The profile in force as a document to store, or a void var without one. */
    juce::var exportNoiseProfile();
    /** Brings back a stored profile; false (failure 4) when it does not fit this input. */
    bool restoreNoiseProfile (const juce::var& document);

    /** Whether a device may serve as the instrument input; asked when a device is about to start.
        Without it no device input is used. */
    std::function<bool (juce::AudioIODevice*)> inputPolicy;
    /** Whether the current device may be used as the instrument input. */
    std::atomic<bool> inputAllowed { true };

    DiagnosticCapture capture;
    MidiRouter midiRouter;
    SessionLooper looper;
    PracticePlayer practicePlayer;

    /** "Listen for ringing" request of the acoustic live tools. */
    std::atomic<bool> feedbackSearchRequested { false };
    /** The ringing frequency found, in Hz. */
    std::atomic<float> feedbackFrequency { 0.0f };
    /** Acoustic edition: mix a microphone channel with the pickup. */
    std::atomic<bool> micEnabled { false };
    std::atomic<bool> micPolarityInverted { false };
    /** Device input channel of the microphone. */
    std::atomic<int> micChannel { 1 };
    /** Pickup level in dB: at most +12, below -60 silent (0.001). */
    std::atomic<float> pickupLevelDb { 0.0f };
    /** Microphone level in dB, same law as the pickup. */
    std::atomic<float> micLevelDb { -12.0f };
    /** Delay of the pickup in ms, 0..30. */
    std::atomic<float> pickupDelayMs { 0.0f };
    /** Latency in samples of lanes A and B of the live rig. */
    std::atomic<int> laneALatency { 0 };
    std::atomic<int> laneBLatency { 0 };
    /** The user's output switch: outputs ramp in only while it is on and the tuner does not mute. */
    std::atomic<bool> audioEnabled { false };
    /** Tuner mode "mute": the outputs ramp to silence. */
    std::atomic<bool> tunerMute { false };
    /** Tuner mode "dry input": the rig is bypassed. */
    std::atomic<bool> tunerBypass { false };
    std::atomic<bool> metronomeEnabled { false };
    /** Click level in dB, at most -6; below -60 silent; not finite plays at -24 dB. */
    std::atomic<float> metronomeLevelDb { -24.0f };
    /** 1..12; beat 1 is accented. */
    std::atomic<int> metronomeBeatsPerBar { 4 };
    /** 0 both outputs, 1 output 1 only, 2 output 2 only. */
    std::atomic<int> metronomeRouting { 0 };
    /** Detected pitch in Hz (0 = none) and its confidence 0..1, published by the tuner thread. */
    std::atomic<float> tunerFrequency { 0.0f };
    std::atomic<float> tunerConfidence { 0.0f };
    /** Device input channel of the instrument; outside the device's inputs means no input. */
    std::atomic<int> inputChannel { 0 };

private:
    friend struct EngineInspector;

    /** The acoustic feedback finder's detectors (prepared with the host rig). */
    FeedbackFinder feedbackFinder;
    juce::CriticalSection lock;
    std::unique_ptr<Impl> impl;
    /** The current preset: the last accepted one plus every live edit since. */
    mutable State currentState;

public:
    /** The sample rate the engine is prepared for. Written by whichever thread prepares the engine
        (the device's when it starts), so it is atomic and may be read from any thread. */
    std::atomic<double> sampleRate { 48000.0 };

private:
    RenderGate renderGate;
    /** Set by a callback that stayed silent behind the gate: the next open callback ramps the
        output in from silence instead of jumping to full level. Device thread only. */
    bool rampInAfterSuspension = false;
    /** Port meters of the running device callback, merged into the host's accumulator at its end.
        Device thread only. */
    MeterReadings deviceMeters;

    /** Device thread and offline rendering: one final output sample of each output (0 where the
        output is missing) and the same before the soft clipper, into `deviceMeters`. */
    void meterOutputs (float out1, float out2, float raw1, float raw2) noexcept;

    juce::Result loadModel (int slot, const juce::File& file);
    void unloadModel (int slot);
    /** Drops a preset request still outstanding, so the live rig stays live; a rig the device
        adopted meanwhile becomes the current preset. */
    void withdrawPendingPreset();
    /** The rig the device plays the current preset on, after any pending request is dropped: the
        host rig or the pooled rig it adopted. Models load into it while it keeps playing. */
    Impl& rigForModels();

    void renderSlice (const float* input, const float* mic, float* const* outputs, int numOutputs, int start,
                      int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace ombrel
