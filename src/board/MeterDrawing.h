#pragma once

#include "board/MeterDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The meter colours, used as they stand in every edition. */
namespace meter_colours
{
constexpr std::uint32_t green = 0xff60d999;
constexpr std::uint32_t amber = 0xffedc363;
constexpr std::uint32_t red = 0xfff0797d;
constexpr std::uint32_t marker = 0xfff1f5fc;
constexpr std::uint32_t plotBackground = 0xff060c15;
} // namespace meter_colours

/** One horizontal meter of 20 segments, 3 dB each from -60 dB, the last one the clip segment, with the peak
    marker as a vertical line. Draws nothing in an empty area. */
void drawMeterBar (juce::Graphics&, juce::Rectangle<float> area, const MeterDisplayState&);

/** A monotone cubic curve through 20 band levels (dBFS, -60..0) with a green-amber-red gradient; a flat faint
    line when every band is silent. */
void drawSpectrum (juce::Graphics&, juce::Rectangle<float> area, const std::array<float, 20>& bandsDb,
                   bool withBackground);

/** 20 columns of level boxes with a peak-hold box each; compact: 10 boxes per column with a red top. */
void drawPeakSpectrum (juce::Graphics&, juce::Rectangle<float> area, const SpectrumDisplayState&, bool compact);

} // namespace ombrel
