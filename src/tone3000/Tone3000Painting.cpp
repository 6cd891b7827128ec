/*
 * Paints the panel: the background, the creator, tab and detail cards, avatars and vector artwork
 * placeholders, plus each row of the catalogue list. paint reads bounds fields such as
 * creatorCardBounds, and an empty rectangle skips that card. Tone artwork without a picture is
 * drawn by drawArtworkPlaceholder. That function picks an icon by the kind string from artworkKind
 * and draws it with GridPen, which maps a 48 x 48 grid onto the box. paintListBoxItem draws either
 * a tone row or a creator row, depending on discoveryList.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
const juce::Colour panelBackground (0xff141c2b);
const juce::Colour cardColour (0xff192638);
const juce::Colour detailTop (0xff1b293d);
const juce::Colour detailBottom (0xff172234);
const juce::Colour cardOutline (0xff30425c);
const juce::Colour placeholderFill (0xff202f43);
const juce::Colour placeholderOutline (0xff344b65);
const juce::Colour iconStroke (0xffa8c2e2);
const juce::Colour initialColour (0xffafbfdb);
const juce::Colour rowColour (0xff182337);
const juce::Colour selectedRowColour (0xff263e5d);
const juce::Colour rowTitle (0xffedf3ff);
const juce::Colour rowCreatorLine (0xff98abc5);
const juce::Colour openMark (0xff65a9ff);
const juce::Colour infoMark (0xff91a4be);

/** The first character of a name, upper case: what an avatar circle shows without a picture. */
juce::String initialOf (const juce::String& name) { return name.substring (0, 1).toUpperCase(); }

/** Fills a circle with a picture, cropped to cover it, or with `initial` centred in `font`. */
void drawAvatar (juce::Graphics& g, juce::Rectangle<float> circle, const juce::Image& picture, const juce::String& initial,
                 juce::Font font)
{
    // The circle is filled with the outline colour first, so it shows behind a picture's
    // transparent parts or behind the initial.
    g.setColour (cardOutline);
    g.fillEllipse (circle);
    if (picture.isValid())
    {
        // The saved state restores the clip on return, so later drawing is not confined to the
        // circle.
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (circle);
        g.reduceClipRegion (clip);
        // fillDestination scales the picture to cover the whole circle, cropping what overflows.
        g.drawImage (picture, circle, juce::RectanglePlacement::fillDestination);
        return;
    }
    g.setColour (initialColour);
    g.setFont (font);
    // The last argument lets drawText shorten the text with an ellipsis when it does not fit.
    g.drawText (initial, circle, juce::Justification::centred, true);
}

/** The icons are drawn on a 48 x 48 grid; every coordinate below is in grid units. */
struct GridPen
{
    juce::Graphics& g;
    juce::AffineTransform toBox;

    void stroke (const juce::Path& path, float thickness, bool roundedLine = false) const
    {
        // Rounded strokes get curved joints and round caps; the others get mitered joints and butt
        // ends.
        const juce::PathStrokeType type (thickness, roundedLine ? juce::PathStrokeType::curved : juce::PathStrokeType::mitered,
                                         roundedLine ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt);
        juce::Path outline;
        type.createStrokedPath (outline, path);
        g.fillPath (outline, toBox);
    }
    void roundedRectangle (float x, float y, float w, float h, float corner, float thickness) const
    {
        juce::Path p;
        p.addRoundedRectangle (x, y, w, h, corner);
        stroke (p, thickness);
    }
    void ellipse (float x, float y, float w, float h, float thickness) const
    {
        juce::Path p;
        p.addEllipse (x, y, w, h);
        stroke (p, thickness);
    }
    // Filled rather than stroked, so a dot has no outline thickness.
    void dot (float x, float y, float w, float h) const
    {
        juce::Path p;
        p.addEllipse (x, y, w, h);
        g.fillPath (p, toBox);
    }
    void line (float x1, float y1, float x2, float y2, float thickness) const
    {
        juce::Path p;
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
        stroke (p, thickness);
    }
    void horizontal (float y, float x1, float x2) const { line (x1, y, x2, y, 1.0f); }
    // Three dots of radius 1.4 centred at x 14, 24 and 34, vertically centred on y.
    void dotRow (float y) const
    {
        for (const float x : { 12.6f, 22.6f, 32.6f })
            dot (x, y - 1.4f, 2.8f, 2.8f);
    }
    void polyline (std::initializer_list<juce::Point<float>> points, bool closed) const
    {
        juce::Path p;
        bool first = true;
        for (const auto& point : points)
        {
            // std::exchange returns true only for the first point, which starts the subpath; every
            // later point adds a line.
            if (std::exchange (first, false))
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }
        if (closed)
            p.closeSubPath();
        // Polylines use 1.8-unit rounded strokes, so their corners are not spiked by miters.
        stroke (p, 1.8f, true);
    }
};

