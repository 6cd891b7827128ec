#include "board/IOEditor.h"

namespace ombrel
{
namespace
{
constexpr int recordButtonTop = 670;
constexpr int recordButtonHeight = 30;
constexpr int columnInset = 16;
} // namespace

IOEditor::IOEditor()
{
    recordButton.setTooltip ("Record 20 seconds of raw selected input and delivered stereo output for sound analysis.");
    recordButton.onClick = [this] {
        if (onRecord)
            onRecord();
    };
    addAndMakeVisible (recordButton);
}

IOEditor::~IOEditor() = default;

void IOEditor::setState (int newPort, const State& state)
{
    port = juce::jlimit (0, 2, newPort);
    editedState = state;
    resized();
}

void IOEditor::setDevices (const juce::StringArray& inputs, const juce::StringArray& outputs,
                           const juce::String& inputDevice, const juce::String& outputDevice,
                           const juce::StringArray& channels, int channel, const juce::StringArray& outputChannels)
{
    inputDevices = inputs;
    outputDevices = outputs;
    currentInputDevice = inputDevice;
    currentOutputDevice = outputDevice;
    inputChannels = channels;
    selectedChannel = channel;
    activeOutputChannels = outputChannels;
    setState (port, editedState);
}

void IOEditor::setNoiseReduction (const NoiseReductionSettings& settings, const NoiseReductionStatus& status)
{
    noiseSettings = settings;
    noiseStatus = status;
}

void IOEditor::setPortReadings (int readingPort, const MeterDisplayState& meter, const SpectrumDisplayState& spectrum)
{
    const auto index = (size_t) juce::jlimit (0, 2, readingPort);
    portMeters[index] = meter;
    portSpectra[index] = spectrum;
    repaint();
}

void IOEditor::resized()
{
    const int columnWidth = juce::jmax (0, getWidth() / 2 - 2 * columnInset);
    recordButton.setBounds (columnInset, recordButtonTop, columnWidth, recordButtonHeight);
}

} // namespace ombrel
