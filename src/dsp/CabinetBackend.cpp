#include "dsp/CabinetBackend.h"

#include "dsp/CabinetResponses.h"
#include "dsp/FftwBinding.h"
#include "platform/AudioFileCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cmath>
#include <exception>

namespace ombrel
{
namespace
{
using juce::dsp::Convolution;

constexpr const char* modelNames[CabinetBackend::slotCount] {
    "Open 2x12", "Closed 4x12", "", "Compact 1x10", "Vintage 1x12", "Blue 2x12", "Modern 2x12", "Vintage 4x12", "Modern 4x12",
};

// The framework trims everything quieter than -80 dBFS from both ends before it normalises.
constexpr float trimThreshold = 1.0e-4f;
} // namespace

/** A user response's engine with the queue it loads through; the queue outlives the engine. */
struct CabinetBackend::UserResponse
{
    juce::dsp::ConvolutionMessageQueue queue { 16 };
    Convolution engine { Convolution::Latency { 0 }, queue };
    juce::String name;
};

void CabinetBackend::UserResponseDeleter::operator() (UserResponse* response) const noexcept
{
    delete response;
}

struct CabinetBackend::Impl
{
    juce::dsp::ConvolutionMessageQueue loaderQueue { 64 };
    std::array<std::unique_ptr<Convolution>, slotCount> slots;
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

    Impl()
    {
        for (auto& slot : slots)
            slot = makeEngine();
    }

    std::unique_ptr<Convolution> makeEngine()
    {
        return std::make_unique<Convolution> (Convolution::Latency { 0 }, loaderQueue);
    }

    juce::dsp::ProcessSpec spec() const { return { sampleRate, (juce::uint32) blockSize, 2 }; }

    /** The engine of a slot: the user's response in slot 2 while one is loaded. */
    Convolution& engineOf (int slot) noexcept
    {
        auto* playing = playingUser.load();
        return slot == userSlot && playing != nullptr ? playing->engine : *slots[(size_t) slot];
    }
};

CabinetBackend::CabinetBackend() : impl (std::make_unique<Impl>())
{
    // Takes the allocation-free FFTW binding into every program with a cabinet.
    static_cast<void> (fftwBinding::plansMade());
}

CabinetBackend::~CabinetBackend() = default;

void CabinetBackend::prepare (double sampleRate, int blockSize)
{
    auto& d = *impl;
    d.sampleRate = std::max (sampleRate, 8000.0);
    d.blockSize = std::max (blockSize, 1);

    // Loading before preparing lets the framework build each engine synchronously inside prepare.
    for (int slot = 0; slot < slotCount; ++slot)
    {
        if (slot == userSlot)
            continue;
        auto response = originalCabinetResponse (slot);
        d.slots[(size_t) slot]->loadImpulseResponse (std::move (response), 48000.0, Convolution::Stereo::no,
                                                     Convolution::Trim::no, Convolution::Normalise::no);
    }

    for (auto& slot : d.slots)
        slot->prepare (d.spec());
    if (d.user != nullptr)
        d.user->engine.prepare (d.spec());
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
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return fail (undecodable);
    // The framework's reader allocates whatever a chunk header claims, so the headers are checked first.
    using platform::audiofile::Verdict;
    const auto layout = platform::audiofile::check (*stream);
    if (layout.verdict == Verdict::damaged)
        return fail (incomplete);
    if (layout.verdict != Verdict::readable || ! stream->setPosition (0))
        return fail (undecodable);

    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return fail (undecodable);

    const auto rate = reader->sampleRate;
    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2 || reader->lengthInSamples < 1 || ! (rate >= 8000.0 && rate <= 384000.0))
        return fail ("Use a mono/stereo WAV IR at 8-384 kHz.");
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
        // On its own fresh queue the load command always finds room, and prepare carries it out at once.
        PendingResponse fresh (new UserResponse());
        fresh->engine.loadImpulseResponse (std::move (response), rate,
                                           channels == 2 ? Convolution::Stereo::yes : Convolution::Stereo::no,
                                           Convolution::Trim::yes, Convolution::Normalise::yes);
        fresh->engine.prepare (d.spec());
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
    d.slots[userSlot] = d.makeEngine();
    if (d.prepared)
        d.slots[userSlot]->prepare (d.spec());
}

void CabinetBackend::reset()
{
    for (auto& slot : impl->slots)
        slot->reset();
    if (auto* playing = impl->playingUser.load())
        playing->engine.reset();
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
    return impl->engineOf (mode()).getLatency();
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
    const auto m = mode();
    // One response for the whole call, whatever a loader installs meanwhile.
    auto* playing = d.playingUser.load();
    if (! d.prepared || (m == userSlot && playing == nullptr))
    {
        buffer.clear();
        return;
    }

    // The slots are prepared for stereo; a rig buffer never has more channels.
    const auto channels = (size_t) std::min (buffer.getNumChannels(), 2);
    const auto total = buffer.getNumSamples();
    if (channels == 0 || total == 0)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, channels);
    auto& slot = m == userSlot ? playing->engine : *d.slots[(size_t) m];
    for (int start = 0; start < total; start += d.blockSize)
    {
        auto chunk = block.getSubBlock ((size_t) start, (size_t) std::min (d.blockSize, total - start));
        slot.process (juce::dsp::ProcessContextReplacing<float> (chunk));
    }
}

} // namespace ombrel
