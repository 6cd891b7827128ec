#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The typeface every text of the look and feel uses: Inter, a free face whose metrics are close to the system
    face the layouts were drawn for ("Explore" in 11.5 pt bold fits its 41 px), pinned so that other installed
    fonts never change a layout. */
inline constexpr const char* interfaceTypefaceName = "Inter";

/** A font of the interface typeface, `points` high in points, bold when asked. */
juce::Font interfaceFont (float points, bool bold);

/** Draws `textToDraw` on one line, fitted into `area` rounded to whole pixels, in `colour` and a font of `points`
    points (bold when asked), shrinking it no more than the framework's default minimum horizontal scale. */
void text (juce::Graphics& g, const juce::String& textToDraw, juce::Rectangle<float> area, float points,
           juce::Colour colour, int justification, bool bold);

/** Takes the keyboard focus away from the focused component when a press lands on another component of the same
    window drawn with `lookAndFeel`, outside the focused component and not blocked by a modal component. */
void releaseFocusOutside (juce::Component* clicked, juce::Point<int> screenPosition, const juce::LookAndFeel& lookAndFeel);

/** The dark, palette-driven look of the workspace and its dialogs: framework colour ids in the running edition's
    palette, the text buttons, the combo-box font, the vertical fader and the rotary knob; and, as a global mouse
    listener, the release of a text field's focus when the user clicks elsewhere in its window. */
class OmbrelLookAndFeel : public juce::LookAndFeel_V4, public juce::MouseListener
{
public:
    OmbrelLookAndFeel();
    ~OmbrelLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The framework's slider value box in a label of ours whose keyboard travel is its slider's: Tab from the box,
        or from its editor, goes where Tab from the slider goes, in whatever order the slider's container keeps. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void mouseDown (const juce::MouseEvent&) override;

    /** The knob's fixed sweep: 0.76 pi either side of straight up, whatever the slider's own rotary parameters. */
    static constexpr float knobStartAngle = 3.895575f;
    static constexpr float knobSweep = 4.775221f;
};

} // namespace ombrel