/** A gear icon in a framed box, drawn in vectors: the artwork of a tone without a picture. */
void drawArtworkPlaceholder (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& kind)
{
    const juce::Graphics::ScopedSaveState saved (g);

    g.setColour (placeholderFill);
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (placeholderOutline);
    g.drawRoundedRectangle (box.reduced (0.5f), 10.0f, 1.0f);

    // A box 20 px wide or less leaves the icon no room: it collapses to nothing rather than spill.
    const auto toBox = juce::AffineTransform::scale (juce::jmax (box.getWidth() - 20.0f, 0.0f) / 48.0f,
                                                     juce::jmax (box.getHeight() - 20.0f, 0.0f) / 48.0f)
                           .translated (box.getX() + 10.0f, box.getY() + 10.0f);
    const GridPen pen { g, toBox };
    g.setColour (iconStroke);

    // These strings match artworkKind's values; "amp" and any other kind fall to the last branch.
    if (kind == "cab")
    {
        pen.roundedRectangle (8, 4, 32, 40, 2, 1.8f);
        pen.ellipse (17, 8, 14, 14, 1.8f);
        pen.ellipse (21.9f, 12.9f, 4.2f, 4.2f, 1.2f);
        pen.ellipse (17, 26, 14, 14, 1.8f);
        pen.ellipse (21.9f, 30.9f, 4.2f, 4.2f, 1.2f);
    }
    else if (kind == "amp-cab")
    {
        pen.roundedRectangle (8, 4, 32, 40, 2, 1.8f);
        pen.horizontal (14, 8, 40);
        pen.dotRow (9);
        pen.ellipse (16, 18, 16, 16, 1.8f);
        pen.ellipse (21.6f, 23.6f, 4.8f, 4.8f, 1.2f);
    }
    else if (kind == "zodod")
    {
        pen.roundedRectangle (13, 4, 22, 40, 2, 1.8f);
        pen.ellipse (16.5f, 10, 5, 5, 1.6f);
        pen.ellipse (26.5f, 10, 5, 5, 1.6f);
        pen.roundedRectangle (18, 21, 12, 5, 2, 1.8f);
        pen.ellipse (21, 33, 6, 6, 1.8f);
    }
    else if (kind == "outboard")
    {
        // Three stacked 10-unit-high units at grid y 6, 19 and 32.
        for (const float y : { 6.0f, 19.0f, 32.0f })
        {
            pen.roundedRectangle (4, y, 40, 10, 2, 1.8f);
            pen.dot (8, y + 4, 2, 2);
            pen.horizontal (y + 5, 14, 28);
            pen.ellipse (34, y + 3, 4, 4, 1.4f);
        }
    }
    else if (kind == "space")
    {
        // A closed house outline with a wave inside.
        pen.polyline ({ { 5, 23 }, { 24, 6 }, { 43, 23 }, { 43, 41 }, { 5, 41 } }, true);
        juce::Path wave;
        wave.startNewSubPath (13, 30);
        wave.cubicTo (17, 20, 21, 40, 25, 30);
        wave.cubicTo (29, 20, 33, 40, 36, 30);
        pen.stroke (wave, 1.8f);
    }
    else if (kind == "experimental")
    {
        pen.roundedRectangle (4, 6, 40, 36, 2, 1.8f);
        pen.polyline ({ { 8, 24 }, { 15, 24 }, { 19, 12 }, { 25, 36 }, { 30, 18 }, { 34, 24 }, { 40, 24 } }, false);
    }
    else
    {
        pen.roundedRectangle (4, 12, 40, 27, 2, 1.8f);
        pen.roundedRectangle (17, 7, 14, 5, 2, 1.8f);
        pen.dotRow (18);
        pen.horizontal (23, 4, 44);
        pen.horizontal (28, 10, 38);
        pen.horizontal (33, 10, 38);
        pen.line (10, 39, 10, 42, 1.8f);
        pen.line (38, 39, 38, 42, 1.8f);
    }
}
} // namespace

// A gear value among the seven known kinds is used as it is. Otherwise irMode picks "cab",
// zododMode picks "zodod", and anything else gives "amp". Example: gear "pedal" with zododMode set
// gives "zodod".
juce::String tone3000_detail::artworkKind (const juce::var& tone, bool irMode, bool zododMode)
{
    const auto gear = tone["gear"].toString();
    if (juce::StringArray { "amp", "amp-cab", "cab", "zodod", "outboard", "space", "experimental" }.contains (gear))
        return gear;
    return irMode ? "cab" : zododMode ? "zodod" : "amp";
}

