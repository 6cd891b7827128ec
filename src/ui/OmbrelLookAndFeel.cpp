/*
 * Gives the program's controls their colours and drawing. The constructor sets a palette whose
 * colours pass through productColour. Button backgrounds and text, vertical and rotary sliders get
 * custom painting, and two buttons are recognised by their text or name and drawn as a logo and a
 * gear. The look and feel also listens to mouse presses across the desktop and, through
 * releaseFocusOutside, takes keyboard focus away when a click lands outside the focused component.
 * Slider text boxes are replaced by a label that swallows the wheel and moves keyboard focus in
 * its container's order.
 */
#include "ui/OmbrelLookAndFeel.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelAssets.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Palette colours by role, named as in the guitar palette and drawn through productColour.
constexpr std::uint32_t background = 0xff0e111a;  // colour 0
constexpr std::uint32_t surface = 0xff191e2a;     // colour 2
constexpr std::uint32_t outline = 0xff303746;     // colour 4
constexpr std::uint32_t textColour = 0xfff0f2f9;  // colour 5
constexpr std::uint32_t mutedText = 0xff8b96ac;   // colour 6
constexpr std::uint32_t accent = 0xff65a9ff;      // colour 7
// This colour has no palette number but still goes through productColour like the others.
constexpr std::uint32_t buttonFill = 0xff242a38;

juce::Image tone3000Logo()
{
    // ImageCache keys the decoded image by its data, so repeated paints don't decode the logo
    // again.
    return juce::ImageCache::getFromMemory (OmbrelAssets::tone3000_logo_png, OmbrelAssets::tone3000_logo_pngSize);
}

void drawExploreTone3000 (juce::Graphics& g, juce::TextButton& button)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float alpha = button.isEnabled() ? 1.0f : 0.4f;
    // The content keeps 10 px from each side and 5 px from top and bottom.
    const float available = juce::jmax (bounds.getWidth() - 20.0f, 0.0f);
    const float height = juce::jmax (bounds.getHeight() - 10.0f, 0.0f);
    // The word takes the width its font needs on this system, the logo what is left.
    const auto font = interfaceFont (11.5f, true);
    // For a 120 px button, `available` is 100. If "Explore" measures 40.3 px it takes 41, which
    // leaves 59 px. The gap is 3 and the logo gets 56 px starting at x = 54. The word never takes
    // more than `available`, so `rest` is never negative.
    const float wordWidth = juce::jmin (available, std::ceil (font.getStringWidthFloat ("Explore")));

    g.setColour (productColour (textColour).withAlpha (alpha));
    g.setFont (font);
    g.drawText ("Explore", juce::Rectangle<float> (bounds.getX() + 10.0f, bounds.getY() + 5.0f, wordWidth, height),
                juce::Justification::centredLeft, true);

    const float rest = available - wordWidth;
    // When less than 3 px remain, the gap takes them all and the logo's width becomes 0.
    const float gap = juce::jmin (rest, 3.0f);
    const juce::Rectangle<float> logoArea (bounds.getX() + 10.0f + wordWidth + gap, bounds.getY() + 5.0f,
                                           rest - gap, height);

    // This check then skips a logo with no area.
    if (logoArea.getWidth() > 0.0f && logoArea.getHeight() > 0.0f)
        g.drawImage (tone3000Logo(), logoArea, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
}

