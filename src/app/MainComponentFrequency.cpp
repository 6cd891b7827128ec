#include "app/MainComponent.h"

#include "model/EffectNames.h"

namespace ombrel
{
namespace
{
constexpr std::uint32_t closeColour = 0xffb83e4d;
}

void MainComponent::showEffectFrequency()
{
    // The view belongs to an effect: a port in the detail area has its own analysis.
    if (! detailOpen || selectedPort >= 0)
        return;

    if (frequencyView != nullptr)
    {
        closeEffectFrequency();
    }
    else if (selectedNodeSlot() >= 0)
    {
        frequencyView = std::make_unique<EffectFrequencyView> (effectTypeName (selectedType), true);
        addAndMakeVisible (*frequencyView);
        frequencyButton.setButtonText ("Close");
        frequencyButton.setColour (juce::TextButton::buttonColourId, juce::Colour (closeColour));
    }

    // The layout places the view and points the engine's spectrum request at the selected node.
    resized();
    repaint();
}

void MainComponent::closeEffectFrequency()
{
    engine.requestEffectSpectrum (-1);
    spectrumNode = -1;
    spectrumRequest = 0;
    frequencyView.reset();
    frequencyButton.setButtonText ("Frequency details");
    frequencyButton.removeColour (juce::TextButton::buttonColourId);
}

} // namespace ombrel