void Tone3000Panel::paint (juce::Graphics& g)
{
    // The background is filled before the early return, so the sign-in screen sits on it.
    g.fillAll (panelBackground);

    // The sign-in page and its messages cover the panel.
    if (authenticationScreen())
        return;

    if (! creatorCardBounds.isEmpty())
    {
        g.setColour (cardColour);
        g.fillRoundedRectangle (creatorCardBounds.toFloat(), 12.0f);
        drawAvatar (g, creatorAvatarBounds.toFloat(), creatorAvatar, initialOf (creator["username"].toString()),
                    juce::Font (26.0f, juce::Font::bold));
    }

    if (! tabPageBounds.isEmpty())
    {
        // Square top corners, so the page joins the selected tab above it.
        const auto page = tabPageBounds.toFloat();
        g.setColour (cardColour);
        g.fillRoundedRectangle (page, 10.0f);
        // Filling the top 10 px squares the upper corners; jmin keeps the fill inside a page
        // shorter than that.
        g.fillRect (page.withHeight (juce::jmin (10.0f, page.getHeight())));
    }

    if (! detailCardBounds.isEmpty())
    {
        const auto card = detailCardBounds.toFloat();
        g.setGradientFill (juce::ColourGradient (detailTop, card.getTopLeft(), detailBottom, card.getBottomRight(), false));
        g.fillRoundedRectangle (card, 12.0f);
        g.setColour (cardOutline);
        // Inset half a pixel so the 1 px outline falls inside the card; jmax keeps a tiny card's
        // size from going negative.
        g.drawRoundedRectangle ({ card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                                  juce::jmax (0.0f, card.getHeight() - 1.0f) },
                                12.0f, 1.0f);
    }

    // With the creator card shown, the tone artwork and detail avatar are not drawn.
    if (creatorMode && creatorCardShown)
        return;

    const auto artworkBox = artworkView.getBounds().toFloat();
    // The placeholder is drawn only when the tone has no valid artwork image.
    if (toneTitle.isNotEmpty())
    {
        if (! toneArtwork.isValid())
            drawArtworkPlaceholder (g, artworkBox, tone3000_detail::artworkKind (tone, irMode, zododMode));
        drawAvatar (g, detailAvatarBounds.toFloat(), toneCreatorAvatar, creatorInitial, juce::Font (13.0f, juce::Font::bold));
    }
    else if (creatorMode && ! creatorAvatar.isValid())
    {
        const auto circle = juce::Rectangle<float> (artworkBox.getX() + 8.0f, artworkBox.getY() + 8.0f,
                                                    juce::jmax (0.0f, artworkBox.getWidth() - 16.0f),
                                                    juce::jmax (0.0f, artworkBox.getHeight() - 16.0f));
        drawAvatar (g, circle, {}, initialOf (creator["username"].toString()), juce::Font (32.0f, juce::Font::bold));
    }
}

void Tone3000Panel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside results are skipped, since results may shrink between updates.
    if (! juce::isPositiveAndBelow (row, results.size()))
        return;

    const auto& record = results.getReference (row);
    const bool creatorRow = discoveryList == 1;

    // Falls back to username for creators or name for tones when the display title is empty.
    auto title = creatorRow ? record["display_name"].toString() : record["title"].toString();
    if (title.isEmpty())
        title = creatorRow ? record["username"].toString() : record["name"].toString();

    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.setColour (selected ? selectedRowColour : rowColour);
    g.fillRoundedRectangle (4.0f, 3.0f, w - 8.0f, h - 6.0f, 8.0f);

    g.setColour (rowTitle);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // At most 180 characters, fitted into two lines within 35 px.
    g.drawFittedText (title.substring (0, 180), 14, 8, width - 28, 35, juce::Justification::centredLeft, 2);

    const auto username = creatorRow ? record["username"].toString() : record["user"]["username"].toString();
    juce::String line;
    if (username.isNotEmpty())
        line << "@" << username << "  /  ";
    const auto format = record["format"].toString();
    if (creatorRow)
        line << juce::String (static_cast<juce::int64> (record["tones_count"])) << " tones";
    else
        line << record["gear"].toString() << (format.isNotEmpty() ? " / " + format.toUpperCase() : juce::String());
    g.setColour (rowCreatorLine);
    g.setFont (juce::Font (11.0f));
    // Width minus 86 leaves room for the right-hand mark drawn at width minus 55.
    g.drawText (line, 14, height - 25, width - 86, 18, juce::Justification::centredLeft, true);

    // A tone of the other format can still be opened: its card explains why it cannot be tried here.
    const juce::String panelFormat (irMode ? "ir" : "nam");
    // A tone with an empty format counts as matching the panel and is marked OPEN.
    const bool otherFormat = ! creatorRow && format.isNotEmpty() && format != panelFormat;
    g.setColour (otherFormat ? infoMark : openMark);
    g.drawText (creatorRow ? "VIEW" : otherFormat ? "INFO" : "OPEN", width - 55, height - 25, 40, 18,
                juce::Justification::centredRight, true);
}
} // namespace ombrel
