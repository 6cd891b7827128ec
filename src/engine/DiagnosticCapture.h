#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** The recording tap: a take of the dry instrument input and the rig's stereo output.

    The message thread arms a take (sizes `buffer`, sets `capacity`, `position` 0, clears
    `stopRequested`, then stores `state` 1 with release order) and saves it once `state` reads 2.
    While `state` is 1 only the device callback touches the buffer and the counters: it writes
    channel 0 (dry input) and channels 1 and 2 (rig output left and right) at `position`, advances
    `position`, and finishes the take (state 2) when `position` reaches `capacity` or
    `stopRequested` is set. Stopping the device also finishes a running take.

    `start` and `save` belong to the message thread: `start` writes the buffer only before it publishes
    `state` 1, and `save` reads it only after it has read `state` 2. */
class DiagnosticCapture
{
public:
    enum StateValue : int
    {
        idle = 0,
        recording = 1,
        finished = 2
    };

    /** Set by the message thread: the take ends at the end of the current slice. */
    std::atomic<bool> stopRequested { false };
    /** 0 idle, 1 recording, 2 finished and not yet saved. */
    std::atomic<int> state { idle };
    /** Three channels of `capacity` samples: dry input, rig output left, rig output right. */
    juce::AudioBuffer<float> buffer { 3, 0 };
    /** Sample rate of the take. */
    double sampleRate = 48000.0;
    /** Samples per channel of the take. */
    int capacity = 0;
    /** Samples written so far (advanced by the device callback). */
    int position = 0;
    /** Samples the current slice writes (device callback only). */
    int pendingCount = 0;

    /** Names a save's transaction (its hidden staging and previous folders); empty means a new juce::Uuid. */
    std::function<juce::String()> transactionName;
    /** Moves an entry to a path that must not exist yet, true on success; empty means one rename(2) that never
        replaces. Set only by the message thread, like `save`. */
    std::function<bool (const juce::File& from, const juce::File& to)> moveEntry;

    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 192000.0;
    static constexpr int longestTakeSeconds = 120;

    /** Arms a take of `maxSeconds` (clamped to 1..120) at `rate`. Refuses, changing nothing, unless the tap is
        idle and `rate` lies within 8000..192000 Hz. The buffer is reallocated only when the take's length
        changes, and cleared only when something was written into it. */
    bool start (double rate, int maxSeconds);

    /** Publishes a finished take into `folder`: "input.wav" (mono) and "output.wav" (stereo), 24-bit, are
        written into a hidden staging folder beside it, `extraWriter` (when set) may add files there, and the
        staging folder then replaces `folder` by rename. Files of an existing `folder` that the take does not
        replace are kept. On success the tap returns to idle; on failure the take stays held (`state` 2), the
        staging folder is removed and an existing `folder` is unchanged, or kept at the path the error names. */
    juce::Result save (const juce::File& folder,
                       const std::function<juce::Result (const juce::File&)>& extraWriter);
};

} // namespace ombrel
