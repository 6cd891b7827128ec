/*
 * Loads a neural capture file off the audio thread and runs it in real time. build() reads and
 * checks the JSON, creates the model, resets it for the back-end's rate and block size and wraps
 * it in a Capture. install() swaps that capture into Impl::owned and publishes its raw pointer
 * through Impl::playing, which process() loads once per call. prepare() and reset() resize and
 * re-prepare the owned capture, leaving it not ready on a rate mismatch or a failed preparation.
 * process() averages the channels, ramps calibration gains around the model in chunks of the
 * prepared block size, and goes silent on a model exception or a non-finite sample.
 */
#include "dsp/NamBackend.h"

#include "dsp/NamDocumentChecks.h"
#include "nam/dsp.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ombrel
{
namespace
{
// The largest file build() and inspectCalibration() will read; larger files are refused before any
// byte is loaded.
constexpr juce::int64 maxNamFileBytes = 104'857'600;
/** The run-time state a capture may need at the prepared block size. */
constexpr std::size_t maxModelStateBytes = std::size_t (1) << 30;
// Shared by reset() and build() so both refuse an oversized model state with the same text.
constexpr const char* limitsMessage = "NAM dimensions exceed this release's supported limits.";

/** A linear ramp towards a target, stepping once per sample. A new target that is approximately the present one
    does not restart the ramp. */
class LinearGain
{
public:
    // Takes effect at the next setTarget(); a ramp already running keeps its step.
    void setRampLength (int steps) { rampLength = steps; }
    int getRampLength() const { return rampLength; }

    void setCurrentAndTarget (float value)
    {
        current = target = value;
        countdown = 0;
    }

    // Starts a new ramp from wherever the gain is now, so a target change in mid-ramp does not
    // jump.
    void setTarget (float value)
    {
        if (approximatelyEqual (value, target))
            return;
        // A ramp length below 1 means no smoothing: the gain jumps straight to the value.
        if (rampLength < 1)
        {
            setCurrentAndTarget (value);
            return;
        }
        target = value;
        countdown = rampLength;
        // With current 1, target 0.5 and a ramp of 1440 steps, step is −0.5/1440 per sample.
        step = (target - current) / (float) countdown;
    }

    float next()
    {
        if (countdown <= 0)
            return target;
        --countdown;
        // The last step lands exactly on the target, so rounding in the repeated additions leaves
        // no residue.
        current = countdown > 0 ? current + step : target;
        return current;
    }

    float getTarget() const { return target; }

private:
    static bool approximatelyEqual (float a, float b)
    {
        const float difference = std::abs (a - b);
        // Equal within the smallest normal float in absolute terms, or within one epsilon relative
        // to the larger magnitude.
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    // Starts at unity with no ramp pending, so next() returns 1 until a target is set.
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int countdown = 0, rampLength = 0;
};

/** Gain of a level difference in dB; -100 dB and below is silence. */
float gainFromDb (double db)
{
    // For example −6 dB gives about 0.501 and +6 dB about 1.995.
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
}

// A reference level outside −24 to +36 dBu, or non-finite, makes calibrated modes unusable.
bool validReference (float referenceDbu)
{
    return std::isfinite (referenceDbu) && referenceDbu >= -24.0f && referenceDbu <= 36.0f;
}

nlohmann::json parseDocument (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        throw std::runtime_error ("NAM file could not be read.");
    const auto* begin = static_cast<const char*> (bytes.getData());
    // Exceptions enabled and comments not allowed: malformed JSON throws, and callers turn that
    // into an error result.
    return nlohmann::json::parse (begin, begin + bytes.getSize(), nullptr, true, false);
}
} // namespace

//==============================================================================
/** A capture with all the state that runs it. Once installed, only the audio thread touches its buffers, gains
    and model state; the message thread reads only what never changes after the build. */
struct NamBackend::Capture
{
    std::unique_ptr<nam::DSP> model;
    Calibration calibration;
    double sampleRate = 48000.0;
    juce::String name;
    /** Carries the replaced error text away. */
    juce::String error;
    std::vector<float> inputBuffer;
    std::vector<float> outputBuffer;
    LinearGain inputGain;
    LinearGain outputGain;
    std::atomic<bool> ready { false };
    std::atomic<bool> runtimeFailure { false };

    /** Sizes the work buffers and the calibration ramps for a rate and a block size. */
    void size (double rate, int blockSize)
    {
        for (auto* gain : { &inputGain, &outputGain })
        {
            // Ramps last 30 ms: 1440 steps at 48 kHz. Both gains restart at unity.
            gain->setRampLength ((int) std::floor (0.03 * rate));
            gain->setCurrentAndTarget (1.0f);
        }
        // The buffer size fixes the chunk length process() uses, so it must match the prepared
        // block size.
        inputBuffer.assign ((size_t) blockSize, 0.0f);
        outputBuffer.assign ((size_t) blockSize, 0.0f);
    }

    /** Stops the model for good after a fault: silence until the next load or preparation. */
    void fail (juce::AudioBuffer<float>& buffer)
    {
        // Flags are stored before the buffer is cleared so the message thread sees the failure by
        // the time silence plays.
        runtimeFailure.store (true, std::memory_order_release);
        ready.store (false, std::memory_order_release);
        buffer.clear();
    }
};

// Shared state behind NamBackend. owned holds the capture's lifetime; playing is the pointer the
// audio thread reads.
struct NamBackend::Impl
{
    /** The installed capture, owned here. */
    PendingCapture owned;
    /** The same capture as the audio thread finds it. A load publishes its capture with this one store; the
        capture it replaces goes back to the loader, which keeps it until no callback can still be running it. */
    std::atomic<Capture*> playing { nullptr };
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::atomic<bool> calibrationUnavailable { false };
    juce::String errorText;

    // With nothing loaded the expected rate reads as 48 kHz.
    double modelSampleRate() const { return owned != nullptr ? owned->sampleRate : 48000.0; }

    juce::String rateError() const
    {
        return "This NAM model needs " + juce::String (modelSampleRate()) + " Hz. Choose that sample rate in Audio Settings (current: "
               + juce::String (sampleRate) + " Hz). Quillbeck does not resample NAM models yet.";
    }
};

NamBackend::NamBackend() : impl (std::make_unique<Impl>()) {}

NamBackend::~NamBackend() = default;

void NamBackend::prepare (double sampleRate, int blockSize)
{
    auto& d = *impl;
    // Clamped so a zero or negative rate or block size from the host never reaches the model or
    // the buffers.
    d.sampleRate = std::max (sampleRate, 8000.0);
    d.blockSize = std::max (blockSize, 1);
    // Resizes before reset() so the model is re-prepared against buffers of the new block size.
    if (d.owned != nullptr)
        d.owned->size (d.sampleRate, d.blockSize);
    reset();
}

void NamBackend::reset()
{
    auto& d = *impl;
    // The calibration flag is cleared even with nothing loaded; the next process() call sets it
    // again if still unusable.
    d.calibrationUnavailable.store (false, std::memory_order_release);
    auto* capture = d.owned.get();
    if (capture == nullptr)
        return;
    // A failed model recovers here: both flags clear and only a successful preparation below sets
    // ready again.
    capture->ready.store (false, std::memory_order_release);
    capture->runtimeFailure.store (false, std::memory_order_release);
    // A difference under half a hertz counts as the same rate; as a negated comparison, a NaN
    // difference counts as a mismatch. At 44.1 kHz with a 48 kHz model the capture stays not ready
    // with the rate error.
    if (! (std::abs (d.sampleRate - capture->sampleRate) < 0.5))
    {
        d.errorText = d.rateError();
        return;
    }
    try
    {
        // Checked before Reset() so a model whose state at this block size would exceed 1 GiB is
        // never allocated.
        if (capture->model->StateBytes (d.blockSize) > maxModelStateBytes)
            throw std::runtime_error (limitsMessage);
        capture->model->Reset (d.sampleRate, d.blockSize);
        d.errorText = {};
        capture->ready.store (true, std::memory_order_release);
    }
    catch (const std::exception& e)
    {
        d.errorText = "NAM could not prepare: " + juce::String (e.what());
    }
    catch (...)
    {
        d.errorText = "NAM could not prepare this model.";
    }
}

void NamBackend::CaptureDeleter::operator() (Capture* capture) const noexcept
{
    delete capture;
}

juce::Result NamBackend::load (const juce::File& file)
{
    PendingCapture built;
    auto result = build (file, built);
    if (result.wasOk())
        install (std::move (built)); // the replaced model goes with this scope
    return result;
}

juce::Result NamBackend::build (const juce::File& file, PendingCapture& built) const
{
    const auto& d = *impl;
    if (! file.existsAsFile())
        return juce::Result::fail ("NAM file was not found.");
    if (! file.hasFileExtension (".nam"))
        return juce::Result::fail ("Choose a .nam model file.");
    // Cheap file checks come first so nothing is read for a missing, misnamed or oversized file.
    if (file.getSize() > maxNamFileBytes)
        return juce::Result::fail ("NAM file exceeds the 100 MB limit.");

    try
    {
        const auto document = parseDocument (file);
        // Everything below walks the document; refuse absurd nesting before anything recurses into it.
        if (namchecks::nestingDepth (document) > namchecks::maxJsonNesting)
            namchecks::invalidModel ("NAM has an incomplete or excessively nested model structure.");
        // Tested before validateNam(), which would otherwise refuse ConvNet as an unknown
        // architecture with a less specific text.
        if (namchecks::usesConvNet (document))
            return juce::Result::fail ("ConvNet NAM models are not supported for live audio yet. Choose a WaveNet, LSTM or A2 model.");
        namchecks::validateNam (document, 0);

        auto model = nam::get_dsp (document, nam::DspLoadOptions { false });
        // A null model or anything other than one input and one output channel is refused before
        // its rate is read.
        if (model == nullptr || model->NumInputChannels() != 1 || model->NumOutputChannels() != 1)
            return juce::Result::fail ("This release supports mono guitar NAM models (1 input, 1 output).");
        auto rate = model->GetExpectedSampleRate();
        if (! std::isfinite (rate))
            return juce::Result::fail ("NAM model has an invalid sample rate.");
        // A zero or negative rate from the model is taken as 48 kHz.
        if (rate <= 0.0)
            rate = 48000.0;
        // Unlike reset(), build refuses a rate mismatch outright instead of keeping the model
        // unready.
        if (! (std::abs (rate - d.sampleRate) < 0.5))
            return juce::Result::fail ("This NAM model needs " + juce::String (rate)
                                       + " Hz. Set that sample rate in Audio Settings, then load the model again.");
        // The checked dimensions can still describe histories of many GiB: refuse before allocating them.
        if (model->StateBytes (d.blockSize) > maxModelStateBytes)
            namchecks::invalidModel (limitsMessage);

        // The model is reset at the back-end's current rate and block size before it is ever
        // published.
        model->Reset (d.sampleRate, d.blockSize);

        PendingCapture capture (new Capture());
        capture->model = std::move (model);
        capture->calibration = namchecks::calibrationFrom (document);
        capture->sampleRate = rate;
        capture->name = file.getFileNameWithoutExtension();
        capture->size (d.sampleRate, d.blockSize);
        // Marked ready before install() publishes it, so the first process() call after the swap
        // can run it.
        capture->ready.store (true, std::memory_order_release);
        built = std::move (capture);
        return juce::Result::ok();
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail ("Could not load NAM: " + juce::String (e.what()));
    }
    catch (...)
    {
        return juce::Result::fail ("Could not load this NAM model.");
    }
}

NamBackend::PendingCapture NamBackend::install (PendingCapture built) noexcept
{
    auto& d = *impl;
    jassert (built != nullptr);
    // One store hands the audio thread the whole new capture: it plays either the old one or the new one.
    std::swap (d.owned, built);
    // Published after the swap so playing points at the capture owned now; built now holds the
    // replaced one.
    d.playing.store (d.owned.get());
    if (built != nullptr)
        std::swap (d.errorText, built->error);
    else
        d.errorText = {};
    d.calibrationUnavailable.store (false, std::memory_order_release);
    return built;
}

void NamBackend::unload()
{
    auto& d = *impl;
    // playing is cleared before the capture is destroyed so it never points at freed memory.
    d.playing.store (nullptr);
    d.owned.reset();
    d.calibrationUnavailable.store (false, std::memory_order_release);
    d.errorText = {};
}

bool NamBackend::isLoaded() const
{
    // Reads the published pointer, not owned, so it reports what the audio thread would play.
    const auto* capture = impl->playing.load();
    return capture != nullptr && capture->ready.load (std::memory_order_acquire);
}

bool NamBackend::runtimeFailed() const
{
    const auto* capture = impl->playing.load();
    return capture != nullptr && capture->runtimeFailure.load (std::memory_order_acquire);
}

double NamBackend::expectedSampleRate() const { return impl->modelSampleRate(); }
juce::String NamBackend::name() const { return impl->owned != nullptr ? impl->owned->name : juce::String(); }
NamBackend::Calibration NamBackend::calibration() const { return impl->owned != nullptr ? impl->owned->calibration : Calibration(); }

juce::String NamBackend::error() const
{
    if (impl->calibrationUnavailable.load (std::memory_order_acquire))
        return "NAM calibration needs valid input/output metadata and a known signal reference. Select Raw or another capture.";
    if (runtimeFailed())
        return "NAM processing stopped because this model returned invalid audio. Reload the model or choose another amp.";
    return impl->errorText;
}

NamBackend::Calibration NamBackend::inspectCalibration (const juce::File& file)
{
    try
    {
        // Any read, parse or range problem gives empty calibration instead of an exception.
        if (! file.existsAsFile() || file.getSize() > maxNamFileBytes)
            return {};
        return namchecks::calibrationFrom (parseDocument (file));
    }
    catch (...)
    {
        return {};
    }
}

void NamBackend::process (juce::AudioBuffer<float>& buffer, int calibrationMode, float referenceDbu)
{
    auto& d = *impl;
    // One capture for the whole call, whatever a loader installs meanwhile.
    auto* capture = d.playing.load();

    // 1. and 2. Calibration gains.
    float inputTarget = 1.0f, outputTarget = 1.0f;
    static const Calibration uncalibrated;
    // Without a capture the levels are empty, so modes 1 and 2 come out unusable even before the
    // capture is checked.
    const auto& levels = capture != nullptr ? capture->calibration : uncalibrated;
    // Mode 0 always runs at unity gain; any mode other than 0, 1 or 2 is unusable.
    bool usable = calibrationMode == 0;
    if (calibrationMode == 1 && levels.inputLevelDbu && validReference (referenceDbu))
    {
        // Reference 12 dBu and input level 18 dBu give −6 dB, a gain of about 0.501.
        inputTarget = gainFromDb ((double) referenceDbu - (double) *levels.inputLevelDbu);
        usable = true;
    }
    else if (calibrationMode == 2 && levels.inputLevelDbu && levels.outputLevelDbu && validReference (referenceDbu))
    {
        inputTarget = gainFromDb ((double) referenceDbu - (double) *levels.inputLevelDbu);
        // The output gain is the mirror image: output level minus reference.
        outputTarget = gainFromDb ((double) *levels.outputLevelDbu - (double) referenceDbu);
        usable = true;
    }
    // Unusable calibration silences the block and raises the flag that error() reports first.
    if (! usable)
    {
        d.calibrationUnavailable.store (true, std::memory_order_release);
        buffer.clear();
        return;
    }
    d.calibrationUnavailable.store (false, std::memory_order_release);

    // 3. Nothing to run.
    const int channels = buffer.getNumChannels();
    if (capture == nullptr || ! capture->ready.load (std::memory_order_acquire) || channels == 0
        || capture->inputBuffer.empty())
    {
        buffer.clear();
        return;
    }
    auto& c = *capture;
    // Targets are set each call; an unchanged target leaves a running ramp undisturbed.
    c.inputGain.setTarget (inputTarget);
    c.outputGain.setTarget (outputTarget);

    // 4. Chunks of at most the prepared block size: mono sum in, the same signal on every channel out.
    const int total = buffer.getNumSamples();
    const int chunkLength = (int) c.inputBuffer.size();
    // Dividing by the channel count averages the channels, so a stereo signal identical on both
    // sides keeps its level.
    const float channelScale = 1.0f / (float) channels;
    for (int start = 0; start < total; start += chunkLength)
    {
        // With a prepared block of 512 and a call of 1200 samples the chunks are 512, 512 and 176.
        const int length = std::min (chunkLength, total - start);
        for (int i = 0; i < length; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < channels; ++k)
                sum += buffer.getSample (k, start + i);
            // The input gain advances once per sample, so a ramp spans chunks and calls without
            // restarting.
            c.inputBuffer[(size_t) i] = sum * channelScale * c.inputGain.next();
        }

        try
        {
            float* in = c.inputBuffer.data();
            float* out = c.outputBuffer.data();
            c.model->process (&in, &out, length);
        }
        catch (...)
        {
            // Any exception from the model stops this capture until the next reset or load.
            c.fail (buffer);
            return;
        }

        for (int i = 0; i < length; ++i)
        {
            const float y = c.outputBuffer[(size_t) i] * c.outputGain.next();
            // A non-finite sample clears the whole buffer, including chunks already written, and
            // stops the capture.
            if (! std::isfinite (y))
            {
                c.fail (buffer);
                return;
            }
            for (int k = 0; k < channels; ++k)
                buffer.setSample (k, start + i, y);
        }
    }
}

} // namespace ombrel