void drawSettingsGear (juce::Graphics& g, juce::TextButton& button)
{
    const auto centre = button.getLocalBounds().toFloat().getCentre();
    const auto colour = productColour (textColour);

    juce::Path gear;
    // There are 32 points, 11.25° apart, with radii outer, inner, inner, outer in each group of
    // four. The teeth are the outer runs 3–4, 7–8, … 31–0.
    for (int i = 0; i < 32; ++i)
    {
        // Points 0 and 3 of every four sit on the outer radius: eight teeth.
        const float radius = (i % 4 == 0 || i % 4 == 3) ? 9.5f : 7.5f;
        const float angle = static_cast<float> (i) * juce::MathConstants<float>::twoPi / 32.0f;
        const juce::Point<float> point (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));

        if (i == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }
    // Closing the path joins point 31 back to point 0, which finishes the last tooth.
    gear.closeSubPath();

    g.setColour (colour);
    g.strokePath (gear, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));
    g.drawEllipse (centre.x - 3.0f, centre.y - 3.0f, 6.0f, 6.0f, 1.5f);

    // A badge marks the "app-update-available" property: an 8 px accent dot inside a 10 px ring of
    // the button fill, near the top-right corner.
    if (static_cast<bool> (button.getProperties().getWithDefault ("app-update-available", false)))
    {
        const auto width = static_cast<float> (button.getWidth());
        g.setColour (productColour (buttonFill));
        g.fillEllipse (width - 13.0f, 3.0f, 10.0f, 10.0f);
        g.setColour (productColour (accent));
        g.fillEllipse (width - 12.0f, 4.0f, 8.0f, 8.0f);
    }
}
/** Hands keyboard travel from a value box to the traverser of the box's container, with the box's own text
    editor standing for the box, as the framework's label traverser does with the framework's fixed order. */
class ValueBoxTraverser final : public juce::ComponentTraverser
{
public:
    ValueBoxTraverser (juce::Label& box, std::unique_ptr<juce::ComponentTraverser> outer)
        : box (box), outer (std::move (outer))
    {
    }

    juce::Component* getDefaultComponent (juce::Component* parent) override { return outer->getDefaultComponent (parent); }
    // The container's order lists the box, not the editor it shows while editing. Mapping the
    // editor back to the box makes Tab move on from the box's own place.
    juce::Component* getNextComponent (juce::Component* current) override { return outer->getNextComponent (boxFor (current)); }
    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        return outer->getPreviousComponent (boxFor (current));
    }
    std::vector<juce::Component*> getAllComponents (juce::Component* parent) override
    {
        return outer->getAllComponents (parent);
    }

private:
    juce::Component* boxFor (juce::Component* current) const
    {
        // Null and any component other than the current editor pass through unchanged.
        return current != nullptr && current == box.getCurrentTextEditor() ? &box : current;
    }

    juce::Label& box;
    std::unique_ptr<juce::ComponentTraverser> outer;
};

/** The framework's slider value box (no wheel of its own, hidden from accessibility: the slider speaks for it),
    travelling the keyboard as its slider does. */
class SliderValueBox final : public juce::Label
{
public:
    // The empty override consumes the wheel. A Component would otherwise hand the event to its
    // parent.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return createIgnoredAccessibilityHandler (*this);
    }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        auto* container = getParentComponent();
        // A box with no parent falls back to the label's own traverser.
        if (container == nullptr)
            return juce::Label::createKeyboardFocusTraverser();
        return std::make_unique<ValueBoxTraverser> (*this, container->createKeyboardFocusTraverser());
    }
};

} // namespace

juce::Font interfaceFont (float points, bool bold)
{
    // withPointHeight replaces the 12.0f height, so `points` alone sets the size.
    return juce::Font (interfaceTypefaceName, 12.0f, bold ? juce::Font::bold : juce::Font::plain).withPointHeight (points);
}

void text (juce::Graphics& g, const juce::String& textToDraw, juce::Rectangle<float> area, float points,
           juce::Colour colour, int justification, bool bold)
{
    g.setColour (colour);
    g.setFont (interfaceFont (points, bold));
    // The area is rounded to whole pixels. Fitting to one line squashes or truncates long text
    // instead of wrapping it.
    g.drawFittedText (textToDraw, area.toNearestInt(), juce::Justification (justification), 1);
}

