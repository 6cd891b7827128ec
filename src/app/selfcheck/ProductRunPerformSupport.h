#pragma once

#include <functional>

#include "model/EffectNames.h"
#include "model/State.h"

#include <juce_graphics/juce_graphics.h>

// What the product run's Perform groups share: the lanes and ports they place effects in, the board's node size
// and the rigs they install.

namespace ombrel::performRun
{
constexpr int gate = static_cast<int> (EffectType::gate);
constexpr int delay = static_cast<int> (EffectType::delay);

constexpr int preLane = 0, pathA = 1, pathB = 2, postLane = 3;
constexpr int outOne = 1, outTwo = 2;
constexpr int inputPort = 0;

// The signal board's fixed node size.
constexpr int nodeWidth = 100;
constexpr int nodeHeight = 84;

inline bool isEmpty (juce::Rectangle<int> r)
{
    return r.getWidth() < 1 || r.getHeight() < 1;
}

/** The saved rig split in two: `present` types only, each in the lane `laneOf` gives it, merging again. */
inline State parallelRigOf (State rig, int firstAbsent, const std::function<int (int)>& laneOf)
{
    rig.parallel = true;
    rig.splitOutputs = false;
    for (int type = 0; type < effectTypeCount; ++type)
    {
        rig.present[(size_t) type] = type < firstAbsent;
        rig.lane[(size_t) type] = laneOf (type);
    }
    return rig;
}

inline void routeToSeparateOutputs (State& rig)
{
    rig.splitOutputs = true;
    rig.routeA = outOne;
    rig.routeB = outTwo;
}
} // namespace ombrel::performRun
