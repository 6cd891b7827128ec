/*
 * Paints the panel's custom widgets: folder-style category tabs, a skeleton loading surface, a
 * back button with a drawn chevron and a focus ring for the creator link. The shimmer on tabs and
 * skeleton blocks comes from shimmerPhase, which reads the clock on every paint; the tab and
 * surface timers only request repaints and stop themselves when motion is reduced, leaving a still
 * highlight. motionAllowed combines a test override with the platform's reduced-motion setting.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include "platform/MotionPreference.h"

#include <cmath>

namespace ombrel
{
namespace
{
const juce::Colour pageColour (0xff192638);
const juce::Colour restingTab (0xff141c2b);
const juce::Colour hoveredTab (0xff223149);
const juce::Colour selectedTabText (0xffedf3ff);
const juce::Colour restingTabText (0xffa8b6cc);
const juce::Colour tabLoadingBar (0xff30445e);
const juce::Colour surfaceWithBlocks (0xff172234);
const juce::Colour skeletonRow (0xff182337);
const juce::Colour skeletonBlock (0xff2b3e57);
const juce::Colour shimmerEdge (0x005a7fa8);
const juce::Colour tabShimmer (0x665a7fa8);
const juce::Colour blockShimmer (0x445a7fa8);
const juce::Colour focusRing (0xff65a9ff);
const juce::Colour linkFocusRing (0xff91baff);

// Height of one skeleton row; the default skeleton repeats every 78 px down the surface.
constexpr int rowHeight = 78;

/** Where a shimmer is in its 1.5 s sweep, in [0, 1). Derived from the clock on every repaint, so a
    widget repainted for another reason shows the same frame as one driven by its timer; a still
    highlight in the middle while motion is reduced. */
float shimmerPhase()
{
    if (! tone3000_detail::motionAllowed())
        return 0.5f;
    const double cycles = juce::Time::getMillisecondCounterHiRes() / 1500.0;
    // Example: at 4200 ms, cycles is 2.8 and the phase is 0.8.
    return static_cast<float> (cycles - std::floor (cycles));
}

/** A rectangle shrunk by `by` on every side, never to a negative size. */
juce::Rectangle<float> insetBy (juce::Rectangle<float> r, float by)
{
    // Example: a 10 x 3 rectangle inset by 2 becomes 6 x 0 at (2, 2) instead of 6 x -1.
    return { r.getX() + by, r.getY() + by, juce::jmax (0.0f, r.getWidth() - 2.0f * by), juce::jmax (0.0f, r.getHeight() - 2.0f * by) };
}

/** Fills `area` with a horizontal band that fades in and out around x = centre. */
void fillShimmer (juce::Graphics& g, juce::Rectangle<float> area, float centre, float halfWidth, juce::Colour middle)
{
    // shimmerEdge has zero alpha, so the band fades from transparent at centre plus or minus
    // halfWidth to middle at the centre, and the fill shows nothing outside that span.
    juce::ColourGradient sweep (shimmerEdge, centre - halfWidth, 0.0f, shimmerEdge, centre + halfWidth, 0.0f, false);
    sweep.addColour (0.5, middle);
    g.setGradientFill (sweep);
    g.fillRect (area);
}

void drawSkeletonBlock (juce::Graphics& g, juce::Rectangle<float> area, float corner, float shimmerCentre)
{
    g.setColour (skeletonBlock);
    g.fillRoundedRectangle (area, corner);

    // The saved state restores the clip when this function returns, so the rounded clip limits
    // only this block's shimmer.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path shape;
    shape.addRoundedRectangle (area, corner);
    g.reduceClipRegion (shape);
    fillShimmer (g, area, shimmerCentre, 100.0f, blockShimmer);
}
} // namespace

bool tone3000_detail::motionAllowed()
{
    // An override of 0 forces motion on, a positive value forces it off, and a negative one defers
    // to the platform setting.
    const auto override = reducedMotionTestOverride();
    return override == 0 || (override < 0 && ! platformPrefersReducedMotion());
}

