#include "board/BoardControls.h"
#include "board/BoardEdition.h"
#include "board/MeterDrawing.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr std::uint32_t blue = 0xff65a9ff;
constexpr std::uint32_t purple = 0xffac86ff;
constexpr std::uint32_t textColour = 0xfff0f2f9;
constexpr std::uint32_t mutedText = 0xff8b96ac;
} // namespace

//==============================================================================
PortNode::PortNode (int portIndex)
    : juce::Button (portIndex == 0 ? juce::String ("Input controls") : "Output " + juce::String (portIndex) + " controls"),
      port (portIndex)
{
    setTitle (getName());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void PortNode::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (productColour (0xff151c29));
    g.fillRoundedRectangle (bounds, 9.0f);
    g.setColour (highlight ? productColour (blue) : productColour (highlighted ? 0xff4a5a74 : 0xff343e50));
    g.drawRoundedRectangle (bounds, 9.0f, highlight ? 1.5f : 1.0f);

    ombrel::text (g, port == 0 ? juce::String ("INPUT") : "OUT " + juce::String (port), { 10.0f, 7.0f, 45.0f, 14.0f }, 11.0f,
          productColour (textColour), juce::Justification::centredLeft, true);
    ombrel::text (g, globalScope ? "Global" : "Preset", { 10.0f, (float) getHeight() - 22.0f, 60.0f, 14.0f }, 9.0f,
          productColour (globalScope ? blue : purple), juce::Justification::centredLeft, false);

    drawMeterBar (g, meterArea (getWidth()).toFloat(), meter);
    const auto spectrumBox = spectrumArea (getWidth()).toFloat();
    drawPeakSpectrum (g, spectrumBox, spectrum, true);
    drawSpectrum (g, spectrumBox, spectrum.rmsDb, false);
}

//==============================================================================
GuitarNode::GuitarNode() : juce::Button (instrumentWord() + " instrument selector")
{
    setTitle (getName());
    setTooltip ("Choose Guitar, Bass or Acoustic. Open Input controls for calibration and instrument EQ.");
    setDescription ("Choose Guitar, Bass or Acoustic for this rig.");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String GuitarNode::instrumentWord()
{
    switch (boardEdition())
    {
        case ProductFlavor::bass:     return "Bass";
        case ProductFlavor::acoustic: return "Acoustic";
        case ProductFlavor::guitar:   break;
    }

    return "Guitar";
}

void GuitarNode::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (productColour (0xff151c29));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (productColour (highlighted ? 0xff4a5a74 : 0xff343e50));
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

    if (artwork.isValid())
        g.drawImageWithin (artwork, 6, 4, 44, getHeight() - 8, juce::RectanglePlacement::centred);

    const bool acoustic = boardEdition() == ProductFlavor::acoustic;
    ombrel::text (g, instrumentWord().toUpperCase(), { 54.0f, (float) (getHeight() - 18) / 2.0f, 52.0f, 18.0f },
          acoustic ? 8.0f : 9.0f, productColour (textColour), juce::Justification::centredLeft, true);
}

//==============================================================================
InlineControl::InlineControl (bool atLaneEnd)
    : juce::Button (atLaneEnd ? "Add pedal" : "Insert at this gap"), laneEnd (atLaneEnd)
{
    setTitle (getName());
    setTooltip (atLaneEnd ? "Add a pedal here" : "Add a pedal or create a parallel path here");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void InlineControl::showDots()
{
    dots = true;
    repaint();
}

void InlineControl::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const float size = juce::jmin (bounds.getWidth(), bounds.getHeight()) - 4.0f;

    if (size <= 0.0f)
        return;

    const auto circle = bounds.withSizeKeepingCentre (size, size);
    g.setColour (productColour (down ? 0xff2c3a52 : (highlighted ? 0xff24324a : 0xff182233)));
    g.fillEllipse (circle);
    g.setColour (productColour (highlighted ? blue : 0xff3b4b62));
    g.drawEllipse (circle, 1.0f);

    const auto centre = circle.getCentre();
    g.setColour (productColour (highlighted ? textColour : mutedText));

    if (dots)
    {
        for (int i = -1; i <= 1; ++i)
            g.fillEllipse (centre.x + (float) i * 5.0f - 1.5f, centre.y - 1.5f, 3.0f, 3.0f);

        return;
    }

    const float arm = size * 0.22f;
    g.drawLine (centre.x - arm, centre.y, centre.x + arm, centre.y, 1.5f);
    g.drawLine (centre.x, centre.y - arm, centre.x, centre.y + arm, 1.5f);
}

//==============================================================================
LibraryCategoryButton::LibraryCategoryButton (EffectCategory c)
    : juce::Button (effectCategoryLabel (c, boardEdition())), category (c)
{
    setTitle (getName());
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LibraryCategoryButton::setItemCount (int count)
{
    itemCount = count;
    setDescription (juce::String (count) + " effects. Use Up and Down to browse categories.");
    repaint();
}

bool LibraryCategoryButton::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (onBrowse)
            onBrowse (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);

        return true;
    }

    return juce::Button::keyPressed (key);
}

void LibraryCategoryButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool selected = getToggleState();

    if (selected || highlighted)
    {
        g.setColour (productColour (selected ? 0xff24324a : 0xff182233));
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (2.0f, 1.0f), 6.0f);
    }

    const auto colour = productColour (selected ? textColour : mutedText);
    ombrel::text (g, getName(), { 12.0f, 0.0f, (float) getWidth() - 41.0f, (float) getHeight() }, 11.5f, colour,
          juce::Justification::centredLeft, selected);
    ombrel::text (g, juce::String (itemCount), { (float) getWidth() - 36.0f, 0.0f, 26.0f, (float) getHeight() }, 10.0f, colour,
          juce::Justification::centredRight, false);
}

//==============================================================================
LaneSurface::LaneSurface()
{
    setInterceptsMouseClicks (false, true);
}

void LaneSurface::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}

LaneViewport::LaneViewport() : juce::Viewport (juce::String()) {}

void LaneViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

//==============================================================================
LibraryDismissArea::LibraryDismissArea()
{
    setAccessible (false);
    setWantsKeyboardFocus (false);
}

bool LibraryDismissArea::hitTest (int x, int y)
{
    return ! (isRetargetPoint && isRetargetPoint (getBoundsInParent().getPosition() + juce::Point<int> (x, y)));
}

void LibraryDismissArea::mouseDown (const juce::MouseEvent&) {}

void LibraryDismissArea::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mouseWasDraggedSinceMouseDown() || ! getLocalBounds().contains (e.getPosition()))
        return;

    if (onAreaClick)
        onAreaClick (getBoundsInParent().getPosition() + e.getPosition());
}

} // namespace ombrel
