/*
 * Paints and wires the small controls of the signal board: the input and output port nodes with
 * their level meter, status chip, spectrum and settings-scope badge; the instrument node; the lane
 * "+" and gap buttons; the library category rows; the lane scroll surface; and the catcher that
 * closes the library. Each control keeps only display flags and readings that its owner writes,
 * then draws from them in paintButton or paint. Edition-dependent text and artwork come from
 * boardEdition(), and colours go through productColour.
 */
#include "board/BoardControls.h"
#include "board/BoardEdition.h"
#include "board/MeterDrawing.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelAssets.h"
#include "ui/OmbrelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// ARGB colours shared by this file: blue marks global settings and purple marks this preset's
// settings, in the port outline, level text and badge.
constexpr std::uint32_t blue = 0xff65a9ff;
constexpr std::uint32_t purple = 0xffac86ff;
constexpr std::uint32_t textColour = 0xfff0f2f9;
constexpr std::uint32_t mutedText = 0xff8b96ac;
} // namespace

//==============================================================================
namespace
{
// Port 0 gets the input text; port 1 is labelled Left and any other port number Right, with the
// same spectrum explanation appended to both.
juce::String portTooltip (int port)
{
    const juce::String spectrum = "Spectrum: low to high frequencies, left to right. RMS curve + Peak boxes, -60 to 0 dBFS. "
                                  "Green / yellow / red follow each box level. Band peaks are not proof of clipping. "
                                  "Open details for labelled graphs.";

    if (port == 0)
        return "Selected mono input, after Input Trim and EQ. Raw input clipping is also retained\n"
               "Meter: -60 to 0 dBFS. CLIP retains input clipping for 2 seconds.\n"
               + spectrum;

    return "Output " + juce::String (port) + (port == 1 ? " / Left" : " / Right") + ", delivered signal\n"
           "Meter: -60 to 0 dBFS. LIMIT means peak protection is active above -1.94 dBFS; reduce upstream Level/Output. "
           "Holds for 2 seconds.\n"
           + spectrum;
}

// Shares its thresholds with PortNode::statusText: a running hold or a level of -3 dBFS or more is
// red, -12 up to -3 is amber, and anything lower is green; for example -8 dBFS gives amber.
std::uint32_t statusColour (const MeterDisplayState& meter)
{
    if (meter.clipHold > 0.0 || meter.level >= -3.0f)
        return meter_colours::red;

    return meter.level >= -12.0f ? meter_colours::amber : meter_colours::green;
}
} // namespace

