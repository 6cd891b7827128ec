/*
 * Lays out and paints the main window: the header, the board viewport, the preset bar, and either
 * the effect inspector or the port editor in the panel below the board. resized chooses between
 * three views: focus when neither detail nor library is open, the wide inspector or port view, and
 * the plain library view. It sizes the board's content to match, then hands the panel to
 * layoutInspector. resized and layoutInspector fill headerLayout, and paint reads it to frame the
 * panel and to draw the tone assist EQ response inside the control area. lastScrolledTarget
 * records what was last scrolled into view, so a selection scrolls only once.
 */
#include "app/MainComponent.h"

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/ParametricEq.h"
#include "model/ThemeColour.h"
#include "ui/GearPortrait.h"
#include "ui/OmbrelLookAndFeel.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Colour values passed through productColour when painting.
constexpr std::uint32_t background = 0xff0e111a;
constexpr std::uint32_t headerColour = 0xff0f1521;
constexpr std::uint32_t surface = 0xff222a3a;
constexpr std::uint32_t lines = 0xff303746;
constexpr std::uint32_t mutedText = 0xff8b96ac;
constexpr std::uint32_t accent = 0xff65a9ff;

// Fixed pixel metrics of the layout; seriesBoardHeight and parallelBoardHeight are the board
// heights for the two flat views.
constexpr int headerHeight = 76;
constexpr int boardTop = 140;
constexpr int margin = 26;
constexpr int wideInset = 18;
constexpr int seriesBoardHeight = 184;
constexpr int parallelBoardHeight = 280;
// The type number that paint compares with selectedType to decide whether to draw the EQ curve.
constexpr int toneAssistEq = typeNumber (EffectType::toneAssistEq);
constexpr int statusLeft = 240;
constexpr int headerGap = 12;

/** The width `text` takes in `font` on two lines at its natural width: the framework breaks a line that does not
    fit after the word that reaches past half the text's width. */
float twoLineWidth (const juce::Font& font, const juce::String& text)
{
    // Words are split on single spaces after trimming, and half the whole text's width is the
    // break point.
    const auto words = juce::StringArray::fromTokens (text.trim(), " ", {});
    const float half = font.getStringWidthFloat (text.trim()) / 2.0f;
    juce::String first, second;
    for (const auto& word : words)
    {
        // The test runs before the word is appended, so the word that carries the first line past
        // half stays on it and later words go to the second line.
        auto& line = first.isNotEmpty() && font.getStringWidthFloat (first) > half ? second : first;
        line << (line.isEmpty() ? "" : " ") << word;
    }
    // The break needs the first line's closing space inside the line.
    return std::max (font.getStringWidthFloat (first + " "), font.getStringWidthFloat (second));
}

} // namespace

