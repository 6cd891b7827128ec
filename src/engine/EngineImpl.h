#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/Engine.h"
#include "engine/Parameters.h"

namespace ombrel
{

/** One complete rig. The engine's host rig is always present and is the one the device callback
    renders; its preparation also sets up the engine-wide services.

    Not thread-safe against rendering of the same rig: the host rig is prepared only while the
    engine's render gate keeps the device callback away. */
class Engine::Impl
{
public:
    Impl (Engine& owner, bool isHost);

    /** Sizes and resets the rig for a sample rate (already validated), a block size (below 1 taken
        as 1) and a preset. Allocates; never called on the audio thread. */
    void prepare (double newSampleRate, int newBlockSize, const State& state);

    /** Audio thread, host rig: renders one slice of at most the prepared block size in place.
        `bypass` is the tuner's dry-input mode; `outputActive` says whether the device output is
        on or still ramping. Leaves the soft-clipped result in `buffer` and the unclipped one in
        `unclippedOutput`. */
    void process (juce::AudioBuffer<float>& buffer, bool bypass, bool outputActive) noexcept;

    /** Generation of the preset this rig was prepared for. */
    std::uint64_t rigGeneration = 0;
    /** Host: the last generation issued and the one the engine's current State holds. */
    std::uint64_t generationCounter = 0;
    std::uint64_t acceptedGeneration = 0;
    /** Host: newest request and last adoption by the audio thread. */
    std::atomic<std::uint64_t> requestedGeneration { 0 };
    std::atomic<std::uint64_t> publishedGeneration { 0 };
    /** Host: latest request not yet accepted; 0 when none. */
    std::uint64_t outstandingGeneration = 0;
    /** The block this rig renders with. */
    Parameters currentParameters;

    const bool host;
    Engine& engine;

    /** The device input of one slice, two channels of the block size. */
    juce::AudioBuffer<float> deviceBuffer;
    /** The rig's output of the last slice before the soft clipper, two channels of the block size. */
    juce::AudioBuffer<float> unclippedOutput;

    /** Gain of the device output: 1 while the output switch is on and the tuner does not mute,
        ramped over 15 ms. */
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputEnable;

    /** Result of the last slice: the rig sends its lanes to separate outputs. */
    bool splitOutputsActive = false;

    double sampleRate = 48000.0;
    int blockSize = 512;

private:
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ombrel
