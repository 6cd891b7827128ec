#pragma once

// Our engine for ".nam" neural captures: loading a capture document and running it on audio.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace nam
{
/** The sample type of process(). Everything inside the engine is float32 as well. */
using NAM_SAMPLE = float;

/** One loaded capture. Build with get_dsp(), then Reset() off the audio thread, then process() blocks of at most
    the prepared size on the audio thread; process() neither allocates nor locks. */
class DSP
{
public:
    DSP (int numInputChannels, int numOutputChannels, double expectedSampleRate);
    virtual ~DSP() = default;

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    /** Runs numFrames frames: input[channel][frame] to output[channel][frame]. Blocks longer than the prepared size
        are run in pieces, so an oversized call is slower, never unsafe. */
    void process (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames);

    /** Sizes every buffer for blocks of up to maxBufferSize frames, clears what the architecture clears, then
        prewarms unless prewarm-on-reset is off. */
    void Reset (double sampleRate, int maxBufferSize);

    /** Sizes and clears like Reset, without prewarm. A host that runs its own silence uses this. */
    virtual void ResetState (double sampleRate, int maxBufferSize);

    /** Feeds whole blocks of silence until PrewarmSamples() have been processed, discarding the output. */
    void prewarm();

    /** How many samples of silence settle the internal state. */
    virtual long PrewarmSamples() const { return 0; }

    /** Bytes of run-time state a Reset with this block size would allocate (histories and block buffers). */
    virtual std::size_t StateBytes (int maxBufferSize) const = 0;

    int NumInputChannels() const { return numInputs; }
    int NumOutputChannels() const { return numOutputs; }
    /** The capture's own rate in Hz, or -1 when the document does not say. */
    double GetExpectedSampleRate() const { return expectedRate; }
    double GetSampleRate() const { return hostRate; }
    int GetMaxBufferSize() const { return maxBlock; }

    virtual void SetPrewarmOnReset (bool shouldPrewarm) { prewarmOnReset = shouldPrewarm; }
    bool GetPrewarmOnReset() const { return prewarmOnReset; }

    bool HasLoudness() const { return loudness.has_value(); }
    /** Throws std::logic_error when the capture has no loudness. */
    double GetLoudness() const;
    void SetLoudness (double value) { loudness = value; }
    bool HasInputLevel() const { return inputLevel.has_value(); }
    float GetInputLevel() const { return inputLevel.value_or (0.0f); }
    void SetInputLevel (float value) { inputLevel = value; }
    bool HasOutputLevel() const { return outputLevel.has_value(); }
    float GetOutputLevel() const { return outputLevel.value_or (0.0f); }
    void SetOutputLevel (float value) { outputLevel = value; }

    /** Slimmable captures choose a smaller model for v in [0, 1]; others ignore it. */
    virtual void SetSlimmableSize (double) {}
    virtual std::vector<double> GetSlimmableSizeBreakpoints() const { return {}; }

protected:
    /** Runs frames [offset, offset + numFrames) of each channel; numFrames is at most GetMaxBufferSize(). */
    virtual void processPiece (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset) = 0;

    /** Lets a wrapper run a piece of an inner model prepared for the same block size. */
    static void forwardPiece (DSP& inner, NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames, int offset)
    {
        inner.processPiece (input, output, numFrames, offset);
    }

private:
    int numInputs;
    int numOutputs;
    double expectedRate;
    double hostRate = -1.0;
    int maxBlock = 0;
    bool prewarmOnReset = true;
    std::optional<double> loudness;
    std::optional<float> inputLevel;
    std::optional<float> outputLevel;
    std::vector<std::vector<NAM_SAMPLE>> silence;
    std::vector<std::vector<NAM_SAMPLE>> discard;
};

/** Options of get_dsp. */
struct DspLoadOptions
{
    /** Whether the built model prewarms at the end of every Reset. */
    bool prewarm = true;
};

/** Builds a capture from a parsed document. Throws std::runtime_error (or the JSON library's errors) when the
    document is malformed or names something this engine does not run. */
std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, const DspLoadOptions& options = {});

/** Reads and builds a ".nam" file. */
std::unique_ptr<DSP> get_dsp (const std::filesystem::path& file, const DspLoadOptions& options = {});

/** The document's "sample_rate", or -1 when it has none. */
double expected_sample_rate (const nlohmann::json& document);

/** Throws unless the format version string is one this engine accepts. */
void verify_config_version (const std::string& version);

} // namespace nam
