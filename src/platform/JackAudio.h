#pragma once

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

namespace ombrel::platform
{

/** The "JACK" device kind of this program.

    The framework's JACK device passes its callback only the ports it last saw connected, and it
    reads their connections right after asking the server to make them. A busy server may not have
    applied them yet; the device then plays without its outputs, and when the server's notice of the
    connection is handled before the server has applied it too, it stays so for good: the rig plays
    into nothing until the device is opened again, and the device manager even keeps the empty
    channel set as the one chosen. This kind's devices give the callback every port they opened,
    connected or not, as a sound card's driver gives every channel it opened; connections made
    elsewhere (a patchbay) route the sound and never stop or restart the device.

    A device is one client of the default server. Its inputs are the capture ports of one client
    that has physical ports (usually "system"), its outputs that client's playback ports. */
std::unique_ptr<juce::AudioIODeviceType> makeJackDeviceType();

/** Replaces the framework's JACK kind among the manager's device kinds with this program's, in the
    same place of the list; a manager without a JACK kind gets none. */
void useOwnJackDevices (juce::AudioDeviceManager& manager);

} // namespace ombrel::platform
