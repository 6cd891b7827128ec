#pragma once

#include "model/EffectNames.h"
#include "model/State.h"

#include <array>

namespace ombrel
{

/** How one effect type plays a user's model file instead of built-in processing: which of its models
    plays the file, the rig field that holds the file's path, the files a chooser offers for it and the
    word its pedal and library card show. */
struct ModelFileRule
{
    EffectType type;
    int model;                      // the model id that plays the file, and the library card's key for it
    bool everyModel;                // the type has no model that plays without the file
    juce::String State::* path;     // the rig field holding the file's path
    bool namCapture;                // the file is a NAM capture, not an impulse response
    const char* pattern;            // the files a chooser offers
    const char* badge;              // "NAM" for a capture, "IR" for an impulse response
};

/** The three effect types that play a user's model file, in the order a rig lists its model paths:
    the amplifier's NAM capture, the cabinet's impulse response and the NAM pedal's capture. */
inline constexpr std::array<ModelFileRule, 3> modelFileRules { {
    { EffectType::amplifier, 3, false, &State::namPath, true, "*.nam", "NAM" },
    { EffectType::cabinet, 2, false, &State::irPath, false, "*.wav", "IR" },
    { EffectType::namZodod, 0, true, &State::namZododPath, true, "*.nam", "NAM" },
} };

/** The rule of an effect type that plays a model file; null for every other type and outside 0..35. */
constexpr const ModelFileRule* modelFileRule (int type) noexcept
{
    for (const auto& rule : modelFileRules)
        if (typeNumber (rule.type) == type)
            return &rule;
    return nullptr;
}

/** The rule of an effect type that plays a model file; null for every other type. */
constexpr const ModelFileRule* modelFileRule (EffectType type) noexcept
{
    return modelFileRule (typeNumber (type));
}

/** Whether the effect type can play a user's model file: the amplifier, the cabinet and the NAM pedal. */
constexpr bool takesModelFile (int type) noexcept
{
    return modelFileRule (type) != nullptr;
}

/** Whether the effect type plays a user's model file with the given model selected. */
constexpr bool playsModelFile (int type, int model) noexcept
{
    const auto* rule = modelFileRule (type);
    return rule != nullptr && (rule->everyModel || rule->model == model);
}

/** Whether the effect type runs a NAM model with the given model selected: the NAM pedal always, the
    amplifier on its NAM capture model. A cabinet playing an impulse response runs no NAM model. */
constexpr bool playsNamCapture (int type, int model) noexcept
{
    return playsModelFile (type, model) && modelFileRule (type)->namCapture;
}

/** The rig field that holds the model file of `rule`'s type. */
inline juce::String& modelFilePath (State& rig, const ModelFileRule& rule) noexcept
{
    return rig.*(rule.path);
}

inline const juce::String& modelFilePath (const State& rig, const ModelFileRule& rule) noexcept
{
    return rig.*(rule.path);
}

/** Calls `visit` with each model path field of `rig` itself (not of its voices), in the rules' order. */
template <typename Rig, typename Visit>
void forEachModelPath (Rig& rig, Visit&& visit)
{
    for (const auto& rule : modelFileRules)
        visit (rig.*(rule.path));
}

} // namespace ombrel
