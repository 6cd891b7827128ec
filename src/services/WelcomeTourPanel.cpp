/*
 * Draws and drives the tour's content panel: a sidebar of the seven topics, the current step's
 * kicker, title, body and note, and a footer with Skip, Back, Next and a per-step action button.
 * showStep is the one place that moves between steps. It clamps the index, updates the buttons and
 * the accessible title, and repaints, while paint reads `step` and the fixed `steps` table each
 * time. finish lets only one report through onFinished, whichever of Skip, Escape or Next on the
 * last step comes first. Most colours go through tourColour, so each repaint follows the edition
 * selected at that moment.
 */
#include "WelcomeTour.h"

#include "model/Product.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"

namespace ombrel
{
namespace
{
// Fixed layout in pixels: paint and resized place content from these and from literal offsets, and
// only the footer controls follow the actual width and height.
constexpr int panelWidth = 760, panelHeight = 442;
// This footerHeight is the panel's own 76 px footer, separate from TourFeatureFrame::footerHeight
// (56 px).
constexpr int footerHeight = 76, sidebarWidth = 190;
constexpr int contentLeft = 222, contentWidth = 502;
// Topic row i starts at topicTop + topicStep * i, so the seventh row (i = 6) starts at y 290.
constexpr int topicTop = 68, topicStep = 37;

// Sidebar labels, indexed like `steps`; the array bound ties their count to stepCount.
const char* const topics[WelcomeTourPanel::stepCount] { "Input & levels",  "Signal path",       "Effect controls", "NAM & TONE3000",
                                                        "Practice & Record", "MIDI controllers", "Sounds & help" };

/** The panel's one text painter: one line fitted top-left, or word-wrapped from the area's top. */
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float fontHeight, juce::Colour colour,
               int lines, bool bold)
{
    const juce::Font font (fontHeight, bold ? juce::Font::bold : juce::Font::plain);
    // `lines` only picks the mode: 1 draws a single fitted line, and any other value word-wraps
    // the whole text to the area's width with no line limit.
    if (lines == 1)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawFittedText (text, area, juce::Justification::topLeft, 1);
        return;
    }

    juce::AttributedString attributed;
    attributed.append (text, font, colour);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    // The wrapping width comes from the area, and draw then places the wrapped lines from the
    // area's top-left.
    layout.createLayout (attributed, static_cast<float> (area.getWidth()));
    layout.draw (g, area.toFloat());
}
} // namespace

juce::Colour tourColour (std::uint32_t guitarArgb, int brandingIndex)
{
    // A relaxed load is enough because only the value is needed; it can change between calls, so
    // the colour follows whichever edition is selected when painted.
    const auto flavor = selectedRigInstrument.load (std::memory_order_relaxed);
    // Any flavour other than bass and acoustic counts as guitar and uses the given ARGB value
    // unchanged.
    if (flavor != bass && flavor != acoustic)
        return juce::Colour (guitarArgb);
    // The branding index is clamped, so 12 reads colour 8 and -1 reads colour 0.
    return juce::Colour (productBranding (flavor).colours[static_cast<size_t> (juce::jlimit (0, 8, brandingIndex))]);
}

// The last step has an empty action, so showStep hides the action button there; the other six show
// it with their own label.
const std::array<WelcomeTourPanel::Step, WelcomeTourPanel::stepCount> WelcomeTourPanel::steps { {
    { "A good sound starts at Input", "01 / Input & levels",
      "Choose your audio interface and instrument input. Play your strongest notes, then adjust the interface gain so "
      "the input meter stays out of red.",
      "Input Trim adjusts the digital level. It cannot repair clipping that happened at your interface.", "Show Input" },
    { "Build your own signal path", "02 / Your rig",
      "Add effects with +, then drag them into order. A parallel path splits the sound and brings the branches "
      "together again.",
      "A useful starting point: compressor, drive, amp, cabinet, delay and reverb.", "Show the board" },
    { "Shape one effect at a time", "03 / Effect details",
      "Select a pedal to open its controls. Switch it on or off to hear the difference. The IN and OUT meters help you "
      "keep each stage under control.",
      "Open Frequency details when you want a closer look at Peak and RMS across the spectrum.", "Show effect controls" },
    { "Discover real captured gear", "04 / NAM & TONE3000",
      "Connect your TONE3000 account, search captures or visit a creator. Audition a tone through your own playing, "
      "then Keep it or Restore your previous sound.",
      "Your Quillbeck account and your TONE3000 account are separate. Save your preset after keeping a capture.",
      "Explore TONE3000" },
    { "Make practice part of your rig", "05 / Practice & Record",
      "Load a backing track, repeat an A-B section, or build a session loop. Record your clean input and processed rig "
      "together for a useful comparison.",
      "Backing tracks and the metronome stay separate from your dry and rig recordings.", "Open Practice" },
    { "Keep your hands on the instrument", "06 / MIDI & expression",
      "Enable your MIDI device in Settings. Open Controllers, press Learn and tap a physical switch to assign its Tap "
      "or Hold action.",
      "An expression pedal can move a parameter continuously. Start with Volume, then explore other assignments.",
      "Open Controllers" },
    { "Your next sounds are close by", "07 / Sounds & help",
      "Find factory sounds and released updates in your account's Sound library. Use the A, B and C slots to switch "
      "between your presets.",
      "You can replay this tour from Settings > Help. New beta release notes and update checks are there too.", "" },
} };

