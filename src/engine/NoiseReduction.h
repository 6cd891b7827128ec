#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** The user's noise reduction switch and amount. */
struct NoiseReductionSettings
{
    bool enabled = false;
    /** Amount of reduction in dB, 0..24. */
    float reductionDb = 12.0f;
};

/** A snapshot of the noise reduction for the interface. */
struct NoiseReductionStatus
{
    bool learning = false;
    /** A noise profile is in force. */
    bool profileReady = false;
    /** `failure` is not 0. */
    bool learningFailed = false;
    /** The removed noise is what the player hears: listen-removed on, a profile ready and the
        reduction enabled. */
    bool listening = false;
    /** 0..1; 1 after a successful run, 0 after a failed or cancelled one. */
    float progress = 0.0f;
    /** Noise level of the profile in dBFS RMS; -120 without a profile. */
    float noiseRmsDb = -120.0f;
    /** 256 while the reduction is active or fading out, else 0. */
    int latencySamples = 0;
    double sampleRate = 48000.0;
    /** Changes every time a profile state is published (learned, restored, cleared or dropped). */
    std::uint64_t profileGeneration = 0;
    /** NoiseReduction::Failure of the last failure. */
    int failure = 0;
};

/** Removes steady background noise from the instrument input before the rig.

    Learning measures the input's mean power spectrum for 3 s while the strings are muted. With
    that profile and the switch on, the input is cut into 256-point root-Hann frames every 64
    samples; bins that do not clearly rise above the profile and frames that sit near the noise
    floor are lowered, and the signal is put back together by overlap-add, 256 samples late.

    Threads: the message thread calls prepare (never while process runs), the settings and
    command functions, status, exportProfile and restoreProfile; the audio thread calls process.
    Profiles cross between them only through two three-slot latest-value buffers, everything
    else through atomics, so neither side ever waits. */
class NoiseReduction
{
public:
    static constexpr int fftSize = 256;
    static constexpr int hopSize = 64;
    static constexpr int binCount = fftSize / 2 + 1;
    /** The delay the reduction adds while it is in force. */
    static constexpr int latency = fftSize;
    /** The weighted power sum that white noise of unit power gives through the window. */
    static constexpr double whiteNoisePowerSum = 32768.0;

    enum Command
    {
        noCommand = 0,
        learnCommand = 1,
        cancelCommand = 2,
        clearCommand = 3,
        restoreCommand = 4
    };

    enum Failure
    {
        noFailure = 0,
        /** A sample was not finite or reached 0.98 in magnitude while learning. */
        clippedInput = 1,
        /** The learned level was above -24 dBFS RMS: the strings were not muted. */
        tooLoud = 2,
        /** No usable input: not allowed, below -110 dBFS RMS, or fewer than 4 frames. */
        noUsableInput = 3,
        /** A profile to restore was refused, or dropped because it no longer fits. */
        profileRefused = 4,
        /** The noise was not steady. */
        unsteadyNoise = 5
    };

    /** One noise profile: the mean power per bin of the windowed 256-point frame. */
    struct Profile
    {
        bool ready = false;
        /** The clear generation current when the profile was made. */
        std::uint64_t generation = 0;
        double sampleRate = 48000.0;
        float noiseRmsDb = -120.0f;
        std::array<float, binCount> power {};
    };

    NoiseReduction();

    /** Message thread, never while process runs: takes pending commands and resets the audio
        state for `rate` (not finite or outside 8000..384000 becomes 48000). A profile learned at
        another rate is dropped. */
    void prepare (double rate) noexcept;

    /** Audio thread: reduces the first one or two channels of `buffer` in place. */
    void process (juce::AudioBuffer<float>& buffer, bool inputAllowed) noexcept;

    /** The profile in force as a document, or a void var without one. Message thread. */
    juce::var exportProfile();
    /** Hands a document of exportProfile to the audio thread. Returns false, sets failure 4 and
        leaves the profile in force alone when the document is malformed, was learned at another
        rate or does not describe plausible noise. Message thread. */
    bool restoreProfile (const juce::var& document);

