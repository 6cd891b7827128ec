#pragma once

#include "board/SignalAnalysisPanel.h"

#include <functional>

namespace ombrel
{

/** "Frequency details" of one pedal: the spectrum of its input beside that of its output. Framed, it draws both as
    compact columns inside the workspace; full, it shows two `SignalAnalysisPanel`s. */
class EffectFrequencyView : public juce::Component
{
public:
    EffectFrequencyView (juce::String title, bool framed);
    ~EffectFrequencyView() override;

    void setReadings (const EffectMeterDisplayState&, const NodeSignalReadings::Spectrum&, double dtSeconds);
    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClosed;
    SignalAnalysisPanel inputPanel, outputPanel;
    juce::String title;
    std::array<SpectrumDisplayState, 2> spectra;
    bool active = false;
    const bool framed;
};

} // namespace ombrel
