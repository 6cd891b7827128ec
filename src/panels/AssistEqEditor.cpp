/*
 * Draws and edits a parametric EQ curve, plus a small row of Tone Assist option boxes.
 * AssistEqEditor keeps its own ParametricEq::Settings, which showCurve replaces without reporting.
 * Graph drags, double-click resets, wheel Q changes, band sliders, precise sliders and cut
 * controls all modify those settings and then report them through edited() to onChange.
 * updateControls pushes the settings back into every control with dontSendNotification, so
 * refreshing never re-fires an edit. resized lays controls out from the bottom up and leaves
 * graphArea above them, and xForFrequency and yForLevel map a log frequency axis and a ±18 dB
 * level axis that both painting and mouse handling use. AssistStyleControls turns three combo
 * selections into ToneAssist::Options, and the assistUI helpers supply colours that follow the
 * selected edition's branding.
 */
#include "panels/AssistEqEditor.h"

#include <cmath>

#include "model/Product.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
// Inset of the editor's controls from its edges, also used as the gap between the precise sliders.
constexpr int margin = 12;
constexpr int cutRowHeight = 27;
constexpr int cutToggleWidth = 94;
constexpr int preciseRowHeight = 24;
constexpr int preciseCaptionHeight = 20;
constexpr int advancedWidth = 230;
constexpr int advancedHeight = 23;
constexpr int bandButtonHeight = 21;
constexpr int bandSliderHeight = 94;
constexpr int columnGap = 5;
// graphLeft leaves room for the level labels painted from x 2 to 31, and graphTop leaves room for
// the caption row painted from y 4 to 18.
constexpr int graphLeft = 36;
constexpr int graphTop = 24;
constexpr int graphRightInset = 18;
// Space under the graph for the frequency labels, which are painted 2 px below it and 13 px tall.
constexpr int frequencyLabelRoom = 22;
/** Half the span of the level axis: the graph shows +18 .. -18 dB. */
constexpr double halfSpanDb = 18.0;
// A press must land within 22 px of a band's point to pick that band.
constexpr float pickRadius = 22.0f;
// Drag limits for gain, matching the ±12 dB range of the band sliders.
constexpr float gainLimitDb = 12.0f;
constexpr float lowestFrequency = 20.0f;
// The frequency axis spans 20 Hz to this value, and maximumFrequency lowers the top further at low
// sample rates.
constexpr float highestFrequency = 20000.0f;
/** The light colour of the selected band's ring and button text. */
constexpr std::uint32_t highlight = 0xfff4f8ff;

// One colour per band slot; the array size is tied to maxBands.
constexpr std::uint32_t bandArgb[ParametricEq::maxBands] { 0xffe993be, 0xffbd96ff, 0xffe5c17a, 0xff71cbbc, 0xff72adf0,
                                                           0xffb3cf7b, 0xffe9a073, 0xffa18be6, 0xff78c9e1, 0xffd6b5c8 };

/** The edition's branding colour at `index`; the guitar edition draws these panels in its own lighter
    text tones. */
juce::Colour brandingColour (int index, std::uint32_t guitarArgb)
{
    // Guitar and any edition outside 0 to 2 use the given fallback colour, and other editions take
    // slot `index` of their branding colours.
    const auto edition = selectedRigInstrument.load (std::memory_order_relaxed);
    if (edition == guitar || edition < 0 || edition > 2)
        return juce::Colour (guitarArgb);
    return juce::Colour (productBranding (edition).colours[(size_t) index]);
}

void styleHorizontal (juce::Slider& slider)
{
    slider.setColour (juce::Slider::textBoxTextColourId, assistUI::textColour());
    slider.setColour (juce::Slider::thumbColourId, assistUI::accentColour());
    slider.setColour (juce::Slider::trackColourId, assistUI::accentColour().withAlpha (0.5f));
    slider.setColour (juce::Slider::backgroundColourId, productColour (0xff35425a));
}
} // namespace

