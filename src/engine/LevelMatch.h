#pragma once

#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "model/State.h"

namespace ombrel
{

/** What level matching found for one preset. */
struct LevelMatchResult
{
    /** The preset as passed in. */
    State current;
    /** The preset with only outputDb changed; equal to `current` unless `ok`. */
    State matched;
    /** Integrated loudness at the preset's own output level. */
    float loudnessBeforeLufs = -120.0f;
    /** Integrated loudness at the matched output level. */
    float loudnessAfterLufs = -120.0f;
    /** Output peak at the matched level with the phrase at its recorded level, in dBFS. */
    float peakAfterDb = -120.0f;
    /** The same with the phrase 6 dB louder. */
    float peakAfterPlus6Db = -120.0f;
    bool ok = false;
    /** The matched loudness stays more than 0.1 LU below the target. */
    bool headroomLimited = false;
    /** "Matched", "Headroom limited" or the reason of the failure. */
    juce::String message;
};

/** Makes presets equally loud: renders a recorded dry phrase offline through a private engine,
    measures its integrated loudness (BS.1770 with gating) and solves the preset's output level for
    a loudness target within the output's headroom. Never on the audio thread. */
class LevelMatch
{
public:
    /** At least two seconds of mono audio at 8..192 kHz, unclipped and loud enough to measure. */
    static juce::Result validateReference (const juce::AudioBuffer<float>& phrase, double sampleRate);

    /** Renders `phrase` through `preset` twice (as recorded and 6 dB louder) and solves its
        outputDb for `targetLufs` (-36..-16). `cancelled` (may be empty) is polled before every
        256-sample block. Self-contained: safe on a worker while the live engine plays. */
    static LevelMatchResult analyse (const State& preset, const juce::AudioBuffer<float>& phrase, double sampleRate,
                                     float targetLufs, const std::function<bool()>& cancelled);

    /** Integrated loudness of up to two channels in LUFS; -120 when it cannot be measured. */
    static float integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** The output level (dB) that brings a preset measured at `loudnessLufs` with output peaks
        `peakDb` (as recorded) and `peakPlus6Db` (6 dB louder), all rendered at -30 dB, to
        `targetLufs` while keeping 6 dB and 3 dB of headroom: at least -60, at most 6, rounded down
        to 0.01 dB. */
    static float solveOutputLevel (float loudnessLufs, float peakDb, float peakPlus6Db, float targetLufs) noexcept;
};

} // namespace ombrel
