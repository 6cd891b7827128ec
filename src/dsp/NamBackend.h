#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace ombrel
{
/** One neural capture (".nam"): loaded and checked off the audio thread, run in real time on it. The model runs
    only at the rate it was trained for; nothing is resampled. process() takes no lock and allocates nothing. */
class NamBackend
{
public:
    /** The level metadata of a capture. A field is present only for a finite number within ±60 dBu. */
    struct Calibration
    {
        /** The analogue level in dBu that corresponds to digital full scale at the capture's input. */
        std::optional<float> inputLevelDbu;
        /** The same for its output. */
        std::optional<float> outputLevelDbu;
    };

    NamBackend();
    ~NamBackend();

    NamBackend (const NamBackend&) = delete;
    NamBackend& operator= (const NamBackend&) = delete;

    /** Sets the device rate (at least 8000) and the largest block (at least 1), then calls reset(). */
    void prepare (double sampleRate, int blockSize);
    /** Prepares the loaded model for the current rate and block size; a rate mismatch leaves it not ready. */
    void reset();
    /** Loads, checks and builds a capture. A failure keeps the previous model playing. */
    juce::Result load (const juce::File& file);
    void unload();

    bool isLoaded() const;
    bool runtimeFailed() const;
    double expectedSampleRate() const;
    juce::String name() const;
    Calibration calibration() const;
    /** The calibration problem, the runtime failure, or the last load or preparation error, in that order. */
    juce::String error() const;

    /** Reads only the level metadata of a file, without checking or building the model; empty on any problem. */
    static Calibration inspectCalibration (const juce::File& file);

    /** Runs the capture on the mono sum of the buffer and writes its output to every channel. calibrationMode is
        0 raw, 1 input calibrated, 2 input and output calibrated, against referenceDbu (dBu RMS at 0 dBFS peak). */
    void process (juce::AudioBuffer<float>& buffer, int calibrationMode, float referenceDbu);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ombrel
