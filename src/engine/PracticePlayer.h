#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{
class AudioFormatManager;
}

namespace ombrel
{

/** Plays a backing track under the live rig, at 50 % to 150 % speed without changing its pitch.

    A worker thread decodes the chosen file, draws a waveform overview and renders a tempo-changed
    rendition of the whole track ahead of time. It offers each rendition to the audio thread through
    one atomic pointer; the audio thread adopts it by exchange and mixes it into both outputs with a
    level, seeking, an A-B loop and click-free starts, stops and loop edges.

    The practice panel drives it with load(), setSpeed() and info() and by writing the public atomics
    directly. The audio thread calls begin() once per slice and tick() once per output sample; neither
    locks, allocates or frees. */
class PracticePlayer : private juce::Thread
{
public:
    static constexpr int overviewPoints = 384;
    /** Decoded audio, kept renditions and a new rendition must fit in this together. */
    static constexpr std::int64_t memoryLimitBytes = std::int64_t { 1 } << 29;

    /** One rendition of a track at one speed: interleaved stereo at the source rate. */
    struct Clip
    {
        /** Number of the request it was rendered for. */
        std::int64_t id = 0;
        std::vector<float> samples;
        double sampleRate = 48000.0;
        /** Length of the source track in seconds. */
        double duration = 0.0;
        float speed = 1.0f;

        std::size_t frames() const noexcept { return samples.size() / 2; }
    };

    enum InfoState
    {
        nothingLoaded = 0,
        preparing = 1,
        ready = 2,
        failed = 3
    };

    /** What the panel shows: a consistent snapshot taken under the player lock. */
    struct Info
    {
        juce::String name;
        juce::String error;
        int state = nothingLoaded;
        double duration = 0.0;
        float speed = 1.0f;
        /** Per point the largest magnitude of either channel in that stretch of the source, capped at 4. */
        std::array<float, overviewPoints> overview {};
        std::int64_t clipId = 0;
    };

    /** Starts the preparation thread at once. */
    PracticePlayer();
    /** Stops the preparation thread (waiting for it) and frees every rendition. */
    ~PracticePlayer() override;

    /** Message thread: asks for `file` at `speed` (clamped to 0.5..1.5) and stops playback. Another
        file resets position, loop and overview and seeks to the start; the same file keeps them. */
    void load (const juce::File& file, float speed);
    /** Message thread: renders the requested file again at another speed (stops playback). Does
        nothing while no existing file is requested. */
    void setSpeed (float speed);
    Info info() const;

    /** Whether a track of `sourceFrames` frames rendered at `speed` fits the memory limit next to the
        renditions still kept (`keptClipBytes`). */
    static bool fitsMemory (std::int64_t sourceFrames, std::int64_t keptClipBytes, float speed) noexcept;

    /** Audio thread, host preparation: the device rate the track is resampled to; stops playback. */
    void prepare (double outputSampleRate) noexcept;
    /** Audio thread, once per slice: adopts a new rendition, takes a seek request and decides whether
        to play. `allowed` is whether the engine's output is on. */
    void begin (bool allowed) noexcept;
    /** Audio thread, once per output sample: adds the backing track's sample to `left` and `right`. */
    void tick (float& left, float& right) noexcept;

    std::atomic<bool> playing { false };
    std::atomic<bool> loopEnabled { false };
    /** Backing-track level in dB; above 0 counts as 0, below -60 plays at 0.001. */
    std::atomic<float> levelDb { -12.0f };
    /** Play position in seconds of the source track, published by the audio thread. */
    std::atomic<double> position { 0.0 };
    /** Loop points in seconds of the source track. */
    std::atomic<double> loopStart { 0.0 };
    std::atomic<double> loopEnd { 0.0 };
    /** Requested play position in seconds of the source track; negative means none. */
    std::atomic<double> seekRequest { -1.0 };

private:
    friend struct PracticePlayerInspector;

    void run() override;

    /** Decodes `file` into `decoded` and draws the overview. Returns the failure text, or an empty
        text on success or when the request went stale meanwhile. */
    juce::String decode (const juce::File& file, std::int64_t request);
    /** Renders the decoded track at `speed`. Null with `error` set on failure, null without it when
        the request went stale. */
    std::unique_ptr<Clip> render (std::int64_t request, float speed, juce::String& error);
    bool stale (std::int64_t request) const noexcept;
    /** Removes from the clip list the renditions older than the one in use; the caller frees them. */
    std::vector<std::unique_ptr<Clip>> retireClips();

    // Request and publication state, under `lock`.
    juce::CriticalSection lock;
    juce::File requestedFile;
    float requestedSpeed = 1.0f;
    std::int64_t requestCounter = 0;
    std::atomic<std::int64_t> publishedRequest { 0 };
    Info information;
    std::vector<std::unique_ptr<Clip>> clips;
    std::atomic<Clip*> pendingClip { nullptr };
    std::atomic<std::int64_t> clipInUse { 0 };

    // Worker state.
    /** Called by the worker after each chunk of a rendition with the request and the source frames
        rendered so far; empty unless a test watches (and paces) the rendering. Set only while the
        worker is idle. */
    std::function<void (std::int64_t request, std::int64_t frames)> renderProgress;
    std::unique_ptr<juce::AudioFormatManager> formats;
    std::int64_t handledRequest = 0;
    juce::File decodedFile;
    double decodedRate = 0.0;
    juce::AudioBuffer<float> decoded;
    std::array<float, overviewPoints> overview {};

    // Audio-thread state.
    Clip* current = nullptr;
    double readPosition = 0.0;
    double outputRate = 48000.0;
    float gain = 0.0f;
    float targetGain = 0.0f;
    float gainCoefficient = 0.0f;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (PracticePlayer)
};

} // namespace ombrel