void releaseFocusOutside (juce::Component* clicked, juce::Point<int> screenPosition, const juce::LookAndFeel& lookAndFeel)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Nothing is done when there is no click target, no focus, or the focused component itself was
    // clicked.
    if (clicked == nullptr || focused == nullptr || clicked == focused)
        return;

    // Clicks on components with another look and feel, or blocked behind a modal, leave the focus
    // alone.
    if (&clicked->getLookAndFeel() != &lookAndFeel || clicked->isCurrentlyBlockedByAnotherModalComponent())
        return;

    // Focus stays when the click is in another window or inside a child of the focused component.
    if (focused->getTopLevelComponent() != clicked->getTopLevelComponent() || focused->isParentOf (clicked))
        return;

    // Focus also stays when the press falls within the focused component's screen rectangle, such
    // as where another component overlaps it.
    if (focused->getScreenBounds().contains (screenPosition))
        return;

    focused->giveAwayKeyboardFocus();
}

//==============================================================================
OmbrelLookAndFeel::OmbrelLookAndFeel()
{
    // From here on, every mouse press in the process reaches mouseDown. The destructor must remove
    // the listener before the object dies.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    // Fonts the framework creates by default also use the interface typeface.
    setDefaultSansSerifTypefaceName (interfaceTypefaceName);

    setColour (juce::ResizableWindow::backgroundColourId, productColour (background));
    setColour (juce::Label::textColourId, productColour (textColour));
    setColour (juce::TextEditor::backgroundColourId, productColour (0xff121722));
    setColour (juce::TextEditor::outlineColourId, productColour (outline));
    setColour (juce::TextEditor::focusedOutlineColourId, productColour (accent));
    setColour (juce::TextEditor::textColourId, productColour (textColour));
    setColour (juce::TextEditor::highlightColourId, productColour (accent).withAlpha (0.35f));
    setColour (juce::ComboBox::backgroundColourId, productColour (0xff242b3a));
    setColour (juce::ComboBox::outlineColourId, productColour (outline));
    setColour (juce::ComboBox::textColourId, productColour (textColour));
    setColour (juce::ComboBox::arrowColourId, productColour (mutedText));
    setColour (juce::PopupMenu::backgroundColourId, productColour (surface));
    setColour (juce::PopupMenu::textColourId, productColour (textColour));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, productColour (0xff34445e));
    setColour (juce::Slider::textBoxTextColourId, productColour (textColour));
    // The slider value box draws no background or outline of its own.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::thumbColourId, productColour (accent));
    setColour (juce::ToggleButton::textColourId, productColour (mutedText));
    setColour (juce::ToggleButton::tickColourId, productColour (accent));
    setColour (juce::ListBox::backgroundColourId, productColour (background));
    setColour (juce::ListBox::textColourId, productColour (textColour));
}

OmbrelLookAndFeel::~OmbrelLookAndFeel()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void OmbrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto local = button.getLocalBounds().toFloat();
    // Insetting 0.6 px keeps the 1 px outline, stroked on the area's edge, inside the component.
    const juce::Rectangle<float> area (local.getX() + 0.6f, local.getY() + 0.6f,
                                       juce::jmax (local.getWidth() - 1.2f, 0.0f),
                                       juce::jmax (local.getHeight() - 1.2f, 0.0f));
    const bool on = button.getToggleState();
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);

    // The colour argument is ignored. A toggled-on button is filled with its on colour at 20%
    // opacity, any other button with the palette's button fill.
    auto fill = on ? onColour.withAlpha (0.2f) : productColour (buttonFill);

    // The frequency button reads "Close" while the frequency view is open and then wears its own colour.
    if (button.getName() == "zodod-frequency-details" && button.getButtonText() == "Close")
        fill = button.findColour (juce::TextButton::buttonColourId);

    // Hover brightens first and pressing then darkens the result, so a held button under the mouse
    // ends slightly brighter than a plain one.
    if (highlighted)
        fill = fill.brighter (0.14f);

    if (down)
        fill = fill.darker (0.1f);

    g.setGradientFill (juce::ColourGradient::vertical (fill.brighter (0.08f), area.getY(), fill.darker (0.15f),
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, 7.0f);

    g.setColour (on ? onColour.withAlpha (0.7f) : productColour (outline));
    g.drawRoundedRectangle (area, 7.0f, 1.0f);
}

void OmbrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The text test runs before the name test, so a button matching both is drawn as the explore
    // button.
    if (button.getButtonText() == "Explore TONE3000")
    {
        drawExploreTone3000 (g, button);
        return;
    }

    if (button.getName() == "Settings")
    {
        drawSettingsGear (g, button);
        return;
    }

    const auto bounds = button.getLocalBounds().toFloat();
    juce::Colour colour;

    // A disabled button uses the muted colour even while toggled on.
    if (! button.isEnabled())
        colour = productColour (mutedText).withAlpha (0.4f);
    else if (button.getToggleState())
        colour = button.findColour (juce::TextButton::textColourOnId);
    else
        colour = productColour (textColour);

    // The text keeps 7 px from the sides and 2 px from top and bottom.
    text (g, button.getButtonText(),
          { bounds.getX() + 7.0f, bounds.getY() + 2.0f, juce::jmax (bounds.getWidth() - 14.0f, 0.0f),
            juce::jmax (bounds.getHeight() - 4.0f, 0.0f) },
          12.5f, colour, juce::Justification::centred, true);
}

juce::Font OmbrelLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return interfaceFont (12.5f, false);
}

void OmbrelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Only vertical sliders are custom drawn. Every other style is drawn by LookAndFeel_V4.
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const float cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const float top = static_cast<float> (y), span = static_cast<float> (height);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    g.setColour (productColour (0xff080e17));
    g.fillRoundedRectangle (cx - 4.0f, top, 8.0f, span, 4.0f);

    // Nine ticks mark the eighths of the travel. The ends and the middle are 24 px long, the
    // others 19. Each starts 10 px off centre, and the middle one takes the thumb colour.
    for (int i = 0; i <= 8; ++i)
    {
        const float tickY = top + span * static_cast<float> (i) / 8.0f;
        const float length = (i == 0 || i == 4 || i == 8) ? 24.0f : 19.0f;
        g.setColour (i == 4 ? thumb.withAlpha (0.75f) : productColour (mutedText).withAlpha (0.35f));
        g.drawLine (cx - length, tickY, cx - 10.0f, tickY, 1.0f);
        g.drawLine (cx + 10.0f, tickY, cx + length, tickY, 1.0f);
    }

    // The value bar grows from the centre line towards the cap; at the centre it is a 2 px mark.
    const float middle = top + span / 2.0f;
    g.setColour (thumb.withAlpha (0.35f));
    // With the middle at y = 100 and sliderPos at 60, the bar runs from 60 to 100, 40 px tall. At
    // sliderPos 100 it is a 2 px mark starting at 100.
    g.fillRoundedRectangle (cx - 2.0f, juce::jmin (middle, sliderPos), 4.0f,
                            juce::jmax (std::abs (sliderPos - middle), 2.0f), 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow is the cap's rectangle moved 2 px down.
    g.fillRoundedRectangle (cx - 14.0f, sliderPos - 8.0f, 28.0f, 20.0f, 4.0f);

    // The 20 px cap is centred on sliderPos.
    const juce::Rectangle<float> cap (cx - 14.0f, sliderPos - 10.0f, 28.0f, 20.0f);
    g.setGradientFill (juce::ColourGradient::vertical (productColour (0xffb8c8cc), cap.getY(), productColour (0xff475762),
                                                       cap.getBottom()));
    g.fillRoundedRectangle (cap, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRoundedRectangle (cx - 13.5f, sliderPos - 9.5f, 27.0f, 19.0f, 4.0f, 1.0f);

    g.setColour (productColour (0xff0d1820));
    // The dark line across the cap sits exactly at the value.
    g.drawLine (cx - 9.0f, sliderPos, cx + 9.0f, sliderPos, 1.5f);
}

void OmbrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float, float, juce::Slider& slider)
{
    // The knob ignores the slider's own rotary parameters so every knob of the program sweeps alike.
    const float angle = knobStartAngle + sliderPosProportional * knobSweep;
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    const float cx = area.getCentreX(), cy = area.getCentreY();
    const float size = juce::jmin (area.getWidth(), area.getHeight());
    // Worked example: a 60 px square gives a diameter of 44 and a radius of 22. The track arc then
    // lies at radius 27, inside the 30 px half-size, which leaves room for its stroke.
    const float diameter = juce::jmax (size - 16.0f, 0.0f);
    const float radius = diameter / 2.0f;
    // This is the knob's top-left corner, 8 px in from the square centred on the slider area.
    const float kx = cx - size / 2.0f + 8.0f, ky = cy - size / 2.0f + 8.0f;
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);

    juce::Path track;
    track.addCentredArc (cx, cy, radius + 5.0f, radius + 5.0f, 0.0f, knobStartAngle, knobStartAngle + knobSweep, true);
    g.setColour (productColour (0xff343c4b));
    g.strokePath (track, juce::PathStrokeType (2.0f));

    juce::Path value;
    value.addCentredArc (cx, cy, radius + 5.0f, radius + 5.0f, 0.0f, knobStartAngle, angle, true);
    g.setColour (thumb);
    g.strokePath (value, juce::PathStrokeType (2.4f));

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // The shadow is the knob's disc moved 3 px down.
    g.fillEllipse (kx, ky + 3.0f, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (productColour (0xff747e89), kx, ky, productColour (0xff252d39),
                                             kx + diameter, ky + diameter, false));
    g.fillEllipse (kx, ky, diameter, diameter);

    // The knob is built in layers: the gradient body, then a dark disc inset 2 px, then the cap
    // inset 3.5 px (diameter minus 7).
    const float ring = juce::jmax (diameter - 4.0f, 0.0f);
    g.setColour (productColour (0xff101722));
    g.fillEllipse (kx + 2.0f, ky + 2.0f, ring, ring);

    const float capSize = juce::jmax (diameter - 7.0f, 0.0f);
    g.setGradientFill (juce::ColourGradient (productColour (0xff46515f), kx + 3.5f, ky + 3.5f, productColour (0xff161d28),
                                             kx + 3.5f + capSize, ky + 3.5f + capSize, false));
    g.fillEllipse (kx + 3.5f, ky + 3.5f, capSize, capSize);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawEllipse (kx + 3.5f, ky + 3.5f, capSize, capSize, 1.0f);

    // Angles run clockwise from twelve o'clock, so sin gives x and minus cos gives y. Angle 0
    // points straight up.
    const auto pointAt = [&] (float q) { return juce::Point<float> (cx + q * std::sin (angle), cy - q * std::cos (angle)); };
    g.setColour (thumb.brighter (0.25f));
    // The pointer runs from 45% to 76% of the radius, so it stays on the cap.
    g.drawLine ({ pointAt (0.45f * radius), pointAt (0.76f * radius) }, 2.4f);
}

void OmbrelLookAndFeel::mouseDown (const juce::MouseEvent& event)
{
    // This is called for presses anywhere, through the global listener. The component under the
    // press decides whether focus is released.
    releaseFocusOutside (event.originalComponent, event.getScreenPosition(), *this);
}

juce::Label* OmbrelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Looks and edits exactly as the framework's box: its justification and colours are copied from one.
    const std::unique_ptr<juce::Label> framework (LookAndFeel_V4::createSliderTextBox (slider));
    auto* box = new SliderValueBox();
    box->setJustificationType (framework->getJustificationType());
    // This asks touch platforms for a numeric keyboard with a decimal point.
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    framework->copyAllExplicitColoursTo (*box);
    // The new box is handed over raw, as the framework's own box would be, and the caller takes
    // ownership.
    return box;
}

} // namespace ombrel