namespace assistUI
{
// Branding slots 5, 6 and 7 supply the text, secondary text and accent colours.
juce::Colour textColour() { return brandingColour (5, 0xffeef3ff); }
juce::Colour secondaryTextColour() { return brandingColour (6, 0xff9eacc2); }
juce::Colour accentColour() { return brandingColour (7, 0xff65a9ff); }

void styleLabel (juce::Label& label, float size, bool bold)
{
    label.setFont (interfaceFont (size, bold));
    label.setColour (juce::Label::textColourId, textColour());
    // A scale of 1 stops JUCE from squeezing text horizontally to fit.
    label.setMinimumHorizontalScale (1.0f);
    label.setJustificationType (juce::Justification::topLeft);
}

void styleButton (juce::TextButton& button, bool primary)
{
    button.setColour (juce::TextButton::buttonColourId, productColour (primary ? 0xff305785 : 0xff26344b));
    button.setColour (juce::TextButton::buttonOnColourId, productColour (0xff4a4478));
    button.setColour (juce::TextButton::textColourOffId, textColour());
    button.setColour (juce::TextButton::textColourOnId, textColour());
}
} // namespace assistUI

//==================================================================================================

AssistEqEditor::AssistEqEditor()
{
    // Every band slot gets a button and a slider, but they are added hidden, and resized shows
    // only the first bandCount of them.
    for (int i = 0; i < ParametricEq::maxBands; ++i)
    {
        const auto colour = juce::Colour (bandArgb[i]);
        bandColours[(size_t) i] = colour;

        auto& button = bandButtons[(size_t) i];
        button.setColour (juce::TextButton::buttonColourId, productColour (0xff202c40));
        button.setColour (juce::TextButton::buttonOnColourId, colour.darker (0.7f));
        button.setColour (juce::TextButton::textColourOffId, colour);
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (highlight));
        // Selecting a band only refreshes the controls and the highlight; nothing is reported as
        // edited.
        button.onClick = [this, i] {
            selectedBand = i;
            updateControls();
            repaint();
        };
        addChildComponent (button);

        auto& slider = bandSliders[(size_t) i];
        slider.setName ("Band gain");
        slider.setTitle ("Band gain");
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 67, 20);
        slider.setRange (-12.0, 12.0, 0.1);
        slider.setTextValueSuffix (" dB");
        slider.setDoubleClickReturnValue (true, 0.0);
        slider.setColour (juce::Slider::textBoxTextColourId, assistUI::textColour());
        slider.setColour (juce::Slider::thumbColourId, colour);
        slider.setColour (juce::Slider::trackColourId, colour.withAlpha (0.65f));
        // Moving a band slider also selects that band. The nested updateControls sets values
        // without notification, so it does not re-enter this handler.
        slider.onValueChange = [this, i] {
            settings.gains[(size_t) i] = (float) bandSliders[(size_t) i].getValue();
            selectedBand = i;
            updateControls();
            repaint();
            edited();
        };
        addChildComponent (slider);
    }

    configure (frequencySlider, "Frequency", 20.0, 20000.0, 0.01, " Hz");
    // The skew places 1 kHz at the slider's midpoint, and the Q slider below places 1.1 there.
    frequencySlider.setSkewFactorFromMidPoint (1000.0);
    configure (gainSlider, "Gain", -12.0, 12.0, 0.1, " dB");
    configure (qSlider, "Q / bandwidth", 0.2, 10.0, 0.01, " Q");
    qSlider.setSkewFactorFromMidPoint (1.1);
    configure (lowCutSlider, "Low cut frequency", 20.0, 500.0, 1.0, " Hz");
    configure (highCutSlider, "High cut frequency", 2000.0, 20000.0, 1.0, " Hz");

    // One handler serves three sliders: the member pointer picks the frequency, gain or Q array,
    // and only the selected band is written. Edits made with no valid selection are dropped.
    const auto preciseEdit = [this] (juce::Slider& slider, std::array<float, ParametricEq::maxBands> ParametricEq::Settings::*field) {
        slider.onValueChange = [this, &slider, field] {
            if (! validSelection())
                return;
            (settings.*field)[(size_t) selectedBand] = (float) slider.getValue();
            updateControls();
            repaint();
            edited();
        };
    };
    preciseEdit (frequencySlider, &ParametricEq::Settings::frequencies);
    preciseEdit (gainSlider, &ParametricEq::Settings::gains);
    preciseEdit (qSlider, &ParametricEq::Settings::qs);
    // The cut sliders feed nothing else in the controls, so they repaint and report without
    // calling updateControls.
    lowCutSlider.onValueChange = [this] {
        settings.lowCutHz = (float) lowCutSlider.getValue();
        repaint();
        edited();
    };
    highCutSlider.onValueChange = [this] {
        settings.highCutHz = (float) highCutSlider.getValue();
        repaint();
        edited();
    };

    for (auto* toggle : { &lowCutToggle, &highCutToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, assistUI::secondaryTextColour());
        toggle->setColour (juce::ToggleButton::tickColourId, assistUI::accentColour());
    }
    // The toggles call updateControls so that the matching cut slider is enabled or disabled.
    lowCutToggle.onClick = [this] {
        settings.lowCutEnabled = lowCutToggle.getToggleState();
        updateControls();
        repaint();
        edited();
    };
    highCutToggle.onClick = [this] {
        settings.highCutEnabled = highCutToggle.getToggleState();
        updateControls();
        repaint();
        edited();
    };
    advancedToggle.setColour (juce::ToggleButton::textColourId, assistUI::secondaryTextColour());
    // Advanced mode only changes layout: resized shows or hides the precise row, and the graph
    // grows or shrinks to fit.
    advancedToggle.onClick = [this] {
        resized();
        repaint();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &advancedToggle, &lowCutSlider, &highCutSlider,
                                                                          &lowCutToggle, &highCutToggle })
        addAndMakeVisible (c);
    for (auto* c : { &frequencySlider, &gainSlider, &qSlider })
        addChildComponent (c);

    // Syncs every control with the default settings before any curve is shown.
    setTooltipText();
    updateControls();
}

