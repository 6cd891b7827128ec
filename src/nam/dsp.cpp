/*
 * Implements the shared DSP driver and the capture loader. process() wraps every call in a
 * denormal-flushing scope and splits it into pieces no longer than the prepared block, which
 * subclasses run through processPiece; ResetState sizes the silence and discard buffers that
 * prewarm() then feeds through process(). get_dsp checks the document's required keys and version,
 * dispatches on the architecture name to a concrete model, then copies the optional metadata
 * levels and the prewarm option onto it. Malformed input ends in an exception before any model is
 * returned.
 */
#include "dsp.h"

#include "linear.h"
#include "numbers.h"
#include "lstm.h"
#include "slimmable.h"
#include "wavenet.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#if defined(__SSE__) || defined(__x86_64__)
    #include <xmmintrin.h>
#endif

namespace nam
{
namespace
{
/** Flushes denormals to zero (FTZ and DAZ) for its lifetime: decaying states would otherwise slow the arithmetic
    down many times over without changing the output audibly. */
class ScopedFlushDenormals
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    // Saves the current control register so the destructor restores exactly the caller's mode; the
    // flags are ORed in, so the other control bits stay as they were.
    ScopedFlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#endif
};

/** Prewarm and Reset(…, 0) use blocks of this size when the host gives none. */
constexpr int defaultBlock = 4096;
} // namespace

DSP::DSP (int numInputChannels, int numOutputChannels, double expectedSampleRate)
    : numInputs (numInputChannels), numOutputs (numOutputChannels), expectedRate (expectedSampleRate)
{
}

double DSP::GetLoudness() const
{
    if (! loudness)
        throw std::logic_error ("This capture has no loudness.");
    return *loudness;
}

void DSP::Reset (double sampleRate, int maxBufferSize)
{
    ResetState (sampleRate, maxBufferSize);
    if (prewarmOnReset)
        prewarm();
}

void DSP::ResetState (double sampleRate, int maxBufferSize)
{
    hostRate = sampleRate;
    // Any non-positive size falls back to defaultBlock, so Reset(48000, 0) prepares 4096-frame
    // blocks.
    maxBlock = maxBufferSize > 0 ? maxBufferSize : defaultBlock;
    // Both are sized here so prewarm can feed blocks of maxBlock frames: silence has one zeroed
    // row per input channel, discard one per output channel.
    silence.assign ((size_t) numInputs, std::vector<NAM_SAMPLE> ((size_t) maxBlock, 0.0f));
    discard.assign ((size_t) numOutputs, std::vector<NAM_SAMPLE> ((size_t) maxBlock, 0.0f));
}

void DSP::prewarm()
{
    const auto samples = PrewarmSamples();
    // Returns at once for architectures whose PrewarmSamples is zero, or before any ResetState has
    // sized the buffers.
    if (samples <= 0 || maxBlock <= 0)
        return;
    std::vector<NAM_SAMPLE*> in, out;
    for (auto& channel : silence)
        in.push_back (channel.data());
    for (auto& channel : discard)
        out.push_back (channel.data());
    // Runs whole blocks only, so the total rounds up: 10000 samples with 4096-frame blocks take
    // three passes, 12288 frames.
    for (long done = 0; done < samples; done += maxBlock)
    {
        // Refilled before each pass so every block fed in is zeros, whatever the previous pass
        // left in the buffers.
        for (auto& channel : silence)
            std::fill (channel.begin(), channel.end(), 0.0f);
        process (in.data(), out.data(), maxBlock);
    }
}

void DSP::process (NAM_SAMPLE** input, NAM_SAMPLE** output, int numFrames)
{
    if (numFrames <= 0)
        return;
    const ScopedFlushDenormals flush;
    if (maxBlock <= 0)
    {
        // Never prepared: there are no buffers to run in, so the output is silence.
        for (int c = 0; c < numOutputs; ++c)
            std::fill (output[c], output[c] + numFrames, 0.0f);
        return;
    }
    // Splits into pieces of at most maxBlock: 10000 frames with maxBlock 4096 run as 4096, 4096
    // and 1808 frames at offsets 0, 4096 and 8192.
    for (int offset = 0; offset < numFrames; offset += maxBlock)
        processPiece (input, output, std::min (maxBlock, numFrames - offset), offset);
}

//==============================================================================
void verify_config_version (const std::string& version)
{
    int parts[3] = {};
    size_t start = 0;
    // Parses exactly three dot-separated parts; the last runs to the end of the string, so a
    // fourth dot or trailing text fails the digit check.
    for (int i = 0; i < 3; ++i)
    {
        const auto end = i < 2 ? version.find ('.', start) : version.size();
        // Rejects a missing dot, an empty part, or more than nine digits, which keeps std::stoi
        // inside int range.
        if (end == std::string::npos || end == start || end - start > 9)
            throw std::runtime_error ("Unsupported capture version " + version + ".");
        for (size_t p = start; p < end; ++p)
            if (version[p] < '0' || version[p] > '9')
                throw std::runtime_error ("Unsupported capture version " + version + ".");
        parts[i] = std::stoi (version.substr (start, end - start));
        start = end + 1;
    }
    const int major = parts[0], minor = parts[1], patch = parts[2];
    // Only 0.5.x through 0.7.x pass: 1.0.0 and 0.4.9 throw, while 0.6.3 is accepted silently.
    if (major > 0 || minor > 7 || (major == 0 && minor < 5))
        throw std::runtime_error ("Unsupported capture version " + version + ".");
    // 0.7.1 and later still load, with a warning on stderr.
    if (minor == 7 && patch > 0)
        std::fprintf (stderr, "Capture version %s is only partially supported.\n", version.c_str());
}

