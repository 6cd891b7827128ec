/*
 * Estimates the pitch of the instrument input on a background thread. On the audio thread, feed
 * low-passes each sample, keeps one in every decimationFactor and writes it into a single-writer
 * FIFO. The analysis thread, in run, moves those samples into a ring, copies the ring oldest-first
 * into a window, calls detect, and stores the result in two atomics. prepare stops the thread
 * before it resets any state and restarts it afterwards. controlLock keeps prepare and stop from
 * overlapping.
 */
#include "engine/Tuner.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineImpl.h"

namespace ombrel
{
namespace
{
// The analysis thread waits this long between passes, so there are at most about 28 readings per
// second.
constexpr int analysisIntervalMs = 35;
} // namespace

Tuner::Tuner (std::atomic<float>& frequency, std::atomic<float>& confidence)
    : juce::Thread ("Ombrel pitch analysis"), publishedFrequency (&frequency), publishedConfidence (&confidence)
{
}

Tuner::~Tuner()
{
    stop();
}

void Tuner::stop()
{
    const std::scoped_lock sl (controlLock);
    stopLocked();
}

void Tuner::stopLocked()
{
    // The thread checks for exit between every step and sleeps at most one interval, so this wait
    // is short; it is never cut short, because killing the thread could leave the FIFO half-read.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void Tuner::prepare (double rate)
{
    const std::scoped_lock sl (controlLock);
    stopLocked();

    fifo.reset();
    ring.fill (0.0f);
    ringWriteIndex = 0;
    totalReceived = 0;
    decimationCounter = 0;

    // 48000 Hz gives factor 8 and 6000 Hz; 44100 Hz gives round(7.35) = 7 and 6300 Hz; 96000 Hz
    // gives 16; any rate under 9000 Hz gives factor 1.
    decimationFactor = std::max (1, (int) std::round (rate / 6000.0));
    decimatedRate = rate / decimationFactor;

    s1 = s2 = 0.0f;
    // Second-order low-pass with Q = 1/√2 (alpha = sin w / √2); the 0.45·rate cap keeps the cutoff
    // below the input's Nyquist frequency at low rates.
    const auto fc = std::min (1600.0, 0.45 * rate);
    const auto w = juce::MathConstants<double>::twoPi * fc / rate;
    const auto alpha = std::sin (w) / std::sqrt (2.0);
    const auto cosW = std::cos (w);
    const auto norm = 1.0 + alpha;
    b0 = (float) ((1.0 - cosW) / 2.0 / norm);
    b1 = (float) ((1.0 - cosW) / norm);
    b2 = b0;
    a1 = (float) (-2.0 * cosW / norm);
    a2 = (float) ((1.0 - alpha) / norm);

    // Zeros are stored with release before the thread starts, so readers never see a value
    // computed at the previous rate.
    publish ({}, std::memory_order_release);
    startThread (juce::Thread::Priority::low);
}

void Tuner::feed (const float* samples, int numSamples, bool bassEdition) noexcept
{
    bass.store (bassEdition, std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        // Transposed direct form II: s1 and s2 carry the filter state between samples and across
        // calls.
        const auto y = b0 * x + s1;
        s1 = s2 + b1 * x - a1 * y;
        s2 = b2 * x - a2 * y;

        // The filter runs on every sample, but only every decimationFactor-th output goes on; with
        // factor 8 that is samples 8, 16, 24 and so on.
        if (++decimationCounter < decimationFactor)
            continue;
        decimationCounter = 0;

        // A full FIFO hands back empty blocks, so that sample is simply skipped.
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            fifoStorage[(size_t) scope.startIndex1] = y;
        else if (scope.blockSize2 > 0)
            fifoStorage[(size_t) scope.startIndex2] = y;
    }
}

int Tuner::drainFifo() noexcept
{
    // Takes everything ready at once; a read that wraps the FIFO's end arrives as two blocks, and
    // both are copied in order.
    const auto scope = fifo.read (fifo.getNumReady());
    const auto take = [this] (int start, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ring[(size_t) ringWriteIndex] = fifoStorage[(size_t) (start + i)];
            // The ring overwrites its oldest sample, so after the loop ringWriteIndex points at
            // the oldest one.
            ringWriteIndex = (ringWriteIndex + 1) % ringSize;
        }
    };
    take (scope.startIndex1, scope.blockSize1);
    take (scope.startIndex2, scope.blockSize2);
    return scope.blockSize1 + scope.blockSize2;
}

void Tuner::run()
{
    while (! threadShouldExit())
    {
        const auto received = drainFifo();
        totalReceived += received;

        // No analysis until the ring has been filled once (1024 decimated samples, about 171 ms at
        // 6000 Hz), and none on a pass with no new input, so the last reading stays published.
        if (received > 0 && totalReceived >= ringSize)
        {
            // Oldest sample first: the ring's write index points at it.
            for (int i = 0; i < ringSize; ++i)
                window[(size_t) i] = ring[(size_t) ((ringWriteIndex + i) % ringSize)];

            const auto bassRange = bass.load (std::memory_order_relaxed);
            const auto reading = detect (window, decimatedRate, bassRange, difference);
            // A reading of zero (silence or no pitch) is stored with release and a found pitch
            // with relaxed order.
            publish (reading, reading.frequency > 0.0f ? std::memory_order_relaxed : std::memory_order_release);
        }

        wait (analysisIntervalMs);
    }
}

void Tuner::publish (Reading reading, std::memory_order order) noexcept
{
    publishedFrequency->store (reading.frequency, order);
    publishedConfidence->store (reading.confidence, order);
}

Tuner::Reading Tuner::detect (const std::array<float, ringSize>& samples, double rate, bool bassRange,
                              std::array<float, largestLag + 1>& d) noexcept
{
    double sum = 0.0;
    for (auto s : samples)
        sum += s;
    // The mean is removed first, so a DC offset neither counts as energy nor biases the
    // differences.
    const auto mean = (float) (sum / ringSize);

    std::array<float, ringSize> x;
    double energy = 0.0;
    for (int i = 0; i < ringSize; ++i)
    {
        x[(size_t) i] = samples[(size_t) i] - mean;
        energy += (double) x[(size_t) i] * x[(size_t) i];
    }
    if (energy / ringSize < 1.0e-7)
        return {};

    // At 6000 Hz the bass range gives tauMax 240 (25 Hz) and the normal range gives min(133, 255)
    // = 133 (about 45 Hz); tauMin is 6000/1500 = 4, with a floor of 2.
    const auto tauMax = bassRange ? std::min ((int) (rate / 25.0), largestLag) : std::min ((int) (rate / 45.0), 255);
    auto tauMin = (int) (rate / 1500.0);
    if (tauMin <= 2)
        tauMin = 2;

    // Cumulative mean normalised difference.
    d[0] = 1.0f;
    double total = 0.0;
    for (int tau = 1; tau <= tauMax; ++tau)
    {
        float diff = 0.0f;
        for (int i = 0; i < ringSize - tau; ++i)
        {
            const auto delta = x[(size_t) i] - x[(size_t) (i + tau)];
            diff += delta * delta;
        }
        total += diff;
        // Each lag's squared difference is scaled by tau over the running sum of all differences
        // up to tau, so d stays near 1 where no period exists.
        d[(size_t) tau] = total > 1.0e-12 ? (float) (diff * tau / total) : 1.0f;
    }

    // Too few lags left to search and still have a neighbour on each side of the chosen one.
    if (tauMin >= tauMax - 1)
        return {};

    int tau = tauMin;
    // Takes the first lag whose normalised difference drops below 0.16; with none, the result is
    // zero.
    while (tau <= tauMax - 2 && d[(size_t) tau] >= 0.16f)
        ++tau;
    if (tau > tauMax - 2)
        return {};
    // Then walks down to the bottom of that dip, so the chosen lag is a local minimum.
    while (tau + 1 < tauMax && d[(size_t) (tau + 1)] < d[(size_t) tau])
        ++tau;

    const auto a = d[(size_t) (tau - 1)];
    const auto b = d[(size_t) tau];
    const auto c = d[(size_t) (tau + 1)];
    // Parabolic interpolation through the three neighbours: a = 0.2, b = 0.1, c = 0.3 gives den =
    // -0.6 and shift = -0.167, a step toward the lower neighbour.
    const auto den = 2.0f * (2.0f * b - c - a);
    const auto shift = std::abs (den) > 1.0e-8f ? std::clamp ((c - a) / den, -0.5f, 0.5f) : 0.0f;

    // With that shift at lag 20 and 6000 Hz, the frequency is 6000/19.833, about 302.5 Hz, and the
    // confidence is 1 - 0.1 = 0.9.
    return { (float) (rate / (tau + shift)), std::clamp (1.0f - b, 0.0f, 1.0f) };
}

void Engine::Impl::feedTuner (const juce::AudioBuffer<float>& input) noexcept
{
    // Only the first input channel is analysed.
    const auto bassEdition = activeRig->currentParameters.product == ProductFlavor::bass;
    tuner.feed (input.getReadPointer (0), input.getNumSamples(), bassEdition);
}

} // namespace ombrel
