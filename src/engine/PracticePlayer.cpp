/*
 * Decodes a chosen backing track on a worker thread, renders a tempo-stretched stereo rendition of
 * it and mixes that rendition into the audio output one sample at a time. The message thread
 * records a request under the lock and raises a counter. run() takes the newest request, and
 * decode() and render() check stale() between chunks, so a newer request or shutdown abandons the
 * work. A finished Clip is kept in the clips list and offered through pendingClip; begin() adopts
 * it by exchange and publishes its id in clipInUse, which retireClips() uses to free older
 * renditions on the worker.
 */
#include "engine/PracticePlayer.h"

#include <algorithm>
#include <cmath>

#include <SoundTouch.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "platform/AudioFileCheck.h"

namespace ombrel
{
namespace
{
// Frames per pass for decoding, drawing the overview and stretching, and the size of the
// interleaved staging chunk (4096 frames, 8192 floats).
constexpr int chunkFrames = 4096;
// Slack added to each rendition's estimated frame count; it is used both for the reserve and for
// the memory check.
constexpr int reserveFrames = 8192;
constexpr double lowestSourceRate = 8000.0;
constexpr double highestSourceRate = 192000.0;
// At 192 kHz, 360 s is 69,120,000 frames, which is above largestFrames (33,554,432), so the frame
// cap rejects such a track first. At 48 kHz, 17,280,000 frames passes both limits.
constexpr double longestSeconds = 360.0;
constexpr std::int64_t largestFrames = (std::int64_t { 1 } << 28) / 8;

const char* const unsupportedText =
    "Choose supported audio up to six minutes long, or a shorter track at high sample rates.";
const char* const unreadableText = "Could not decode the backing track.";
const char* const channelsText = "This track's channel layout cannot be played. Choose audio with 1 to 64 channels.";
static_assert (platform::audiofile::maxChannels == 64, "the channels text names the limit");
const char* const tooLargeText = "This track needs too much memory. Use a shorter backing track.";
const char* const silentText = "No playable audio in this track.";

// One-pole coefficient with a 5 ms time constant. At 48 kHz it is 1 - exp(-1/240) ≈ 0.00416, so
// the gain covers about 63 % of the remaining distance in 240 samples.
float smoothingCoefficient (double outputRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (outputRate * 0.005)));
}

// Example: 480,000 source frames at speed 0.5 give 960,000 + 8192 = 968,192 frames. The speed is
// at least 0.5 after load() clamps it.
std::int64_t renditionFrames (std::int64_t sourceFrames, float speed) noexcept
{
    return (std::int64_t) std::ceil ((double) sourceFrames / (double) speed) + reserveFrames;
}

/** Seconds of the source track to frames of a rendition, with a negative time taken as 0. */
double framesAt (double seconds, const PracticePlayer::Clip& clip) noexcept
{
    // Rendition frames are source frames divided by the speed: 10 s at 44,100 Hz and speed 0.5 is
    // frame 882,000. Times past the track clamp to its duration.
    return clip.sampleRate * std::clamp (seconds, 0.0, clip.duration) / clip.speed;
}

// Non-finite samples become silence, and the rest are limited to -4..4 before they reach the
// stretcher.
float sanitised (float x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -4.0f, 4.0f) : 0.0f;
}
} // namespace

// The gain coefficient starts from the default output rate; prepare() recomputes it for the
// device.
PracticePlayer::PracticePlayer()
    : juce::Thread ("Ombrel practice preparation"),
      gainCoefficient (smoothingCoefficient (outputRate))
{
    formats = std::make_unique<juce::AudioFormatManager>();
    // MP3 files reach the framework's decoder unchecked. Its one known stray index is harmless: for a stereo
    // frame with intensity stereo whose right channel reaches the last long band, doIStereo starts that band
    // at line 576 of the two 576-line halves of hybridIn. It reads the right half (in bounds) and writes at most
    // 192 values past the array, into the first lines of hybridOut[0], the member that follows it; layer3Hybrid
    // then writes all of hybridOut[0] before synthesis reads it. Such a frame decodes as noise, nothing more.
    formats->registerBasicFormats();
    // The worker starts at once but idles in run() until load() raises the request counter above
    // handledRequest.
    startThread();
}

// The worker is stopped before the offer is cleared and the renditions are freed, so it cannot
// offer or free a clip while they go away.
PracticePlayer::~PracticePlayer()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
    pendingClip.store (nullptr);
    clips.clear();
}

