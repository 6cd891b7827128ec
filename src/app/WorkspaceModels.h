#pragma once

#include "model/EffectCatalog.h"
#include "model/State.h"

#include <utility>

namespace ombrel::workspace
{

constexpr int amplifierType = 4;
constexpr int cabinetType = 5;
constexpr int namPedalType = 33;

/** The three effects that run a user's model file. */
inline bool isModelType (int type) noexcept
{
    return type == amplifierType || type == cabinetType || type == namPedalType;
}

/** The library key a user model file is placed as: a NAM amplifier (amplifier mode 3), the NAM Zodod, or a
    cabinet impulse response (cabinet mode 2). Any other type counts as the amplifier. */
inline LibraryItemKey modelKey (int type)
{
    if (type == cabinetType)
        return { cabinetType, 2, {} };
    if (type == namPedalType)
        return { namPedalType, 0, {} };
    return { amplifierType, 3, {} };
}

/** The rig field that holds the effect type's model file. */
inline juce::String& modelPath (State& rig, int type)
{
    return type == namPedalType ? rig.namZododPath : type == cabinetType ? rig.irPath : rig.namPath;
}

inline juce::String modelPattern (int type) { return type == cabinetType ? "*.wav" : "*.nam"; }

/** Where a flat rig takes a model of this type: the block's own place when present, else the end of the first
    lane (the type's lane while parallel). Returns lane and before. */
inline std::pair<int, int> blockPosition (const State& rig, int type)
{
    const auto t = (size_t) type;
    return { rig.parallel ? rig.lane[t] : 0, rig.present[t] ? type : -1 };
}

/** The id of the first route step, depth first (a step before its branches a and b), whose voice runs this effect
    type; 0 when none does. */
inline int firstInstanceOf (const State& rig, const std::vector<RouteStep>& steps, int type)
{
    for (const auto& step : steps)
    {
        if (step.voice >= 0 && step.voice < (int) rig.voices.size() && rig.voices[(size_t) step.voice].instanceEffect == type)
            return step.id;
        if (const auto inA = firstInstanceOf (rig, step.a, type))
            return inA;
        if (const auto inB = firstInstanceOf (rig, step.b, type))
            return inB;
    }
    return 0;
}

} // namespace ombrel::workspace
