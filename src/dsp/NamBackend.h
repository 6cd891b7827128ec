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
    /** A capture read, checked and built, waiting to take the back-end's place; or the one it gave up. */
    struct Capture;
    struct CaptureDeleter
    {
        void operator() (Capture*) const noexcept;
    };
    using PendingCapture = std::unique_ptr<Capture, CaptureDeleter>;

    /** Loads, checks and builds a capture: build, then install. A failure keeps the previous model playing. */
    juce::Result load (const juce::File& file);
    /** Reads, checks and builds a capture for the back-end's current rate and block size without touching what
        plays, so it may run while the audio thread processes this back-end. On success `built` holds it; on
        failure `built` is left alone. */
    juce::Result build (const juce::File& file, PendingCapture& built) const;
    /** Makes a built capture (not null) the back-end's model with one atomic store and returns what it replaced
        (the previous model, if any). Safe while the audio thread processes this back-end: a process call plays
        either the old capture or the new one, whole. A call that began before the install may still be running
        the returned capture, so the caller keeps it until such a call has ended and destroys it off the audio
        thread. */
    PendingCapture install (PendingCapture built) noexcept;
    /** Empties the back-end; never while the audio thread processes it. */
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
