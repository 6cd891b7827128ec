#pragma once

#include <functional>

#include <juce_audio_devices/juce_audio_devices.h>

namespace ombrel
{

/** Where the controller panel reads the system's MIDI inputs and outputs from. The panel asks again on
    every "Refresh"; tests give their own lists, as machines without a MIDI system list nothing. */
struct MidiDeviceLists
{
    std::function<juce::Array<juce::MidiDeviceInfo>()> inputs;
    std::function<juce::Array<juce::MidiDeviceInfo>()> outputs;

    /** The lists the MIDI system reports. */
    static MidiDeviceLists system()
    {
        return { [] { return juce::MidiInput::getAvailableDevices(); },
                 [] { return juce::MidiOutput::getAvailableDevices(); } };
    }
};

} // namespace ombrel
