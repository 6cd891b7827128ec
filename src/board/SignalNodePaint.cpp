/*
 * Paints a board node or library card from the rectangles contentLayout gives and the display
 * fields the board writes. paint draws the shared shadow, gradient body and ring, then hands over
 * to paintCard for the library look or to paintBoardNode for the pedal look. The corner glyphs are
 * drawn over the zones zoneAt tests, so what the player sees lines up with what a press hits. A
 * bypassed node shows its artwork faded and desaturated from bypassArtwork. refreshBypassArtwork
 * renders that image again only when its preview, type, model, delay or size changes, so the
 * frequent meter repaints just copy it.
 */
#include "board/SignalNode.h"
#include "board/BoardEdition.h"
#include "board/MeterDrawing.h"

#include "model/ModelFiles.h"
#include "model/ThemeColour.h"
#include "ui/GearArtwork.h"
#include "ui/GearArtworkCache.h"
#include "ui/IconButtons.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr float cornerRadius = 9.0f;
constexpr int compactHeight = 93;   // nodes below this height use the smaller title and subtitle
constexpr std::uint32_t blue = 0xff65a9ff;
constexpr std::uint32_t textColour = 0xfff0f2f9;
constexpr std::uint32_t mutedText = 0xff8b96ac;

/** The word on a pedal that plays a user's model file. */
const char* badgeText (int type)
{
    // Types without a model file rule fall back to the "NAM" badge.
    const auto* rule = modelFileRule (type);
    return rule != nullptr ? rule->badge : "NAM";
}
} // namespace

void SignalNode::paint (juce::Graphics& g)
{
    const auto layout = contentLayout();
    const auto accent = productColour (effectInfo (type, boardEdition()).colour);
    // Only board nodes have a bypassed look; a disabled card still paints in full colour.
    const bool bypassed = ! isCard && ! isEnabled;

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    // A translucent copy of the card drawn 2 px lower forms its shadow.
    g.fillRoundedRectangle (layout.card.translated (0.0f, 2.0f), cornerRadius);

    // Board nodes tint their top colour toward the accent, more strongly when selected (0.32
    // against 0.19). Bypassed nodes and cards keep fixed colours.
    const auto top = bypassed ? productColour (0xff202329)
                   : isCard   ? productColour (0xff232b3a)
                              : productColour (0xff23334a).interpolatedWith (accent, isSelected ? 0.32f : 0.19f);
    const auto bottom = bypassed ? productColour (0xff0e1014) : productColour (0xff151f30);
    g.setGradientFill (juce::ColourGradient (top, layout.card.getTopLeft(), bottom, layout.card.getBottomRight(), false));
    g.fillRoundedRectangle (layout.card, cornerRadius);

    // On a board node, editing wins over every other state, then bypass, then selection; a
    // selected bypassed node gets a light grey in place of the accent.
    juce::Colour ring;
    if (! isCard && isEditing)
        ring = productColour (blue);
    else if (bypassed)
        ring = productColour (isSelected ? 0xff9ca5b4 : 0xff30343b);
    else if (isSelected)
        ring = accent;
    else
        ring = isCard ? productColour (0xff343e50) : accent.withAlpha (0.62f);

    juce::Path outline;
    // The outer radius grows by the ring width so that both edges stay parallel: with a 1.5 px
    // ring the outline is 3 px wider and its radius is 10.5.
    outline.addRoundedRectangle (layout.outline, cornerRadius + (layout.outline.getWidth() - layout.card.getWidth()) / 2.0f);
    outline.addRoundedRectangle (layout.card, cornerRadius);
    // Even-odd filling leaves the card's inside empty, so only the band between the two rectangles
    // is filled.
    outline.setUsingNonZeroWinding (false);
    g.setColour (ring);
    g.fillPath (outline);

    // An enabled board node gets an accent stripe along its top edge, inset 24 px from each side.
    if (! isCard && isEnabled)
    {
        g.setColour (accent.withAlpha (0.9f));
        g.fillRoundedRectangle (layout.card.getX() + 24.0f, layout.card.getY() + 1.0f,
                                juce::jmax (layout.card.getWidth() - 48.0f, 0.0f), 2.0f, 1.0f);
    }

    if (isCard)
        paintCard (g, layout, accent);
    else
        paintBoardNode (g, layout, accent);
}

