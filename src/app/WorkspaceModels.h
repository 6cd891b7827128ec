#pragma once

#include "model/EffectCatalog.h"
#include "model/ModelFiles.h"
#include "model/State.h"

#include <utility>

namespace ombrel::workspace
{

constexpr int amplifierType = typeNumber (EffectType::amplifier);
constexpr int cabinetType = typeNumber (EffectType::cabinet);
constexpr int namPedalType = typeNumber (EffectType::namZodod);

/** The model-file rule of the type; any type without one counts as the amplifier. */
inline const ModelFileRule& modelRule (int type) noexcept
{
    const auto* rule = modelFileRule (type);
    return rule != nullptr ? *rule : *modelFileRule (EffectType::amplifier);
}

/** The library key a user model file is placed as: a NAM amplifier (amplifier mode 3), the NAM Zodod, or a
    cabinet impulse response (cabinet mode 2). Any other type counts as the amplifier. */
inline LibraryItemKey modelKey (int type)
{
    const auto& rule = modelRule (type);
    return { typeNumber (rule.type), rule.model, {} };
}

/** The rig field that holds the effect type's model file; the amplifier's for any other type. */
inline juce::String& modelPath (State& rig, int type)
{
    return modelFilePath (rig, modelRule (type));
}

inline juce::String modelPattern (int type) { return modelRule (type).pattern; }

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