void MainComponent::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The library overrides detail: while it is open, neither the inspector nor the port editor is
    // shown.
    const bool libraryOpen = board->libraryOpen;

    // Header.
    brandLabel.setBounds (26, 48, 202, 25);
    tourButton.setBounds (250, 22, 146, 34);
    settingsButton.setBounds (width - 230, 22, 36, 34);
    practiceButton.setBounds (width - 514, 22, 104, 34);
    headerToneButton.setBounds (width - 398, 22, 156, 34);
    accountButton.setBounds (width - 182, 22, 156, 34);
    for (auto* hidden : { &muteButton, &openButton, &presetsButton, &setupButton })
        hidden->setVisible (false);
    closeButton.setVisible (detailOpen && ! libraryOpen);

    // The board marks a node as being edited only while the inspector (not a port) is open;
    // otherwise it gets -1.
    board->setEditingEffect (detailOpen && selectedPort < 0 ? selectedNodeSlot() : -1);

    // The preset bar is 104 px tall and sits 142 px above the bottom; the inspector panel's height
    // below is measured up to it.
    headerLayout.presetBarBounds = { margin, height - 142, width - 2 * margin, 104 };
    presetBar->setBounds (headerLayout.presetBarBounds);

    const bool portShown = detailOpen && ! libraryOpen && selectedPort >= 0;
    const bool inspectorShown = detailOpen && ! libraryOpen && selectedPort < 0;
    const bool parallelView = board->flatView.parallel;
    const int fixedHeight = parallelView ? parallelBoardHeight : seriesBoardHeight;

    // Without a detail panel, the board takes everything except the header and the preset bar
    // area.
    int boardHeight = height - 294;
    // With a panel, the board leaves room for it: 400 px for a port, or the inspector's need plus
    // 40. It is clamped between 94 and the view's fixed height. With height 900 and need 270: 900
    // - 306 - 310 = 284, clamped to 184 in the series view.
    if (! libraryOpen && detailOpen)
        boardHeight = juce::jlimit (94, std::max (94, fixedHeight),
                                    height - 306 - (selectedPort >= 0 ? 400 : inspectorHeightNeed() + 40));
    // The port editor scrolls as one column below the board, so the board keeps the height that shows the
    // instrument and the port nodes whole.
    if (portShown)
        boardHeight = fixedHeight;
    // Also used when the view is not wide, and its width is the reference for focus-mode
    // measuring.
    headerLayout.boardBounds = { margin, boardTop, width - 2 * margin, boardHeight };

    const bool focus = ! detailOpen && ! libraryOpen;
    // The board is laid out again only when focus mode flips, not on every resize.
    if (focus != board->focusMode)
    {
        board->focusMode = focus;
        board->layoutBoard (false);
        board->repaint();
    }

    const bool wide = focus || portShown || inspectorShown;
    const int inset = wide ? wideInset : 0;
    if (wide)
        boardViewport.setBounds (8, boardTop, width - 16, boardHeight);
    else
        boardViewport.setBounds (headerLayout.boardBounds);

    const int viewWidth = boardViewport.getWidth();
    const int scrollBar = boardViewport.getScrollBarThickness();
    int boardWidth = viewWidth;
    int contentHeight = boardHeight;

    // In focus, the content is first measured at the full width to see whether it scrolls, then
    // the width drops by the scroll bar and both insets; the content is never shorter than the
    // view.
    if (focus)
    {
        const bool scrolls = board->focusContentHeight (headerLayout.boardBounds.getWidth()) > boardHeight;
        boardWidth = (scrolls ? viewWidth - scrollBar : viewWidth) - 2 * wideInset;
        contentHeight = std::max (boardHeight, board->focusContentHeight (boardWidth));
    }
    else if (wide)
    {
        // Wide detail views keep the board's fixed height and scroll when it exceeds the shrunken
        // viewport, leaving room for the scroll bar.
        contentHeight = fixedHeight;
        boardWidth = (fixedHeight > boardHeight ? viewWidth - scrollBar : viewWidth) - 2 * wideInset;
    }

    boardContent.setSize (viewWidth, contentHeight);
    board->setBounds (inset, 0, boardWidth, contentHeight);

    // Keep the selection in view, once per newly selected port or node.
    const auto scrollTo = [this] (juce::Rectangle<int> target) {
        const auto top = std::max (0, target.getCentreY() - boardViewport.getHeight() / 2);
        boardViewport.setViewPosition (boardViewport.getViewPositionX(), top);
    };

    const auto node = selectedNodeSlot();
    // Taken before lastScrolledTarget is updated below, so the port editor can tell it should
    // return to its top.
    const bool portChanged = portShown && lastScrolledTarget != selectedPort;
    if (portShown && lastScrolledTarget != selectedPort)
        scrollTo (board->portBounds (selectedPort));
    else if (inspectorShown && node >= 0 && lastScrolledTarget != -2 - node)
        scrollTo (board->nodeBounds (node));
    else if (libraryOpen)
        boardViewport.setViewPosition (0, 0);

    lastScrolledTarget = portShown ? selectedPort : (inspectorShown && node >= 0 ? -2 - node : -1);

    // The panel starts 12 px below the board.
    const int panelTop = boardTop + 12 + boardHeight;
    // The panel height floor of 92 minus 12 keeps at least 80 px, even when the panel overlaps the
    // preset bar.
    headerLayout.inspectorBounds = { margin, panelTop, width - 2 * margin,
                                     std::max (height - 142 - panelTop, 92) - 12 };
    const auto& panel = headerLayout.inspectorBounds;

    saveButton.setBounds (width - 106, 96, 80, 32);
    saveButton.setVisible (true);
    rigCountLabel.setBounds (saveButton.getX() - 222, 96, 210, 32);
    presetTitleLabel.setBounds (margin, 96, std::max (rigCountLabel.getX() - margin, 24) - 24, 32);
    presetTitleLabel.setVisible (true);
    // Brought to the front so the board viewport does not cover them.
    for (auto* front : std::initializer_list<juce::Component*> { &saveButton, &rigCountLabel, &presetTitleLabel })
        front->toFront (false);

    // Default close button position; layoutInspector sets it again for the inspector.
    closeButton.setBounds (panel.getRight() - 50, panel.getY() + 12, 32, 32);
    closeButton.toFront (false);

    portrait->setVisible (inspectorShown && frequencyView == nullptr);

    // The whole editor scrolls in the one viewport, from its top for every newly chosen port.
    ioViewport.setBounds (panel);
    // The editor is at least as tall as the panel; when its full height is taller, the viewport
    // scrolls and the width gives up the scroll bar.
    const int editorHeight = std::max (panel.getHeight(), ioEditor->fullHeight());
    const int editorWidth = panel.getWidth() - (editorHeight > panel.getHeight() ? ioViewport.getScrollBarThickness() : 0);
    ioEditor->setBounds (0, 0, std::max (0, editorWidth), editorHeight);
    // A newly chosen port, or a hidden editor, puts the scroll back at the top.
    if (portChanged || ! portShown)
        ioViewport.setViewPosition (0, 0);
    ioViewport.setVisible (portShown);
    ioEditor->setVisible (portShown);

    layoutStatusLine();
    deviceSummaryLabel.setBounds (margin, height - 29, width - 170, 18);
    boardViewport.setVisible (true);

    // Controls of earlier layouts stay hidden.
    for (juce::Component* hidden : std::initializer_list<juce::Component*> {
             &presetNameEditor, &tapButton, &tunerButton, &inputTrimSlider, &outputSlider, &tempoSlider,
             &inputChannelBox, &inputTrimCaption, &outputCaption, &tempoCaption, &tunerNoteLabel, &tunerDetailLabel,
             &sourceCaption })
        hidden->setVisible (false);
    for (auto& button : factoryButtons)
        button.setVisible (false);

    // Runs last because it reads the inspectorBounds set above.
    layoutInspector (inspectorShown);
}

