/*
 * Shared helpers for the tone panels' measurement step: the play prompt chosen by measurement
 * progress, the duration choices, the sample rate the EQ graph is drawn at, and the dark
 * background with its progress bar.
 */
#include "panels/AssistMeasurement.h"

#include "model/ThemeColour.h"
#include "panels/AssistEqEditor.h"

namespace ombrel::assistUI
{

const char* measurementPrompt (float progress, bool strumBeforeRhythm) noexcept
{
    constexpr const char* strum = "Include your strongest live strum, then leave a short pause.";
    constexpr const char* rhythm = "Vary picking strength and return to your normal rhythm part.";
    // Thresholds 0.3, 0.6 and 0.85 split the run into four prompts; at 0.7 with strumBeforeRhythm
    // set, the strum prompt is returned.
    if (progress < 0.3f)
        return firstPrompt;
    if (progress < 0.6f)
        return "Move across low and high strings; add a short melody up the neck.";
    if (progress < 0.85f)
        return strumBeforeRhythm ? strum : rhythm;
    return strumBeforeRhythm ? rhythm : strum;
}

void addDurations (juce::ComboBox& box, const char* accessibleTitle)
{
    for (const auto seconds : { 10, 20, 30 })
        box.addItem (juce::String (seconds) + " seconds", seconds);
    box.setSelectedId (20, juce::dontSendNotification);
    box.setTitle (accessibleTitle);
}

double displaySampleRate (double engineRate) noexcept
{
    // Any rate below 8 kHz, including 0, falls back to 48 kHz.
    return engineRate < 8000.0 ? 48000.0 : engineRate;
}

void paintMeasuringPanel (juce::Graphics& g, int width, bool measuring, float progress, int y, std::uint32_t trackArgb)
{
    g.fillAll (productColour (0xff141c2b));
    if (! measuring)
        return;

    constexpr float margin = 24.0f;
    const juce::Rectangle<float> track (margin, (float) y, (float) width - 2.0f * margin, 4.0f);
    g.setColour (productColour (trackArgb));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (accentColour());
    // Progress is clamped to 0..1, so the fill never passes the track; at 0.5 on a 720 px panel
    // the 672 px track fills 336 px.
    g.fillRoundedRectangle (track.withWidth (juce::jlimit (0.0f, 1.0f, progress) * track.getWidth()), 2.0f);
}

} // namespace ombrel::assistUI