void SignalNode::paintCard (juce::Graphics& g, const NodeContentLayout&, juce::Colour accent)
{
    const auto edition = boardEdition();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The artwork takes a third of the width up to 100 px, e.g. 80 px on a 240 px card, which puts
    // the text column at x 96.
    const float artworkWidth = juce::jmin (w / 3.0f, 100.0f);
    const float textX = artworkWidth + 16.0f;
    const auto muted = productColour (mutedText);

    // When the badge sits below, the artwork ends 35 px above the bottom instead of 16 px.
    const juce::Rectangle<float> artwork (6.0f, 8.0f, artworkWidth, h - (external ? 35.0f : 16.0f));

    // An unavailable card draws its artwork at 35 % opacity as one layer, so overlapping shapes in
    // the drawing do not stack their alpha.
    if (isUnavailable)
        g.beginTransparencyLayer (0.35f);
    drawGearArtwork (g, type, model, artwork, delayMs);
    if (isUnavailable)
        g.endTransparencyLayer();

    const auto& info = effectInfo (type, edition);
    // The title stops 38 px from the right edge, clear of the help circle.
    ombrel::text (g, title.isNotEmpty() ? title : juce::String (info.name), { textX, 12.0f, w - 38.0f - textX, 23.0f }, 17.0f,
                  isUnavailable ? muted : productColour (textColour), juce::Justification::centredLeft, true);
    ombrel::text (g, subtitle.isNotEmpty() ? subtitle : juce::String (effectTypeLabel (type, edition)),
                  { textX, 37.0f, w - 12.0f - textX, 16.0f }, 10.0f, accent, juce::Justification::centredLeft, false);

    if (external)
    {
        const juce::Rectangle<float> badge (artworkWidth / 2.0f - 16.0f, h - 28.0f, 44.0f, 17.0f);
        g.setColour (accent.withAlpha (0.15f));
        g.fillRoundedRectangle (badge, 4.0f);
        ombrel::text (g, badgeText (type), badge, 9.0f, accent, juce::Justification::centred, true);
    }

    g.setColour (muted);
    g.setFont (interfaceFont (10.5f, false));
    // The summary wraps into at most two lines inside a 29 px box.
    g.drawFittedText (summary.isNotEmpty() ? summary : juce::String (info.summary),
                      juce::Rectangle<float> (textX, 58.0f, w - 14.0f - textX, 29.0f).toNearestInt(),
                      juce::Justification::topLeft, 2);

    // The help circle lies inside the info corner that zoneAt reports, so a click on it calls
    // onInfo.
    const juce::Rectangle<float> help (w - 29.0f, 12.0f, 18.0f, 18.0f);
    g.setColour (productColour (0xff354155));
    g.drawEllipse (help.reduced (0.5f), 1.0f);
    ombrel::text (g, "?", help, 11.0f, productColour (textColour), juce::Justification::centred, true);

    // The action caption is muted when the type is already on the board, and in the accent colour
    // otherwise.
    ombrel::text (g, actionText, { textX, h - 28.0f, w - 12.0f - textX, 18.0f }, 9.0f, inRig ? muted : accent,
                  juce::Justification::centredLeft, true);
}