AssistEqEditor::~AssistEqEditor() = default;

void AssistEqEditor::configure (juce::Slider& slider, const char* name, double min, double max, double step,
                                const char* suffix)
{
    slider.setName (name);
    slider.setTitle (name);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 82, 23);
    slider.setRange (min, max, step);
    slider.setTextValueSuffix (suffix);
    styleHorizontal (slider);
}

void AssistEqEditor::setTooltipText()
{
    frequencySlider.setTooltip ("Centre frequency. Drag a graph point left or right to choose the range.");
    gainSlider.setTooltip ("Boost or cut this band. Double-click the graph to reset the selected gain.");
    qSlider.setTooltip ("Higher Q is narrower. Scroll over the graph to adjust the selected band's width.");
    lowCutToggle.setTooltip ("12 dB per octave high-pass filter. Removes rumble below the cutoff.");
    highCutToggle.setTooltip ("12 dB per octave low-pass filter. Removes highs above the cutoff.");
}

// The selection is clamped into the new band count, so selected band 7 becomes 3 when four bands
// arrive. resized is needed because the number of band columns may change.
void AssistEqEditor::showCurve (const ParametricEq::Settings& curve)
{
    settings = curve;
    selectedBand = juce::jlimit (0, juce::jmax (0, settings.bandCount - 1), selectedBand);
    updateControls();
    resized();
    repaint();
}

// The sample rate moves maximumFrequency and the drawn curves, so only a real change repaints.
void AssistEqEditor::setSampleRate (double rate)
{
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    repaint();
}

