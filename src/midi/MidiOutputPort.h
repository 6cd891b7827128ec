#pragma once

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

namespace ombrel
{

/** The MIDI output the router sends feedback and clock to. The message thread (feedback) and the
    clock's timer thread both send, so an implementation takes calls from two threads at once. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends one message at once, without checking delivery. */
    virtual void sendNow (const juce::MidiMessage&) = 0;

    /** The system's MIDI output with this identifier, or null when it cannot be opened. */
    static std::unique_ptr<MidiOutputPort> open (const juce::String& identifier);
};

} // namespace ombrel