//==================================================================================================
// Message thread

void PracticePlayer::load (const juce::File& file, float speed)
{
    // Playback stops before the request is recorded, so begin() drops the target gain to 0 and
    // tick() fades the old rendition out while the new one is prepared.
    playing.store (false, std::memory_order_release);
    {
        const juce::ScopedLock sl (lock);
        // A new file resets play position, loop points and the shown overview. Reloading the same
        // file, as setSpeed() does, keeps them, so only the speed changes.
        if (file != requestedFile)
        {
            seekRequest.store (0.0);
            position.store (0.0);
            loopStart.store (0.0);
            loopEnd.store (0.0);
            loopEnabled.store (false);
            information.name = file.getFileNameWithoutExtension();
            information.duration = 0.0;
            information.overview.fill (0.0f);
        }
        requestedFile = file;
        requestedSpeed = std::clamp (speed, 0.5f, 1.5f);
        // The counter becomes the request number and later the clip id. publishedRequest mirrors
        // it so stale() can read it without the lock.
        ++requestCounter;
        publishedRequest.store (requestCounter, std::memory_order_release);
        information.state = preparing;
        information.error.clear();
    }
    notify();
}

// The file is copied under the lock and load() runs outside it. A file that does not exist makes
// the call do nothing.
void PracticePlayer::setSpeed (float speed)
{
    juce::File file;
    {
        const juce::ScopedLock sl (lock);
        file = requestedFile;
    }
    if (file.existsAsFile())
        load (file, speed);
}

PracticePlayer::Info PracticePlayer::info() const
{
    const juce::ScopedLock sl (lock);
    return information;
}

// Counts the decoded stereo buffer, the kept renditions and the new rendition, each new frame at 8
// bytes. Example: 10,000,000 frames at speed 0.5 with nothing kept need 80,000,000 + 8 ×
// 20,008,192 = 240,065,536 bytes, which is under the 536,870,912-byte limit.
bool PracticePlayer::fitsMemory (std::int64_t sourceFrames, std::int64_t keptClipBytes, float speed) noexcept
{
    constexpr std::int64_t frameBytes = 2 * sizeof (float);
    return sourceFrames * frameBytes + keptClipBytes + renditionFrames (sourceFrames, speed) * frameBytes
           <= memoryLimitBytes;
}

//==================================================================================================
// Worker

bool PracticePlayer::stale (std::int64_t request) const noexcept
{
    return threadShouldExit() || publishedRequest.load (std::memory_order_acquire) != request;
}

// Each pass copies the newest request and skips it if it is already handled. It decodes only when
// the file differs from the last decoded one, then renders, and publishes under the lock only if
// no newer request arrived.
void PracticePlayer::run()
{
    while (! threadShouldExit())
    {
        std::int64_t request = 0;
        juce::File file;
        float speed = 1.0f;
        {
            const juce::ScopedLock sl (lock);
            request = requestCounter;
            file = requestedFile;
            speed = requestedSpeed;
        }

        // Nothing new: the worker sleeps up to 100 ms, or until load() or the destructor calls
        // notify().
        if (request == handledRequest)
        {
            wait (100);
            continue;
        }
        // The request is marked handled before the work starts, so a failed or abandoned request
        // is not retried; only a newer counter restarts work.
        handledRequest = request;

        juce::String error;
        // A speed change on the same file reuses the decoded buffer and overview. decode() empties
        // decodedFile when it starts and when it is interrupted, which forces a fresh decode next
        // time.
        if (file != decodedFile || decodedFile == juce::File())
            error = decode (file, request);

        // An interrupted decode returns an empty error, so this check is what keeps it from going
        // on to render().
        if (stale (request))
            continue;

        std::unique_ptr<Clip> clip;
        if (error.isEmpty())
        {
            clip = render (request, speed, error);
            if (clip == nullptr && error.isEmpty())
                continue; // overtaken by a newer request
        }

        if (threadShouldExit())
            return;

        // A rendition that was offered but never taken cannot be in the audio thread's hands: only
        // the exchange in begin() gives it a clip. It is freed here, so untaken renditions never
        // pile up while no device runs.
        std::unique_ptr<Clip> untaken;
        {
            const juce::ScopedLock sl (lock);
            // A newer request arrived during rendering. The finished clip is not offered; its
            // unique_ptr frees it when this pass ends.
            if (requestCounter != request)
                continue;

            if (clip == nullptr)
            {
                information.state = failed;
                information.error = error;
                continue;
            }

            information.name = file.getFileNameWithoutExtension();
            information.error.clear();
            information.state = ready;
            information.duration = clip->duration;
            information.speed = clip->speed;
            // overview belongs to the worker and holds what the last completed decode drew.
            information.overview = overview;
            information.clipId = clip->id;

            // The clip moves into clips before it is offered, so the list owns every rendition the
            // audio thread can receive.
            auto* offered = clip.get();
            clips.push_back (std::move (clip));
            // If the audio thread never took the previous offer, that clip moves into untaken and
            // is freed at the end of this pass, after the lock is released.
            if (auto* previous = pendingClip.exchange (offered, std::memory_order_acq_rel))
            {
                const auto found = std::find_if (clips.begin(), clips.end(),
                                                 [previous] (const auto& c) { return c.get() == previous; });
                if (found != clips.end())
                {
                    untaken = std::move (*found);
                    clips.erase (found);
                }
            }
        }
    }
}