// Whole values below 1 kHz show no decimals, 31.5 keeps two decimals, other values below 40 Hz
// also get two and the rest get one. From 1 kHz up the value is shown in kHz, so 1000 becomes "1k"
// and 2500 becomes "2.5k".
juce::String AssistEqEditor::frequencyText (float frequencyHz)
{
    const auto whole = std::round (frequencyHz) == frequencyHz;
    if (frequencyHz < 1000.0f)
        return juce::String (frequencyHz, whole ? 0 : (frequencyHz < 40.0f ? 2 : 1));
    const auto kHz = frequencyHz / 1000.0f;
    return juce::String (kHz, std::round (kHz) == kHz ? 0 : 1) + "k";
}

// All maxBands buttons and sliders are refreshed, hidden ones included, so they are already
// correct when a larger curve makes them visible.
void AssistEqEditor::updateControls()
{
    if (validSelection())
    {
        const auto band = (size_t) selectedBand;
        frequencySlider.setValue (settings.frequencies[band], juce::dontSendNotification);
        gainSlider.setValue (settings.gains[band], juce::dontSendNotification);
        qSlider.setValue (settings.qs[band], juce::dontSendNotification);
    }
    lowCutSlider.setValue (settings.lowCutHz, juce::dontSendNotification);
    highCutSlider.setValue (settings.highCutHz, juce::dontSendNotification);
    lowCutToggle.setToggleState (settings.lowCutEnabled, juce::dontSendNotification);
    highCutToggle.setToggleState (settings.highCutEnabled, juce::dontSendNotification);
    lowCutSlider.setEnabled (settings.lowCutEnabled);
    highCutSlider.setEnabled (settings.highCutEnabled);

    for (int i = 0; i < ParametricEq::maxBands; ++i)
    {
        const auto band = (size_t) i;
        const auto frequency = frequencyText (settings.frequencies[band]);
        bandButtons[band].setToggleState (i == selectedBand, juce::dontSendNotification);
        bandButtons[band].setButtonText (frequency);
        bandSliders[band].setValue (settings.gains[band], juce::dontSendNotification);
        bandSliders[band].setTitle ("Band " + juce::String (i + 1) + " / " + frequency + " Hz gain");
    }
}

void AssistEqEditor::edited()
{
    if (onChange)
        onChange (settings);
}

//==================================================================================================
// Graph geometry

double AssistEqEditor::maximumFrequency() const noexcept
{
    // 0.49 of the rate keeps the axis under Nyquist: at 48 kHz it gives 23520, which is capped to
    // 20000, and at 32 kHz it gives 15680.
    return std::min (0.49 * sampleRate, (double) highestFrequency);
}

float AssistEqEditor::xForFrequency (double frequencyHz) const noexcept
{
    // Position is log-proportional: with a 20 kHz top, 200 Hz sits at log 10 / log 1000 = one
    // third of the width. Frequencies under 20 Hz are pinned to the left edge.
    return (float) (graphArea.getX()
                    + std::log (std::max (frequencyHz, (double) lowestFrequency) / lowestFrequency)
                          / std::log (maximumFrequency() / lowestFrequency) * graphArea.getWidth());
}

float AssistEqEditor::yForLevel (double levelDb) const noexcept
{
    // 0 dB sits at mid-height, +18 dB at the top and −18 dB at the bottom; with a 360 px graph, +6
    // dB lies 60 px above the centre.
    return (float) (graphArea.getY() + graphArea.getHeight() / 2.0 - levelDb * graphArea.getHeight() / (2.0 * halfSpanDb));
}

//==================================================================================================
// Mouse

