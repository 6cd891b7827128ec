#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include <juce_core/juce_core.h>

namespace ombrel
{

/** The chromatic tuner's pitch detector.

    The audio thread low-passes the instrument input, decimates it to about 6 kHz and pushes it
    into a lock-free FIFO (feed). A low-priority thread, "Ombrel pitch analysis", drains the FIFO
    into a ring of the last 1024 decimated samples and, about every 35 ms when new samples came in,
    runs a YIN-style detector over them and publishes the frequency in Hz and a confidence 0..1 into
    the two atomics it was pointed at. Readings are stored relaxed, zeros with release.

    The host rig owns one and re-prepares it for every sample rate; rigs that are never prepared as
    the host keep it stopped. */
class Tuner : private juce::Thread
{
public:
    static constexpr int fifoSize = 16384;
    static constexpr int ringSize = 1024;
    static constexpr int largestLag = 512;

    /** A stopped tuner that publishes into `frequency` and `confidence`. */
    Tuner (std::atomic<float>& frequency, std::atomic<float>& confidence);
    /** Stops the analysis thread and waits until it has stopped. */
    ~Tuner() override;

    /** Message thread, while the audio thread does not feed: stops the analysis thread, resets the
        FIFO, the ring and the feed state for `rate` (decimation factor max(1, round(rate / 6000)),
        Butterworth low-pass at min(0.45 · rate, 1600) Hz), publishes zeros and starts the thread
        again at low priority. */
    void prepare (double rate);

    /** Stops the analysis thread and waits until it has stopped; the published values stay. */
    void stop();

    /** Audio thread: filters and decimates `numSamples` input samples into the FIFO (non-finite
        samples count as silence; when the FIFO is full the sample is dropped). `bassEdition` widens
        the detection range down to 25 Hz. Never blocks, never allocates. */
    void feed (const float* samples, int numSamples, bool bassEdition) noexcept;

    int factor() const noexcept { return decimationFactor; }
    double rate() const noexcept { return decimatedRate; }
    bool isRunning() const noexcept { return isThreadRunning(); }

    struct Reading
    {
        float frequency = 0.0f;
        float confidence = 0.0f;
    };

    /** Cumulative-mean-normalised-difference pitch estimate of `samples` (oldest first) taken at
        `rate` Hz, over 45..1500 Hz or 25..1500 Hz with `bassRange`. `difference` is scratch space.
        Silence (mean square below 1e-7) or no clear period gives frequency and confidence 0. */
    static Reading detect (const std::array<float, ringSize>& samples, double rate, bool bassRange,
                           std::array<float, largestLag + 1>& difference) noexcept;

private:
    void run() override;
    void stopLocked();
    /** Tuner thread: moves what the FIFO holds into the ring; returns the number of samples. */
    int drainFifo() noexcept;
    void publish (Reading reading, std::memory_order order) noexcept;

    // Shared between the audio thread (writer) and the tuner thread (reader).
    juce::AbstractFifo fifo { fifoSize };
    std::vector<float> fifoStorage = std::vector<float> ((size_t) fifoSize, 0.0f);
    std::atomic<bool> bass { false };

    // Tuner thread only (and prepare while the thread is stopped).
    std::array<float, ringSize> ring {};
    std::array<float, ringSize> window {};
    std::array<float, largestLag + 1> difference {};
    int ringWriteIndex = 0;
    juce::int64 totalReceived = 0;

    // Audio thread only (and prepare while it does not feed).
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    int decimationFactor = 8;
    int decimationCounter = 0;
    double decimatedRate = 6000.0;

    /** Serialises prepare and stop, which the device layer may call from more than one thread. */
    std::mutex controlLock;

    std::atomic<float>* const publishedFrequency;
    std::atomic<float>* const publishedConfidence;

    JUCE_DECLARE_NON_COPYABLE (Tuner)
};

} // namespace ombrel
