#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/AcousticConditioning.h"
#include "engine/Calibration.h"
#include "engine/EffectBlocks.h"
#include "engine/Engine.h"
#include "engine/LatencyAlignment.h"
#include "engine/Meters.h"
#include "engine/NoiseReduction.h"
#include "engine/ParameterTripleBuffer.h"
#include "engine/Tuner.h"
#include "model/Parameters.h"

namespace ombrel
{

/** The structural part of a parameter block that the fixed chain renders with. Lanes, split
    outputs and routes are zero unless the block is parallel. */
struct RigLayout
{
    int order[effectTypeCount] {};
    int lane[effectTypeCount] {};
    bool present[effectTypeCount] {};
    bool parallel = false;
    bool splitOutputs = false;
    int routeA = 0;
    int routeB = 0;

    static RigLayout of (const Parameters& p) noexcept;

    /** Delays of lanes A and B that line them up where they meet, for lane latencies `latencyA` and
        `latencyB`. Lanes that go to separate outputs are not aligned. */
    struct LaneDelays
    {
        int a = 0;
        int b = 0;
    };
    LaneDelays laneDelays (int latencyA, int latencyB) const noexcept;
    bool operator== (const RigLayout&) const = default;
};

/** One complete rig: the processing state of every effect type, the model back-ends, the rig-level
    ramps, buffers and analysers, and the hand-over state. The engine's host rig is always present
    and is the one the device callback renders; its preparation also sets up the engine-wide
    services. Pooled rigs and instance rigs are of the same class.

    Not thread-safe against rendering of the same rig: the host rig is prepared only while the
    engine's render gate keeps the device callback away. */
class Engine::Impl
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    static constexpr int typeCount = effectTypeCount;
    static constexpr int voiceCount = 32;
    static constexpr int laneLineSize = 8194;
    static constexpr int typeLineSize = 258;

    /** Builds every member; starts no thread and loads no model. */
    Impl (Engine& owner, bool isHost);
    ~Impl();

    /** Sizes and resets the rig for a sample rate (already validated), a block size (below 1 taken
        as 1) and a preset. Allocates; never called on the audio thread. */
    void prepare (double newSampleRate, int newBlockSize, const State& state);

    /** Audio thread, host rig: renders one slice of at most the prepared block size in place.
        `bypass` is the tuner's dry-input mode; `outputActive` says whether the device output is
        on or still ramping. Leaves the soft-clipped result in `buffer` and the unclipped one in
        `unclippedOutput`. */
    void process (juce::AudioBuffer<float>& buffer, bool bypass, bool outputActive) noexcept;

    /** Audio thread: renders one slice through this rig (trim, input correction, bypass, the
        chain and the output stage). */
    void processRig (juce::AudioBuffer<float>& buffer, const Parameters& p, bool bypass, bool outputActive,
                     SignalAnalyser* input, NodeSignalAnalyser* nodes) noexcept;

    /** Audio thread: renders one effect type in place, with its on/off ramp and aligned dry copy. */
    void processEffect (juce::AudioBuffer<float>& buffer, int effectType, const Parameters& parameters) noexcept;
    /** processEffect with the per-node meters of `analyser` (may be null) in slot `node`. `inputMeasured`: the
        buffer holds what the analyser measured last, an effect's output just measured (see measureAgain). */
    void processMeasuredEffect (juce::AudioBuffer<float>& buffer, int effectType, const Parameters& parameters,
                                NodeSignalAnalyser* analyser, int node, bool inputMeasured = false) noexcept;
    /** Audio thread: a modulated delay of `type` has just run; restarts the time it keeps running
        once absent. */
    void keepFlushing (EffectType type) noexcept;
    /** Samples of delay that the DSP of `effectType` adds for these parameters. */
    int effectLatency (int effectType, const Parameters& parameters) const noexcept;

    /** Audio thread, host rig, acoustic edition: mixes the pickup (already copied into both channels
        of `view`; `pickup` is the same slice undelayed, or null) with the microphone slice `mic`
        (or null), with the engine's levels, polarity and pickup delay. */
    void mixAcousticInput (juce::AudioBuffer<float>& view, const float* pickup, const float* mic) noexcept;