    // Message-thread operations of the engine.
    /** Stores the amount (clamped to 0..24, not finite as 12) and the switch; switching off also
        ends listening to the removed noise. */
    void setSettings (NoiseReductionSettings settings) noexcept;
    NoiseReductionSettings settings() const noexcept;
    void startLearning() noexcept { post (learnCommand); }
    void cancelLearning() noexcept { post (cancelCommand); }
    /** Drops the profile in force and any restore still on its way. Also safe on the audio thread. */
    void clearProfile() noexcept;
    void setListenRemoved (bool listen) noexcept { listenRemoved.store (listen, std::memory_order_relaxed); }
    NoiseReductionStatus status() const noexcept;

    /** Whether the player hears the removed noise (the rig is bypassed meanwhile). */
    bool listening() const noexcept;

private:
    /** One 256-point complex frame, real and imaginary parts apart so the butterflies run on
        plain float arrays. */
    struct Frame
    {
        std::array<float, fftSize> re {}, im {};
    };

    /** A three-slot latest-value buffer: the writer never waits and the reader always gets the
        newest complete profile. The shared word names the middle slot in its bits 0-1 and carries
        the flag 4 while that slot holds a profile the reader has not taken. */
    class ProfileExchange
    {
    public:
        void write (const Profile& profile) noexcept;
        /** The newest profile written (the one taken last when nothing newer came). */
        const Profile& readNewest() noexcept;

    private:
        static constexpr int fresh = 4;
        std::array<Profile, 3> slots {};
        std::atomic<int> middle { 2 };
        int writerIndex = 1;
        int readerIndex = 0;
    };

    /** Queues a learn, cancel or restore command behind those the audio thread has not taken yet,
        from any thread, without waiting. */
    void post (Command next) noexcept;
    void applyCommands (bool inputAllowed) noexcept;
    void apply (int next, bool inputAllowed) noexcept;
    void clearNow() noexcept;
    void beginLearning() noexcept;
    void stopLearning() noexcept;
    void publish() noexcept;
    void transformFrame (int channels) noexcept;
    void finishLearn() noexcept;
    void fft (Frame& data, bool inverse) const noexcept;

    /** Bits per queued command and the most commands one word holds. */
    static constexpr int commandBits = 3;
    static constexpr int queuedCommands = 64 / commandBits;

    // Shared with the message thread.
    /** The commands not yet taken, oldest in the lowest bits, `commandBits` each; 0 ends them. */
    std::atomic<std::uint64_t> commands { 0 };
    std::atomic<int> failure { noFailure };
    std::atomic<bool> enabled { false };
    std::atomic<bool> listenRemoved { false };
    std::atomic<bool> learningPublished { false };
    std::atomic<bool> profileReady { false };
    std::atomic<float> progress { 0.0f };
    std::atomic<std::uint64_t> profileGeneration { 0 };
    std::atomic<std::uint64_t> clearGeneration { 0 };
    std::atomic<bool> clearRequest { false };
    std::atomic<float> reductionDb { 12.0f };
    std::atomic<float> publishedNoiseDb { -120.0f };
    std::atomic<double> publishedSampleRate { 48000.0 };
    std::atomic<int> latencySamples { 0 };

    ProfileExchange restoreBuffer, publishBuffer;
    /** Message thread: the last published profile, for export. */
    Profile exported;

    // Audio thread.
    Profile working;
    double sampleRate = 48000.0;
    std::uint64_t counter = 0;
    std::array<std::array<float, fftSize>, 2> inputRing {};
    std::array<std::array<float, 4 * fftSize>, 2> outputRing {};
    std::array<Frame, 2> frames {};
    std::array<float, binCount> gains {};
    std::array<float, binCount> framePower {};
    float broadbandGain = 1.0f;
    float smoothedRatio = 1.0f;
    float mixRamp = 0.0f;
    float listenRamp = 0.0f;
    float rampStep = 0.0f;

    // Learning (audio thread).
    bool learning = false;
    double energySum = 0.0;
    std::uint64_t energyCount = 0;
    std::uint64_t samplesLearned = 0;
    std::uint64_t learnTarget = 0;
    std::uint64_t framesLearned = 0;
    std::array<double, binCount> powerSums {};
    float smallestFrameRms = 1.0e6f;
    float largestFrameRms = 0.0f;

    // Tables built once.
    std::array<float, fftSize> window {};
    std::array<int, fftSize> bitReversed {};
    /** The 128 twiddle factors cos/sin(-2 pi k / 256), laid out stage by stage so that every
        butterfly stage reads its factors in a row: the stage of span s starts at s / 2 - 1. */
    std::array<float, fftSize - 1> twiddleRe {}, twiddleIm {};
};

} // namespace ombrel
