#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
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
    void prepare (double rate)
    {
        sampleRate = rate;
        capacity = (int) (60.0 * rate);
        left.assign ((size_t) capacity, 0.0f);
        right.assign ((size_t) capacity, 0.0f);
        length = 0;
        position = 0;
        mode = stop;
        playGain = 0.0f;
        command.store (none, std::memory_order_release);
        state.store (stop, std::memory_order_release);
        lengthSeconds.store (0.0f, std::memory_order_release);
    }

    /** Audio thread, once per slice: applies a command taken from `command`, then publishes the
        mode and reads the playback level. */
    void apply (int taken) noexcept
    {
        switch (taken)
        {
            case record:
                length = 0;
                position = 0;
                mode = record;
                break;
            case clear:
                length = 0;
                position = 0;
                mode = stop;
                lengthSeconds.store (0.0f, std::memory_order_release);
                break;
            case play:
            case overdub:
                if (length > 0)
                {
                    mode = taken;
                    if (position >= length)
                        position = 0;
                }
                break;
            case stop:
                mode = stop;
                break;
            default:
                break;
        }

        state.store (mode, std::memory_order_release);
        const auto db = levelDb.load (std::memory_order_acquire);
        levelGain = db < -60.0f ? 0.001f : std::pow (10.0f, std::min (db, 0.0f) / 20.0f);
    }

    /** Audio thread, per sample: records the pair, or adds the loop's playback to it. */
    void tick (float& l, float& r) noexcept
    {
        const auto playTarget = (mode == play || mode == overdub) && length > 0 ? 1.0f : 0.0f;
        const auto maxStep = (float) (1.0 / (0.005 * sampleRate));
        playGain += std::clamp (playTarget - playGain, -maxStep, maxStep);

        if (mode == record)
        {
            if (length < capacity)
            {
                left[(size_t) length] = l;
                right[(size_t) length] = r;
                ++length;
                lengthSeconds.store ((float) (length / sampleRate), std::memory_order_relaxed);
            }
            if (length >= capacity)
            {
                position = 0;
                mode = play;
                state.store (play, std::memory_order_release);
            }
            return;
        }

        if (length == 0 || (mode == stop && playGain <= 0.0f))
            return;

        const auto idx = position % length;
        const auto window = length < 8 ? 1.0f : std::min ((float) length / 4.0f, 64.0f);
        const auto edge = std::min ((float) std::min (idx, length - 1 - idx) / window, 1.0f);
        const auto a = left[(size_t) idx];
        const auto b = right[(size_t) idx];
        if (mode == overdub)
        {
            left[(size_t) idx] = std::clamp (a + l, -0.98f, 0.98f);
            right[(size_t) idx] = std::clamp (b + r, -0.98f, 0.98f);
        }
        const auto gain = levelGain * playGain * edge;
        l += a * gain;
        r += b * gain;
        position = (idx + 1) % length;
    }
};

} // namespace ombrel
