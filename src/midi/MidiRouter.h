#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ombrel
{

/** Turns every incoming MIDI message of every enabled input into atomic values that the message
    thread and the audio thread pick up later. It never takes a lock: the MIDI input thread only
    reads and writes atomic words.

    The engine owns one router and hands it each message (`accept`); the audio thread reads the
    expression pedal's master gain (`expressionGain`) and the rig reads the CC 64 drive switch
    (`driveSwitch`). */
class MidiRouter
{
public:
    MidiRouter() noexcept;

    /** MIDI input thread: records the effect of one message. `device` is the String hash of the
        identifier of the input that delivered it, or 0 when the message came without an input. */
    void accept (const juce::MidiMessage& message, std::uint32_t device) noexcept;

    /** Audio thread: the master gain of the expression pedal. 1 unless the pedal in force is enabled
        and drives the master volume; then the gain last computed from the pedal. */
    float expressionGain() const noexcept;

    /** Master gain from the pedal when its target is the master volume. */
    std::atomic<float> volumeGain { 1.0f };

    /** The CC 64 drive switch: -1 while none is in force, 1 after a CC 64 above 63, 0 after one of
        0..63. Written by the MIDI input thread; the workspace stores -1 to release the override. */
    std::atomic<int> driveSwitch { -1 };

    /** The last Control Change received on any input: value in bits 0-7, controller number in
        8-15, channel 1-16 in 16-23 and the input hash in 24-55 (0 = no input object). */
    std::atomic<std::uint64_t> lastControl { 0 };

    /** The packed configuration the MIDI input thread works from: pedal CC in bits 0-6, pedal
        channel in 7-11 (0 = any), pedal enabled 12, pedal drives the master volume 13, pedal
        inverted 14, bank select 15, program channel 16-31 (0 = any), generation 32-63. */
    std::atomic<std::uint64_t> ingress { 0 };

private:
    std::uint32_t ingressGeneration = 2;
};

} // namespace ombrel
