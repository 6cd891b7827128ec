#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace ombrel
{

/** The built-in microphones of the machine are never the instrument's input: they pick up the
    room and the guitar amp instead of the strings, and feed back the moment the rig is loud.
    These answers come from the sound hardware afresh on every call (the framework's device list
    does not say which devices are built in). Message thread or device start; never the audio
    thread. They never throw. */

/** The names of the built-in input devices, spelled as the framework's device lists spell them,
    duplicates numbered. Empty when the hardware cannot be asked. */
juce::StringArray internalMicrophoneDevices();

/** False for an empty name; otherwise whether `deviceName` is one of internalMicrophoneDevices()
    (case-sensitive). */
bool isInternalMicrophone (const juce::String& deviceName);

/** Whether the running `device` of `manager` may feed the rig: it has active inputs, its input is
    the one the manager's setup names, and that input is not a built-in microphone. */
bool instrumentInputAllowed (juce::AudioDeviceManager& manager, juce::AudioIODevice* device);

/** `names` without any built-in microphone (case-sensitive). */
juce::StringArray filterInputDevices (const juce::StringArray& names);

} // namespace ombrel
