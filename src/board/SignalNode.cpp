#include "board/SignalNode.h"
#include "board/BoardEdition.h"

#include "model/ThemeColour.h"
#include "ui/GearArtwork.h"
#include "ui/IconButtons.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int cornerSize = 30;
constexpr int infoCornerWidth = 34;
constexpr int infoCornerHeight = 36;
constexpr int tallNodeHeight = 92;
constexpr float cornerRadius = 9.0f;

bool leftButtonAlone (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! e.mods.isMiddleButtonDown()
           && ! e.mods.isCtrlDown();
}

void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

SignalNode::SignalNode()
{
    setWantsKeyboardFocus (true);
}

NodeContentLayout SignalNode::contentLayout() const
{
    const int w = getWidth();
    const int h = getHeight();
    const bool tall = h > tallNodeHeight;
    const bool showsFile = tall && modelFileName.isNotEmpty();

    const int u = tall ? 21 : 18;
    const int t = tall ? 12 : 11;
    const int r = tall ? 16 : 14;
    const int v = showsFile ? h - 31 : h - 19;

    const float ring = ! isCard && isEditing ? 2.0f : (isSelected ? 1.5f : 1.0f);

    NodeContentLayout layout;
    layout.card = { 2.0f, 2.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h - 4, 0) };
    layout.outline = layout.card.expanded (ring);
    layout.outline.setSize (juce::jmax (layout.outline.getWidth(), 0.0f), juce::jmax (layout.outline.getHeight(), 0.0f));
    layout.artwork = { 7, u, w - 14, juce::jmax (v - t - r - u - 2, 12) };
    layout.title = { 5, v - t - r, w - 10, r };
    layout.caption = { 5, v - t, w - 10, t };
    layout.fileLine = showsFile ? juce::Rectangle<int> { 5, h - 29, w - 10, 10 } : juce::Rectangle<int>();
    layout.inputMeter = { 8.0f, (float) (h - 16), (float) (w - 16), 2.0f };
    layout.outputMeter = { 8.0f, (float) (h - 12), (float) (w - 16), 2.0f };
    return layout;
}

SignalNode::Zone SignalNode::zoneAt (juce::Point<int> p) const
{
    if (isCard)
        return p.x > getWidth() - infoCornerWidth && p.y < infoCornerHeight ? Zone::infoCorner : Zone::body;

    if (p.y < cornerSize && p.x < cornerSize)
        return Zone::powerCorner;

    if (p.y < cornerSize && p.x > getWidth() - cornerSize)
        return Zone::closeCorner;

    return Zone::body;
}