    /** Audio thread, host rig, once per slice: feeds the first channel of `input` to the tuner. */
    void feedTuner (const juce::AudioBuffer<float>& input) noexcept;

    /** Audio thread, host rig, once per slice before the sample loop: takes the metronome settings
        (gain, beats per bar, routing) and restarts the bar when the click was just switched on. */
    void beginMetronomeBlock() noexcept;
    /** Audio thread, host rig, once per sample of the slice: advances the beat at the live rig's
        tempo and returns the click sample (0 between clicks), before the output level. */
    float metronomeStep() noexcept;
    /** Puts the metronome back to beat 1, silent and switched off. */
    void resetMetronome() noexcept;

    //==============================================================================================
    // Hand-over
    class PreparationWorker;
    /** Host: the preparation worker, created by the first preset request. */
    std::unique_ptr<PreparationWorker> worker;
    /** Host: creates the preparation worker unless it exists. */
    void startWorker();
    /** Destroys the worker and its pooled rigs and makes the host rig live again. Only while the
        audio thread renders no rig of this engine. */
    void stopWorker();
    /** Host: a test holds every finished preparation before its hand-over (see
        Engine::holdPresetPreparationForTesting). */
    std::atomic<bool> preparationHeld { false };

    /** One step of a compiled instance route: an effect instance with its own rig, or a split. */
    struct RuntimeStep;
    /** The compiled route of a rig with instance routing. */
    std::vector<RuntimeStep> route;
    /** Compiles a routing tree into `route`; throws std::runtime_error when it cannot. */
    void compileRoute (const std::vector<RouteStep>& steps, const State& state);
    /** Audio thread: renders a compiled route in place. */
    void renderRoute (std::vector<RuntimeStep>& steps, juce::AudioBuffer<float>& buffer, float bpm,
                      NodeSignalAnalyser* nodes) noexcept;
    /** Audio thread: hands the voice blocks of `generation` to the instance rigs. */
    void applyVoiceControls (std::vector<RuntimeStep>& steps, const std::array<Parameters, 32>& blockArray,
                             std::uint64_t generation) noexcept;
    /** Whether an enabled Delay or Reverb instance of the route may still ring. */
    static bool routeHasTail (const std::vector<RuntimeStep>& steps) noexcept;

    std::array<ParameterTripleBuffer, voiceCount> voiceParameterBuffers;
    std::array<Parameters, voiceCount> voiceParameters;
    bool instanceRouting = false;
    /** Set by route compilation when the route holds an enabled Delay or Reverb instance. */
    bool routeHasDelayOrReverb = false;
    bool routeReady = true;
    juce::String routeError;

    /** Hand-off slot of a prepared rig (host only). */
    std::atomic<Impl*> offeredRig { nullptr };
    /** 0 free, 1 preparing, 2 offered, 3 live. */
    std::atomic<int> poolState { 0 };
    /** Host: newest request and last adoption by the audio thread. */
    std::atomic<std::uint64_t> requestedGeneration { 0 };
    std::atomic<std::uint64_t> publishedGeneration { 0 };
    /** Host: the rig the audio thread adopted last, stored before `publishedGeneration`, so the
        message thread can load a model into the live rig without making the host rig live again.
        Null while the host rig plays its own preset. */
    std::atomic<Impl*> adoptedRig { nullptr };
    /** A crossfade to an adopted rig is running. */
    std::atomic<bool> transitionBusy { false };
    /** Amplifier capture, impulse response and pedal capture loaded in the live rig. Written by the
        audio thread (and by a loader right after its exchange), read by the
        engine's queries; each flag stands alone, so relaxed order is enough. */
    std::array<std::atomic<bool>, 3> activeModelsLoaded {};
    /** Sets `activeModelsLoaded` from the back-ends of `rig`. */
    void showModelsOf (const Impl& rig) noexcept;

    const bool host;

    Impl* activeRig = this;
    Impl* previousRig = nullptr;
    Impl* tailRig = nullptr;
    /** Samples the tail rig still runs. */
    int tailRemaining = 0;
    int laneLatencyA = 0;
    int laneLatencyB = 0;
    /** The outgoing rig keeps running for its tail. */
    bool previousHasTail = false;

