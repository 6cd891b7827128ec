#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "model/CalibrationReadings.h"

namespace ombrel
{

/** The timed measurement of the instrument input and the rig's outputs behind input calibration.

    The message thread writes only the request word (generation in the high 32 bits, duration in
    ms in the low 32 bits) and reads the published atomics; the audio thread owns the rest. The
    results are stored before the state becomes complete, and the reader loads the state first. */
class CalibrationAnalyser
{
public:
    static constexpr int bandCount = 16;
    /** The six input correction bands, then the ten octave bands of the ten-band Tone Assist EQ. */
    static constexpr std::array<float, bandCount> centres { 100.0f, 250.0f, 630.0f, 1600.0f, 4000.0f, 8000.0f,
                                                            31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f,
                                                            2000.0f, 4000.0f, 8000.0f, 16000.0f };

    enum Phase
    {
        idle = 0,
        measuring = 1,
        complete = 2
    };

    struct BandFilter
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        /** The centre lies below 0.45 · rate, so the band can be measured. */
        bool usable = false;
        /** The frequency the filter was designed at: min(centre, 0.4 · rate). */
        float designFrequency = 0.0f;
    };

    /** Cancels any measurement and builds the band filters (Q 1.1) for `rate`. Not while the
        audio thread runs this analyser. */
    void prepare (double rate) noexcept;

    /** Message thread: asks for a measurement of `seconds` (not finite: 20 s; below 1 s: 1 s; at
        most 30 s). */
    void start (float seconds) noexcept;
    /** Message thread (or the device layer once the device stopped): stops any measurement. */
    void cancel() noexcept { raiseGeneration (0); }

    /** Audio thread, at the start of each slice: takes up a new request and refreshes the preset
        output level the output suggestion starts from. */
    void beginBlock (float presetOutputDb) noexcept;
    /** Audio thread: the instrument input's first channel, before noise reduction. */
    void input (const float* samples, int n) noexcept;
    /** Audio thread, once per output sample: the rig's outputs after (out) and before (rig) its
        soft clipper. Never runs ahead of the input side. */
    void output (float out1, float out2, float rig1, float rig2) noexcept;
    /** Audio thread, after each slice: the share of the measurement done. */
    void publishProgress() noexcept;

    /** Message thread: a snapshot of the request and the latest results. */
    CalibrationReadings readings() const noexcept;

    /** Gains for the six input correction bands that move `current`'s band balance to
        `reference`'s, each -3..3 dB; all 0 unless both are complete, valid and unclipped. */
    static std::array<float, 6> suggestEqMatch (const CalibrationReadings& reference,
                                                const CalibrationReadings& current) noexcept;

    /** Request word: high 32 bits generation, low 32 bits the duration in ms. */
    std::atomic<std::uint64_t> request { 0 };
    /** The generation the audio thread has taken up. */
    std::atomic<std::uint32_t> acceptedGeneration { 0 };
    std::atomic<int> stateFlag { idle };
    /** Bit 0 signal valid, bit 1 clipped. */
    std::atomic<int> resultFlags { 0 };
    std::atomic<float> progress { 0.0f };

    double sampleRate = 48000.0;
    std::array<BandFilter, bandCount> bands {};

private:
    enum Result
    {
        inputRms = 0,
        inputPeak,
        trim,
        outputLevel,
        output1Rms,
        output2Rms,
        output1Peak,
        output2Peak,
        firstBand,
        resultCount = firstBand + bandCount
    };

    void raiseGeneration (std::uint32_t milliseconds) noexcept;
    void finish() noexcept;

    std::array<std::atomic<float>, resultCount> results {};

    std::uint64_t lastRequest = 0;
    std::uint64_t inputCount = 0, outputCount = 0, target = 0;
    bool active = false;
    double inputSum = 0.0, inputPeakValue = 0.0;
    double unclippedPeak = 0.0;
    float presetOutput = -12.0f;
    std::array<double, bandCount> energies {};
    std::array<double, 2> outputSums {}, outputPeaks {};
};

} // namespace ombrel