void SignalNode::paint (juce::Graphics& g)
{
    const auto edition = boardEdition();
    const auto layout = contentLayout();
    const auto accent = productColour (effectInfo (type, edition).colour);
    const bool bypassed = ! isCard && ! isEnabled;
    const bool tall = getHeight() > tallNodeHeight;

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (layout.card.translated (0.0f, 2.0f), cornerRadius);

    const auto top = bypassed ? productColour (0xff202329)
                   : isCard   ? productColour (0xff232b3a)
                              : productColour (0xff23334a).interpolatedWith (accent, isSelected ? 0.32f : 0.19f);
    const auto bottom = bypassed ? productColour (0xff0e1014) : productColour (0xff151f30);
    g.setGradientFill (juce::ColourGradient (top, layout.card.getTopLeft(), bottom, layout.card.getBottomRight(), false));
    g.fillRoundedRectangle (layout.card, cornerRadius);

    juce::Colour ring;
    if (! isCard && isEditing)
        ring = productColour (0xff65a9ff);
    else if (bypassed)
        ring = productColour (isSelected ? 0xff9ca5b4 : 0xff30343b);
    else if (isSelected)
        ring = accent;
    else
        ring = isCard ? productColour (0xff343e50) : accent.withAlpha (0.62f);

    juce::Path outline;
    outline.addRoundedRectangle (layout.outline, cornerRadius + (layout.outline.getWidth() - layout.card.getWidth()) / 2.0f);
    outline.addRoundedRectangle (layout.card, cornerRadius);
    outline.setUsingNonZeroWinding (false);
    g.setColour (ring);
    g.fillPath (outline);

    // The effect's picture, faded while the node is bypassed or the card cannot be used.
    const float artworkOpacity = bypassed ? 0.32f : (isCard && isUnavailable ? 0.35f : 1.0f);
    if (artworkOpacity < 1.0f)
        g.beginTransparencyLayer (artworkOpacity);
    drawGearArtwork (g, type, model, layout.artwork.toFloat(), delayMs);
    if (artworkOpacity < 1.0f)
        g.endTransparencyLayer();

    const auto muted = productColour (0xff8b96ac);

    if (! isCard)
    {
        if (isEnabled)
        {
            g.setColour (accent.withAlpha (0.9f));
            g.fillRoundedRectangle (layout.card.getX() + 24.0f, layout.card.getY() + 1.0f,
                                    juce::jmax (layout.card.getWidth() - 48.0f, 0.0f), 2.0f, 1.0f);
            g.setColour (accent.withAlpha (0.12f));
            g.fillEllipse (7.0f, 7.0f, 12.0f, 12.0f);
            g.setColour (accent);
            g.fillEllipse (10.0f, 10.0f, 6.0f, 6.0f);
        }
        else
        {
            g.setColour (muted);
            g.drawEllipse (9.5f, 9.5f, 7.0f, 7.0f, 1.0f);
            g.drawLine (9.0f, 17.0f, 17.0f, 9.0f, 1.25f);
        }

        if (isEditing)
        {
            const juce::Rectangle<float> badge (25.0f, 5.0f, (float) getWidth() - 50.0f, 14.0f);
            g.setColour (productColour (0xff65a9ff));
            g.fillRoundedRectangle (badge, 3.0f);
            ombrel::text (g, "EDIT", badge, 8.0f, productColour (0xff0e1521), juce::Justification::centred, true);
        }
        else if (external)
        {
            const juce::Rectangle<float> badge (28.0f, 5.0f, (float) getWidth() - 58.0f, 15.0f);
            const auto badgeColour = bypassed ? muted : accent;
            g.setColour (badgeColour.withAlpha (0.12f));
            g.fillRoundedRectangle (badge, 3.0f);
            ombrel::text (g, type == 5 ? "IR" : "NAM", badge, 7.5f, badgeColour, juce::Justification::centred, true);
        }

        drawCloseIcon (g, { (float) getWidth() - 20.0f, 8.0f, 10.0f, 10.0f }, muted, 1.5f);
    }

    const juce::String shownTitle = title.isNotEmpty() ? title : juce::String (effectInfo (type, edition).name);
    const juce::String shownSubtitle = subtitle.isNotEmpty() ? subtitle : juce::String (effectTypeLabel (type, edition));

    ombrel::text (g, shownTitle, layout.title.toFloat(), tall ? 11.0f : 10.0f,
          bypassed ? muted : productColour (0xfff0f2f9), juce::Justification::centred, true);
    ombrel::text (g, shownSubtitle, layout.caption.toFloat(), tall ? 9.0f : 8.0f, bypassed ? muted : accent,
          juce::Justification::centred, false);

    if (! layout.fileLine.isEmpty())
        ombrel::text (g, modelFileName, layout.fileLine.toFloat(), 7.5f, muted, juce::Justification::centred, false);

    if (isCard)
    {
        // The info mark of the top-right corner, and what a click on the card does.
        const juce::Rectangle<float> info ((float) getWidth() - 24.0f, 9.0f, 14.0f, 14.0f);
        g.setColour (muted);
        g.drawEllipse (info.reduced (0.5f), 1.0f);
        ombrel::text (g, "i", info, 9.0f, muted, juce::Justification::centred, true);

        if (actionText.isNotEmpty())
            ombrel::text (g, actionText, { 5.0f, (float) getHeight() - 19.0f, (float) getWidth() - 10.0f, 12.0f }, 8.0f,
                          isUnavailable ? muted : productColour (0xff65a9ff), juce::Justification::centred, true);
    }
}

void SignalNode::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();

    movedTooFar = false;
    pressIsClick = leftButtonAlone (e);

    if (e.getNumberOfClicks() < 2)
        lastClickTime = 0;

    // Control with the left button asks for the menu as the right button does, on every desktop.
    if (! isCard && (e.mods.isPopupMenu() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown())))
        call (onMenu);
}

void SignalNode::mouseDrag (const juce::MouseEvent& e)
{
    // Dragging the node onto another place of the board arrives with the board's drag and drop; until then a
    // press that travels this far is simply no click.
    if (e.getDistanceFromDragStart() >= dragThreshold)
        movedTooFar = true;
}

void SignalNode::mouseUp (const juce::MouseEvent& e)
{
    const auto previousClick = lastClickTime;
    lastClickTime = 0;

    const bool isDoubleClick = previousClick > 0 && e.eventTime.toMilliseconds() >= previousClick
                               && e.eventTime.toMilliseconds() - previousClick <= juce::MouseEvent::getDoubleClickTimeout();

    if (movedTooFar || ! pressIsClick || ! leftButtonAlone (e) || ! getLocalBounds().contains (e.getPosition()))
        return;

    const auto zone = zoneAt (e.getPosition());

    if (zone != zoneAt (e.getMouseDownPosition()))
        return;

    if (e.getNumberOfClicks() >= 2)
    {
        if (! isCard && zone == Zone::body && e.getNumberOfClicks() == 2 && isDoubleClick)
            call (onToggleBypass);

        return;
    }

    switch (zone)
    {
        case Zone::powerCorner: call (onToggleBypass); break;
        case Zone::closeCorner: call (onRemove); break;
        case Zone::infoCorner:  call (onInfo); break;
        case Zone::body:
            if (! isCard)
                lastClickTime = e.eventTime.toMilliseconds();

            call (onSelect);
            break;
    }
}

bool SignalNode::keyPressed (const juce::KeyPress& key)
{
    if (isCard && (key.getKeyCode() == juce::KeyPress::F1Key || key.getTextCharacter() == '?'))
    {
        call (onInfo);
        return true;
    }

    if (! isCard && key.getKeyCode() == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
    {
        call (onMenu);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        call (onSelect);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        if (! isCard)
            call (onToggleBypass);

        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        if (! isCard)
            call (onRemove);

        return true;
    }

    return false;
}

} // namespace ombrel
