/*
 * Lays out and paints the port editor: its header, two scrolling columns and, on the output side,
 * the Linked / Independent pair. resized places the header, then sizes both viewports and their
 * content, then places each column's controls at fixed y offsets inside that content. outputSide()
 * picks between the input and output layouts throughout, and routingShown() stretches the output
 * left column. fullHeight reports the height at which neither column scrolls.
 * OutputLinkLookAndFeel draws the pair's buttons over the plate that paint fills behind them.
 */
#include "board/IOEditor.h"

#include "board/IOEditorStyle.h"
#include "model/ThemeColour.h"

// Where the port editor's controls sit, and what it paints: the header, the two scrolling columns and the
// Linked / Independent toggle.

namespace ombrel
{
namespace
{
using namespace io_editor;

constexpr int margin = 24;
constexpr int columnGap = 16;
// Each content height must reach past its last control. Input left ends with recordButton at 670 +
// 32 = 702. Input right ends with the analysis at 16 + 540 = 556. Output ends with the analysis at
// 130 + 540 = 670. Routing ends with the level B slider at 856 + 32 = 888.
constexpr int inputLeftHeight = 718;
constexpr int inputRightHeight = 572;
constexpr int outputColumnHeight = 686;
constexpr int outputRoutingHeight = 900;
constexpr int analysisHeight = 540;
constexpr int rowHeight = 32;
constexpr int captionHeight = 17;
constexpr int buttonGap = 12;

/** Sizes a column's content to its fixed height, or to the viewport when that is taller, narrowing it by the
    scrollbar only when it scrolls. */
void sizeContent (juce::Viewport& viewport, juce::Component& content, int fixedHeight)
{
    // For example, a 300 x 500 viewport with a fixed height of 718 gets 293 x 718 content. A 300 x
    // 800 viewport gets 300 x 800 content, because the content is stretched to fill it.
    const bool scrolls = fixedHeight > viewport.getHeight();
    content.setSize (juce::jmax (0, viewport.getWidth() - (scrolls ? scrollBarThickness : 0)),
                     juce::jmax (fixedHeight, viewport.getHeight()));
}
} // namespace

int IOEditor::fullHeight() const
{
    // The output right column is always outputColumnHeight, so the left column's height is
    // compared against it.
    const int columns = outputSide() ? juce::jmax (routingShown() ? outputRoutingHeight : outputColumnHeight, outputColumnHeight)
                                     : juce::jmax (inputLeftHeight, inputRightHeight);
    // These offsets match layoutColumns: top = headerHeight + 8 and a 16 bottom gap. At this
    // height each viewport equals the tallest column, so no scrollbar appears.
    return headerHeight + 8 + columns + 16;
}

void IOEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // The header offsets such as w - 694 would give negative widths on a collapsed component.
    if (w <= 0 || h <= 0)
        return;

    layoutHeader (w);
    layoutColumns (w, h);
}

void IOEditor::layoutHeader (int w)
{
    if (! outputSide())
    {
        titleLabel.setBounds (margin, 12, w - 440, 32);
        scopeBox.setBounds (w - 382, 15, 140, 30);
        deviceSettingsButton.setBounds (w - 222, 14, 150, 32);
        scopeSummaryLabel.setBounds (margin, 48, w - 2 * margin, 24);
        return;
    }

    // On this side the Linked and Independent buttons touch (w - 476 to w - 356 to w - 236). This
    // makes their union in paint one continuous plate.
    titleLabel.setBounds (margin, 12, w - 694, 32);
    scopeBox.setBounds (w - 636, 15, 140, 30);
    linkedButton.setBounds (w - 476, 14, 120, 32);
    independentButton.setBounds (w - 356, 14, 120, 32);
    deviceSettingsButton.setBounds (w - 222, 14, 150, 32);

    // 64 is the two margins plus a 16 gap. With w = 1000, each half is 468 and the level column
    // starts at 508 and ends at 976, which is w - margin.
    const int rowWidth = (w - 64) / 2;
    // deviceLabel and deviceBox sit in the header only on the output side. On the input side,
    // layoutInputColumns places them at the top of the left column instead.
    deviceLabel.setBounds (margin, 51, rowWidth, captionHeight);
    deviceBox.setBounds (margin, 73, rowWidth, rowHeight);
    const int levelX = margin + rowWidth + 16;
    presetLevelLabel.setBounds (levelX, 51, rowWidth, captionHeight);
    presetLevelSlider.setBounds (levelX, 73, rowWidth, rowHeight);
    scopeSummaryLabel.setBounds (margin, 108, w - 2 * margin, 24);
}

