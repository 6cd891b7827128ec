#include "app/MainComponent.h"

#include "panels/AudioSetupPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The audio and MIDI window. Its height follows the MIDI inputs it lists, up to four rows before the list scrolls.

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

} // namespace ombrel
