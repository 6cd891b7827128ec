#pragma once

#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** The recording tap: a take of the dry instrument input and the rig's stereo output.

    The message thread arms a take (sizes `buffer`, sets `capacity`, `position` 0, clears
    `stopRequested`, then stores `state` 1 with release order) and saves it once `state` reads 2.
    While `state` is 1 only the device callback touches the buffer and the counters: it writes
    channel 0 (dry input) and channels 1 and 2 (rig output left and right) at `position`, advances
    `position`, and finishes the take (state 2) when `position` reaches `capacity` or
    `stopRequested` is set. Stopping the device also finishes a running take. */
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
};

} // namespace ombrel
