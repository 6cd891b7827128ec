#include "dsp/CabinetBackend.h"

#include "dsp/CabinetResponses.h"
#include "dsp/PartitionedConvolution.h"
#include "platform/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <numeric>

namespace ombrel
{
namespace
{
constexpr const char* modelNames[CabinetBackend::slotCount] {
    "Open 2x12", "Closed 4x12", "", "Compact 1x10", "Vintage 1x12", "Blue 2x12", "Modern 2x12", "Vintage 4x12", "Modern 4x12",
};

// A user response loses everything quieter than -80 dBFS at both ends before it is normalised.
constexpr float trimThreshold = 1.0e-4f;

/** A response as it was read, before it meets a device rate and block size. */
struct ResponseSource
{
    juce::AudioBuffer<float> samples;
    double rate = 48000.0;
    /** A user response is brought to one loudness; a built-in one keeps its designed level. */
    bool normalise = false;
};

/** The response without the samples below the trim threshold at either end, in every channel. A
    response with none above it keeps one silent sample. */
juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& response)
{
    const auto channels = response.getNumChannels();
    const auto length = response.getNumSamples();
    const auto loud = [] (float x) { return std::abs (x) >= trimThreshold; };

    auto skipFront = length, skipBack = length;
    for (int c = 0; c < channels; ++c)
    {
        const auto* begin = response.getReadPointer (c);
        const auto* end = begin + length;
        skipFront = std::min (skipFront, (int) std::distance (begin, std::find_if (begin, end, loud)));
        skipBack = std::min (skipBack, (int) std::distance (std::make_reverse_iterator (end),
                                                           std::find_if (std::make_reverse_iterator (end),
                                                                         std::make_reverse_iterator (begin), loud)));
    }
    if (skipFront == length)
    {
        juce::AudioBuffer<float> silent (channels, 1);
        silent.clear();
        return silent;
    }

    juce::AudioBuffer<float> result (channels, std::max (1, length - skipFront - skipBack));
    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, response, c, skipFront, result.getNumSamples());
    return result;
}

/** The response at another rate, through the framework's interpolating resampler (low-passed when
    the rate goes down), as long as it lasts at the new rate. */
juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& response, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return response;

    const auto ratio = fromRate / toRate;
    juce::AudioBuffer<float> original (response);
    juce::MemoryAudioSource memory (original, false);
    juce::ResamplingAudioSource resampler (&memory, false, response.getNumChannels());
    const auto length = juce::roundToInt (std::max (1.0, response.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, fromRate);

    juce::AudioBuffer<float> result (response.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &result, 0, length });
    return result;
}

/** Scales every channel alike so that the most energetic one has an energy of 0.125² (summed in float);
    a response with almost none is left as it is. */
void normalise (juce::AudioBuffer<float>& response)
{
    float largest = 0.0f;
    for (int c = 0; c < response.getNumChannels(); ++c)
    {
        const auto* x = response.getReadPointer (c);
        largest = std::max (largest, std::accumulate (x, x + response.getNumSamples(), 0.0f,
                                                      [] (float sum, float v) { return sum + v * v; }));
    }
    if (largest >= 1.0e-8f)
        response.applyGain (0.125f / std::sqrt (largest));
}

/** The engine that plays `source` at the device rate, for blocks of up to `blockSize` samples. */
std::unique_ptr<PartitionedConvolution> makeEngine (const ResponseSource& source, double sampleRate, int blockSize)
{
    auto response = resampled (source.samples, source.rate, sampleRate);
    if (source.normalise)
        normalise (response);
    else
        response.applyGain ((float) (source.rate / sampleRate)); // the same level at every rate
    return std::make_unique<PartitionedConvolution> (response, blockSize);
}
} // namespace

/** A user response: what was read, the engine built from it, and its name. */
struct CabinetBackend::UserResponse
{
    ResponseSource source;
    std::unique_ptr<PartitionedConvolution> engine;
    juce::String name;
};

void CabinetBackend::UserResponseDeleter::operator() (UserResponse* response) const noexcept
{
    delete response;
}

struct CabinetBackend::Impl
{
    /** The built-in responses' engines; slot 2 stays empty (the user's response lives in `user`). */
    std::array<std::unique_ptr<PartitionedConvolution>, slotCount> slots;
    /** The installed user response, owned here. */
    PendingResponse user;
    /** The same response as the audio thread finds it. A load publishes its response with this one store; the
        response it replaces goes back to the loader, which keeps it until no callback can still be running it. */
    std::atomic<UserResponse*> playingUser { nullptr };
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::atomic<int> mode { 0 };
    bool prepared = false;
    juce::String irName;

    /** The engine of a slot: the user's response in slot 2 (null while none is loaded). */
    PartitionedConvolution* engineOf (int slot) const noexcept
    {
        if (slot != userSlot)
            return slots[(size_t) slot].get();
        auto* playing = playingUser.load();
        return playing != nullptr ? playing->engine.get() : nullptr;
    }
};

CabinetBackend::CabinetBackend() : impl (std::make_unique<Impl>())
{
}

CabinetBackend::~CabinetBackend() = default;

void CabinetBackend::prepare (double sampleRate, int blockSize)
{
    auto& d = *impl;
    d.sampleRate = std::max (sampleRate, 8000.0);
    d.blockSize = std::max (blockSize, 1);

    for (int slot = 0; slot < slotCount; ++slot)
        if (slot != userSlot)
            d.slots[(size_t) slot] = makeEngine ({ originalCabinetResponse (slot), 48000.0, false }, d.sampleRate, d.blockSize);
    if (d.user != nullptr)
        d.user->engine = makeEngine (d.user->source, d.sampleRate, d.blockSize);
    d.prepared = true;
}