juce::String PracticePlayer::decode (const juce::File& file, std::int64_t request)
{
    // Cleared first, so any early return leaves no decoded file recorded and the next request
    // decodes again.
    decodedFile = juce::File();

    // The framework's WAV and AIFF readers trust their chunk headers: a small file can make them allocate
    // gigabytes, or spin for ever on a frame wider than they decode per pass. Such a file never reaches them.
    using platform::audiofile::Verdict;
    const auto layout = platform::audiofile::check (file);
    if (layout.verdict == Verdict::damaged)
        return unreadableText;
    if (layout.verdict == Verdict::unsupportedChannels)
        return channelsText;
    if (layout.verdict == Verdict::unsupported)
        return unsupportedText;

    std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (file));
    if (reader == nullptr)
        return unsupportedText;

    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    // Rejects rates outside 8 to 192 kHz, empty files, more than 360 s and more than largestFrames
    // frames. Because the rate test is negated, a NaN rate is rejected too.
    if (! (rate >= lowestSourceRate && rate <= highestSourceRate) || length < 1
        || (double) length > rate * longestSeconds || length > largestFrames)
        return unsupportedText;

    // largestFrames is below the int range, so this cast keeps the full length.
    const auto frames = (int) length;
    // The buffer keeps its allocation when the size already matches.
    if (decoded.getNumChannels() != 2 || decoded.getNumSamples() != frames)
        decoded.setSize (2, frames);
    // In passes, so that a newer request or the player's end interrupts a long read.
    for (int start = 0; start < frames; start += chunkFrames)
    {
        if (stale (request))
            return {};
        // Each pass reads up to 4096 frames into the same positions of decoded. A failed read ends
        // the decode as unreadable with decodedFile still empty.
        if (! reader->read (&decoded, start, std::min (chunkFrames, frames - start), start, true, true))
            return unreadableText;
    }
    // Mono tracks are copied to the right channel, so the overview and render() always see two
    // filled channels.
    if (reader->numChannels == 1)
        decoded.copyFrom (1, 0, decoded, 0, 0, frames);

    // Set before the overview is drawn; an interrupted overview clears it again, so a half-drawn
    // overview is never reused.
    decodedFile = file;
    decodedRate = rate;

    overview.fill (0.0f);
    for (int start = 0; start < frames; start += chunkFrames)
    {
        if (stale (request))
        {
            decodedFile = juce::File();
            return {};
        }
        const auto end = std::min (frames, start + chunkFrames);
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = decoded.getReadPointer (channel);
            for (int i = start; i < end; ++i)
            {
                // Maps a frame to one of 384 points in proportion to its position: with 384,000
                // frames, frame 1000 falls in point 1. The product is taken in 64 bits because
                // frames × 384 can exceed int.
                const auto point = (size_t) std::min ((std::int64_t) i * overviewPoints / frames,
                                                      (std::int64_t) overviewPoints - 1);
                const auto x = samples[i];
                if (std::isfinite (x))
                    overview[point] = std::max (overview[point], std::min (std::abs (x), 4.0f));
            }
        }
    }
    return {};
}

