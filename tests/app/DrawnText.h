#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

/** What a component draws as text: every glyph its painting hands the renderer, in the font that draws it and
    where its ink lands. The painting runs exactly as on screen (the component's own look and feel, its fonts,
    its fitting), so a text judged here is the text a player sees. */
namespace korvane::test::drawn_text
{

struct Glyph
{
    int number;
    juce::Font font;             ///< that drew it: a horizontal scale below 1 where the text was squeezed to fit
    juce::Rectangle<float> ink;  ///< in the painted component's coordinates
};

/** A software renderer that keeps every glyph it draws. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        // The renderer scales a glyph's outline by the font's height (and horizontal scale), then places it.
        const auto& font = getFont();
        juce::Path outline;
        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph (glyph, outline);
        const auto height = font.getHeight();
        const auto place = juce::AffineTransform::scale (height * font.getHorizontalScale(), height).followedBy (transform);
        glyphs.push_back ({ glyph, font, outline.getBoundsTransformed (place) });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

    std::vector<Glyph> glyphs;
};

/** Paints `component` (with its children) and returns the glyphs it drew. */
inline std::vector<Glyph> glyphsDrawnBy (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (component.getWidth(), 1), std::max (component.getHeight(), 1), true,
                       juce::SoftwareImageType());
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    return recorder.glyphs;
}

/** The glyph numbers of `text` in `font`, without its white space, which is never drawn. */
inline juce::Array<int> glyphNumbersOf (const juce::String& text, const juce::Font& font)
{
    juce::Array<int> numbers;
    juce::Array<float> offsets;
    const auto inked = text.removeCharacters (" \t\r\n\u00a0");
    font.getGlyphPositions (inked, numbers, offsets);
    return numbers;
}

/** How a component draws its text. */
struct Fit
{
    bool drawsText = false;  ///< false for a component that painted no glyph at all
    bool whole = false;      ///< every glyph of the text drawn, in order, with no glyph replaced by an ellipsis
    bool inside = false;     ///< the ink of every drawn glyph inside the component's bounds
    float squeeze = 1.0f;    ///< the smallest horizontal scale of a glyph of the text: 1 for its natural width
};

/** Paints `component` and judges how it draws `text`, spelt in the font of its first glyph. Components may draw
    more than their text (a badge, a second line); only a run of glyphs that spells the text counts as the text
    drawn whole. */
inline Fit fitOf (juce::Component& component, const juce::String& text)
{
    const auto drawn = glyphsDrawnBy (component);
    Fit fit;
    fit.drawsText = ! drawn.empty();
    const auto bounds = component.getLocalBounds().toFloat().expanded (0.5f);

    for (size_t start = 0; start < drawn.size() && ! fit.whole; ++start)
    {
        const auto wanted = glyphNumbersOf (text, drawn[start].font.withHorizontalScale (1.0f));
        bool spells = start + (size_t) wanted.size() <= drawn.size();
        for (int i = 0; i < wanted.size() && spells; ++i)
            spells = drawn[start + (size_t) i].number == wanted[i];
        if (! spells)
            continue;

        fit.whole = true;
        fit.inside = true;
        for (int i = 0; i < wanted.size(); ++i)
        {
            const auto& glyph = drawn[start + (size_t) i];
            fit.squeeze = std::min (fit.squeeze, glyph.font.getHorizontalScale());
            fit.inside = fit.inside && (glyph.ink.isEmpty() || bounds.contains (glyph.ink));
        }
    }
    return fit;
}

} // namespace korvane::test::drawn_text
