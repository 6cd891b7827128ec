#pragma once

#include <atomic>
#include <vector>

namespace ombrel
{

/** The engine's stereo loop recorder. Panels drive it only through its public atomics; the audio
    thread applies the pending command once per slice and runs tick() once per sample, after the rig
    and before the soft clipper. */
class SessionLooper
{
public:
    enum Command
    {
        none = 0,
        record = 1,
        play = 2,
        overdub = 3,
        stop = 4,
        clear = 5
    };

    /** Pending command, taken by exchange on the audio thread. */
    std::atomic<int> command { none };
    /** The mode the audio thread runs: 1 recording, 2 playing, 3 overdubbing, 4 stopped. */
    std::atomic<int> state { stop };
    std::atomic<float> lengthSeconds { 0.0f };
    /** Playback level in dB. */
    std::atomic<float> levelDb { -6.0f };

    std::vector<float> left, right;
    int capacity = 0;
    int length = 0;
    int position = 0;
    int mode = stop;
    double sampleRate = 48000.0;
    float playGain = 0.0f;
    float levelGain = 0.5f;

    /** Sizes the loop for 60 s at `rate` and forgets any loop. Allocates; only while the audio
        thread does not run the looper. */
    void prepare (double rate);

    /** Audio thread, once per slice: applies a command taken from `command`, then publishes the
        mode and reads the playback level. */
    void apply (int taken) noexcept;

    /** Audio thread, per sample: records the pair, or adds the loop's playback to it (and, when
        overdubbing, the pair to the loop). */
    void tick (float& l, float& r) noexcept;
};

} // namespace ombrel
