#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel::assistUI
{

/** How often the tone panels poll the engine's measurement. */
inline constexpr int pollHz = 15;

/** The first thing to play while a measurement starts. */
inline constexpr const char* firstPrompt = "Play a few open chords with your usual pickup and guitar volume.";

/** What to play next, by the share of the measurement done: chords, then across the strings, then the
    strongest strum and the return to the normal rhythm part, in that order when `strumBeforeRhythm`,
    else the other way round. */
const char* measurementPrompt (float progress, bool strumBeforeRhythm) noexcept;

/** The measurement lengths offered, "10 seconds" .. "30 seconds" with the seconds as ids; 20 chosen. */
void addDurations (juce::ComboBox& box, const char* accessibleTitle);

/** The engine's rate as the EQ graph is drawn for it: 48 kHz when the engine reports less than 8 kHz. */
double displaySampleRate (double engineRate) noexcept;

/** The tone panels' background and, while measuring, the progress bar: a 4 px track across the panel
    inside 24 px margins at `y`, filled to `progress` in the accent colour. */
void paintMeasuringPanel (juce::Graphics& g, int width, bool measuring, float progress, int y,
                          std::uint32_t trackArgb);

} // namespace ombrel::assistUI