//==============================================================================
void Tone3000Panel::FolderTab::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path shape;
    // Only the top two corners are rounded, giving the folder-tab shape.
    shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 8.0f, 8.0f,
                               true, true, false, false);
    g.setColour (getToggleState() ? pageColour : (highlighted || down) ? hoveredTab : restingTab);
    g.fillPath (shape);

    if (loading)
    {
        // The loading bar takes 60% of the tab, at most 100 px, and replaces the label while
        // loading.
        const auto bar = bounds.withSizeKeepingCentre (juce::jmin (bounds.getWidth() * 0.6f, 100.0f), 10.0f);
        g.setColour (tabLoadingBar);
        g.fillRoundedRectangle (bar, 4.0f);

        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (bar, 4.0f);
        g.reduceClipRegion (clip);
        // The band centre crosses the full tab width once per cycle, so it shows on the narrower
        // bar only while passing over it.
        fillShimmer (g, bar, shimmerPhase() * bounds.getWidth(), 35.0f, tabShimmer);
        return;
    }

    const auto textColour = getToggleState() ? selectedTabText : restingTabText;
    g.setColour (isEnabled() ? textColour : textColour.withMultipliedAlpha (0.5f));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

void Tone3000Panel::FolderTab::timerCallback()
{
    // With reduced motion the timer stops after one last repaint, which shows the fixed middle
    // highlight.
    if (! tone3000_detail::motionAllowed())
        stopTimer();
    repaint();
}

//==============================================================================
void Tone3000Panel::LoadingSurface::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path outline;
    outline.addRoundedRectangle (bounds, 11.0f);
    g.reduceClipRegion (outline);
    g.setColour (blocks.empty() ? pageColour : surfaceWithBlocks);
    g.fillRoundedRectangle (bounds, 11.0f);

    // The sweep starts left of the surface and leaves it on the right.
    const float width = bounds.getWidth();
    // Example: phase 0 puts the centre at -0.25 x width and phase near 1 at 1.25 x width, so the
    // 200 px band enters and leaves fully on a surface up to 400 px wide.
    const float centre = (shimmerPhase() * 1.5f - 0.25f) * width;

    // Explicit blocks replace the default rows entirely.
    if (! blocks.empty())
    {
        for (const auto& block : blocks)
            drawSkeletonBlock (g, block.area, block.corner, centre);
        return;
    }

    // The default skeleton mirrors the catalogue rows: two title lines, the creator line and the mark.
    for (int top = 0; top < getHeight(); top += rowHeight)
    {
        const auto r = static_cast<float> (top);
        g.setColour (skeletonRow);
        g.fillRoundedRectangle ({ 4.0f, r + 3.0f, width - 8.0f, 72.0f }, 8.0f);
        drawSkeletonBlock (g, { 14.0f, r + 12.0f, (width - 40.0f) * 0.82f, 12.0f }, 4.0f, centre);
        drawSkeletonBlock (g, { 14.0f, r + 31.0f, (width - 40.0f) * 0.56f, 10.0f }, 4.0f, centre);
        drawSkeletonBlock (g, { 14.0f, r + 57.0f, (width - 90.0f) * 0.65f, 9.0f }, 4.0f, centre);
        drawSkeletonBlock (g, { width - 54.0f, r + 56.0f, 32.0f, 11.0f }, 4.0f, centre);
    }
}

void Tone3000Panel::LoadingSurface::timerCallback()
{
    if (! tone3000_detail::motionAllowed())
        stopTimer();
    repaint();
}

//==============================================================================
Tone3000Panel::BackButton::BackButton()
{
    setButtonText ("Back");
    setTitle ("Back");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Tone3000Panel::BackButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lookAndFeel = getLookAndFeel();
    lookAndFeel.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto ink = findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.4f);
    const float middle = static_cast<float> (getHeight()) / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (20.0f, middle - 5.0f);
    chevron.lineTo (15.0f, middle);
    chevron.lineTo (20.0f, middle + 5.0f);
    g.setColour (ink);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (lookAndFeel.getTextButtonFont (*this, getHeight()));
    // Text starts at x = 30, right of the chevron, and keeps 10 px clear on the right; jmax keeps
    // the width from going negative on narrow buttons.
    g.drawText (getButtonText(), juce::Rectangle<int> (30, 0, juce::jmax (getWidth() - 30, 10) - 10, getHeight()),
                juce::Justification::centredLeft, true);

    if (hasKeyboardFocus (false))
    {
        g.setColour (focusRing);
        g.drawRoundedRectangle (insetBy (getLocalBounds().toFloat(), 2.0f), 6.0f, 1.5f);
    }
}

void Tone3000Panel::CreatorNameLink::paintButton (juce::Graphics& g, bool, bool)
{
    // Unfocused, the link paints nothing at all.
    if (! hasKeyboardFocus (true))
        return;
    g.setColour (linkFocusRing);
    g.drawRoundedRectangle (insetBy (getLocalBounds().toFloat(), 1.0f), 3.0f, 1.0f);
}
} // namespace ombrel
