#pragma once

#include "model/State.h"

#include <array>
#include <optional>
#include <utility>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The shape of a rig's routing, for comparing two rigs' routes: knob edits never change it; added, removed, moved
    or re-laned effects and changed splits do. */
struct RouteShape
{
    juce::String signature;
    int nodes = 0;
    int parallel = 0;
};

RouteShape usageRouteShape (const State&);

/** Records "feature_open" with this "feature" ("library", "tone3000", ...); dropped without consent or sign-in. */
void usageFeature (const char* feature);

/** Records "practice_action" with this action ("recording_start", "recording_stop"); dropped without consent or
    sign-in. */
void usagePractice (const char* action);

/** Records "routing_changed" for the running edition with the node and split buckets of `after` when its route
    differs from that of `before`; knob edits record nothing. Dropped without consent or sign-in. */
void usageRouteChange (const State& before, const State& after);

/** The property values of one "audio_runtime_summary" event, in sending order: buffer, sample_rate, dsp_bucket,
    overload_bucket. */
using RuntimeSummaryProperties = std::array<std::pair<juce::String, juce::String>, 4>;

RuntimeSummaryProperties runtimeSummaryProperties (int bufferSize, int sampleRate, double peakDspPercent, int overloads);

/** Records "audio_runtime_summary" with these properties; dropped without consent or sign-in. */
void usageRuntimeSummary (const RuntimeSummaryProperties& properties);

/** The running 60-second window of the audio runtime summary: peak DSP load, clip onsets (at most 5 counted),
    buffer size and rate. A new window starts when the buffer size or rate changes. */
struct RuntimeSummaryWindow
{
    static constexpr double lengthMs = 60000.0;

    double start = 0.0;
    double peakDsp = 0.0;
    int overloads = 0;
    std::array<bool, 3> clipFlags {};
    int bufferSize = 0;
    int sampleRate = 0;

    /** Takes one meter reading; returns the event's properties when the window is complete, and starts the next. */
    std::optional<RuntimeSummaryProperties> observe (double nowMs, int buffer, int rate, double cpuPercent,
                                                     const std::array<bool, 3>& clips);
    /** Stops the window (analytics off, no device). */
    void stop() { start = 0.0; peakDsp = 0.0; }
};

} // namespace ombrel
