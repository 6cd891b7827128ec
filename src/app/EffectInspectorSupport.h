#pragma once

#include <cmath>

#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/ModelFiles.h"
#include "model/State.h"

/* What the effect inspector's files (the panel, its edits, its layout and its knob table) ask of an effect type
   and its rig, answered once from the model's type names and model-file rules. Internal to the inspector. */
namespace ombrel::effect_inspector_detail
{
using T = EffectType;

/** Whether the stored type number `type` is `effect`. */
constexpr bool is (int type, EffectType effect) noexcept
{
    return type == typeNumber (effect);
}

/** The guitar synth's wave as its model id: the nearest whole number, -1 for a value no wave has. */
inline int synthWaveOf (const State& s) noexcept
{
    return modelIdOf (s, typeNumber (T::guitarSynth));
}

/** Whether the synth's wave is one the mode selector offers (Saw, Square or Triangle), rounding halves away from
    zero; a value that is not finite offers none. */
inline bool synthHasWaveSelector (const State& s) noexcept
{
    return std::isfinite (s.synthWave) && std::round (s.synthWave) <= 2.0f;
}

/** Whether effect `type` of `s` runs a NAM capture: the NAM pedal always, the amplifier on its capture model. */
inline bool playsCapture (const State& s, int type) noexcept
{
    return playsNamCapture (type, modelIdOf (s, type));
}

/** Whether the amplifier of `s` plays its NAM capture, which turns its Gain into the capture's input trim. */
inline bool amplifierPlaysCapture (const State& s) noexcept
{
    return playsCapture (s, typeNumber (T::amplifier));
}

/** The model file effect `type` of `s` plays: the amplifier's capture or the cabinet's impulse response while
    their file model is chosen, the NAM pedal's capture always; empty for every other type and model. */
inline juce::String playedModelFile (const State& s, int type)
{
    const auto* rule = modelFileRule (type);
    return rule != nullptr && playsModelFile (type, modelIdOf (s, type)) ? modelFilePath (s, *rule) : juce::String();
}

} // namespace ombrel::effect_inspector_detail
