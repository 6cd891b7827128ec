/*
 * Places the inspector's controls. The `EffectInspectorLayout` constructor splits the panel,
 * inside a 20 px margin, into a side column, a header row, optional description and mode rows, a
 * bottom row for help and the model file, and the knob area. `layOut` chooses the side width and
 * compactness from the panel's size, builds that layout, sets each control's bounds, fills the
 * mode row left to right, lays out the knob grid, and then sets every control's visibility.
 * `heightNeed` adds fixed heights for the same parts. Both read the effect through `edited`, which
 * falls back to the last shown state when `currentState` is not set.
 */
#include "app/EffectInspectorLayout.h"
#include "app/EffectInspector.h"
#include "app/EffectInspectorSupport.h"

#include <algorithm>

namespace ombrel
{

EffectInspectorLayout::EffectInspectorLayout (juce::Rectangle<int> area, int sideWidth, bool hasDescription,
                                              bool compact, bool hasModeRow)
{
    using std::min;
    using std::max;

    const int gap = compact ? 8 : 12;
    // Clamping at 0 keeps every later size non-negative in a panel smaller than its margins.
    const int innerW = max (area.getWidth() - 40, 0);
    const int innerH = max (area.getHeight() - 40, 0);
    const int left = area.getX() + 20;
    const int top = area.getY() + 20;

    const int sideW = min (innerW, sideWidth - 20);
    const int separator = min (innerW - sideW, 25);
    const int contentX = left + sideW + separator;
    const int contentW = innerW - sideW - separator;

    const int headerH = min (innerH, 34);
    const int rest = innerH - headerH;

    const int c = min (contentW, 32);
    // The close button is always 32 px; when the content is narrower than that, it is shifted left
    // by half the shortfall.
    close = { left + innerW - (c + (32 - c) / 2), top + (headerH - 32) / 2, 32, 32 };
    title = { contentX, top, (contentW - c) - min (contentW - c, 12), headerH };

    const int r = min (sideW, 138);
    // The 138 px button starts at the side column's left and is centred on that column when the
    // column is narrower.
    changeEffect = { left - (138 - r) / 2, close.getY(), 138, 32 };

    const int r2 = min (sideW - r, 94);
    // The power switch's right edge meets the side column's right edge while 94 px fit beside the
    // Change FX width, and it is centred on the header height.
    power = { left + sideW - (r2 + (94 - r2) / 2), top - (34 - headerH) / 2, 94, 34 };

    side = { left, top + headerH + min (rest, 12), sideW, rest - min (rest, 12) };

    // The description row takes 26 px, and only in a full-height panel that has a description.
    const int descH = compact || ! hasDescription ? 0 : min (rest, 26);
    int remaining = rest - descH;
    const int g = min (remaining, gap);
    int rowY = top + headerH + descH + g;
    remaining -= g;

    // The help and model-file row is pinned to the bottom of what remains. Trace for an 800x300
    // panel with a description and a mode row: innerH 260, remaining 200 after the header and
    // description, 188 after the gap, and the row sits at top + 228. That leaves 144, then 103 for
    // the controls below the mode row.
    const int rowH = min (remaining, 32);
    remaining -= rowH;
    help = { contentX, rowY + remaining, 32, rowH };
    modelFile = { contentX, rowY + remaining, contentW, rowH };
    remaining -= min (remaining, gap);

    if (hasModeRow)
    {
        const int modeH = min (remaining, 29);
        modeRow = { contentX, rowY, contentW, modeH };
        remaining -= modeH;
        const int g2 = min (remaining, gap);
        rowY += modeH + g2;
        remaining -= g2;
    }

    controls = { contentX, rowY, contentW, remaining };
}

//==================================================================================================
using namespace effect_inspector_detail;

namespace
{
/** Types whose inspector shows the mode selector with its caption. */
bool offersSelector (int type, const State& s)
{
    // Only these cases show the mode combo with its caption.
    return is (type, T::volume) || is (type, T::acousticSimulator) || playsCapture (s, type)
        || (is (type, T::guitarSynth) && synthHasWaveSelector (s));
}

bool hasModeRow (int type, const State& s)
{
    // The delay needs the row for tempo sync and division, and the tone-assist EQ for its Open EQ
    // button.
    return is (type, T::delay) || is (type, T::toneAssistEq) || offersSelector (type, s);
}

bool usesFaders (int type, const State& s)
{
    // The equalizer uses faders only in mode 0.
    return is (type, T::toneAssistEq) || (is (type, T::equalizer) && s.eqMode == 0);
}
} // namespace

State EffectInspector::edited() const
{
    return currentState != nullptr ? currentState() : shownState;
}

int EffectInspector::heightNeed (bool frequencyViewOpen) const
{
    const auto s = edited();
    // Example: a description, a mode row and knobs need 116 + 41 + 146 = 303 px. That beats the
    // 270 px floor but not the 342 px asked for while the frequency view is open.
    const int content = (inspectorSummaryLabel.getText().isNotEmpty() ? 116 : 90)
                      + (hasModeRow (type, s) ? 41 : 0)
                      + (usesFaders (type, s) ? 230 : 146);
    return std::max (frequencyViewOpen ? 342 : 270, content);
}

EffectInspectorLayout EffectInspector::layOut (bool shown)
{
    const auto panel = getLocalBounds();
    const auto s = edited();

    // Example: a 1000 px panel gets 290 px and a 1200 px panel is capped at 340.
    const int sideWidth = panel.getWidth() < 863 ? 250 : std::min (panel.getWidth() * 29 / 100, 340);
    // A panel under 300 px high is laid out compactly, and its description is hidden.
    const bool tall = panel.getHeight() >= 300;
    const bool hasDescription = inspectorSummaryLabel.getText().isNotEmpty();
    const EffectInspectorLayout layout (panel, sideWidth, hasDescription, ! tall, hasModeRow (type, s));

    changeEffectButton.setBounds (layout.changeEffect);
    inspectorTitleLabel.setBounds (layout.title);
    inspectorSummaryLabel.setBounds (layout.title.getX(), layout.title.getBottom(), layout.title.getWidth(), 20);
    powerSwitch.setBounds (layout.power);
    helpButton.setBounds (layout.help);
    // The label starts 44 px right of the row's left edge, leaving room for the 32 px help button
    // there.
    modelFileLabel.setBounds (layout.modelFile.getX() + 44, layout.modelFile.getY(),
                              std::max (layout.modelFile.getWidth() - 44, 0), layout.modelFile.getHeight());

    // Mode row, left to right.
    auto row = layout.modeRow;
    // Each take shrinks to what is left of the row, so a narrow row gives its later controls zero
    // width.
    const auto take = [&row] (int width) { return row.removeFromLeft (std::min (row.getWidth(), width)); };
    const bool selector = offersSelector (type, s);
    if (selector)
    {
        // The caption's 52 px fit a narrower face than this system's: a word that needs more takes what its font
        // needs.
        const auto captionWidth = modeCaptionLabel.getFont().getStringWidthFloat (modeCaptionLabel.getText())
                                + (float) modeCaptionLabel.getBorderSize().getLeftAndRight();
        modeCaptionLabel.setBounds (take (std::max (52, (int) std::ceil (captionWidth) + 1)));
        take (8);
        modeBox.setBounds (take (160));
        take (12);
    }
    // The expression button takes the row's right end, not the next slot from the left.
    if (is (type, T::volume))
        assignExpressionButton.setBounds (row.removeFromRight (std::min (row.getWidth(), 160)));
    if (is (type, T::toneAssistEq))
        eqButton.setBounds (take (160));
    if (is (type, T::delay))
    {
        tempoSyncToggle.setBounds (take (108));
        take (12);
        divisionBox.setBounds (take (133));
    }
    if (is (type, T::acousticSimulator))
        divisionBox.setBounds (take (200));

    // Knob grid.
    const auto area = layout.controls;
    const int n = parameterCount;
    const bool fader = usesFaders (type, s);
    if (n > 0)
    {
        int columns = n;
        int rows = 1;
        // Two rows are used only for knobs, with at least four of them and 240 px of height.
        // Example: four knobs make 3 columns (3 + 1), and eight make 4.
        if (! fader && n >= 4 && area.getHeight() >= 240)
        {
            rows = 2;
            columns = std::max ((n + 1) / 2, 3);
        }

        const int colW = area.getWidth() / columns;
        const int rowGap = fader ? 0 : 8;
        const int cellH = std::min (fader ? 230 : 146, (area.getHeight() - (rows - 1) * rowGap) / rows);
        const int spare = std::max (area.getHeight() - (rows - 1) * rowGap - rows * cellH, 0);
        // Leftover height mostly goes above the grid, less at most 24 px: a spare of 60 starts the
        // grid 36 px down.
        const int y0 = area.getY() + spare - std::min (spare / 2, 24);
        const int labelGap = tall ? 20 : 17;
        const int labelCut = tall ? 20 : 18;
        const int knobW = std::min (colW, 112);
        const int inner = cellH - labelCut;
        const int knobH = std::min (fader ? 210 : 126, inner);

        for (int i = 0; i < n; ++i)
        {
            const int r = i / columns;
            const int col = i % columns;
            const int x = area.getX() + col * colW + (colW - knobW) / 2;
            // The knob is centred horizontally in its column and vertically in the cell's space
            // below the label.
            const int y = y0 + r * (cellH + rowGap) + labelGap + (inner - knobH) / 2;
            auto& knob = parameters[(size_t) i];
            knob.slider.setBounds (x, y, knobW, knobH);
            // A caption of several words wider than its column in the font that draws it takes a second line
            // above the first rather than being squeezed.
            const auto& font = knob.label.getFont();
            const auto border = knob.label.getBorderSize();
            const bool twoLines = knob.label.getText().containsChar (' ')
                               && font.getStringWidthFloat (knob.label.getText()) + (float) border.getLeftAndRight() > (float) colW;
            // A two-line label is as tall as two font lines plus its border; otherwise it is 17
            // px.
            const int labelHeight = twoLines ? 2 * (int) std::ceil (font.getHeight()) + border.getTopAndBottom() : 17;
            knob.label.setMinimumHorizontalScale (twoLines ? 1.0f : 0.0f);
            // The label sits no higher than its cell top or 20 px above the knob, and grows upward
            // by its extra height so that its bottom stays put.
            knob.label.setBounds (area.getX() + col * colW,
                                  std::max (y0 + r * (cellH + rowGap), y - 20) - (labelHeight - 17), colW, labelHeight);
        }

        // The tone-assist EQ moves knob 0 out of the grid to a column at the area's right.
        if (is (type, T::toneAssistEq))
        {
            auto& level = parameters[0];
            level.label.setBounds (area.getRight() - 110, area.getY() + 4, 110, 17);
            level.slider.setBounds (area.getRight() - 110, area.getY() + 25, 110, std::min (area.getHeight(), 195) - 35);
        }
    }

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &inspectorTitleLabel, &powerSwitch, &changeEffectButton, &helpButton })
        control->setVisible (shown);
    inspectorSummaryLabel.setVisible (shown && hasDescription && tall);
    modeBox.setVisible (shown && selector);
    modeCaptionLabel.setVisible (shown && selector);
    eqButton.setVisible (shown && is (type, T::toneAssistEq));
    assignExpressionButton.setVisible (shown && is (type, T::volume));
    tempoSyncToggle.setVisible (shown && is (type, T::delay));
    divisionBox.setVisible (shown && (is (type, T::delay) || is (type, T::acousticSimulator)));
    // The file label shows only for types that take a model file, and only when it has text.
    modelFileLabel.setVisible (shown && takesModelFile (type) && modelFileLabel.getText().isNotEmpty());
    for (int k = 0; k < (int) parameters.size(); ++k)
    {
        parameters[(size_t) k].slider.setVisible (shown && k < n);
        parameters[(size_t) k].label.setVisible (shown && k < n);
    }
    // These buttons are never shown by this layout, whatever the type.
    for (juce::Component* hidden : std::initializer_list<juce::Component*> {
             &previousEffectButton, &nextEffectButton, &loadModelButton, &clearModelButton, &inspectorToneButton })
        hidden->setVisible (false);

    return layout;
}

} // namespace ombrel
