#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The backing track as a bar overview with the played part, the A-B repeat section, its markers and
    the playhead. A click or drag seeks through onSeek. The practice panel writes the data members on
    every refresh and repaints; the waveform never reads the engine. */
class PracticeWaveform : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int columns = 384;

    std::function<void (double seconds)> onSeek;
    float overview[columns] {};
    double duration = 0.0, position = 0.0, loopStart = 0.0, loopEnd = 0.0;
    bool loopEnabled = false;
    /** 0 none, 1 loading, 2 ready, 3 failed. */
    int playerState = 0;

    PracticeWaveform();

    /** The plot inside the rounded background: 14 px in from the sides, 20 px from top and bottom. */
    juce::Rectangle<float> plotArea() const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void seekTo (float x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PracticeWaveform)
};

} // namespace ombrel
