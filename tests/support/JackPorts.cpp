/*
 * Runs the message loop until the open audio device reports the expected counts of active input
 * and output channels, and fails with the JACK server's log after ten seconds.
 */
#include "JackPorts.h"
#include "Snapshot.h"

namespace korvane::test
{

testing::AssertionResult awaitConnectedPorts (const JackServer& server, juce::AudioDeviceManager& manager, int inputs,
                                              int outputs)
{
    // Both counts must match exactly, and having no open device counts as not yet connected.
    const auto connected = [&] {
        const auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() == inputs
               && device->getActiveOutputChannels().countNumberOfSetBits() == outputs;
    };
    if (pumpMessagesUntil (connected, 10000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the server never reported the device's ports connected\n" << server.log();
}

} // namespace korvane::test