    /** Generation of the preset this rig was prepared for. */
    std::uint64_t rigGeneration = 0;
    /** Host: the last generation issued and the one the engine's current State holds. */
    std::uint64_t generationCounter = 0;
    std::uint64_t acceptedGeneration = 0;
    /** Index in the rig pool; -1 until pooled. */
    int poolIndex = -1;
    /** Host: latest request. */
    State requestedState;
    /** Host: latest request not yet accepted; 0 when none. */
    std::uint64_t outstandingGeneration = 0;
    /** The block this rig renders with. */
    Parameters currentParameters;

    juce::String loadedNamPath, loadedIrPath, loadedNamZododPath;
    juce::String liveNamName, liveCabinetName, liveZododName;

    /** Gain of the adopted rig during a crossfade, over floor(0.04 · rate) samples. */
    Ramp crossfade;
    int crossfadeLength = 0;
    juce::AudioBuffer<float> previousInput, tailScratch;

    Engine& engine;
    /** Root parameter block (host). */
    ParameterTripleBuffer parameterBuffer;

    MeterAccumulator meterPeaks;
    SignalAnalyser signalAnalyser;
    NodeSignalAnalyser nodeSignalAnalyser;
    /** Analyser of the running processRig call, or null. */
    NodeSignalAnalyser* nodeAnalyser = nullptr;
    CalibrationAnalyser calibration;
    NoiseReduction noiseReduction;
    /** Engine input channel seen last. */
    int lastInputChannel = 0;
    Tuner tuner;

    //==============================================================================================
    // Work buffers, 2 channels × block size each.
    juce::AudioBuffer<float> deviceBuffer, effectDryBuffer, laneBufferA, laneBufferB, idleScratch, dryBuffer,
        unclippedOutput;

    RigLayout activeLayout;

    /** Acoustic edition: pickup delay and the pickup/microphone mix. */
    LatencyAlignment acousticPickupDelay;
    Ramp micMix, pickupGain, micGain;
    /** Acoustic edition: the pickup conditioning ahead of the chain. */
    AcousticConditioning acousticConditioning;

    LatencyAlignment laneAlignmentA, laneAlignmentB;
    /** Dry-path delay per effect type. */
    std::array<LatencyAlignment, typeCount> typeAlignments;

    // Rig ramps.
    Ramp branchALevel, branchBLevel, layoutFade, bypassMix, inputTrim, outputGain;
    /** Gain of the device output: 1 while the output switch is on and the tuner does not mute. */
    Ramp outputEnable;

    // Metronome.
    Ramp metronomeGain;
    double metronomePhase = 1.0;
    int clickSample = -1;
    int beatIndex = 0;
    int beatsPerBar = 4;
    int clickRouting = 0;
    bool metronomeRunning = false;
    bool accentClick = false;
    /** Phase step per sample and click length in samples, fixed for a slice. */
    double metronomeIncrement = 0.0;
    int clickLength = 0;

    /** On/off ramp per effect type. */
    std::array<Ramp, typeCount> typeRamps;
    Ramp output1Level, output2Level;

    EffectBlocks blocks;

    /** Samples an absent Vibrato, Chorus, Flanger or Rotary keeps running. */
    enum FlushCounter
    {
        flushVibrato = 0,
        flushChorus = 1,
        flushFlanger = 2,
        flushRotary = 3
    };
    std::array<int, 4> flushCounters {};

    // Results of the last processRig call.
    float inputPeak = 0.0f;
    bool inputClipped = false;
    bool splitOutputsActive = false;

    double sampleRate = 48000.0;
    int blockSize = 512;

private:
    /** A view of the first `channels` channels and `samples` samples of a work buffer; no allocation. */
    static juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int samples) noexcept
    {
        return { buffer.getArrayOfWritePointers(), channels, samples };
    }

    void renderFixedChain (juce::AudioBuffer<float>& buffer, const Parameters& p) noexcept;
    void mergeLanes (juce::AudioBuffer<float>& buffer, int n) noexcept;
    void runAbsentBlocks (const Parameters& p, int n) noexcept;
    void switchLayout (const RigLayout& next) noexcept;
    void releaseRig (Impl* rig) noexcept;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ombrel
