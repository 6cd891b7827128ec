/*
 * Draws the updates dialog and lays out a vertically scrolling list of release cards. Notes
 * measures each card with the same text layouts it paints, so contentHeight matches what paint
 * draws and the viewport scrolls the right distance. setState copies the whole state, drives the
 * buttons and refills the list, and download acts only on that stored copy.
 */
#include "AppUpdatesPanel.h"

#include "model/ThemeColour.h"

#include <cmath>

namespace ombrel
{
namespace
{
constexpr int panelWidth = 640, panelHeight = 550;
constexpr int margin = 28;
constexpr int viewportTop = 158, viewportBottomSpace = 96;
constexpr int buttonRowFromBottom = 58, buttonHeight = 34;
constexpr int scrollBarThickness = 8;

// The notes list: cards start at its top; each takes 75 px of header, its items, and 12 px of gap after it.
constexpr int cardHeader = 75, cardGap = 12, itemGap = 16, listPadding = 18, minimumListHeight = 100;
constexpr int itemInset = 16, textInsetTotal = 40, cardRightGap = 8;

constexpr std::uint32_t background = 0xff0e111a, cardColour = 0xff191e2a, ruleColour = 0xff303746;
constexpr std::uint32_t heading = 0xfff0f2f9, muted = 0xff8b96ac, body = 0xff9eacc2, accent = 0xff65a9ff;

const char* const emptyText = "Release notes will appear after a successful update check.";

juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// An item's vertical share is its wrapped height rounded up plus the 16 px gap, so a 17.2 px
// layout takes 18 + 16 = 34 px.
int itemSpan (const juce::TextLayout& layout)
{
    return static_cast<int> (std::ceil (layout.getHeight())) + itemGap;
}
} // namespace

//==============================================================================
AppUpdatesPanel::Notes::Notes() = default;
AppUpdatesPanel::Notes::~Notes() = default;

juce::TextLayout AppUpdatesPanel::Notes::layout (const juce::String& item, int width)
{
    juce::AttributedString text;
    text.append (juce::String::fromUTF8 ("\xe2\x80\xa2 ") + item, font (14.0f), productColour (body));
    text.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout result;
    // Below a width of 42 the 40 px inset would leave 1 px or less, so 1 is used instead of a zero
    // or negative wrap width; at a width of 600 the text wraps at 560.
    result.createLayout (text, width < 42 ? 1.0f : static_cast<float> (width - textInsetTotal));
    return result;
}

// This must walk the items exactly as paint does, since contentHeight sizes the list from it and
// paint places the cards with it.
int AppUpdatesPanel::Notes::cardHeight (const AppReleaseNotes& release, int width)
{
    auto height = cardHeader;
    for (const auto& item : release.items)
        height += itemSpan (layout (item, width));
    return height;
}

int AppUpdatesPanel::Notes::contentHeight (int width) const
{
    // For one release with two items of 34 px each: 18 + (75 + 68) + 12 = 173.
    auto height = listPadding;
    for (const auto& release : releases)
        height += cardHeight (release, width) + cardGap;
    return height;
}

void AppUpdatesPanel::Notes::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    if (releases.empty())
    {
        g.setColour (productColour (muted));
        g.setFont (font (14.0f));
        // Without releases the notice takes the place of the cards, in at most two lines.
        g.drawFittedText (emptyText, getLocalBounds().reduced (8), juce::Justification::topLeft, 2, 1.0f);
        return;
    }

    auto y = 0;
    for (const auto& release : releases)
    {
        const auto height = cardHeight (release, w);
        g.setColour (productColour (cardColour));
        // Each card is as tall as cardHeight computes and stops 8 px short of the right edge.
        g.fillRoundedRectangle (juce::Rectangle<int> (0, y, w - cardRightGap, height).toFloat(), 9.0f);

        g.setColour (productColour (accent));
        g.setFont (font (12.0f, true));
        g.drawText (release.version + " BETA", juce::Rectangle<int> (itemInset, y + 12, w - textInsetTotal, 20),
                    juce::Justification::centredLeft, true);

        g.setColour (productColour (heading));
        g.setFont (font (16.0f, true));
        g.drawFittedText (release.title, juce::Rectangle<int> (itemInset, y + 35, w - textInsetTotal, 34),
                          juce::Justification::topLeft, 2);

        auto itemTop = y + cardHeader;
        for (const auto& item : release.items)
        {
            const auto itemLayout = layout (item, w);
            itemLayout.draw (g, juce::Rectangle<float> (static_cast<float> (itemInset), static_cast<float> (itemTop),
                                                        static_cast<float> (w - textInsetTotal), itemLayout.getHeight()));
            itemTop += itemSpan (itemLayout);
        }

        // The next card starts below this one and its 12 px gap, mirroring contentHeight.
        y += height + cardGap;
    }
}