namespace
{
// Converts each entry through checkedFloat; a non-array throws before any model is built.
std::vector<float> readWeights (const nlohmann::json& weights)
{
    if (! weights.is_array())
        throw std::runtime_error ("A capture's \"weights\" must be a list of numbers.");
    std::vector<float> out;
    out.reserve (weights.size());
    for (const auto& w : weights)
        out.push_back (checkedFloat (w));
    return out;
}

int optionalInt (const nlohmann::json& config, const char* key, int fallback)
{
    const auto it = config.find (key);
    // An absent key and an explicit null both give the fallback; any other value goes through
    // checkedInt.
    return it == config.end() || it->is_null() ? fallback : checkedInt (*it);
}

void applyMetadata (DSP& dsp, const nlohmann::json& document)
{
    const auto it = document.find ("metadata");
    if (it == document.end() || ! it->is_object())
        return;
    const auto& metadata = *it;
    // A null loudness is treated as none; any other value is read with get<double>.
    if (metadata.contains ("loudness") && ! metadata["loudness"].is_null())
        dsp.SetLoudness (metadata["loudness"].get<double>());
    // A level no float can hold says nothing usable about the capture; it is left unknown.
    const auto level = [&metadata] (const char* key) -> const nlohmann::json*
    {
        const auto member = metadata.find (key);
        // A numeric level that does not fit a finite float counts as absent; any other present
        // value goes on to checkedFloat.
        if (member == metadata.end() || member->is_null() || (member->is_number() && ! finiteAsFloat (member->get<double>())))
            return nullptr;
        return &*member;
    };
    if (const auto* input = level ("input_level_dbu"))
        dsp.SetInputLevel (checkedFloat (*input));
    if (const auto* output = level ("output_level_dbu"))
        dsp.SetOutputLevel (checkedFloat (*output));
}
} // namespace

double expected_sample_rate (const nlohmann::json& document)
{
    const auto it = document.find ("sample_rate");
    // -1 marks an unknown rate, which GetExpectedSampleRate later reports unchanged.
    if (it == document.end() || it->is_null())
        return -1.0;
    return it->get<double>();
}

std::unique_ptr<DSP> get_dsp (const nlohmann::json& document, const DspLoadOptions& options)
{
    if (! document.is_object())
        throw std::runtime_error ("A capture document must be a JSON object.");
    // All four keys must be present before anything is read, and the error names the first one
    // missing.
    for (const char* key : { "version", "architecture", "config", "weights" })
        if (! document.contains (key))
            throw std::runtime_error (std::string ("The capture document has no \"") + key + "\".");

    // The version is checked before the architecture is looked at, so an unsupported version fails
    // even for a known architecture.
    verify_config_version (document["version"].get<std::string>());
    const auto architecture = document["architecture"].get<std::string>();
    const auto& config = document["config"];
    const auto rate = expected_sample_rate (document);

    std::unique_ptr<DSP> dsp;
    if (architecture == "Linear")
    {
        // Channel counts default to 1 when the config omits them or sets them to null.
        dsp = std::make_unique<Linear> (checkedInt (config.at ("receptive_field")), config.at ("bias").get<bool>(),
                                        optionalInt (config, "in_channels", 1), optionalInt (config, "out_channels", 1),
                                        readWeights (document["weights"]), rate);
    }
    else if (architecture == "LSTM")
    {
        dsp = std::make_unique<lstm::LSTM> (checkedInt (config.at ("num_layers")), checkedInt (config.at ("input_size")),
                                            checkedInt (config.at ("hidden_size")), optionalInt (config, "in_channels", 1),
                                            optionalInt (config, "out_channels", 1), readWeights (document["weights"]), rate);
    }
    else if (architecture == "WaveNet")
    {
        dsp = wavenet::build (document, rate, options);
    }
    else if (architecture == "SlimmableContainer")
    {
        dsp = std::make_unique<SlimmableContainer> (document, rate, options);
    }
    else if (architecture == "ConvNet")
    {
        throw std::runtime_error ("ConvNet captures are not supported by this engine.");
    }
    else
    {
        throw std::runtime_error ("Unknown capture architecture \"" + architecture + "\".");
    }

    // Every branch that reaches here has set dsp; the others have thrown.
    applyMetadata (*dsp, document);
    // The option is stored on the model, so it takes effect at each later Reset.
    dsp->SetPrewarmOnReset (options.prewarm);
    return dsp;
}

std::unique_ptr<DSP> get_dsp (const std::filesystem::path& file, const DspLoadOptions& options)
{
    // Opened in binary so the parser sees the bytes unchanged; parse errors come from the JSON
    // library.
    std::ifstream stream (file, std::ios::binary);
    if (! stream)
        throw std::runtime_error ("Cannot open " + file.string() + ".");
    return get_dsp (nlohmann::json::parse (stream), options);
}

} // namespace nam
