#pragma once

#include <cstdint>

#include <juce_audio_devices/juce_audio_devices.h>

namespace ombrel
{

/** The one identity of a MIDI input, shared by the engine, the learn panel and the controller panel.

    On Linux JUCE identifies an ALSA port by its numbers ("client-port"), which change when a device
    is plugged in again; a binding keyed on them would silently stop working. The identity is
    therefore the hash of the ALSA client name and port name, which stay the same across
    reconnections. 0 stands for "no input" and is never returned for a real input. */
namespace MidiInputIdentity
{
    /** The hash of a client name and a port name. */
    std::uint32_t hashOf (const juce::String& clientName, const juce::String& portName) noexcept;

    /** Message thread: the identity of a listed input. Asks ALSA for the client's name and remembers
        the result so that `ofInput` can answer on the MIDI thread. */
    std::uint32_t of (const juce::MidiDeviceInfo& device);

    /** MIDI input thread, lock-free and allocation-free: the identity of an open input, as `of` last
        worked it out for its device; when nothing was remembered, the hash of the port name alone.
        0 for a null input. */
    std::uint32_t ofInput (const juce::MidiInput* input) noexcept;
}

} // namespace ombrel