//==============================================================================
AppUpdatesPanel::AppUpdatesPanel()
{
    // The notes component is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&notes, false);
    // Vertical scroll bar only; the list is sized to the visible width.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    for (auto* button : { &checkButton, &downloadButton, &doneButton })
        addAndMakeVisible (button);

    downloadButton.setTooltip ("Download the official package. Korvane will not install or restart automatically.");
    // Hidden until a state offers a newer beta with a link.
    downloadButton.setVisible (false);

    checkButton.onClick = [this] {
        if (onCheckForUpdates)
            onCheckForUpdates();
    };
    downloadButton.onClick = [this] { download(); };
    doneButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    setSize (panelWidth, panelHeight);
}

AppUpdatesPanel::~AppUpdatesPanel()
{
    // Detaches the member notes before the members are destroyed, so the viewport keeps no pointer
    // to it.
    viewport.setViewedComponent (nullptr, false);
}

void AppUpdatesPanel::setState (const AppUpdateState& newState)
{
    state = newState;
    checkButton.setEnabled (! state.checking);
    // Both conditions are needed; an update without a link keeps the button hidden.
    downloadButton.setVisible (state.updateAvailable && state.downloadUrl.isNotEmpty());

    notes.releases = state.notes;
    // With no newer releases, the installed release's notes, when sent, fill the list as a single
    // card.
    if (notes.releases.empty() && state.currentRelease.has_value())
        notes.releases.push_back (*state.currentRelease);

    // The list height depends on the new releases, so it is laid out again.
    layoutNotes();
    notes.repaint();
    repaint();
}

void AppUpdatesPanel::download()
{
    // The button may be pressed after a newer state withdrew the link; only the stored state decides.
    if (state.updateAvailable && state.downloadUrl.isNotEmpty() && openLink)
        openLink (juce::URL (state.downloadUrl));
}

void AppUpdatesPanel::layoutNotes()
{
    // The width inside the viewport; jmax keeps the list at least 1 px wide and 100 px tall, even
    // before the first resize.
    const auto w = viewport.getMaximumVisibleWidth();
    notes.setSize (juce::jmax (w, 1), juce::jmax (notes.contentHeight (w), minimumListHeight));
}

void AppUpdatesPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    viewport.setBounds (margin, viewportTop, w - 2 * margin, h - viewportTop - viewportBottomSpace);
    checkButton.setBounds (margin, h - buttonRowFromBottom, 122, buttonHeight);
    // The download button sits at a fixed x to the right of the check button: 28 + 122 + 12 = 162.
    downloadButton.setBounds (162, h - buttonRowFromBottom, 144, buttonHeight);
    doneButton.setBounds (w - 128, h - buttonRowFromBottom, 100, buttonHeight);
    // The viewport's width may have changed, so the card heights are measured again.
    layoutNotes();
}

void AppUpdatesPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (productColour (background));

    g.setColour (productColour (heading));
    g.setFont (font (24.0f, true));
    g.drawText ("What's new", juce::Rectangle<int> (margin, 24, w - 2 * margin, 34), juce::Justification::centredLeft, true);

    auto versionLine = "Installed " + state.installedVersion + " beta";
    // The latest version appears only when a newer beta is published.
    if (state.updateAvailable)
        versionLine << "  /  Latest " << state.latestVersion;
    g.setColour (productColour (muted));
    g.setFont (font (13.0f));
    g.drawText (versionLine, juce::Rectangle<int> (margin, 68, w - 2 * margin, 22), juce::Justification::centredLeft, true);

    g.setColour (productColour (state.updateAvailable ? accent : body));
    g.setFont (font (14.0f));
    g.drawFittedText (state.message, juce::Rectangle<int> (margin, 105, w - 2 * margin, 40), juce::Justification::topLeft, 2, 1.0f);

    g.setColour (productColour (ruleColour));
    // The rule line above the button row.
    g.drawHorizontalLine (h - 78, static_cast<float> (margin), static_cast<float> (w - margin));
}
} // namespace ombrel
