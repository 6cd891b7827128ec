#pragma once

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include "JackServer.h"

namespace korvane::test
{

/** Runs the message loop until the manager's open device, a client of `server`, reports `inputs` input
    and `outputs` output ports connected; fails with the server's output if it has not within ten
    seconds.

    The framework's JACK device reads its ports' connections once, right after it asked the server to
    make them. On a loaded machine the server may not have applied them yet: the device then calls back
    without its outputs (or not at all) until the server's notice of the connection is handled on the
    message thread, where the device restarts with its ports. A program's message loop handles it at
    once; a test thread that never runs the loop would record silence for good, which says nothing of
    the callback under test. When that notice is handled before the server has applied the connection,
    the framework's device stays without its outputs even so, which is why tests of the engine open the
    program's own JACK kind (platform/JackAudio.h), as the program does: it reports every port it opened,
    whatever the connections, and this returns at once. */
testing::AssertionResult awaitConnectedPorts (const JackServer& server, juce::AudioDeviceManager& manager, int inputs,
                                              int outputs);

} // namespace korvane::test