WelcomeTourPanel::WelcomeTourPanel()
{
    skipButton.setTitle ("Skip tutorial at any time");
    // Skip, Escape and Next on the last step all go through finish, which lets only the first of
    // them report.
    skipButton.onClick = [this] { finish ("skip"); };
    backButton.onClick = [this] { showStep (step - 1); };
    nextButton.onClick = [this] {
        // On the last step Next reads "Start playing" and ends the tour with "complete" instead of
        // moving on.
        if (step == stepCount - 1)
            finish ("complete");
        else
            showStep (step + 1);
    };
    // Passes the step shown at the moment of the press; with no handler installed the button does
    // nothing.
    actionButton.onClick = [this] {
        if (onShowFeature)
            onShowFeature (step);
    };

    for (auto* button : { &skipButton, &backButton, &nextButton, &actionButton })
        addAndMakeVisible (button);

    setSize (panelWidth, panelHeight);
    // Sets the button texts, the action button's visibility and the title before the panel is
    // first shown.
    showStep (0);
}

WelcomeTourPanel::~WelcomeTourPanel() = default;

void WelcomeTourPanel::showStep (int index)
{
    // Out-of-range input is clamped: showStep (9) shows step 6 and showStep (-2) shows step 0.
    step = juce::jlimit (0, stepCount - 1, index);
    // Back is disabled only when the requested index is 0 or below, and every such index clamps to
    // the first step.
    backButton.setEnabled (index > 0);
    nextButton.setButtonText (step == stepCount - 1 ? "Start playing" : "Next");

    const juce::String action (steps[static_cast<size_t> (step)].action);
    actionButton.setButtonText (action);
    // Hidden when the action text is empty, which only the last step has.
    actionButton.setVisible (action.isNotEmpty());

    // The component title states the position for accessibility, e.g. "step 3 of 7" for index 2.
    setTitle ("Korvane quick tour, step " + juce::String (step + 1) + " of " + juce::String (stepCount));
    // paint reads `step` directly, so a repaint is all the texts need.
    repaint();
}

void WelcomeTourPanel::finish (const juce::String& word)
{
    // Once finished, later calls are ignored even with a different word, so Escape after
    // completion reports nothing.
    if (finished)
        return;
    // Set before calling out, so a handler that re-enters finish triggers no second report.
    finished = true;
    if (onFinished)
        onFinished (word);
}

bool WelcomeTourPanel::keyPressed (const juce::KeyPress& key)
{
    // Only Escape is consumed; other keys return false and pass on to parent components.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    finish ("skip");
    return true;
}

void WelcomeTourPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Footer buttons hang from the bottom edge (y = h - 55) and the right edge: at the 760 px
    // width Back sits at x 522 and Next at x 630.
    skipButton.setBounds (24, h - 55, 120, 34);
    backButton.setBounds (w - 238, h - 55, 96, 34);
    nextButton.setBounds (w - 130, h - 55, 106, 34);
    // The action button sits at y 325, below the note box, which ends at 237 + 76 = 313.
    actionButton.setBounds (contentLeft, 325, 202, 30);
}

void WelcomeTourPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto& shown = steps[static_cast<size_t> (step)];

    // Background first, then the sidebar down to the footer line, so the footer spans the full
    // width.
    g.fillAll (tourColour (0xff0e111a, 0));
    g.setColour (tourColour (0xff191e2a, 2));
    g.fillRect (0, 0, sidebarWidth, h - footerHeight);

    drawText (g, "QUICK TOUR", { 24, 25, 146, 24 }, 12.0f, tourColour (0xff8b96ac, 6), 1, true);
    // In each topic row the current step gets a faint highlight and a brighter number and label;
    // numbers are zero-padded, so 1 shows as 01.
    for (int i = 0; i < stepCount; ++i)
    {
        const auto y = topicTop + topicStep * i;
        const auto current = i == step;
        if (current)
        {
            g.setColour (tourColour (0xff65a9ff, 7).withAlpha (0.12f));
            g.fillRoundedRectangle (14.0f, static_cast<float> (y), 162.0f, 32.0f, 6.0f);
        }
        drawText (g, juce::String (i + 1).paddedLeft ('0', 2), { 24, y + 8, 24, 20 }, 11.0f,
                  productColour (current ? 0xff65a9ff : 0xff8b96ac), 1, true);
        drawText (g, topics[i], { 56, y + 6, 118, 23 }, 12.0f, productColour (current ? 0xfff0f2f9 : 0xff8b96ac), 1, false);
    }

    drawText (g, shown.kicker, { contentLeft, 26, contentWidth, 24 }, 12.0f, tourColour (0xff65a9ff, 7), 1, true);
    drawText (g, shown.title, { contentLeft, 65, contentWidth, 66 }, 26.0f, tourColour (0xfff0f2f9, 5), 2, true);
    drawText (g, shown.body, { contentLeft, 143, contentWidth, 84 }, 16.0f, tourColour (0xfff0f2f9, 5), 4, false);

    g.setColour (tourColour (0xff222a3a, 3));
    g.fillRoundedRectangle (static_cast<float> (contentLeft), 237.0f, static_cast<float> (contentWidth), 76.0f, 8.0f);
    drawText (g, shown.note, { 238, 250, 470, 56 }, 13.0f, tourColour (0xff9eacc2, 6), 3, false);

    g.setColour (tourColour (0xff303746, 4));
    // Separator at the top of the footer: h - 76 = 366 for the 442 px height.
    g.drawHorizontalLine (h - footerHeight, 0.0f, static_cast<float> (w));

    // Counter with 1-based numbering, so step index 0 shows "1 of 7".
    drawText (g, juce::String (step + 1) + " of " + juce::String (stepCount), { contentLeft, h - 46, 70, 22 }, 12.0f,
              tourColour (0xff8b96ac, 6), 1, false);
}
} // namespace ombrel
