/*
 * Paints the effect inspector's portrait of one effect kind. The model and the echo's delay time
 * come from the rig in `state`. The picture fills the component minus a small inset. An effect
 * that is in the rig but switched off is drawn faded and gets a dark "BYPASSED" tag in its
 * top-left corner.
 */
#include "ui/GearPortrait.h"

#include "model/ThemeColour.h"
#include "ui/GearArtwork.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int sideInset = 12;
constexpr int topInset = 8;
constexpr float bypassedOpacity = 0.4f;
} // namespace

double GearPortrait::delayTimeOf (const State& rig)
{
    if (! rig.delaySync)
        return rig.delayTime;

    static constexpr double divisions[] { 1.0, 0.5, 0.75, 2.0 };
    const auto division = rig.delayDivision >= 0 && rig.delayDivision < 4 ? divisions[rig.delayDivision] : 1.0;
    // At 120 bpm with division index 2: 60000 / 120 gives 500 ms per beat, and 500 × 0.75 gives
    // 375 ms. An index outside 0..3 counts as a whole beat.
    return 60000.0 / (double) rig.bpm * division;
}

void GearPortrait::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds().reduced (sideInset, topInset);
    // A component smaller than the insets would give a negative size here, so the size is clamped
    // to empty.
    bounds.setSize (juce::jmax (bounds.getWidth(), 0), juce::jmax (bounds.getHeight(), 0));
    const auto area = bounds.toFloat();

    const auto model = gearArtworkModel (state, kind);
    const auto delayMs = delayTimeOf (state);
    const bool known = kind >= 0 && kind < effectTypeCount;
    // The range check comes before the array reads, so an unknown kind is never indexed and never
    // counts as bypassed.
    const bool bypassed = known && state.present[(size_t) kind] && ! state.enabled[(size_t) kind];

    if (! bypassed)
    {
        drawGearArtwork (g, kind, model, area, delayMs);
        return;
    }

    // The layer fades the finished picture as one image, so its overlapping shapes don't show
    // through each other.
    g.beginTransparencyLayer (bypassedOpacity);
    drawGearArtwork (g, kind, model, area, delayMs);
    g.endTransparencyLayer();

    const juce::Rectangle<float> tag (area.getX() + 4.0f, area.getY() + 4.0f, 100.0f, 25.0f);
    g.setColour (productColour (0xff333b48));
    g.fillRoundedRectangle (tag, 5.0f);
    text (g, "BYPASSED", tag, 10.5f, productColour (0xfff0f2f9), juce::Justification::centred, true);
}

} // namespace ombrel
