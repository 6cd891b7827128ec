#pragma once

#include "model/State.h"

#include <vector>

namespace ombrel
{

/** The routing graph of a multi-instance rig: its JSON form, its rules, and the conversion of a
    flat rig into an equivalent graph. */
namespace InstanceGraph
{
    inline constexpr int maxVoices = 32;
    inline constexpr int maxNamVoices = 8;
    inline constexpr int maxChainSteps = 40;
    inline constexpr int maxSplits = 8;
    inline constexpr int maxStepId = 1000000000;
    inline constexpr int maxDepth = 2;

    /** A chain as a JSON array of step objects. */
    juce::var encode (const std::vector<RouteStep>& chain);

    /** Reads a JSON chain at the given depth and appends its steps to `chain`. Answers false at the first
        fault; steps already appended stay, so callers discard the result on failure. */
    bool decode (const juce::var& value, std::vector<RouteStep>& chain, int depth);

    /** True when the State is flat with no voices and no routing, or a graph that obeys every rule. */
    bool valid (const State& state);

    /** The same rig as a graph: one voice and one step per present block, the split rebuilt as a split
        step. A State that already is a graph is returned unchanged. */
    State migrate (const State& state);
}

} // namespace ombrel
