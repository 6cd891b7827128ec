#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace ombrel
{

/** Number of built-in effect types; an effect type is stored as an int 0..35. */
inline constexpr int effectTypeCount = 36;

/** The 36 effect types, in the order of effectTypeNames: each enumerator's value is the number a
    preset stores for its type and the index of the type in every per-type table. */
enum class EffectType : int
{
    gate, compressor, overdrive, distortion, amplifier, cabinet, delay, reverb,
    equalizer, chorus, flanger, phaser, tremolo, rotary, wah, volume,
    boost, fuzz, vibrato, ringMod, bitcrusher, autoSwell, resonantFilter, stereoWidth,
    tapeSaturation, limiter, octaver, autoPan, guitarSynth, chiptune, arpeggiator, stutter,
    powerAmp, namZodod, toneAssistEq, acousticSimulator
};

static_assert (static_cast<int> (EffectType::acousticSimulator) == effectTypeCount - 1,
               "one enumerator per effect type, numbered as presets store them");

/** The effect type a stored int names; no type (never an out-of-range enumerator) outside 0..35. */
constexpr std::optional<EffectType> effectTypeFrom (int stored) noexcept
{
    if (stored < 0 || stored >= effectTypeCount)
        return std::nullopt;
    return static_cast<EffectType> (stored);
}

/** The number a preset stores for `type`. */
constexpr int typeNumber (EffectType type) noexcept
{
    return static_cast<int> (type);
}

/** The index of `type` in a per-type table (State::enabled, the parameter block's arrays). */
constexpr std::size_t typeIndex (EffectType type) noexcept
{
    return static_cast<std::size_t> (type);
}

/** Generic names of the 36 effect types, indexed by type: the names of the rig editor and the guide. */
inline constexpr std::array<const char*, effectTypeCount> effectTypeNames {
    "Gate", "Compressor", "Overdrive", "Distortion", "Amplifier", "Cabinet", "Delay", "Reverb",
    "Equalizer", "Chorus", "Flanger", "Phaser", "Tremolo", "Rotary", "Wah", "Volume",
    "Boost", "Fuzz", "Vibrato", "Ring Mod", "Bitcrusher", "Auto Swell", "Resonant Filter", "Stereo Width",
    "Tape Saturation", "Limiter", "Octaver", "Auto Pan", "Guitar Synth", "Chiptune", "Arpeggiator", "Stutter",
    "Power Amp", "NAM Zodod", "Tone Assist EQ", "Acoustic Simulator"
};

/** The generic name of an effect type; "Unknown" outside 0..35. */
constexpr const char* effectTypeName (int type) noexcept
{
    return type >= 0 && type < (int) effectTypeNames.size() ? effectTypeNames[(std::size_t) type] : "Unknown";
}

/** The generic name of an effect type. */
constexpr const char* effectTypeName (EffectType type) noexcept
{
    return effectTypeNames[typeIndex (type)];
}

/** The float-parameter key prefix of each effect type, indexed by type. */
inline constexpr std::array<const char*, effectTypeCount> effectKeyPrefixes {
    "gate", "comp", "od", "dist", "amp", "cab", "delay", "reverb",
    "eq", "chorus", "flanger", "phaser", "tremolo", "rotary", "wah", "volume",
    "boost", "fuzz", "vibrato", "ring", "crush", "swell", "filter", "width",
    "tape", "limit", "oct", "pan", "synth", "chip", "arp", "stutter",
    "power", "namZodod", "assist", "acousticSim"
};

} // namespace ombrel
