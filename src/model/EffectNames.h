#pragma once

#include <array>
#include <cstddef>

namespace ombrel
{

/** Generic names of the 36 effect types, indexed by type: the names of the rig editor and the guide. */
inline constexpr std::array<const char*, 36> effectTypeNames {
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

/** The float-parameter key prefix of each effect type, indexed by type. */
inline constexpr std::array<const char*, 36> effectKeyPrefixes {
    "gate", "comp", "od", "dist", "amp", "cab", "delay", "reverb",
    "eq", "chorus", "flanger", "phaser", "tremolo", "rotary", "wah", "volume",
    "boost", "fuzz", "vibrato", "ring", "crush", "swell", "filter", "width",
    "tape", "limit", "oct", "pan", "synth", "chip", "arp", "stutter",
    "power", "namZodod", "assist", "acousticSim"
};

} // namespace ombrel