juce::Result CabinetBackend::load (const juce::File& file)
{
    PendingResponse built;
    auto result = build (file, built);
    if (result.wasOk())
        install (std::move (built)); // the replaced response goes with this scope
    return result;
}

juce::Result CabinetBackend::build (const juce::File& file, PendingResponse& built) const
{
    const auto& d = *impl;
    const auto fail = [] (const juce::String& message) { return juce::Result::fail (message); };

    if (! file.existsAsFile())
        return fail ("IR file was not found.");
    if (! file.getFileExtension().equalsIgnoreCase (".wav"))
        return fail ("Choose a mono or stereo WAV cabinet impulse response.");

    const auto* incomplete = "The WAV impulse response is incomplete or unreadable.";
    const auto* undecodable = "This WAV impulse response could not be decoded.";
    const auto* unsupportedLayout = "Use a mono/stereo WAV IR at 8-384 kHz.";
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return fail (undecodable);
    // The framework's reader allocates whatever a chunk header claims, so the headers are checked first.
    using platform::audiofile::Verdict;
    const auto layout = platform::audiofile::check (*stream);
    if (layout.verdict == Verdict::damaged)
        return fail (incomplete);
    if (layout.verdict == Verdict::unsupportedChannels)
        return fail (unsupportedLayout);
    if (layout.verdict != Verdict::readable || ! stream->setPosition (0))
        return fail (undecodable);

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return fail (undecodable);

    const auto rate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2 || reader->lengthInSamples < 1 || ! (rate >= 8000.0 && rate <= 384000.0))
        return fail (unsupportedLayout);
    if (reader->lengthInSamples > (juce::int64) std::floor (rate * 0.5))
        return fail ("Cabinet IRs must be 500 ms or shorter. This file is too long.");

    // The framework's reader pads a data chunk that claims more than the file holds with zeros, so
    // a cut file would load as a different, silently shortened response.
    const auto length = (int) reader->lengthInSamples;
    const auto bytesPerFrame = (juce::int64) channels * (juce::int64) ((reader->bitsPerSample + 7) / 8);
    if (layout.dataOffset < 0 || layout.dataOffset + (juce::int64) length * bytesPerFrame > file.getSize())
        return fail (incomplete);

    juce::AudioBuffer<float> response (channels, length);
    if (! reader->read (&response, 0, length, 0, true, channels > 1))
        return fail (incomplete);

    double energy = 0.0;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < length; ++n)
        {
            const auto x = response.getSample (c, n);
            if (! std::isfinite (x))
                return fail ("The IR contains invalid audio samples.");
            energy += (double) x * (double) x;
            peak = std::max (peak, std::abs (x));
        }
    if (energy < 1.0e-15)
        return fail ("This impulse response is silent.");

    // A quiet response would be trimmed away entirely and play silence; normalisation follows anyway, so
    // raising it to full scale first changes nothing else.
    if (peak < trimThreshold)
        response.applyGain (1.0f / peak);

    try
    {
        PendingResponse fresh (new UserResponse());
        fresh->source = { trimmed (response), rate, true };
        fresh->engine = makeEngine (fresh->source, d.sampleRate, d.blockSize);
        fresh->name = file.getFileNameWithoutExtension();
        built = std::move (fresh);
    }
    catch (const std::exception& e)
    {
        return fail ("Could not prepare IR: " + juce::String (e.what()));
    }
    return juce::Result::ok();
}

CabinetBackend::PendingResponse CabinetBackend::install (PendingResponse built) noexcept
{
    auto& d = *impl;
    jassert (built != nullptr);
    // Swaps only: the old name stays in the installed response's carrier and is freed with it later.
    std::swap (d.irName, built->name);
    std::swap (d.user, built);
    // One store hands the audio thread the whole new response.
    d.playingUser.store (d.user.get());
    return built;
}

void CabinetBackend::unload()
{
    auto& d = *impl;
    d.playingUser.store (nullptr);
    d.irName = {};
    d.user.reset();
}

void CabinetBackend::reset()
{
    for (auto& slot : impl->slots)
        if (slot != nullptr)
            slot->reset();
    if (auto* playing = impl->playingUser.load())
        playing->engine->reset();
}

void CabinetBackend::setMode (int newMode) noexcept
{
    impl->mode.store (juce::jlimit (0, slotCount - 1, newMode), std::memory_order_relaxed);
}

int CabinetBackend::mode() const noexcept
{
    return impl->mode.load (std::memory_order_relaxed);
}

bool CabinetBackend::isLoaded() const noexcept
{
    return impl->playingUser.load() != nullptr;
}

int CabinetBackend::latencySamples() const noexcept
{
    // Every engine answers each sample in the call that brings it.
    return 0;
}

juce::String CabinetBackend::name() const
{
    const auto m = mode();
    if (m == userSlot)
        return impl->irName;
    if (m >= 0 && m < slotCount)
        return juce::String ("Quillbeck ") + modelNames[m];
    return "Quillbeck Cabinet";
}

void CabinetBackend::process (juce::AudioBuffer<float>& buffer) noexcept
{
    auto& d = *impl;
    // One response for the whole call, whatever a loader installs meanwhile.
    auto* engine = d.prepared ? d.engineOf (mode()) : nullptr;
    if (engine == nullptr)
    {
        buffer.clear();
        return;
    }

    // The engines convolve two channels; a rig buffer never has more.
    const auto channels = std::min (buffer.getNumChannels(), PartitionedConvolution::channelCount);
    const auto total = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int start = 0; start < total; start += d.blockSize)
    {
        float* chunk[PartitionedConvolution::channelCount] {};
        for (int c = 0; c < channels; ++c)
            chunk[c] = data[c] + start;
        engine->process (chunk, channels, std::min (d.blockSize, total - start));
    }
}

} // namespace ombrel