void MainComponent::layoutStatusLine()
{
    const int width = getWidth();
    // The base width is what the window has beyond 880 px, so 1000 gives 120 and anything narrower
    // gives 0.
    int lineWidth = std::max (width, 880) - 880;
    // The layout's width was drawn for a narrower face than the one this system draws with: a text that needs
    // more to take two lines unsqueezed gets it, up to the practice button.
    if (lineWidth > 0 && statusLabel.getText().isNotEmpty())
    {
        const auto border = statusLabel.getBorderSize().getLeftAndRight();
        const auto needed = (int) std::ceil (twoLineWidth (statusLabel.getFont(), statusLabel.getText())) + border + 1;
        // The label may grow to fill the space up to the practice button, minus the header gap.
        const int room = practiceButton.getX() - headerGap - statusLeft;
        // It only grows: it takes the two-line need within that room, and never less than the base
        // width.
        lineWidth = std::max (lineWidth, std::min (needed, room));
    }
    statusLabel.setBounds (statusLeft, 30, lineWidth, 36);
}

void MainComponent::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // An edition of 0 gets the stronger header glow, with alpha 0.42 instead of 0.12.
    const auto edition = selectedRigInstrument.load (std::memory_order_relaxed);

    g.fillAll (productColour (background));

    g.setGradientFill (juce::ColourGradient (productColour (0xff202b45).withAlpha (edition == 0 ? 0.42f : 0.12f),
                                             0.25f * (float) width, 0.0f, productColour (background),
                                             0.6f * (float) width, 320.0f, false));
    g.fillRect (getLocalBounds());

    g.setColour (productColour (headerColour));
    g.fillRect (0, 0, width, headerHeight);
    if (studioLogo.isValid())
    {
        g.setColour (juce::Colours::white);
        g.drawImage (studioLogo, juce::Rectangle<float> (26.0f, 15.0f, 202.0f, 33.0f), juce::RectanglePlacement::centred);
    }
    g.setColour (productColour (lines).withAlpha (0.6f));
    g.drawHorizontalLine (headerHeight, (float) margin, (float) (width - margin));

    // The panel frame is drawn only when the inspector or port panel is open, with a shadow offset
    // 3 px down.
    if (detailOpen && ! board->libraryOpen)
    {
        const auto panel = headerLayout.inspectorBounds.toFloat();
        g.setColour (juce::Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (panel.translated (0.0f, 3.0f), 12.0f);
        g.setGradientFill (juce::ColourGradient (productColour (surface), panel.getTopLeft(),
                                                 productColour (0xff161c29), panel.getBottomRight(), false));
        g.fillRoundedRectangle (panel, 12.0f);
        g.setColour (productColour (lines));
        g.drawRoundedRectangle (panel, 12.0f, 1.0f);
    }

    // The EQ curve is drawn in the inspector's control area whenever tone assist is the selected
    // effect and no port is selected.
    if (selectedPort < 0 && selectedType == toneAssistEq)
    {
        const auto curve = ParametricEq::read (effectEditorState(), false);
        const auto& area = headerLayout.controlArea;
        const float plotX = (float) area.getX() + 28.0f;
        const float plotY = (float) area.getY();
        // The plot leaves 28 px on the left for dB labels and 126 px on the right beside the level
        // fader that layoutInspector puts there.
        const float plotW = std::max (std::max ((float) area.getWidth() - 28.0f, 0.0f) - 126.0f, 0.0f);
        const float plotH = std::max ((float) area.getHeight() - 20.0f, 0.0f);

        // Areas too small for a readable plot are skipped.
        if (plotW > 40.0f && plotH > 35.0f)
        {
            const double rate = engine.sampleRate;
            // The top frequency stays below Nyquist: at 44.1 kHz it is 19845 Hz, and at 48 kHz and
            // above it is 20 kHz.
            const double top = std::min (0.45 * rate, 20000.0);
            // ±18 dB spans the full plot height with 0 dB at the centre, so +9 dB sits a quarter
            // of the way down.
            const auto dbY = [&] (double db) { return plotY + plotH / 2.0f - plotH * (float) (db / 18.0) / 2.0f; };

            for (int db : { -12, -6, 0, 6, 12 })
            {
                const auto y = dbY (db);
                g.setColour (productColour (lines).withAlpha (db == 0 ? 1.0f : 0.5f));
                g.drawHorizontalLine (juce::roundToInt (y), plotX, plotX + plotW);
                text (g, juce::String (db), { plotX - 27.0f, y - 6.0f, 22.0f, 12.0f }, 9.0f, productColour (mutedText),
                      juce::Justification::centredRight, false);
            }

            for (double f : { 31.25, 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0 })
            {
                if (f > top)
                    continue;
                // Gridlines are placed on a log scale from 20 Hz to the top frequency.
                const auto x = plotX + plotW * (float) (std::log (f / 20.0) / std::log (top / 20.0));
                g.setColour (productColour (lines).withAlpha (0.5f));
                g.drawVerticalLine (juce::roundToInt (x), plotY, plotY + plotH);
                const auto label = f < 1000.0 ? juce::String (f, 0) : juce::String (f / 1000.0, 0) + "k";
                text (g, label, { x - 15.0f, plotY + plotH + 4.0f, 30.0f, 12.0f }, 9.0f, productColour (mutedText),
                      juce::Justification::centred, false);
            }

            juce::Path path;
            // One point per horizontal pixel; the frequency runs exponentially from 20 Hz at i = 0
            // to top at i = plotW.
            for (int i = 0; i <= (int) plotW; ++i)
            {
                const double f = 20.0 * std::pow (top / 20.0, (double) i / plotW);
                const auto db = ParametricEq::responseDb (curve, rate, f);
                // Uses the same ±18 dB mapping as dbY, so the curve lines up with the dB grid.
                const auto point = juce::Point<float> (plotX + (float) i, plotY + plotH / 2.0f + plotH * (float) (db / -18.0) / 2.0f);
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }

            // Clipped to the plot, so gains beyond ±18 dB are cut off instead of spilling over the
            // controls.
            juce::Graphics::ScopedSaveState clip (g);
            g.reduceClipRegion (juce::Rectangle<float> (plotX, plotY, plotW, plotH).toNearestInt());
            g.setColour (productColour (accent));
            g.strokePath (path, juce::PathStrokeType (2.0f));
        }
    }

    const auto bar = headerLayout.presetBarBounds.toFloat();
    g.setColour (productColour (0xff171d29));
    g.fillRoundedRectangle (bar, 10.0f);
    g.setColour (productColour (lines).withAlpha (0.65f));
    g.drawRoundedRectangle (bar, 10.0f, 1.0f);

    // The device manager's CPU load is scaled to a percentage with one decimal place.
    text (g, "DSP " + juce::String (deviceManager.getCpuUsage() * 100.0, 1) + "%",
          { (float) width - 112.0f, (float) height - 31.0f, 84.0f, 18.0f }, 10.0f, productColour (mutedText),
          juce::Justification::centredRight, false);
}

} // namespace ombrel
