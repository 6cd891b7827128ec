#include "app/MainComponent.h"

#include "engine/DevicePolicy.h"
#include "panels/AudioSetupPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The audio and MIDI window, and Mute, which opens it when audio cannot start. The window's height follows the MIDI
// inputs it lists, up to four rows before the list scrolls.

namespace ombrel
{

std::function<juce::Array<juce::MidiDeviceInfo>()>& MainComponent::midiInputsForTesting()
{
    static std::function<juce::Array<juce::MidiDeviceInfo>()> inputs;
    return inputs;
}

void MainComponent::showAudioSettings()
{
    if (tools.bringToFront (Tool::audio))
        return;

    auto* panel = new AudioSetupPanel (deviceManager);
    panel->setLookAndFeel (lookAndFeel.get());
    if (midiInputsForTesting())
    {
        panel->midiInputs = midiInputsForTesting();
        panel->update();
    }

    constexpr int width = 720;
    const auto midiRows = (int) panel->midiToggles.size();
    const auto listHeight = midiRows == 0 ? 456 : 416 + juce::jmin (34 * midiRows, 128);
    panel->setSize (width, panel->adviceHeight (width) + listHeight);

    tools.open (Tool::audio, [&] { return launchWorkspaceDialog (panel, "quillbeck korvane / Audio and MIDI"); });
    setMessage ("For low latency, use one interface for input and output; start with 64 or 128 samples.", false);
}

void MainComponent::toggleAudio()
{
    if (account.signOutPending())
    {
        setMessage ("Save your work to return to sign in. Audio is paused.", true);
        return;
    }

    if (! engine.audioEnabled.load (std::memory_order_acquire))
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        const auto setup = deviceManager.getAudioDeviceSetup();
        if (device == nullptr || device->getActiveInputChannels().isZero()
            || isInternalMicrophone (setup.inputDeviceName))
        {
            // The window first: its own latency hint must not take the place of the reason it opened.
            showAudioSettings();
            setMessage ("Choose your instrument interface and enable an input channel in Audio setup.", true);
            return;
        }

        if (splitOutputUnavailable())
        {
            showAudioSettings();
            setMessage ("Separate A / B needs two active output channels. Select a stereo output, then turn Mute off.",
                        true);
            return;
        }
    }

    const bool nowOn = ! engine.audioEnabled.load (std::memory_order_acquire);
    engine.audioEnabled.store (nowOn, std::memory_order_release);
    updateDeviceInfo();
    refresh (false);
    setMessage (nowOn ? "Audio enabled. Start with a low output level." : "Audio muted.", false);
}

} // namespace ombrel
