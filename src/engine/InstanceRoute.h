#pragma once

#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/EngineImpl.h"
#include "engine/LatencyAlignment.h"

namespace ombrel
{

/** One compiled step of a graph preset's route. An instance step renders one voice of the preset
    through a rig of its own; a split renders branches A and B into two buffers, lines them up and
    mixes them back. Move-only: it owns its instance rig and its branches. */
struct Engine::Impl::RuntimeStep
{
    /** Samples a split can line its branches up by. */
    static constexpr int alignmentLimit = 8192;

    /** Effect type of the instance; -1 for a split. */
    int type = -1;
    /** Index of the instance's voice; -1 for a split. */
    int voice = -1;
    std::unique_ptr<Engine::Impl> rig;
    std::vector<RuntimeStep> a, b;
    juce::AudioBuffer<float> bufferA, bufferB;
    LatencyAlignment alignA, alignB;
    int latencyA = 0;
    int latencyB = 0;
    int routeA = 0;
    int routeB = 0;
    float levelA = 0.5f;
    float levelB = 0.5f;
    bool terminal = false;

    RuntimeStep() = default;
    RuntimeStep (RuntimeStep&&) noexcept = default;
    RuntimeStep& operator= (RuntimeStep&&) noexcept = default;
    ~RuntimeStep() = default;
    RuntimeStep (const RuntimeStep&) = delete;
    RuntimeStep& operator= (const RuntimeStep&) = delete;

    /** Samples of delay a branch adds: its enabled instances and the longer side of each split. */
    static int latencyOf (const std::vector<RuntimeStep>& branch) noexcept;
    /** Throws std::runtime_error when branches of these latencies differ by more than a split can
        line up. */
    static void requireAlignable (int latencyA, int latencyB);
};

} // namespace ombrel