void AssistEqEditor::mouseDown (const juce::MouseEvent& e)
{
    // The drag is reset first, so a press that misses every point cannot drag the band from an
    // earlier press.
    dragBand = -1;
    const auto at = e.getPosition();
    if (! graphArea.contains (at))
        return;

    // Starting from the pick radius means only points closer than 22 px can win.
    auto nearest = pickRadius;
    for (int i = 0; i < settings.bandCount; ++i)
    {
        const juce::Point<float> point (xForFrequency (settings.frequencies[(size_t) i]),
                                        yForLevel (settings.gains[(size_t) i]));
        const auto distance = point.getDistanceFrom (at.toFloat());
        // Strictly nearer only, so on a tie the lower band keeps the press.
        if (distance < nearest)
        {
            nearest = distance;
            dragBand = i;
        }
    }

    // A miss leaves the current selection as it was.
    if (dragBand >= 0)
    {
        selectedBand = dragBand;
        updateControls();
        repaint();
    }
}

void AssistEqEditor::mouseDrag (const juce::MouseEvent& e)
{
    // The bound check also covers a curve with fewer bands arriving through showCurve during a
    // drag.
    if (dragBand < 0 || dragBand >= settings.bandCount)
        return;

    // Widths and heights under 2 px are treated as 1, which avoids dividing by zero.
    const auto gw = graphArea.getWidth() < 2 ? 1.0 : (double) graphArea.getWidth();
    const auto gh = graphArea.getHeight() < 2 ? 1.0 : (double) graphArea.getHeight();
    const auto t = juce::jlimit (0.0, 1.0, (e.x - graphArea.getX()) / gw);
    // This inverts xForFrequency: halfway across a 20 Hz to 20 kHz axis gives 20 × √1000, about
    // 632 Hz.
    const auto centre = lowestFrequency * std::pow (maximumFrequency() / lowestFrequency, t);
    // This inverts yForLevel, and the result is clamped to ±12 dB below.
    const auto gain = (graphArea.getY() + graphArea.getHeight() / 2.0 - e.y) * (2.0 * halfSpanDb) / gh;

    const auto band = (size_t) dragBand;
    // Frequencies are clamped to 20 Hz to 20 kHz, not to maximumFrequency.
    settings.frequencies[band] = juce::jlimit (lowestFrequency, highestFrequency, (float) centre);
    settings.gains[band] = juce::jlimit (-gainLimitDb, gainLimitDb, (float) gain);
    updateControls();
    repaint();
    edited();
}

void AssistEqEditor::mouseUp (const juce::MouseEvent&)
{
    dragBand = -1;
}

void AssistEqEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! graphArea.contains (e.getPosition()) || ! validSelection())
        return;
    // Syncing first makes the band slider hold the current gain, so the slider compares the reset
    // against the real value.
    updateControls();
    repaint();
    // The band's own slider takes the reset, so an unchanged gain reports nothing.
    bandSliders[(size_t) selectedBand].setValue (0.0, juce::sendNotificationSync);
}

// Each wheel step multiplies Q by exp(2·deltaY), so equal steps change Q by equal ratios: deltaY
// 0.1 gives about ×1.22 and −0.1 about ×0.82.
void AssistEqEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! graphArea.contains (e.getPosition()) || ! validSelection())
        return;
    // The slider holds the Q within its range and step; an unchanged value reports nothing.
    qSlider.setValue (settings.qs[(size_t) selectedBand] * std::exp (2.0 * wheel.deltaY), juce::sendNotificationSync);
}

//==================================================================================================
// Layout

