#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace korvane::test
{

/** One glyph a painter drew: where its baseline starts (in the painted component's coordinates), the font's height
    in points and the colour it was filled with. */
struct DrawnGlyph
{
    juce::Point<float> baseline;
    float points;
    juce::Colour colour;
};

/** A software renderer that also notes every glyph it draws, so a test can say where texts of a given size and
    colour landed without reading them back from pixels. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        float x = 0.0f, y = 0.0f;
        stack->transform.getTransformWith (transform).transformPoint (x, y);
        glyphs.push_back ({ { x, y }, getFont().getHeightInPoints(), stack->fillType.colour });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<DrawnGlyph> glyphs;
};

/** Paints `component` (with its children) into an image of its size and returns the glyphs it drew. */
inline std::vector<DrawnGlyph> recordGlyphs (juce::Component& component, juce::Image* picture = nullptr)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true,
                       juce::SoftwareImageType());
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }

    if (picture != nullptr)
        *picture = image;

    return recorder.glyphs;
}

} // namespace korvane::test
