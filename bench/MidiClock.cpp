// How regular the MIDI clock is on this machine: the router's own high-resolution timer sends 24
// pulses per quarter note to an output that stamps each pulse with the millisecond counter. The
// counters say how late the pulses land after their grid points and how far each interval strays
// from its nominal length. It runs for real time, one iteration of a few seconds per tempo.

#include "BenchSupport.h"
#include "midi/MidiRouter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
/** Stamps pulses into storage reserved beforehand; only the timer thread writes while it runs. */
class StampingOutput final : public ombrel::MidiOutputPort
{
public:
    explicit StampingOutput (std::vector<double>& s) : stamps (s) {}

    void sendNow (const juce::MidiMessage&) override
    {
        if (stamps.size() < stamps.capacity())
            stamps.push_back (juce::Time::getMillisecondCounterHiRes());
    }

private:
    std::vector<double>& stamps;
};

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, static_cast<size_t> (p * static_cast<double> (values.size())))];
}

void clockJitter (benchmark::State& state)
{
    const double bpm = static_cast<double> (state.range (0));
    const double interval = 60000.0 / (bpm * 24.0);
    std::vector<double> stamps;
    for (auto _ : state)
    {
        stamps.clear();
        stamps.reserve (8192);
        ombrel::MidiRouter router;
        router.openFeedbackOutput = [&stamps] (const juce::String&) { return std::make_unique<StampingOutput> (stamps); };
        router.clockBpm.store (bpm);
        ombrel::MidiRouter::Config c;
        c.feedback.enabled = true;
        c.feedback.deviceId = "stamps";
        c.feedback.sendClock = true;
        if (router.configure (c).failed())
            state.SkipWithError ("configure failed");
        std::this_thread::sleep_for (std::chrono::seconds (4));
        router.configure ({});  // stops the timer before the output goes
    }
    if (stamps.size() < 3)
    {
        state.SkipWithError ("too few pulses");
        return;
    }

    // Lateness against the grid that starts at the first pulse, and each interval's error.
    std::vector<double> lateness, error;
    int restarts = 0;
    for (size_t k = 0; k < stamps.size(); ++k)
    {
        const double late = stamps[k] - (stamps[0] + static_cast<double> (k) * interval);
        restarts += late > 2.0 * interval ? 1 : 0;
        lateness.push_back (late);
        if (k > 0)
            error.push_back (std::abs (stamps[k] - stamps[k - 1] - interval));
    }
    state.counters["pulses"] = static_cast<double> (stamps.size());
    state.counters["late_mean_ms"] = std::accumulate (lateness.begin(), lateness.end(), 0.0) / static_cast<double> (lateness.size());
    state.counters["late_p99_ms"] = percentile (lateness, 0.99);
    state.counters["late_max_ms"] = *std::max_element (lateness.begin(), lateness.end());
    state.counters["interval_err_p99_ms"] = percentile (error, 0.99);
    state.counters["interval_err_max_ms"] = *std::max_element (error.begin(), error.end());
    state.counters["grid_restarts"] = restarts;
}
BENCHMARK (clockJitter)->Arg (120)->Arg (300)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