void AssistEqEditor::resized()
{
    // From the bottom up the layout takes the cut row, an 8 px gap, the optional precise row with
    // its caption space, the advanced toggle, the band buttons and then the band sliders; the
    // graph fills what lies above.
    auto area = getLocalBounds().reduced (margin);

    auto cuts = area.removeFromBottom (cutRowHeight);
    auto lowHalf = cuts.removeFromLeft (cuts.getWidth() / 2);
    lowCutToggle.setBounds (lowHalf.removeFromLeft (std::min (cutToggleWidth, lowHalf.getWidth())));
    // Trimming the right edge leaves a margin between the low-cut slider and the high-cut toggle.
    lowCutSlider.setBounds (lowHalf.withTrimmedRight (margin));
    highCutToggle.setBounds (cuts.removeFromLeft (std::min (cutToggleWidth, cuts.getWidth())));
    highCutSlider.setBounds (cuts);
    area.removeFromBottom (8);

    const auto advanced = advancedToggle.getToggleState();
    for (auto* s : { &frequencySlider, &gainSlider, &qSlider })
        s->setVisible (advanced);
    if (advanced)
    {
        auto row = area.removeFromBottom (preciseRowHeight);
        const auto third = (row.getWidth() - 2 * margin) / 3;
        frequencySlider.setBounds (row.removeFromLeft (third));
        row.removeFromLeft (margin);
        gainSlider.setBounds (row.removeFromLeft (third));
        row.removeFromLeft (margin);
        qSlider.setBounds (row);
        // The caption space holds the labels that paint draws 15 px above the precise sliders.
        area.removeFromBottom (preciseCaptionHeight);
    }

    advancedToggle.setBounds (area.removeFromBottom (advancedHeight).withWidth (std::min (advancedWidth, area.getWidth())));

    const auto count = juce::jlimit (0, ParametricEq::maxBands, settings.bandCount);
    auto buttons = area.removeFromBottom (bandButtonHeight);
    auto sliders = area.removeFromBottom (bandSliderHeight);
    // Columns share the width minus the gaps between them: 600 px and 5 bands give (600 − 20) / 5
    // = 116 px each.
    const auto columnWidth = count > 0 ? (area.getWidth() - columnGap * count + columnGap) / count : 0;
    for (int i = 0; i < ParametricEq::maxBands; ++i)
    {
        const auto visible = i < count;
        bandButtons[(size_t) i].setVisible (visible);
        bandSliders[(size_t) i].setVisible (visible);
        if (! visible)
            continue;
        const auto x = area.getX() + i * (columnWidth + columnGap);
        bandButtons[(size_t) i].setBounds (x, buttons.getY(), columnWidth, buttons.getHeight());
        bandSliders[(size_t) i].setBounds (x, sliders.getY(), columnWidth, sliders.getHeight());
    }

    // The graph spans the component's width rather than the layout area. It is kept at least 1 px
    // wide and 24 px tall, and it ends frequencyLabelRoom above the band sliders.
    const auto right = std::max (graphLeft + 1, getWidth() - graphRightInset);
    const auto bottom = std::max (graphTop + 24, sliders.getY() - frequencyLabelRoom);
    graphArea = juce::Rectangle<int>::leftTopRightBottom (graphLeft, graphTop, right, bottom);
}

//==================================================================================================
// Painting

void AssistEqEditor::paint (juce::Graphics& g)
{
    g.setColour (productColour (0xff101827));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    // An empty graph area, before the first layout or when the editor is too small, draws only the
    // background.
    if (graphArea.isEmpty())
        return;

    paintGrid (g);
    {
        // Curves may reach ±24 dB, beyond the ±18 dB grid, so the clip keeps them inside the
        // graph; the extra 1 px keeps strokes on the border visible.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (graphArea.expanded (1));
        paintCurves (g);
    }

    const auto fMax = maximumFrequency();
    for (int i = 0; i < juce::jlimit (0, ParametricEq::maxBands, settings.bandCount); ++i)
    {
        const auto band = (size_t) i;
        // Points above the axis top would land past the right edge, so they are not drawn.
        if (settings.frequencies[band] > fMax)
            continue;
        const juce::Point<float> centre (xForFrequency (settings.frequencies[band]), yForLevel (settings.gains[band]));
        g.setColour (bandColours[band].withAlpha (0.15f));
        g.fillEllipse (juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre));
        g.setColour (bandColours[band]);
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
        if (i == selectedBand)
        {
            g.setColour (juce::Colour (highlight));
            g.drawEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre), 1.5f);
        }
    }

    const auto secondary = assistUI::secondaryTextColour();
    text (g, "EQ RESPONSE  /  drag a point / scroll for Q", { 36.0f, 4.0f, 380.0f, 14.0f }, 10.0f, secondary,
          juce::Justification::centredLeft, false);
    // The header reports the rate the curves are computed at, for example "48.0 kHz".
    text (g, juce::String (sampleRate / 1000.0, 1) + " kHz / 12 dB/oct cuts",
          { (float) getWidth() - 224.0f, 4.0f, 207.0f, 14.0f }, 10.0f, secondary, juce::Justification::centredRight,
          false);
    if (advancedToggle.getToggleState())
    {
        const std::pair<juce::Slider*, const char*> captions[] { { &frequencySlider, "FREQUENCY" },
                                                                 { &gainSlider, "GAIN" },
                                                                 { &qSlider, "Q / WIDTH" } };
        for (auto [slider, caption] : captions)
            text (g, caption, slider->getBounds().toFloat().translated (0.0f, -15.0f).withHeight (14.0f), 10.0f,
                  secondary, juce::Justification::centredLeft, false);
    }
}

