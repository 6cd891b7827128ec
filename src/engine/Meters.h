#pragma once

#include <algorithm>
#include <bit>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "model/EffectNames.h"

namespace ombrel
{

/** The published spectrum of three signals: channel 0 the processed input, 1 output 1, 2 output 2
    (or, for an effect's spectrum, 0 its input and 1 its output). Linear values. */
struct SignalAnalysis
{
    static constexpr int channelCount = 3;
    static constexpr int bandCount = 20;

    /** Band centres, 1000 · 2^(k/2) Hz for k = -11..8: half-octave bands from 22.1 Hz to 16 kHz. */
    static constexpr std::array<float, bandCount> centres {
        22.097086912f, 31.25f,   44.194173824f, 62.5f,   88.388347648f, 125.0f,         176.776695297f,
        250.0f,        353.553390593f, 500.0f,  707.106781187f, 1000.0f, 1414.213562373f, 2000.0f,
        2828.427124746f, 4000.0f, 5656.854249492f, 8000.0f, 11313.708498985f, 16000.0f
    };

    using Bands = std::array<std::array<float, bandCount>, channelCount>;

    /** Smoothed RMS per channel. */
    std::array<float, channelCount> rms {};
    /** Smoothed RMS per channel and band. */
    Bands bandRms {};
    /** Largest absolute band output per channel and band since the previous read. */
    Bands bandPeak {};
    /** Highest analysed frequency, 0.45 · sample rate. */
    float limitHz = 21600.0f;
};

/** What the per-effect meters report to the message thread. */
struct NodeSignalReadings
{
    struct Node
    {
        float inputPeak = 0.0f;
        float outputPeak = 0.0f;
        float inputRms = 0.0f;
        float outputRms = 0.0f;
        /** Processed in the last rig pass. */
        bool active = false;
        /** Non-finite audio was seen, or its capture stopped processing, since the previous read. */
        bool failed = false;
    };

    /** The selected effect's spectrum: channel 0 its input, 1 its output, 2 zero. */
    struct Spectrum
    {
        SignalAnalysis analysis;
        /** The request word the spectrum belongs to; 0 when none. */
        std::uint64_t request = 0;
        /** Selected effect type, -1 when none. */
        int node = -1;
        /** The spectrum is valid for the current request. */
        bool active = false;
    };