void IOEditor::layoutColumns (int w, int h)
{
    const bool output = outputSide();
    const int top = headerHeight + 8;
    const int height = juce::jmax (0, h - 16 - top);
    // The output split matches the header's halves, so the columns line up under the device and
    // level rows. On the input side, with w = 1000, leftWidth is (int) (0.38 × 952) = 361 and
    // rightX is 401.
    const int leftWidth = output ? (w - 64) / 2 : (int) (0.38 * (w - 2 * margin));
    const int rightX = margin + leftWidth + columnGap;

    leftViewport.setBounds (margin, top, leftWidth, height);
    // The right column takes whatever width remains up to the right margin, clamped at 0 for very
    // narrow windows.
    rightViewport.setBounds (rightX, top, juce::jmax (0, w - margin - rightX), height);

    if (output)
    {
        // The routing section starts at y 686. Without routing the content ends exactly there, so
        // that section falls outside the content.
        sizeContent (leftViewport, leftContent, routingShown() ? outputRoutingHeight : outputColumnHeight);
        sizeContent (rightViewport, rightContent, outputColumnHeight);
        layoutOutputColumns();
    }
    else
    {
        sizeContent (leftViewport, leftContent, inputLeftHeight);
        sizeContent (rightViewport, rightContent, inputRightHeight);
        layoutInputColumns();
    }
}

void IOEditor::layoutInputColumns()
{
    const int cw = juce::jmax (0, leftContent.getWidth() - 2 * columnInset);
    const int x = columnInset;

    deviceLabel.setBounds (x, 16, cw, captionHeight);
    deviceBox.setBounds (x, 40, cw, rowHeight);
    channelLabel.setBounds (x, 86, cw, captionHeight);
    channelBox.setBounds (x, 110, cw, rowHeight);
    trimLabel.setBounds (x, 156, cw, captionHeight);
    trimSlider.setBounds (x, 180, cw, rowHeight);

    // The noise section fills y 232 to 618, between the trim row (ending at 212) and the buttons
    // at 630.
    layoutNoiseSection (leftContent.getWidth());

    // The right button takes the remainder, so odd widths still fill cw. For example, cw = 301
    // gives 144 and 145.
    const int half = (cw - buttonGap) / 2;
    inputSetupButton.setBounds (x, 630, half, rowHeight);
    resetInputButton.setBounds (x + half + buttonGap, 630, cw - half - buttonGap, rowHeight);
    recordButton.setBounds (x, 670, cw, rowHeight);

    primaryAnalysis.setBounds (x, 16, juce::jmax (0, rightContent.getWidth() - 2 * columnInset), analysisHeight);
}