// The accessible name is "Input controls" for port 0 and "Output N controls" otherwise; the title
// repeats that name.
PortNode::PortNode (int portIndex)
    : juce::Button (portIndex == 0 ? juce::String ("Input controls") : "Output " + juce::String (portIndex) + " controls"),
      port (portIndex)
{
    setTitle (getName());
    setTooltip (portTooltip (portIndex));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String PortNode::statusText() const
{
    // A running hold wins over any level, so even a quiet reading shows CLIP or LIMIT until the
    // hold runs out.
    if (meter.clipHold > 0.0)
        return port == 0 ? "CLIP" : "LIMIT";

    if (meter.level >= -3.0f)
        return "HIGH";

    // Boundaries are inclusive: -3.0 reads HIGH, -12.0 reads CAUTION and -12.1 reads SAFE.
    return meter.level >= -12.0f ? "CAUTION" : "SAFE";
}

juce::String PortNode::levelText() const
{
    // At or below the meter floor the exact number is replaced by the "< -60" text; above it, for
    // example, -7.46 shows as "-7.5 dBFS".
    if (meter.level <= meter_display::floorDb)
        return "< -60 dBFS";

    return juce::String (meter.level, 1) + " dBFS";
}

void PortNode::paintButton (juce::Graphics& g, bool hovered, bool down)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto scope = productColour (globalScope ? blue : purple);
    const auto body = getLocalBounds().toFloat().reduced (1.0f);

    // The face is lighter while hovered or selected and fades to the same dark corner in both
    // cases.
    g.setGradientFill (juce::ColourGradient (productColour (hovered || highlight ? 0xff29374d : 0xff1f2939), body.getTopLeft(),
                                             productColour (0xff121a27), body.getBottomRight(), false));
    g.fillRoundedRectangle (body, 9.0f);

    // Passing true to hasKeyboardFocus also counts focus held by a child, so the outline stays
    // fully opaque in that case too.
    const bool strong = down || highlight || hasKeyboardFocus (true);
    g.setColour (scope.withAlpha (strong ? 1.0f : 0.65f));
    g.drawRoundedRectangle (body, 9.0f, highlight ? 1.6f : 1.0f);

    ombrel::text (g, port == 0 ? juce::String ("INPUT") : "OUT " + juce::String (port), { 10.0f, 7.0f, 45.0f, 14.0f }, 11.0f,
                  productColour (textColour), juce::Justification::centredLeft, true);

    // The chip warns before the level gets near the top; a running hold outranks the level.
    const bool holding = meter.clipHold > 0.0;
    const auto chipColour = productColour (statusColour (meter));
    // The chip is 40 px wide and ends 10 px from the right edge, so it sits top-right at any node
    // width.
    const juce::Rectangle<float> chip ((float) w - 50.0f, 7.0f, 40.0f, 14.0f);
    g.setColour (chipColour.withAlpha (holding ? 0.23f : 0.09f));
    g.fillRoundedRectangle (chip, 3.0f);
    ombrel::text (g, statusText(), chip, 8.0f, chipColour, juce::Justification::centred, true);

    drawMeterBar (g, meterArea (w).toFloat(), meter);
    const auto spectrumBox = spectrumArea (w).toFloat();
    // Peak boxes are drawn first and the RMS curve over them, so the curve stays visible where the
    // two overlap.
    drawPeakSpectrum (g, spectrumBox, spectrum, true);
    drawSpectrum (g, spectrumBox, spectrum.rmsDb, false);

    ombrel::text (g, levelText(), { 10.0f, (float) h - 22.0f, 42.0f, 14.0f }, 8.5f, scope, juce::Justification::centredLeft, false);
    drawScopeBadge (g, getLocalBounds(), globalScope);
}

void drawScopeIcon (juce::Graphics& g, juce::Rectangle<float> box, bool global)
{
    g.setColour (productColour (global ? blue : purple));
    const float middle = box.getCentreY();

    if (global)
    {
        g.drawEllipse (box.reduced (0.5f), 1.0f);
        g.drawEllipse (box.withSizeKeepingCentre (box.getWidth() * 0.4f, box.getHeight()).reduced (0.4f), 0.8f);
        g.drawLine (box.getX(), middle, box.getRight(), middle, 1.0f);
        return;
    }

    g.drawRoundedRectangle (box.reduced (0.5f), 1.5f, 1.0f);
    g.drawLine (box.getX() + 2.0f, middle, box.getRight() - 2.0f, middle, 1.0f);
}

void drawScopeBadge (juce::Graphics& g, juce::Rectangle<int> area, bool global)
{
    // The 9 px icon starts 56 px in from the right and sits near the bottom edge; the label starts
    // 13 px to its right.
    const juce::Rectangle<float> icon ((float) area.getRight() - 56.0f, (float) area.getBottom() - 19.5f, 9.0f, 9.0f);
    drawScopeIcon (g, icon, global);
    ombrel::text (g, global ? "Global" : "Preset", { icon.getX() + 13.0f, (float) area.getBottom() - 22.0f, 35.0f, 14.0f }, 9.0f,
                  productColour (global ? blue : purple), juce::Justification::centredLeft, false);
}

