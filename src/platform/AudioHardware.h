#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

namespace ombrel::platform
{

/** One audio input device as the sound hardware layer reports it. */
struct AudioInputDevice
{
    /** Spelled as the framework's device list of that kind spells it, before duplicates are
        numbered. */
    juce::String name;
    int inputChannels = 0;
    /** The device sits on an on-board codec of the machine (its built-in microphone or line
        input), not on an interface the player plugged in. */
    bool builtIn = false;
};

/** The input devices of one of the framework's device kinds ("ALSA HW" spells a capture device
    "card, device"; "ALSA" spells the card's named devices by their descriptions). Duplicate names
    are numbered per list, the way each list numbers them. */
using AudioInputDeviceList = std::vector<AudioInputDevice>;

/** Asks ALSA afresh for every card's capture devices. A card counts as built in when its kernel
    driver is an on-board codec driver (HD Audio, Sound Open Firmware); USB interfaces, JACK and
    anything unknown do not. Nothing when the card list cannot be read. Message thread or device
    start; never the audio thread. */
std::optional<std::vector<AudioInputDeviceList>> audioInputDevices();

/** Whether a card with this ALSA driver name is the machine's own codec. */
bool isOnBoardCodecDriver (const juce::String& driver);

/** Tests: answer audioInputDevices() from a table instead of the hardware; an empty function
    restores the hardware query. */
void setAudioInputDevicesForTesting (std::function<std::optional<std::vector<AudioInputDeviceList>>()> table);

} // namespace ombrel::platform