void AssistEqEditor::paintGrid (juce::Graphics& g)
{
    const auto left = (float) graphArea.getX();
    const auto right = (float) graphArea.getRight();
    const auto secondary = assistUI::secondaryTextColour();
    // Seven level lines from −18 to +18 dB in 6 dB steps, with the 0 dB line drawn brighter.
    for (int level = -18; level <= 18; level += 6)
    {
        const auto y = yForLevel (level);
        g.setColour (productColour (level == 0 ? 0xff50617b : 0xff263248));
        g.drawHorizontalLine (juce::roundToInt (y), left, right);
        text (g, (level > 0 ? "+" : "") + juce::String (level), { 2.0f, y - 6.0f, 29.0f, 12.0f }, 9.0f,
              secondary.withMultipliedAlpha (0.7f), juce::Justification::centredRight, false);
    }

    const auto fMax = maximumFrequency();
    for (const auto frequency : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        // At a 32 kHz rate the axis ends at 15680 Hz, so the 20k line and label are left out.
        if (frequency > fMax)
            continue;
        const auto x = xForFrequency (frequency);
        g.setColour (productColour (0xff253147));
        g.drawVerticalLine (juce::roundToInt (x), (float) graphArea.getY(), (float) graphArea.getBottom());
        const auto label = frequency >= 1000 ? juce::String (frequency / 1000) + "k" : juce::String (frequency);
        text (g, label, { x - 17.0f, (float) graphArea.getBottom() + 2.0f, 34.0f, 13.0f }, 9.0f, secondary,
              juce::Justification::centred, false);
    }
}

void AssistEqEditor::paintCurves (juce::Graphics& g)
{
    const auto x0 = graphArea.getX();
    const auto width = graphArea.getWidth();
    const auto fMax = maximumFrequency();
    // This inverts xForFrequency for a pixel column, with the width floored at 1.
    const auto frequencyAt = [&] (int px) {
        return lowestFrequency * std::pow (fMax / lowestFrequency, (double) (px - x0) / std::max (width, 1));
    };
    const auto topLevel = halfSpanDb + 6.0;   // keeps deep cuts and the floor inside the stroke's reach

    for (int i = 0; i < juce::jlimit (0, ParametricEq::maxBands, settings.bandCount); ++i)
    {
        const auto band = (size_t) i;
        // Each band's own peaking response is sampled every 2 px. The magnitude is floored at
        // 1e-12 before log10, so a zero becomes −240 dB and is then clamped to −24 dB.
        const auto section = ParametricEq::Coefficients::peaking (settings.gains[band], settings.frequencies[band],
                                                                  settings.qs[band], sampleRate);
        juce::Path path;
        for (int px = x0; px <= x0 + width; px += 2)
        {
            const auto db = juce::jlimit (-topLevel, topLevel,
                                          20.0 * std::log10 (std::max (section.magnitude (sampleRate, frequencyAt (px)), 1e-12)));
            if (px == x0)
                path.startNewSubPath ((float) px, yForLevel (db));
            else
                path.lineTo ((float) px, yForLevel (db));
        }
        const auto selected = i == selectedBand;
        g.setColour (bandColours[band].withAlpha (selected ? 0.85f : 0.4f));
        g.strokePath (path, juce::PathStrokeType (selected ? 1.6f : 1.0f));
    }

    // The combined curve comes from ParametricEq::responseDb over the whole settings and is
    // sampled at every pixel.
    juce::Path total;
    for (int px = x0; px <= x0 + width; ++px)
    {
        const auto db = juce::jlimit (-topLevel, topLevel, ParametricEq::responseDb (settings, sampleRate, frequencyAt (px)));
        if (px == x0)
            total.startNewSubPath ((float) px, yForLevel (db));
        else
            total.lineTo ((float) px, yForLevel (db));
    }
    // Closing the curve along the 0 dB line shades the area between the response and flat.
    auto fill = total;
    fill.lineTo ((float) (x0 + width), yForLevel (0.0));
    fill.lineTo ((float) x0, yForLevel (0.0));
    fill.closeSubPath();
    g.setColour (assistUI::accentColour().withAlpha (0.09f));
    g.fillPath (fill);
    g.setColour (juce::Colour (0xffd8e8ff));
    g.strokePath (total, juce::PathStrokeType (2.1f));
}

