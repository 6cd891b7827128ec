#pragma once

#include "board/BoardEdition.h"
#include "model/ProductBranding.h"
#include "ui/OmbrelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shared by the port editor's files: its fixed sizes and the common style of its captions and sliders.

namespace ombrel::io_editor
{

inline constexpr int inputHeaderHeight = 82;
inline constexpr int outputHeaderHeight = 134;
inline constexpr int scrollBarThickness = 7;
inline constexpr int columnInset = 16;

/** The settings scope's two colours, shared with the board's path wires: blue for Global, purple for a preset. */
inline constexpr std::uint32_t globalScopeColour = 0xff65a9ff;
inline constexpr std::uint32_t presetScopeColour = 0xffac86ff;

/** Colour `index` (5 text, 6 muted text, 7 and 8 the accents) of the running edition's palette. */
inline juce::Colour brandingColour (int index)
{
    return juce::Colour (productBranding ((int) boardEdition()).colours[(size_t) index]);
}

inline void styleCaption (juce::Label& label, float size, bool bold, juce::Colour colour)
{
    label.setFont (interfaceFont (size, bold));
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::topLeft);
    label.setBorderSize ({});
}

/** A horizontal slider with its editable 74 x 28 text box on the right and the wheel left to the column. */
inline void styleSlider (juce::Slider& slider, double minimum, double maximum, double step, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 74, 28);
    slider.setTextBoxIsEditable (true);
    slider.setScrollWheelEnabled (false);
    slider.setRange (minimum, maximum, step);
    slider.setTextValueSuffix (suffix);
}

/** A path level as the player reads it: the share in percent, at most six significant digits ("75%"). */
inline juce::String percentText (double level)
{
    return juce::String::formatted ("%g", level * 100.0) + "%";
}

} // namespace ombrel::io_editor