void SignalNode::paintBoardNode (juce::Graphics& g, const NodeContentLayout& layout, juce::Colour accent)
{
    const auto edition = boardEdition();
    const float w = (float) getWidth();
    const bool compact = getHeight() < compactHeight;
    const auto muted = productColour (mutedText);

    if (isEnabled)
    {
        drawGearArtwork (g, type, model, layout.artwork.toFloat(), delayMs);
    }
    else
    {
        // Refreshing before drawing makes a change of type, model, size or preview show on this
        // same paint.
        refreshBypassArtwork (layout.artwork);

        if (bypassArtwork.isValid())
        {
            // Opacity goes back to 1 afterwards so the glyphs and texts that follow draw at full
            // strength.
            g.setOpacity (0.32f);
            g.drawImageAt (bypassArtwork, layout.artwork.getX(), layout.artwork.getY());
            g.setOpacity (1.0f);
        }
    }

    // The power glyph sits inside the 30 px power corner: a filled accent dot when on, a
    // struck-through circle when bypassed.
    if (isEnabled)
    {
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

    // The EDIT badge takes the place of the model-file badge; at most one of the two is drawn.
    if (isEditing)
    {
        const juce::Rectangle<float> badge (25.0f, 5.0f, w - 50.0f, 14.0f);
        g.setColour (productColour (blue));
        g.fillRoundedRectangle (badge, 3.0f);
        ombrel::text (g, "EDIT", badge, 8.0f, productColour (0xff0e1521), juce::Justification::centred, true);
    }
    else if (external)
    {
        const juce::Rectangle<float> badge (28.0f, 5.0f, w - 58.0f, 15.0f);
        const auto badgeColour = isEnabled ? accent : muted;
        g.setColour (badgeColour.withAlpha (0.12f));
        g.fillRoundedRectangle (badge, 3.0f);
        ombrel::text (g, badgeText (type), badge, 7.5f, badgeColour, juce::Justification::centred, true);
    }

    drawMeterBar (g, layout.inputMeter, meter.input);
    drawMeterBar (g, layout.outputMeter, meter.output);

    // A fault reading keeps its dot for a moment, so a short fault is still seen.
    if (meter.faultHold > 0.0)
    {
        g.setColour (productColour (0xfff0797d));
        g.fillEllipse (w - 28.0f, 10.0f, 5.0f, 5.0f);
    }

    // The close cross lies inside the 30 px close corner that zoneAt maps to onRemove.
    drawCloseIcon (g, { w - 20.0f, 8.0f, 10.0f, 10.0f }, muted, 1.5f);

    const juce::String shownTitle = title.isNotEmpty() ? title : juce::String (effectInfo (type, edition).name);
    // Nodes under 93 px tall use 10 and 8 px text in place of 11 and 9 px.
    ombrel::text (g, shownTitle, layout.title.toFloat(), compact ? 10.0f : 11.0f, isEnabled ? productColour (textColour) : muted,
                  juce::Justification::centred, true);
    // The caption always shows the type label; board nodes have no subtitle override, unlike
    // cards.
    ombrel::text (g, effectTypeLabel (type, edition), layout.caption.toFloat(), compact ? 8.0f : 9.0f,
                  isEnabled ? accent : muted, juce::Justification::centred, false);

    // fileLine is empty unless the node is tall and has a model file name.
    if (! layout.fileLine.isEmpty())
        ombrel::text (g, modelFileName, layout.fileLine.toFloat(), 7.5f, muted, juce::Justification::centred, false);
}

void SignalNode::refreshBypassArtwork (juce::Rectangle<int> area)
{
    // An empty artwork area drops the cached image, and paintBoardNode then draws no artwork at
    // all.
    if (area.isEmpty())
    {
        bypassArtwork = {};
        return;
    }

    // The cache's preview changes once the loader has decoded the picture; until then the vector drawing stands in.
    const auto preview = GearArtworkCache::getInstance()->request (type, model, false);
    const auto size = juce::Point<int> (area.getWidth(), area.getHeight());
    auto& key = bypassArtworkKey;

    // The key records the inputs of the last render; when all of them match and an image exists,
    // the existing image is reused.
    if (bypassArtwork.isValid() && key.preview == preview && key.type == type && key.model == model && key.delayMs == delayMs
        && key.size == size)
        return;

    // The image starts fully transparent, so any part the drawing leaves uncovered stays
    // see-through.
    juce::Image rendered (juce::Image::ARGB, size.x, size.y, true);
    {
        // The drawing context lives in its own scope, so it ends before desaturate changes the
        // pixels.
        juce::Graphics target (rendered);
        drawGearArtwork (target, type, model, { 0.0f, 0.0f, (float) size.x, (float) size.y }, delayMs);
    }
    rendered.desaturate();

    bypassArtwork = rendered;
    // The key is stored after rendering, so the next call compares against the inputs this image
    // was actually drawn from.
    key = { preview, type, model, delayMs, size };
}

} // namespace ombrel
