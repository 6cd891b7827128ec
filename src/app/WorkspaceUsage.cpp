/*
 * Turns rigs and meter readings into coarse usage events. A route is reduced to a signature string
 * plus node and parallel-split counts, and a route-change event is sent only when the signatures
 * of the rig before and after differ. Runtime readings collect in a window that keeps peak DSP
 * load and clip onsets; once its length has passed, the window yields buffer, rate, load and
 * overload buckets for one summary event. Buffer sizes and rates outside fixed lists are reported
 * as "other".
 */
#include "app/WorkspaceUsage.h"

#include "model/Product.h"
#include "services/UsageAnalytics.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Appends a bracketed signature of one step list, depth first. A step without a voice counts as a
// parallel split and nests branch a, then b; a step with a voice counts as a node and adds
// "id:voice;". Example: node 4 on voice 1, then a split with empty branches, gives "[4:1;[][]]".
void walkRoute (const std::vector<RouteStep>& steps, RouteShape& shape)
{
    shape.signature << "[";
    for (const auto& step : steps)
    {
        if (step.voice < 0)
        {
            ++shape.parallel;
            walkRoute (step.a, shape);
            walkRoute (step.b, shape);
        }
        else
        {
            ++shape.nodes;
            shape.signature << step.id << ":" << step.voice << ";";
        }
    }
    shape.signature << "]";
}

// The value as text only when it is one of the listed values, so unusual settings share one
// bucket: 48000 gives "48000", 22050 gives "other".
juce::String listedOrOther (int value, std::initializer_list<int> listed)
{
    for (const auto candidate : listed)
        if (candidate == value)
            return juce::String (value);
    return "other";
}
} // namespace

RouteShape usageRouteShape (const State& state)
{
    RouteShape shape;
    // An instance-routed rig takes its shape from the route tree alone; its flags and lanes are
    // not read.
    if (state.instanceRouting)
    {
        walkRoute (state.routing, shape);
        return shape;
    }

    // A flat rig's signature starts with its parallel and split-output flags, then "type/lane;"
    // for each present type in order. Example: parallel without split, types 2 on lane 0 and 5 on
    // lane 1, gives "1:0:2/0;5/1;".
    shape.parallel = state.parallel ? 1 : 0;
    shape.signature << shape.parallel << ":" << (state.splitOutputs ? 1 : 0) << ":";
    for (const auto type : state.order)
        if (type >= 0 && type < effectTypeCount && state.present[(size_t) type])
        {
            ++shape.nodes;
            shape.signature << type << "/" << state.lane[(size_t) type] << ";";
        }
    return shape;
}

RuntimeSummaryProperties runtimeSummaryProperties (int bufferSize, int sampleRate, double peakDsp, int overloads)
{
    // Buckets are half-open: 24.9 gives "0_24", 25.0 gives "25_49", and 100 or more gives
    // "100_plus".
    const juce::String dsp = peakDsp < 25.0 ? "0_24" : peakDsp < 50.0 ? "25_49" : peakDsp < 75.0 ? "50_74"
                           : peakDsp < 100.0 ? "75_99" : "100_plus";
    const juce::String overload = overloads <= 0 ? "0" : overloads < 5 ? "1_4" : "5_plus";
    return { { { "buffer", listedOrOther (bufferSize, { 32, 64, 128, 256, 512, 1024, 2048 }) },
               { "sample_rate", listedOrOther (sampleRate, { 44100, 48000, 88200, 96000 }) },
               { "dsp_bucket", dsp },
               { "overload_bucket", overload } } };
}

std::optional<RuntimeSummaryProperties> RuntimeSummaryWindow::observe (double nowMs, int buffer, int rate,
                                                                       double cpuPercent, const std::array<bool, 3>& clips)
{
    // A zero start means no window runs, as when fresh or after stop(). A changed buffer size or
    // rate also restarts it, so one summary never mixes two settings.
    if (start == 0.0 || buffer != bufferSize || rate != sampleRate)
    {
        start = nowMs;
        peakDsp = 0.0;
        overloads = 0;
        clipFlags = {};
        bufferSize = buffer;
        sampleRate = rate;
    }

    // A NaN or infinite reading is skipped, so it cannot become the peak.
    if (std::isfinite (cpuPercent))
        peakDsp = std::max (peakDsp, cpuPercent);

    for (size_t i = 0; i < clips.size(); ++i)
    {
        // Only a rising edge of a clip flag counts, so a clip held over many readings counts once.
        // The min caps the count at 5: 4 becomes 5, and 5 stays 5.
        if (clips[i] && ! clipFlags[i])
            overloads = std::min (overloads, 4) + 1;
        clipFlags[i] = clips[i];
    }

    if (nowMs - start < lengthMs)
        return std::nullopt;

    auto properties = runtimeSummaryProperties (bufferSize, sampleRate, peakDsp, overloads);
    // The next window starts at this reading. clipFlags, buffer size and rate are kept, so a clip
    // still held across the boundary is not counted again.
    start = nowMs;
    peakDsp = 0.0;
    overloads = 0;
    return properties;
}

void usageFeature (const char* feature)
{
    UsageAnalytics::record ("feature_open", UsageAnalytics::properties ({ { "feature", juce::String (feature) } }));
}

void usagePractice (const char* action)
{
    UsageAnalytics::record ("practice_action", UsageAnalytics::properties ({ { "action", juce::String (action) } }));
}

void usageRouteChange (const State& before, const State& after)
{
    const auto from = usageRouteShape (before);
    const auto to = usageRouteShape (after);
    // Equal signatures mean no route change, as with a knob edit, so nothing is recorded.
    if (from.signature == to.signature)
        return;

    const auto& edition = productIdentity (selectedRigInstrument.load (std::memory_order_relaxed));
    UsageAnalytics::record ("routing_changed",
                            UsageAnalytics::properties ({ { "instrument", juce::String (std::string (edition.id)) },
                                                          { "node_bucket", UsageAnalytics::countBucket (to.nodes, false) },
                                                          { "parallel_bucket", UsageAnalytics::countBucket (to.parallel, true) } }));
}

void usageRuntimeSummary (const RuntimeSummaryProperties& p)
{
    // Properties are passed in the order runtimeSummaryProperties builds them.
    UsageAnalytics::record ("audio_runtime_summary",
                            UsageAnalytics::properties ({ { p[0].first.toRawUTF8(), p[0].second },
                                                          { p[1].first.toRawUTF8(), p[1].second },
                                                          { p[2].first.toRawUTF8(), p[2].second },
                                                          { p[3].first.toRawUTF8(), p[3].second } }));
}

} // namespace ombrel