    std::array<Node, effectTypeCount> nodes {};
    Spectrum spectrum;
};

/** One read of every meter (the engine calls this Engine::MeterReadings). The audio thread also
    fills the port fields of a local record for each device block before merging it. */
struct MeterReadings
{
    float inputPeak = 0.0f;
    float output1Peak = 0.0f;
    float output2Peak = 0.0f;
    bool inputClip = false;
    bool output1Clip = false;
    bool output2Clip = false;
    SignalAnalysis analysis;
    NodeSignalReadings effects;
};

namespace meter_detail
{
/** The bit pattern of a positive finite peak, else 0. Non-negative floats order like their bits. */
inline std::uint32_t peakBits (float peak) noexcept
{
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return 0;
    return std::bit_cast<std::uint32_t> (peak);
}

inline float peakOf (std::uint32_t bits) noexcept
{
    return std::bit_cast<float> (bits & 0x7fffffffu);
}

/** Raises the word to the bits of `peak` by compare-and-swap; lock-free. */
inline void mergeMaximum (std::atomic<std::uint32_t>& word, float peak) noexcept
{
    const auto bits = peakBits (peak);
    auto old = word.load (std::memory_order_relaxed);
    while (bits > old && ! word.compare_exchange_weak (old, bits, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

/** The band filters' coefficients, one row per coefficient with a column per band, so that a feed
    runs as many bands per vector register as the processor holds; a band above the analysed range
    keeps zeros and so stays silent. */
struct BandFilters
{
    alignas (32) std::array<double, SignalAnalysis::bandCount> b0 {}, b2 {}, a1 {}, a2 {};
};

/** One signal's band memories, laid out like BandFilters. The largest |y| since the last publish is
    kept in double: rounding to float is monotonic, so the float of the largest is the largest of the
    floats. */
struct BandRows
{
    alignas (32) std::array<double, SignalAnalysis::bandCount> s1 {}, s2 {}, meanSquare {}, peak {};
};
} // namespace meter_detail

/** Port peaks travelling from the audio thread to the message thread: one word each for the
    input, output 1 and output 2; bits 0..30 a non-negative float peak, bit 31 the clip flag.
    The audio thread merges by compare-and-swap, the reader takes by exchange with 0. */
struct MeterAccumulator
{
    enum Port
    {
        input = 0,
        output1 = 1,
        output2 = 2
    };

    static constexpr std::uint32_t clipBit = 0x80000000u;

    std::array<std::atomic<std::uint32_t>, 3> peaks {};

    /** Audio thread: merges one block's peaks and clip flags. */
    void publish (const MeterReadings& block) noexcept;

    /** Message thread: takes the peaks and clip flags collected since the previous read. */
    void take (MeterReadings& readings) noexcept;

    /** Every peak word back to 0. */
    void reset() noexcept;
};

/** The 20-band half-octave analyser of three signals: smoothed RMS, smoothed band RMS and band
    peaks. The audio thread feeds and publishes; the message thread reads. */
class SignalAnalyser
{
public:
    static constexpr int channelCount = SignalAnalysis::channelCount;
    static constexpr int bandCount = SignalAnalysis::bandCount;

    /** Designs the band filters (Q 2.871, constant peak gain) for `rate` and clears everything.
        A rate that is not positive and finite counts as 48000. */
    void prepare (double rate) noexcept;

    /** Audio thread: feeds `n` samples to one channel, or `n` zeros when `samples` is null;
        non-finite samples count as 0. */
    void feed (int channel, const float* samples, int n) noexcept;

    /** Audio thread: publishes the RMS values and merges the running band peaks. */
    void publish() noexcept;

    /** Message thread: copies the RMS values and takes the band peaks. */
    SignalAnalysis read() const noexcept;

    /** Zeroes the published values, the published peaks and the running peaks. */
    void resetPublished() noexcept;

    /** Audio thread: clears the filter states, mean squares and running peaks. */
    void clearState() noexcept;

    double sampleRate = 48000.0;

private:
    struct Channel
    {
        double meanSquare = 0.0;
        meter_detail::BandRows bands;
    };
    struct Published
    {
        std::atomic<float> rms { 0.0f };
        std::array<std::atomic<float>, bandCount> bandRms {};
        mutable std::array<std::atomic<std::uint32_t>, bandCount> bandPeak {};
    };

    double coefficient = 0.0;
    /** The centres ascend, so the enabled bands are the first ones. */
    int enabledBands = 0;
    /** The processor has four-double vector units (chosen when preparing, off the audio thread). */
    bool wideUnits = false;
    meter_detail::BandFilters filters;
    std::array<Channel, channelCount> channels {};
    std::array<Published, channelCount> published {};
    std::atomic<float> limitHz { 21600.0f };
};

/** Per-effect meters of the current rig's passes, with the spectrum of one selected effect's
    input and output. The chain brackets each pass with beginBlock() and publish(); the effect
    dispatch measures each effect's input (side 0) and output (side 1). The message thread reads
    with consume() and selects with request(). */
class NodeSignalAnalyser
{
public:
    static constexpr int nodeCount = effectTypeCount; // one node per effect type

    /** Smoothing 1 - e^(-1 / (0.15 · rate)) and the two spectrum analysers. */
    void prepare (double rate) noexcept;

    /** Clears states, published records, active flags, spectra and the taken-up request. */
    void reset() noexcept;

    void beginBlock() noexcept;
    void measure (int node, int side, const juce::AudioBuffer<float>& buffer) noexcept;
    /** measure() of samples the previous measure() or measureAgain() call of this block has just read, unchanged
        since (one effect's output is the next one's input): that measurement's values serve again, so the readings
        are those measure() gives. */
    void measureAgain (int node, int side, const juce::AudioBuffer<float>& buffer) noexcept;
    void publish() noexcept;

    /** Message thread: the readings since the previous call. */
    NodeSignalReadings consume() noexcept;

    /** Message thread: selects the effect type whose spectrum is analysed (outside 0..35: none)
        and returns the request word, (counter + 1) · 256 + type + 1. */
    std::uint64_t request (int effectType) noexcept;

    /** The largest magnitude at a node's input (side 0) or output (side 1) not yet read. */
    float peak (int node, int side) const noexcept
    {
        return meter_detail::peakOf (nodes[(size_t) node].peak[(size_t) side].load (std::memory_order_relaxed));
    }

    /** Marks an effect as failed until the next read. */
    void setFailed (int node) noexcept
    {
        if (node >= 0 && node < nodeCount)
            failed[(size_t) node].store (true, std::memory_order_release);
    }

    double smoothing = 0.0;
    SignalAnalyser inputSpectrum, outputSpectrum;
    /** Published failed flags, taken by the reader. */
    std::array<std::atomic<bool>, nodeCount> failed {};

private:
    struct PublishedNode
    {
        std::array<std::atomic<std::uint32_t>, 2> peak {};
        std::array<std::atomic<float>, 2> rms {};
        std::atomic<bool> active { false };
    };

    SignalAnalyser& spectrumOf (int side) noexcept { return side == 0 ? inputSpectrum : outputSpectrum; }
    void clearSpectra() noexcept;

    /** Runs the smoothing of every pending measurement into its mean square, in measuring order. */
    void smoothPending() noexcept;
    /** The smoothing of one measurement's per-sample values, as measure() would have run it. */
    void smooth (double& value, const double* values, int n) const noexcept;
    /** What every measurement of a node's side records besides its values: the node active, the selected node's
        spectrum, the peak and a non-finite sample. */
    void record (int node, int side, const juce::AudioBuffer<float>& buffer, float peakValue, bool nonFinite) noexcept;

    std::array<std::array<double, 2>, nodeCount> meanSquare {};

    /** Measurements whose per-sample mean squares wait to be smoothed. Each smoothing is one long
        chain of dependent steps; run one after another they leave the processor idle, so they wait
        until publish() (or until the store is full) and then run four chains at once, each step
        with the arithmetic it has alone. */
    struct PendingRun
    {
        int node = 0, side = 0, offset = 0, count = 0;
    };
    static constexpr int pendingCapacity = 4096;
    static constexpr int pendingRunCapacity = 64;
    std::array<double, pendingCapacity> pendingValues {};
    std::array<PendingRun, pendingRunCapacity> pendingRuns {};
    int pendingValueCount = 0;
    int pendingRunCount = 0;

    /** The latest measurement, while its values wait in the store. */
    struct LastMeasurement
    {
        bool pending = false;
        int offset = 0, count = 0, channels = 0;
        float peak = 0.0f;
        bool nonFinite = false;
    };
    LastMeasurement last;
    std::array<bool, nodeCount> active {};
    std::array<PublishedNode, nodeCount> nodes {};

    std::array<bool, 2> measured {};
    std::array<int, 2> measuredChannels {};
    std::array<std::atomic<int>, 2> publishedChannels {};
    /** The spectra hold something since they were last cleared. */
    bool spectraInUse = false;

    std::atomic<std::uint64_t> requestCounter { 0 };
    std::atomic<std::uint64_t> requestWord { 0 };
    std::atomic<std::uint64_t> publishedRequest { 0 };
    std::atomic<bool> spectrumValid { false };
    std::uint64_t lastRequest = 0;
    int selected = -1;
};

} // namespace ombrel