//==============================================================================
namespace
{
/** The edition's instrument picture, cut to the part that shows the body: the pictures show the whole instrument
    with its neck to the right and above, and the node has room for a small square. */
juce::Image instrumentPicture()
{
    // Defaults to the guitar picture, and the guitar case leaves it unchanged, so only bass and
    // acoustic change the name.
    const char* name = "guitar_input_png";

    switch (boardEdition())
    {
        case ProductFlavor::bass:     name = "bass_input_png"; break;
        case ProductFlavor::acoustic: name = "acoustic_input_png"; break;
        case ProductFlavor::guitar:   break;
    }

    int size = 0;
    // The size is filled in by the lookup; a missing resource gives null data or zero size.
    const char* data = OmbrelAssets::getNamedResource (name, size);

    // With no resource the result is an invalid image, and GuitarNode then draws no picture.
    if (data == nullptr || size <= 0)
        return {};

    // Our own compiled-in artwork, so the framework's reader is trusted with it.
    const auto picture = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    if (! picture.isValid())
        return {};

    const int w = picture.getWidth();
    const int h = picture.getHeight();
    // Keeps the left 67% of the width and the bottom 70% of the height; a 300 x 200 picture gives
    // the crop (0, 60, 201, 140), clamped to the picture's bounds.
    const auto crop = juce::Rectangle<int> (0, (int) std::lround (h * 0.3), (int) std::lround (w * 0.67),
                                            (int) std::lround (h * 0.7))
                          .getIntersection (picture.getBounds());
    return crop.isEmpty() ? juce::Image() : picture.getClippedImage (crop);
}
} // namespace

GuitarNode::GuitarNode() : juce::Button (instrumentWord() + " instrument selector")
{
    setTitle (getName());
    setTooltip ("Choose Guitar, Bass or Acoustic. Open Input controls for calibration and instrument EQ.");
    setDescription ("Choose Guitar, Bass or Acoustic for this rig.");
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The picture is loaded here once, while instrumentWord is asked again at every paint.
    artwork = instrumentPicture();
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

void GuitarNode::paintButton (juce::Graphics& g, bool hovered, bool down)
{
    const auto body = getLocalBounds().toFloat().reduced (1.0f);
    g.setGradientFill (juce::ColourGradient (productColour (hovered ? 0xff2c4160 : 0xff23334b), body.getTopLeft(),
                                             productColour (0xff131d2d), body.getBottomRight(), false));
    g.fillRoundedRectangle (body, 8.0f);

    g.setColour (productColour (blue).withAlpha (hovered || down ? 1.0f : 0.7f));
    g.drawRoundedRectangle (body, 8.0f, hasKeyboardFocus (false) ? 1.5f : 1.0f);

    // The picture fits a 49 px wide box at the left edge, keeping its proportions, and the word
    // starts at x = 54 just beyond it.
    if (artwork.isValid())
        g.drawImageWithin (artwork, 3, 2, 49, getHeight() - 4, juce::RectanglePlacement::centred);

    const bool acoustic = boardEdition() == ProductFlavor::acoustic;
    // ACOUSTIC is the longest word and gets 8 pt instead of 9 in the same 52 px box.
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
    // Only the gap style uses the flag; the lane-end "+" is always drawn.
    alwaysVisible = true;
    repaint();
}

void InlineControl::paintButton (juce::Graphics& g, bool hovered, bool down)
{
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    const auto centre = box.getCentre();

    if (laneEnd)
    {
        auto fill = productColour (0xffd96973);
        // Pressed darkens and hovered brightens the coral fill; pressed wins when both hold.
        fill = down ? fill.darker (0.3f) : (hovered ? fill.brighter (0.2f) : fill);
        g.setColour (fill);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (productColour (0xff29171e));
        // Two 10 px strokes centred in the box form the "+".
        g.drawLine (centre.x - 5.0f, centre.y, centre.x + 5.0f, centre.y, 2.0f);
        g.drawLine (centre.x, centre.y - 5.0f, centre.x, centre.y + 5.0f, 2.0f);
        return;
    }

    // A gap between two nodes stays quiet until the player reaches for it; the wire shows through.
    if (! (down || hovered || alwaysVisible || hasKeyboardFocus (true)))
        return;

    g.setColour (productColour (0xff354054));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (productColour (textColour));

    // Three 3 px dots centred 6 px apart, at -6, 0 and +6 from the centre.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (centre.x + (float) i * 6.0f - 1.5f, centre.y - 1.5f, 3.0f, 3.0f);
}

//==============================================================================
namespace
{
int curatedCount (EffectCategory category)
{
    // Counts come from the curated list of the running edition; a category with no items gives 0.
    const auto& items = libraryItems (boardEdition());

    if (category == EffectCategory::allEffects)
        return (int) items.size();

    return (int) std::count_if (items.begin(), items.end(), [category] (const LibraryItem& item) { return item.category == category; });
}
} // namespace

LibraryCategoryButton::LibraryCategoryButton (EffectCategory c)
    : juce::Button (effectCategoryLabel (c, boardEdition())), category (c)
{
    setTitle (getName());
    // Clicks do not flip the toggle state; the owner sets it to mark the selected row, and
    // paintButton reads it.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setItemCount (curatedCount (c));
}

void LibraryCategoryButton::setItemCount (int count)
{
    itemCount = count;
    setDescription (juce::String (count) + " effects. Use Up and Down to browse categories.");
    repaint();
}

bool LibraryCategoryButton::keyPressed (const juce::KeyPress& key)
{
    // Up gives -1 and Down gives +1; the key is consumed even when no onBrowse is set, so arrows
    // never reach the Button's default handling.
    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (onBrowse)
            onBrowse (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);

        return true;
    }

    return juce::Button::keyPressed (key);
}

