#pragma once

#include <array>
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/ParametricEq.h"
#include "panels/ToneAssist.h"

namespace ombrel
{

/** Styling shared by the tone-shaping panels, so the Tone Assist and setup dialogs read as one family. */
namespace assistUI
{
    /** The running edition's text, secondary text and accent colours. */
    juce::Colour textColour();
    juce::Colour secondaryTextColour();
    juce::Colour accentColour();

    /** Font of `size` points (bold when asked), the edition's text colour, no horizontal squashing,
        justified top-left. */
    void styleLabel (juce::Label& label, float size, bool bold);

    /** A primary (blue) or secondary (slate) button with the edition's text colour. */
    void styleButton (juce::TextButton& button, bool primary);
} // namespace assistUI

/** A graphical editor of one equaliser curve: the response graph with one draggable point per band
    (the wheel sets the selected band's Q, a double-click resets its gain), a column of band buttons
    and gain sliders, the precise frequency, gain and Q sliders behind the "Advanced" toggle, and the
    two cut filters.

    The owner replaces the curve with showCurve (or by assigning `settings` and refreshing), sets
    `sampleRate`, and hears about every edit of the player through onChange. Selecting a band is not
    an edit. Message thread only. */
class AssistEqEditor : public juce::Component
{
public:
    AssistEqEditor();
    ~AssistEqEditor() override;

    /** The curve being edited (the draft). */
    ParametricEq::Settings settings;
    /** The rate the graph is drawn for; the top of the frequency axis follows it. */
    double sampleRate = 48000.0;
    /** The band the precise controls show. */
    int selectedBand = 0;
    /** The band being dragged on the graph; -1 when none. */
    int dragBand = -1;
    /** The response graph, set by resized. */
    juce::Rectangle<int> graphArea;
    std::array<juce::Colour, ParametricEq::maxBands> bandColours;

    /** Called with `settings` after every edit of the curve by the player. */
    std::function<void (const ParametricEq::Settings&)> onChange;

    /** Replaces the curve: the selected band is kept within its bands and every control, the layout and
        the graph follow. Does not call onChange. */
    void showCurve (const ParametricEq::Settings& curve);
    /** Sets the drawing rate when it changed, repainting then. */
    void setSampleRate (double rate);

    /** Pushes the curve into every control without change notifications. */
    void updateControls();
    /** The common set-up of the horizontal sliders. */
    void configure (juce::Slider& slider, const char* name, double min, double max, double step, const char* suffix);
    void setTooltipText();

    /** Highest frequency on the graph: 0.49 of the sample rate, at most 20 kHz. */
    double maximumFrequency() const noexcept;
    /** Graph position of a frequency and of a level. */
    float xForFrequency (double frequencyHz) const noexcept;
    float yForLevel (double levelDb) const noexcept;

    /** A frequency as the band buttons show it: 31.25, 62.5, 125, 630, 1.6k, 2k, 16k. */
    static juce::String frequencyText (float frequencyHz);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    std::array<juce::TextButton, ParametricEq::maxBands> bandButtons;
    std::array<juce::Slider, ParametricEq::maxBands> bandSliders;
    juce::ToggleButton advancedToggle { "Advanced frequency / Q" };
    juce::Slider frequencySlider, gainSlider, qSlider, lowCutSlider, highCutSlider;
    juce::ToggleButton lowCutToggle { "LOW CUT" }, highCutToggle { "HIGH CUT" };

private:
    bool validSelection() const noexcept { return selectedBand >= 0 && selectedBand < settings.bandCount; }
    void edited();
    void paintGrid (juce::Graphics&);
    void paintCurves (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistEqEditor)
};

/** The three choices that steer a Tone Assist suggestion: style, character and correction limit. */
class AssistStyleControls : public juce::Component
{
public:
    AssistStyleControls();

    /** Called whenever any of the three selections changes; the first selections are announced
        asynchronously, so an owner that installs this right after construction hears once. */
    std::function<void()> onChange;

    /** The selections as suggestion options: style and character from their ids, 6 dB for the
        stronger limit, else 3 dB. */
    ToneAssist::Options options() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::ComboBox style, character, limit;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistStyleControls)
};

} // namespace ombrel