// Removes every clip whose id is below clipInUse, the id the audio thread adopted last, and hands
// them out so they are destroyed outside the lock. While clipInUse is 0, nothing is removed,
// because ids start at 1.
std::vector<std::unique_ptr<PracticePlayer::Clip>> PracticePlayer::retireClips()
{
    const auto inUse = clipInUse.load (std::memory_order_acquire);
    std::vector<std::unique_ptr<Clip>> retired;
    const juce::ScopedLock sl (lock);
    for (auto it = clips.begin(); it != clips.end();)
    {
        if ((*it)->id < inUse)
        {
            retired.push_back (std::move (*it));
            it = clips.erase (it);
        }
        else
        {
            ++it;
        }
    }
    return retired;
}

std::unique_ptr<PracticePlayer::Clip> PracticePlayer::render (std::int64_t request, float speed,
                                                              juce::String& error)
{
    // The returned vector is discarded at once, so retired clips are freed here, before the kept
    // memory is counted.
    retireClips();

    const auto frames = (std::int64_t) decoded.getNumSamples();
    std::int64_t keptBytes = 0;
    {
        const juce::ScopedLock sl (lock);
        // Capacity is counted rather than size, because each rendition reserved its full estimate.
        for (const auto& kept : clips)
            keptBytes += (std::int64_t) (kept->samples.capacity() * sizeof (float));
    }
    if (! fitsMemory (frames, keptBytes, speed))
    {
        error = tooLargeText;
        return nullptr;
    }

    auto clip = std::make_unique<Clip>();
    clip->id = request;
    clip->sampleRate = decodedRate;
    clip->duration = (double) frames / decodedRate;
    clip->speed = speed;
    // Reserved to the estimate, so insert() does not reallocate as long as the stretcher's output
    // stays within renditionFrames.
    clip->samples.reserve ((size_t) renditionFrames (frames, speed) * 2);

    soundtouch::SoundTouch stretch;
    stretch.setSampleRate ((unsigned int) decodedRate);
    stretch.setChannels (2);
    // The tempo changes without changing pitch. The output stays at the source rate, and tick()
    // resamples it to the device rate.
    stretch.setTempo (speed);

    std::vector<float> chunk ((size_t) chunkFrames * 2);
    // Drains the stretcher in pieces of up to 4096 frames until it has nothing ready. It runs
    // after each input chunk and once after the flush.
    const auto receiveAll = [&] {
        for (;;)
        {
            const auto received = stretch.receiveSamples (chunk.data(), (unsigned int) chunkFrames);
            if (received == 0)
                return;
            // received counts frames, and each frame holds two interleaved floats.
            clip->samples.insert (clip->samples.end(), chunk.begin(), chunk.begin() + (std::ptrdiff_t) received * 2);
        }
    };

    const auto* left = decoded.getReadPointer (0);
    const auto* right = decoded.getReadPointer (1);
    for (std::int64_t start = 0; start < frames; start += chunkFrames)
    {
        // Checked between chunks, so a newer request or shutdown abandons a long render.
        if (stale (request))
            return nullptr;
        const auto count = (int) std::min<std::int64_t> (chunkFrames, frames - start);
        for (int i = 0; i < count; ++i)
        {
            chunk[(size_t) (2 * i)] = sanitised (left[start + i]);
            chunk[(size_t) (2 * i + 1)] = sanitised (right[start + i]);
        }
        stretch.putSamples (chunk.data(), (unsigned int) count);
        receiveAll();
        if (renderProgress)
            renderProgress (request, start + count);
    }

    if (stale (request))
        return nullptr;
    // flush() pushes out what the stretcher still holds, so the end of the track is not cut off.
    stretch.flush();
    receiveAll();

    if (clip->samples.empty())
    {
        error = silentText;
        return nullptr;
    }
    return clip;
}

//==================================================================================================
// Audio thread

void PracticePlayer::prepare (double outputSampleRate) noexcept
{
    outputRate = outputSampleRate;
    gainCoefficient = smoothingCoefficient (outputRate);
    // Stopping here makes the next begin() set a zero target, so playback does not resume on its
    // own after the device changes.
    playing.store (false, std::memory_order_release);
}