void LibraryCategoryButton::paintButton (juce::Graphics& g, bool hovered, bool down)
{
    const bool selected = getToggleState();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The row box is inset 1 px at the sides and 2 px top and bottom, shared by the fill and the
    // focus outline.
    const juce::Rectangle<float> box (1.0f, 2.0f, w - 2.0f, h - 4.0f);

    if (hovered || down || selected)
    {
        g.setColour (productColour (selected ? 0xff253f60 : 0xff242e40));
        g.fillRoundedRectangle (box, 6.0f);
    }

    if (selected)
    {
        g.setColour (productColour (blue));
        // A 2 x 14 px blue bar, vertically centred at the left edge, marks the selected row.
        g.fillRoundedRectangle (2.0f, (h - 14.0f) / 2.0f, 2.0f, 14.0f, 1.0f);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (productColour (blue).withAlpha (0.8f));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }

    const auto colour = productColour (selected ? textColour : mutedText);

    // This category is drawn as two lines in place of its name; the names of all the others are
    // drawn on one line.
    if (category == EffectCategory::olderPresetCompatibility)
    {
        ombrel::text (g, "Older presets", { 12.0f, 3.0f, w - 41.0f, 13.0f }, 11.5f, colour, juce::Justification::centredLeft, selected);
        ombrel::text (g, "Compatibility", { 12.0f, 16.0f, w - 41.0f, 11.0f }, 9.5f,
                      selected ? productColour (textColour).withAlpha (0.8f) : productColour (mutedText),
                      juce::Justification::centredLeft, false);
    }
    else
    {
        // Labels end 41 px before the right edge so they never run into the count, which takes the
        // last 28 px.
        ombrel::text (g, getName(), { 12.0f, 0.0f, w - 41.0f, h }, 11.5f, colour, juce::Justification::centredLeft, selected);
    }

    ombrel::text (g, juce::String (itemCount), { w - 28.0f, 0.0f, 18.0f, h }, 10.0f,
                  selected ? productColour (blue) : productColour (mutedText).withAlpha (0.7f),
                  juce::Justification::centredRight, false);
}

//==============================================================================
LaneSurface::LaneSurface()
{
    // The surface itself lets clicks through while its children, the lane's nodes, still receive
    // theirs.
    setInterceptsMouseClicks (false, true);
}

void LaneSurface::paint (juce::Graphics& g)
{
    // With no painter installed the surface draws nothing.
    if (painter)
        painter (g);
}

// An empty name is passed to the Viewport constructor.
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
    // The local point is moved into the board's coordinates; returning false for a retarget point
    // lets the click reach the control underneath.
    return ! (isRetargetPoint && isRetargetPoint (getBoundsInParent().getPosition() + juce::Point<int> (x, y)));
}

void LibraryDismissArea::mouseDown (const juce::MouseEvent&) {}

void LibraryDismissArea::mouseUp (const juce::MouseEvent& e)
{
    // Only a left click that was not dragged and was released inside the area counts; anything
    // else is ignored.
    if (! e.mods.isLeftButtonDown() || e.mouseWasDraggedSinceMouseDown() || ! getLocalBounds().contains (e.getPosition()))
        return;

    // The reported point is in the board's coordinates, matching what isRetargetPoint receives.
    if (onAreaClick)
        onAreaClick (getBoundsInParent().getPosition() + e.getPosition());
}

} // namespace ombrel
