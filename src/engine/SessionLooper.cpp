/*
 * Records, plays and overdubs one stereo loop of up to 60 s. prepare sizes the two sample buffers
 * and resets every field. apply, once per slice, moves the mode according to a taken command and
 * recomputes the playback gain from levelDb. tick, once per sample, then records into the buffers
 * or mixes the loop into the pair, ramping playGain and fading the loop's ends. Mode and length
 * are published through the atomics state and lengthSeconds for other threads to read.
 */
#include "engine/SessionLooper.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

void SessionLooper::prepare (double rate)
{
    sampleRate = rate;
    // Sixty seconds of samples per channel: at 48000 Hz that is 2,880,000 floats in each buffer.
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

void SessionLooper::apply (int taken) noexcept
{
    switch (taken)
    {
        case record:
            // Any loop there was is discarded.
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
            // Play and overdub are ignored while no loop exists, and a position past the end
            // restarts at 0.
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

    // Published after every call, including one with none taken, so state always matches the mode
    // tick will run.
    state.store (mode, std::memory_order_release);
    const auto db = levelDb.load (std::memory_order_acquire);
    // Levels above 0 dB are held at unity, and anything under -60 dB becomes 0.001; the default -6
    // dB gives 10^(-6/20), about 0.501.
    levelGain = db < -60.0f ? 0.001f : std::pow (10.0f, std::min (db, 0.0f) / 20.0f);
}

void SessionLooper::tick (float& l, float& r) noexcept
{
    // Playback fades in and out over 5 ms.
    const auto playTarget = (mode == play || mode == overdub) && length > 0 ? 1.0f : 0.0f;
    // At 48000 Hz the step is 1/240, so a full ramp from 0 to 1 takes 240 samples, which is 5 ms.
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
        // Checked after the write, so the sample that fills the buffer is kept before the switch
        // to play.
        if (length >= capacity)
        {
            // A full loop starts playing by itself.
            position = 0;
            mode = play;
            state.store (play, std::memory_order_release);
        }
        return;
    }

    // In stop mode, playback keeps going until playGain has ramped to 0, so stopping fades out
    // instead of cutting.
    if (length == 0 || (mode == stop && playGain <= 0.0f))
        return;

    // The loop fades over up to 64 samples at each end, so its seam does not click.
    const auto idx = position % length;
    // For a 1000-sample loop the window is 64; for 100 samples it is 25; under 8 samples it is 1.
    // At idx 0 and idx length-1 the edge gain is 0, and at idx 10 of 1000 it is 10/64.
    const auto window = length < 8 ? 1 : std::min (length / 4, 64);
    const auto edge = std::min ((float) std::min (idx, length - 1 - idx) / (float) window, 1.0f);
    const auto a = left[(size_t) idx];
    const auto b = right[(size_t) idx];
    if (mode == overdub)
    {
        // The old sample is read before it is overwritten, so this pass plays what was there
        // before the overdub; the sum is limited to ±0.98.
        left[(size_t) idx] = std::clamp (a + l, -0.98f, 0.98f);
        right[(size_t) idx] = std::clamp (b + r, -0.98f, 0.98f);
    }
    const auto gain = levelGain * playGain * edge;
    l += a * gain;
    r += b * gain;
    position = (idx + 1) % length;
}

} // namespace ombrel
