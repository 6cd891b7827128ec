#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace ombrel
{
/** The convolution engine of the guitar Cabinet effect: nine zero-latency slots, one per cabinet model. Slot 2
    holds the user's WAV response; the others the built-in responses. Each slot is a PartitionedConvolution
    built, in full, by the call that asks for it (prepare for the built-in ones, build for a user response), so
    a response plays as soon as it is installed and never falls back to another.

    prepare, load and unload run off the audio thread and never while the audio thread processes this back-end;
    build may run meanwhile, from any number of threads, and install from one. setMode and mode are safe from any thread;
    process and reset allocate nothing and take no lock, so the rig may clear a removed cabinet from the audio
    thread. */
class CabinetBackend
{
public:
    static constexpr int userSlot = 2;
    static constexpr int slotCount = 9;

    CabinetBackend();
    ~CabinetBackend();

    CabinetBackend (const CabinetBackend&) = delete;
    CabinetBackend& operator= (const CabinetBackend&) = delete;

    /** Loads the built-in responses at the device rate (at least 8000) and prepares every slot for blocks of up
        to `blockSize` (at least 1) samples on two channels. A loaded user response stays loaded. */
    void prepare (double sampleRate, int blockSize);

    /** A user response read, checked and built, waiting to take slot 2; or one slot 2 gave up. */
    struct UserResponse;
    struct UserResponseDeleter
    {
        void operator() (UserResponse*) const noexcept;
    };
    using PendingResponse = std::unique_ptr<UserResponse, UserResponseDeleter>;

    /** Loads a mono or stereo WAV response of up to 500 ms into slot 2: build, then install. A failure says why
        and changes nothing. */
    juce::Result load (const juce::File& file);
    /** Reads, checks and builds a response for the back-end's current rate and block size without touching what
        plays. On success `built` holds it; on failure `built` is left alone. */
    juce::Result build (const juce::File& file, PendingResponse& built) const;
    /** Puts a built response (not null) into slot 2 with one atomic store and returns the response it replaced
        (null when slot 2 held none). Allocates and frees nothing. Safe while the audio thread processes this
        back-end: a process call runs either the old response or the new one, whole. A call that began before the
        install may still be running the returned response, so the caller keeps it until such a call has ended
        and destroys it off the audio thread. */
    PendingResponse install (PendingResponse built) noexcept;
    /** Empties slot 2: mode 2 then plays silence. */
    void unload();
    /** Clears the processing state of every slot: the next call starts from silence. */
    void reset();

    /** Selects the cabinet model, clamped to 0..8. */
    void setMode (int newMode) noexcept;
    int mode() const noexcept;

    bool isLoaded() const noexcept;
    int latencySamples() const noexcept;
    /** The user response's file name in mode 2, otherwise the built-in cabinet's display name. */
    juce::String name() const;

    /** Runs the buffer through the active slot in place, in chunks of at most the prepared block size. An
        unprepared back-end, or mode 2 without a user response, outputs silence. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ombrel