//==================================================================================================

AssistStyleControls::AssistStyleControls()
{
    // Each entry binds a box to its items and accessible title, and item IDs start at 1.
    const struct
    {
        juce::ComboBox& box;
        juce::StringArray items;
        const char* title;
    } combos[] {
        { style, { "Balanced", "Worship", "Pop", "Rock", "Blues", "Metal", "Funk", "Jazz" }, "Tone Assist genre" },
        { character, { "Clean", "Edge", "Drive" }, "Tone character" },
        { limit, { "Gentle / +/-3 dB", "Stronger / +/-6 dB" }, "Maximum suggested EQ correction" },
    };
    for (const auto& c : combos)
    {
        c.box.addItemList (c.items, 1);
        c.box.setTitle (c.title);
        c.box.onChange = [this] {
            if (onChange)
                onChange();
        };
        // Selecting the first item with an asynchronous notification means the owner's onChange
        // runs after construction, once the handler may be set.
        c.box.setSelectedId (1, juce::sendNotificationAsync);
        addAndMakeVisible (c.box);
    }
}

// IDs map back to zero-based indices, so "Rock" (ID 4) gives style 3. A limit ID of 2 means 6 dB,
// and any other ID, including no selection, means 3 dB.
ToneAssist::Options AssistStyleControls::options() const
{
    ToneAssist::Options o;
    o.style = style.getSelectedId() - 1;
    o.character = character.getSelectedId() - 1;
    o.limitDb = limit.getSelectedId() == 2 ? 6.0f : 3.0f;
    return o;
}

void AssistStyleControls::paint (juce::Graphics& g)
{
    const std::pair<juce::ComboBox*, const char*> captions[] { { &style, "STYLE" },
                                                               { &character, "CHARACTER" },
                                                               { &limit, "CORRECTION LIMIT" } };
    // Each caption is drawn in the 16 px strip just above its box, inside the 18 px that resized
    // leaves at the top.
    for (auto [box, caption] : captions)
        text (g, caption, box->getBounds().toFloat().withY ((float) box->getY() - 16.0f).withHeight (16.0f), 10.0f,
              assistUI::secondaryTextColour(), juce::Justification::centredLeft, true);
}

void AssistStyleControls::resized()
{
    // Three boxes share the width with two 10 px gaps: a 620 px width gives 200 px boxes at x 0,
    // 210 and 420.
    const auto width = (getWidth() - 20) / 3;
    auto x = 0;
    for (auto* box : { &style, &character, &limit })
    {
        box->setBounds (x, 18, width, std::max (0, getHeight() - 18));
        x += width + 10;
    }
}

} // namespace ombrel