void IOEditor::layoutOutputColumns()
{
    const int x = columnInset;

    // Run once per column. The output side reuses trimLabel, trimSlider and primaryAnalysis for
    // Out 1, which are the same components the input side places in its left column.
    const auto outputRows = [x] (juce::Component& content, juce::Label& heading, juce::Label& channel,
                                 juce::Label& caption, juce::Slider& trim, juce::ToggleButton& mute,
                                 SignalAnalysisPanel& analysis) {
        const int cw = juce::jmax (0, content.getWidth() - 2 * columnInset);
        heading.setBounds (x, 14, cw, 20);
        channel.setBounds (x, 36, cw, 18);
        caption.setBounds (x, 64, 84, captionHeight);
        // The slider starts at 102, just past the 84-wide caption. Its width of cw - 86 makes it
        // end at 16 + cw, the column's right inset.
        trim.setBounds (102, 56, juce::jmax (0, cw - 86), rowHeight);
        mute.setBounds (x, 94, cw, 28);
        analysis.setBounds (x, 130, cw, analysisHeight);
    };
    outputRows (leftContent, leftHeading, leftChannelLabel, trimLabel, trimSlider, muteLeftToggle, primaryAnalysis);
    outputRows (rightContent, rightHeading, rightChannelLabel, rightTrimLabel, rightTrimSlider, muteRightToggle,
                secondaryAnalysis);

    // The routing section sits under the Out 1 analysis: the mode, then each path's destination and level.
    const int cw = juce::jmax (0, leftContent.getWidth() - 2 * columnInset);
    // As in the input buttons, the level slider takes the remainder after the box and the gap.
    const int boxWidth = (cw - buttonGap) / 2;
    const int levelX = x + boxWidth + buttonGap;
    sharedRoutingLabel.setBounds (x, 686, cw, 18);
    routingLabel.setBounds (x, 712, cw, captionHeight);
    routingBox.setBounds (x, 732, cw, rowHeight);
    pathALabel.setBounds (x, 774, cw, captionHeight);
    routeABox.setBounds (x, 794, boxWidth, rowHeight);
    levelASlider.setBounds (levelX, 794, cw - boxWidth - buttonGap, rowHeight);
    pathBLabel.setBounds (x, 836, cw, captionHeight);
    routeBBox.setBounds (x, 856, boxWidth, rowHeight);
    levelBSlider.setBounds (levelX, 856, cw - boxWidth - buttonGap, rowHeight);
    // The fixed labels reuse the route boxes' bounds, which were just set above.
    routeAFixedLabel.setBounds (routeABox.getBounds());
    routeBFixedLabel.setBounds (routeBBox.getBounds());
}

//==============================================================================
void IOEditor::paint (juce::Graphics& g)
{
    // This one line colour is used both for the plate outline and for the header rule.
    const auto line = productColour (0xff354155);

    if (outputSide())
    {
        // One rounded plate, 2 px larger on every side, sits behind both buttons. Unselected
        // buttons draw no fill, so the plate shows through them.
        const auto plate = linkedButton.getBounds().getUnion (independentButton.getBounds()).expanded (2).toFloat();
        g.setColour (productColour (0xff0e1725));
        g.fillRoundedRectangle (plate, 8.0f);
        g.setColour (line);
        // The 0.5 px inset keeps the 1 px stroke inside the plate's edge.
        g.drawRoundedRectangle (plate.reduced (0.5f), 8.0f, 1.0f);
    }

    g.setColour (line.withAlpha (0.65f));
    // A 1 px rule along the header's bottom edge, between the margins, at 65% alpha.
    g.fillRect ((float) margin, (float) (headerHeight - 1), (float) juce::jmax (0, getWidth() - 2 * margin), 1.0f);
}

void IOEditor::ScrollContent::paint (juce::Graphics& g)
{
    // The 0.5 px inset keeps the card's 1 px outline fully within the component.
    const auto card = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (productColour (0xff121c2a));
    g.fillRoundedRectangle (card, 8.0f);
    g.setColour (productColour (0xff354155));
    g.drawRoundedRectangle (card, 8.0f, 1.0f);
}

//==============================================================================
void OutputLinkLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool highlighted, bool down)
{
    const auto area = button.getLocalBounds().toFloat().reduced (2.0f);
    const auto accent = io_editor::brandingColour (7);

    // A selected button gets a gradient and an accent outline. A pressed button gets a full-alpha
    // fill and a hovered one 0.65 alpha. An idle, unselected button draws nothing.
    if (button.getToggleState())
    {
        g.setGradientFill (juce::ColourGradient::vertical (productColour (0xff354b69), area.getY(),
                                                           productColour (0xff253850), area.getBottom()));
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (accent.withAlpha (0.48f));
        g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
    }
    else if (down || highlighted)
    {
        g.setColour (productColour (0xff263143).withAlpha (down ? 1.0f : 0.65f));
        g.fillRoundedRectangle (area, 6.0f);
    }

    // The focus ring is drawn last, at full accent alpha, over any of these states.
    if (button.hasKeyboardFocus (false))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
    }
}

void OutputLinkLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (interfaceFont (12.0f, true));
    g.setColour (productColour (button.getToggleState() ? 0xfff0f2f9 : 0xff8b96ac));
    // The text is inset 8 px on each side and fitted on one line.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (8, 0), juce::Justification::centred, 1);
}

} // namespace ombrel