void PracticePlayer::begin (bool allowed) noexcept
{
    // Exchanging with null takes each offer at most once. The clip itself stays owned by clips;
    // the audio thread only borrows it.
    if (auto* offered = pendingClip.exchange (nullptr, std::memory_order_acq_rel))
    {
        current = offered;
        // The new rendition continues at the same source-track time: the position in seconds
        // becomes frames at the new speed.
        readPosition = framesAt (position.load(), *current);
        // Publishing the adopted id lets retireClips() free older renditions on the worker; the
        // audio thread never frees.
        clipInUse.store (current->id, std::memory_order_release);
    }

    if (current != nullptr)
    {
        // Exchanging with -1 consumes each seek once. A negative result means no seek was asked
        // for.
        const auto seek = seekRequest.exchange (-1.0);
        if (seek >= 0.0)
        {
            const auto target = std::min (seek, current->duration);
            readPosition = current->sampleRate * target / current->speed;
            position.store (target);
        }
    }

    if (allowed && playing.load())
    {
        active = current != nullptr;
        if (current != nullptr)
        {
            const auto db = levelDb.load();
            // Example: -12 dB gives 10^(-0.6) ≈ 0.251; +3 dB counts as 0 dB, gain 1; -70 dB plays
            // at 0.001.
            targetGain = db < -60.0f ? 0.001f : std::pow (10.0f, std::min (db, 0.0f) / 20.0f);
        }
    }
    else
    {
        // Not allowed or not playing: with a zero target, tick() fades the gain down and stops
        // reading once it falls below 1e-5.
        active = false;
        targetGain = 0.0f;
    }
}

void PracticePlayer::tick (float& left, float& right) noexcept
{
    // The gain moves toward targetGain on every sample, even when nothing is added.
    gain += (targetGain - gain) * gainCoefficient;

    // Once inactive and faded below 1e-5, the read position stops advancing, so a paused track
    // resumes where the fade ended.
    if (current == nullptr || (! active && gain < 1.0e-5f))
        return;

    const auto& clip = *current;
    const auto frames = (double) clip.frames();
    const auto sr = clip.sampleRate;
    const auto loopFrom = framesAt (loopStart.load(), clip);
    const auto loopTo = framesAt (loopEnd.load(), clip);
    // A loop counts only if it spans more than 0.05 × sampleRate rendition frames (2205 at 44,100
    // Hz); a shorter or reversed loop plays the track straight through.
    const bool looping = loopEnabled.load() && loopTo > loopFrom + 0.05 * sr;

    double bound = frames;
    if (looping)
    {
        bound = std::min (loopTo, frames);
        // A position outside the loop, after a seek or when the loop is switched on, jumps to the
        // loop start; reaching the bound wraps back to it.
        if (readPosition < loopFrom || readPosition >= bound)
            readPosition = loopFrom;
    }
    else if (readPosition >= frames)
    {
        // The end of the track: its edge fade has already brought the level to 0, so the player
        // stops at once instead of fading out over the start of the track.
        playing.store (false);
        readPosition = 0.0;
        position.store (0.0);
        targetGain = 0.0f;
        gain = 0.0f;
        active = false;
        return;
    }

    // If a loop starts at or past the rendition's end, readPosition stays there and nothing is
    // added.
    if (readPosition < 0.0 || readPosition >= frames)
        return;

    // Linear interpolation between frames i and j, with j held at the last frame on the final
    // sample.
    const auto i = (size_t) readPosition;
    const auto j = std::min (i + 1, clip.frames() - 1);
    const auto f = (float) (readPosition - (double) i);
    // Distance in frames to the nearer edge: the loop start or bound while looping, otherwise the
    // start or end of the track.
    const auto distance = std::min (bound - readPosition, looping ? readPosition - loopFrom : readPosition);
    // The fade ramps over 0.004 × sampleRate frames: at 48 kHz that is 192 frames, so a point 96
    // frames from an edge plays at half level.
    const auto fade = (float) std::clamp (distance / (0.004 * sr), 0.0, 1.0);
    const auto* s = clip.samples.data();
    const auto level = gain * fade;
    left += level * (s[2 * i] + (s[2 * j] - s[2 * i]) * f);
    right += level * (s[2 * i + 1] + (s[2 * j + 1] - s[2 * i + 1]) * f);

    // Each output sample advances by the source rate over the device rate: 44,100 into 48,000
    // steps 0.91875 frames.
    readPosition += sr / outputRate;
    // Converted back to source-track seconds as frames × speed / rate.
    position.store (readPosition * clip.speed / sr, std::memory_order_relaxed);
}

} // namespace ombrel
