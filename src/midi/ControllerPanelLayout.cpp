// Layout and drawing of the controller panel.
#include "midi/ControllerPanel.h"

#include "midi/ControllerStyle.h"
#include "model/Preset.h"
#include "model/ThemeColour.h"

namespace ombrel
{

namespace
{
// Layout constants are pixel positions inside the panel, laid out against the fixed panelWidth and
// panelHeight; paint and paintFooter reuse them, so moving one means checking both the layout and
// the drawing code.
constexpr int margin = 32;
constexpr int pageTop = 136;     // top of the card behind the page
// The card spans pageTop to cardBottom, 514 pixels high, and footerTop sits 12 pixels below it so
// the footer divider clears the card.
constexpr int cardBottom = 650;
constexpr int footerTop = 662;
// caption draws its text captionHeight plus 2 pixels above a control, so any line of controls
// needs at least 18 pixels of free space over it.
constexpr int captionHeight = 16;
constexpr int controlHeight = 30;

// Columns of the Switches rows, from the left edge of a row.
constexpr int ccColumn = 96, ccWidth = 96;
constexpr int learnColumn = 208, learnWidth = 84;
constexpr int tapColumn = 308, actionWidth = 210;
constexpr int holdColumn = 534;

// Vertical positions of the pages' control lines.
constexpr int switchControlsY = 168;
// Controls on secondLineY sit 80 pixels below firstLineY, which leaves room for their captions and
// for the help note that paintExpressionPage draws at secondLineY + 38.
constexpr int firstLineY = 268, secondLineY = 348;

constexpr std::uint32_t background = 0xff141c2b;
constexpr std::uint32_t card = 0xff18202f;
constexpr std::uint32_t divider = 0xff2a3548;
constexpr std::uint32_t textColour = 0xffedf1fa;
constexpr std::uint32_t muted = 0xff98a6bc;
constexpr std::uint32_t accent = 0xff79adfa;
constexpr std::uint32_t errorColour = 0xffef9b9f;
constexpr std::uint32_t green = 0xff87cbb0;
constexpr std::uint32_t amber = 0xffe6c28c;

// Builds a control rectangle of the shared controlHeight, so only the x, y and width differ
// between the controls on a line.
juce::Rectangle<int> at (int x, int y, int w) { return { x, y, w, controlHeight }; }
} // namespace

juce::Font ControllerPanel::font (float points, bool bold) const { return controllerStyle::font (*this, points, bold); }

// The number of rows to show comes from the switch-count combo's selected id, clamped to
// 0..maxSwitches; with no selection the id is 0, so no rows show.
int ControllerPanel::visibleRows() const { return juce::jlimit (0, FootController::maxSwitches, switchCount.getSelectedId()); }

// Sets every control's bounds, including those on hidden pages, and lets each page layout decide
// visibility, so changing currentPage and calling resized is enough to switch pages.
void ControllerPanel::resized()
{
    const int w = getWidth();
    const int pageButtonWidth = 150;
    ControllerButton* pageButtons[] = { &switchesPage, &expressionPage, &feedbackPage };
    for (int i = 0; i < 3; ++i)
    {
        // Page tabs step 158 pixels (150 wide plus an 8 pixel gap): x is 32, 190 and 348. Only the
        // tab for currentPage is marked selected.
        pageButtons[i]->setBounds (margin + i * (pageButtonWidth + 8), 92, pageButtonWidth, 32);
        pageButtons[i]->setSelected (i == currentPage);
    }
    doneButton.setBounds (w - margin - 100, footerTop + 16, 100, 36);
    // Apply sits 10 pixels left of Done; at panelWidth 980, Done starts at 848 and Apply at 688.
    // paintFooter ends its text 16 pixels before Apply's x, so it relies on this order.
    applyButton.setBounds (doneButton.getX() - 10 - 150, footerTop + 16, 150, 36);

    layoutSwitchesPage();
    layoutExpressionPage();
    layoutFeedbackPage();
}

void ControllerPanel::layoutSwitchesPage()
{
    const bool shown = currentPage == 0;
    switchCount.setBounds (at (margin + 16, switchControlsY, 170));
    switchChannel.setBounds (at (margin + 206, switchControlsY, 170));
    holdTime.setBounds (at (margin + 396, switchControlsY, 120));
    for (juce::Component* c : { (juce::Component*) &switchCount, (juce::Component*) &switchChannel, (juce::Component*) &holdTime })
        c->setVisible (shown);

    // Test buttons are enabled from the mapping the foot controller already holds, while row
    // visibility follows the edited switch-count combo. A row shown for a pending count beyond the
    // applied one therefore has a disabled test button until the edits are applied.
    const int appliedCount = foot.config().activeSwitches;
    const int count = visibleRows();
    for (int i = 0; i < FootController::maxSwitches; ++i)
    {
        auto& row = *rows[(size_t) i];
        const auto band = rowBounds (i);
        // Row controls sit 5 pixels into their band, which keeps a control of controlHeight
        // vertically inside the row.
        const int y = band.getY() + 5;
        row.cc.setBounds (band.getX() + ccColumn, y, ccWidth, controlHeight);
        row.learn.setBounds (band.getX() + learnColumn, y, learnWidth, controlHeight);
        row.tap.setBounds (band.getX() + tapColumn, y, actionWidth, controlHeight);
        row.hold.setBounds (band.getX() + holdColumn, y, actionWidth, controlHeight);
        row.test.setBounds (testButtonBounds (i));
        row.test.setEnabled (i < appliedCount);

        // Rows at or beyond the selected count are hidden, not destroyed, so their edits survive
        // when the count is raised again.
        const bool rowShown = shown && i < count;
        for (juce::Component* c : { (juce::Component*) &row.cc, (juce::Component*) &row.learn, (juce::Component*) &row.tap,
                                    (juce::Component*) &row.hold, (juce::Component*) &row.test })
            c->setVisible (rowShown);
    }
}

void ControllerPanel::layoutExpressionPage()
{
    const bool shown = currentPage == 1;
    // When the pedal toggle is off, every other pedal control is disabled, but the toggle itself
    // is left enabled so the pedal can be switched back on.
    const bool on = pedalEnabled.getToggleState();
    const int x = margin + 16;
    pedalEnabled.setBounds (x, 204, 160, 28);
    pedalCc.setBounds (at (x, firstLineY, 96));
    pedalLearn.setBounds (at (x + 106, firstLineY, 84));
    pedalChannel.setBounds (at (x + 220, firstLineY, 180));
    destination.setBounds (at (x + 430, firstLineY, 330));
    pedalMinimum.setBounds (at (x, secondLineY, 120));
    pedalMaximum.setBounds (at (x + 150, secondLineY, 120));
    pedalCurve.setBounds (at (x + 300, secondLineY, 120));
    pedalInverted.setBounds (x + 450, secondLineY + 1, 120, 28);

    pedalEnabled.setVisible (shown);
    for (juce::Component* c : { (juce::Component*) &pedalCc, (juce::Component*) &pedalLearn, (juce::Component*) &pedalChannel,
                                (juce::Component*) &destination, (juce::Component*) &pedalMinimum,
                                (juce::Component*) &pedalMaximum, (juce::Component*) &pedalCurve,
                                (juce::Component*) &pedalInverted })
    {
        c->setVisible (shown);
        c->setEnabled (on);
    }
}

void ControllerPanel::layoutFeedbackPage()
{
    const bool shown = currentPage == 2;
    // Controls in the first group stay enabled whatever the feedback toggle says, so bank select
    // and the program-change channel for incoming presets can be set with feedback off. The second
    // group follows the toggle.
    const bool on = feedbackEnabled.getToggleState();
    const int x = margin + 16;
    feedbackEnabled.setBounds (x, 204, 200, 28);
    outputDevice.setBounds (at (x, firstLineY, 330));
    refreshButton.setBounds (at (x + 340, firstLineY, 90));
    outputChannel.setBounds (at (x + 460, firstLineY, 160));
    ControllerNumber* numbers[] = { &feedbackCc[0], &feedbackCc[1], &feedbackCc[2], &feedbackCc[3], &onValue, &offValue };
    // Six number fields share one line at 130 pixel steps: with x at 48 they start at 48, 178 and
    // so on up to 698, each 100 wide, 12 pixels above secondLineY.
    for (int i = 0; i < 6; ++i)
        numbers[i]->setBounds (at (x + i * 130, secondLineY - 12, 100));
    sendProgram.setBounds (x, 388, 220, 28);
    sendClock.setBounds (x + 240, 388, 240, 28);
    bankSelect.setBounds (x, 500, 280, 28);
    programChannel.setBounds (at (x, 558, 180));

    for (juce::Component* c : { (juce::Component*) &feedbackEnabled, (juce::Component*) &outputDevice,
                                (juce::Component*) &refreshButton, (juce::Component*) &bankSelect,
                                (juce::Component*) &programChannel })
    {
        c->setVisible (shown);
        c->setEnabled (true);
    }
    juce::Component* dependent[] = { &outputChannel, &sendProgram, &sendClock, &onValue, &offValue,
                                     &feedbackCc[0], &feedbackCc[1], &feedbackCc[2], &feedbackCc[3] };
    for (auto* c : dependent)
    {
        c->setVisible (shown);
        c->setEnabled (on);
    }
}

void ControllerPanel::caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> control) const
{
    g.setColour (productColour (muted));
    g.setFont (font (10.5f, true));
    // The caption is at least 200 pixels wide even over a narrow control, so labels longer than
    // their field still fit. Text that does not fit is cut off, not scaled.
    g.drawText (text, control.getX(), control.getY() - captionHeight - 2, juce::jmax (control.getWidth(), 200), captionHeight,
                juce::Justification::centredLeft, false);
}

void ControllerPanel::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (productColour (background));

    g.setColour (productColour (textColour));
    g.setFont (font (22.0f, true));
    g.drawText ("Controllers", margin, 18, 400, 32, juce::Justification::centredLeft, false);
    paintMidiLine (g);

    g.setColour (productColour (card));
    // The fill and the outline share the same rectangle; the outline is reduced by half a pixel so
    // its 1 pixel stroke lands on whole pixels.
    g.fillRoundedRectangle (juce::Rectangle<int> (margin, pageTop, w - 2 * margin, cardBottom - pageTop).toFloat(), 10.0f);
    g.setColour (productColour (divider));
    g.drawRoundedRectangle (juce::Rectangle<int> (margin, pageTop, w - 2 * margin, cardBottom - pageTop).toFloat().reduced (0.5f),
                            10.0f, 1.0f);

    // Any page value other than 0 or 1 draws the MIDI feedback page.
    if (currentPage == 0)
        paintSwitchesPage (g);
    else if (currentPage == 1)
        paintExpressionPage (g);
    else
        paintFeedbackPage (g);
    paintFooter (g);
}

juce::String ControllerPanel::midiLineText() const
{
    // The router publishes the last CC as one packed word, read once here so every field comes
    // from the same message. Bits 24 to 55 hold the input identity, bits 16 to 23 the channel, 8
    // to 15 the CC and 0 to 7 the value.
    const auto word = router.lastControl.load (std::memory_order_acquire);
    // A word of 0 means nothing has been received and the waiting text is shown.
    if (word == 0)
        return "Waiting for MIDI input. Enable your controller in Settings.";

    const auto identity = static_cast<std::uint32_t> ((word >> 24) & 0xffffffffu);
    juce::String input = identity == 0 ? "Test input" : "MIDI device";
    // An identity of 0 is labelled as the test input and skips the search. A nonzero identity is
    // matched against inputIdentities, and its index names the entry of midiInputs at that same
    // index; an identity with no match keeps the generic device label.
    for (size_t i = 0; identity != 0 && i < inputIdentities.size(); ++i)
        if (inputIdentities[i] == identity)
        {
            input = midiInputs.getReference ((int) i).name;
            break;
        }
    // Example: a word with channel 1, CC 11 and value 64 in its low bytes yields "... / Channel 1
    // / CC 11 / Value 64" after the input name.
    return input + "  /  Channel " + juce::String ((word >> 16) & 0xff) + "  /  CC " + juce::String ((word >> 8) & 0xff)
           + "  /  Value " + juce::String (word & 0xff);
}

void ControllerPanel::paintMidiLine (juce::Graphics& g)
{
    // The lamp is dimmed while the word is 0 and lit once any CC has arrived; midiLineText reads
    // the word again, so text and lamp are each from their own load.
    const bool waiting = router.lastControl.load (std::memory_order_acquire) == 0;
    const juce::Rectangle<float> lamp (margin + 2.0f, 62.0f, 10.0f, 10.0f);
    g.setColour (waiting ? productColour (muted).withAlpha (0.35f) : productColour (green));
    g.fillEllipse (lamp);
    g.setColour (productColour (waiting ? muted : accent));
    g.setFont (font (13.0f));
    g.drawText (midiLineText(), margin + 20, 56, getWidth() - 2 * margin - 20, 22, juce::Justification::centredLeft, true);
}

void ControllerPanel::paintSwitchesPage (juce::Graphics& g)
{
    caption (g, "SWITCH COUNT", switchCount.getBounds());
    caption (g, "INPUT CHANNEL", switchChannel.getBounds());
    caption (g, "HOLD TIME (ms)", holdTime.getBounds());

    const auto first = rowBounds (0);
    g.setColour (productColour (muted));
    g.setFont (font (10.5f, true));
    // Column headings are drawn 20 pixels above the first row and reuse the row column constants,
    // so moving a column moves its heading too.
    const int headY = first.getY() - 20;
    g.drawText ("SWITCH", first.getX() + 12, headY, 80, 16, juce::Justification::centredLeft, false);
    g.drawText ("CC", first.getX() + ccColumn, headY, ccWidth, 16, juce::Justification::centredLeft, false);
    g.drawText ("LEARN", first.getX() + learnColumn, headY, learnWidth, 16, juce::Justification::centredLeft, false);
    g.drawText ("TAP ACTION", first.getX() + tapColumn, headY, actionWidth, 16, juce::Justification::centredLeft, false);
    g.drawText ("HOLD ACTION", first.getX() + holdColumn, headY, actionWidth, 16, juce::Justification::centredLeft, false);
    g.drawText ("TEST", testButtonBounds (0).getX(), headY, 90, 16, juce::Justification::centredLeft, false);

    const int count = visibleRows();
    for (int i = 0; i < count; ++i)
    {
        const auto band = rowBounds (i);
        // Rows alternate between two band fills by index, so neighbouring switches stay easy to
        // tell apart.
        g.setColour (productColour (i % 2 == 0 ? 0xff202d40 : 0xff1b2739));
        g.fillRoundedRectangle (band.toFloat(), 6.0f);

        const auto& test = rows[(size_t) i]->test;
        // The lamp shows one state, in order of priority: a held test button first, then the beat,
        // then the active slot, else a dimmed default.
        auto lamp = productColour (muted).withAlpha (0.45f);
        if (test.isHeld())
            lamp = productColour (amber);
        else if (test.beatLit)
            lamp = productColour (accent);
        else if (test.slotLit)
            lamp = productColour (green);
        g.setColour (lamp);
        g.fillEllipse (band.getX() + 14.0f, band.getCentreY() - 5.0f, 10.0f, 10.0f);

        g.setColour (productColour (textColour));
        g.setFont (font (14.0f, true));
        g.drawText (juce::String (i + 1), band.getX() + 34, band.getY(), 40, band.getHeight(), juce::Justification::centredLeft,
                    false);
    }

    // The two help lines start 12 pixels below the last visible row; with no rows shown they start
    // 12 pixels below where the first row would be.
    const int below = (count > 0 ? rowBounds (count - 1).getBottom() : first.getY()) + 12;
    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("Tap selects an action on release. Hold runs once after the hold time.", margin + 16, below,
                getWidth() - 2 * margin - 32, 18, juce::Justification::centredLeft, true);
    g.drawText ("Test buttons use your applied mapping. Learn captures a physical switch's CC and channel.", margin + 16,
                below + 20, getWidth() - 2 * margin - 32, 18, juce::Justification::centredLeft, true);
}

void ControllerPanel::paintExpressionPage (juce::Graphics& g)
{
    const int x = margin + 16;
    g.setColour (productColour (textColour));
    g.setFont (font (17.0f, true));
    g.drawText ("Expression pedal", x, 150, 500, 24, juce::Justification::centredLeft, false);
    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("Assign the pedal to volume or a parameter, then set its travel range.", x, 174, 700, 20,
                juce::Justification::centredLeft, true);

    caption (g, "CC NUMBER", pedalCc.getBounds());
    caption (g, "INPUT CHANNEL", pedalChannel.getBounds());
    caption (g, "DESTINATION", destination.getBounds());
    caption (g, "MINIMUM", pedalMinimum.getBounds());
    caption (g, "MAXIMUM", pedalMaximum.getBounds());
    caption (g, "RESPONSE CURVE", pedalCurve.getBounds());

    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("1.0 is linear. A larger curve rises gently; a smaller curve rises earlier.", x, secondLineY + 38, 700, 18,
                juce::Justification::centredLeft, true);

    const int id = destination.getSelectedId();
    const auto key = destinationKey();
    juce::String note = "Only the selected parameter follows the pedal. Other settings keep their saved values.";
    // Destination id 1 gets the master-volume note. A destination whose key is volumePosition gets
    // the Volume pedal note, and every other choice keeps the default note.
    if (id == 1)
        note = "Master volume changes the final output, including delay and reverb tails.";
    else if (key == "volumePosition")
        note = "Add a Volume pedal to the rig. Its position determines whether delay and reverb tails continue.";
    g.setColour (productColour (accent));
    g.drawText (note, x, secondLineY + 62, 800, 18, juce::Justification::centredLeft, true);

    const juce::Rectangle<int> bar (x, 478, 420, 18);
    caption (g, "ZODOD INPUT", bar);
    g.setColour (productColour (0xff202a3b));
    g.fillRoundedRectangle (bar.toFloat(), 5.0f);
    juce::String amount = "--";
    // A reading below 0 means no pedal value yet, shown as "--" with an empty bar. Otherwise the
    // 0..127 reading scales the bar and the percentage: 64 fills 420 * 64 / 127, about 212 pixels,
    // and shows 50%.
    if (zododReading >= 0)
    {
        const float fraction = static_cast<float> (zododReading) / 127.0f;
        g.setColour (productColour (accent));
        g.fillRoundedRectangle (bar.toFloat().withWidth (bar.getWidth() * fraction), 5.0f);
        amount = juce::String (juce::roundToInt (zododReading * 100.0 / 127.0)) + "%";
    }
    g.setColour (productColour (0xff334055));
    g.drawRoundedRectangle (bar.toFloat().reduced (0.5f), 5.0f, 1.0f);
    g.setColour (productColour (textColour));
    g.setFont (font (13.0f, true));
    g.drawText (amount, bar.getRight() + 12, bar.getY() - 2, 60, 22, juce::Justification::centredLeft, false);
}

void ControllerPanel::paintFeedbackPage (juce::Graphics& g)
{
    const int x = margin + 16;
    const int w = getWidth();
    g.setColour (productColour (textColour));
    g.setFont (font (17.0f, true));
    g.drawText ("Controller feedback", x, 150, 500, 24, juce::Justification::centredLeft, false);
    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("Send preset and tempo indicators to controllers that support incoming MIDI.", x, 174, 700, 20,
                juce::Justification::centredLeft, true);

    caption (g, "MIDI OUTPUT", outputDevice.getBounds());
    caption (g, "OUTPUT CHANNEL", outputChannel.getBounds());
    const char* names[] = { "PRESET A CC", "PRESET B CC", "PRESET C CC", "BEAT CC" };
    // The captions follow the order of the feedbackCc array, three preset CCs and then the beat
    // CC, so the array order must match the labels.
    for (size_t i = 0; i < feedbackCc.size(); ++i)
        caption (g, names[i], feedbackCc[i].getBounds().withWidth (120));
    caption (g, "ON VALUE", onValue.getBounds().withWidth (120));
    caption (g, "OFF VALUE", offValue.getBounds().withWidth (120));

    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("Standard CC feedback requires matching settings on your controller.", x, 422, 700, 18,
                juce::Justification::centredLeft, true);

    g.setColour (productColour (divider));
    g.fillRect (x, 452, w - 2 * x, 1);

    g.setColour (productColour (textColour));
    g.setFont (font (15.0f, true));
    g.drawText ("Incoming preset changes", x, 466, 500, 24, juce::Justification::centredLeft, false);
    caption (g, "PROGRAM CHANGE CHANNEL", programChannel.getBounds());
    g.setColour (productColour (muted));
    g.setFont (font (12.5f));
    g.drawText ("Bank select + Program Change can address all 150 preset slots.", x, 598, 700, 18,
                juce::Justification::centredLeft, true);
}

void ControllerPanel::paintFooter (juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour (productColour (divider));
    g.fillRect (margin, footerTop, w - 2 * margin, 1);

    // A nonempty errorText takes the footer over statusText and switches it to the error colour,
    // so a stale error hides the status until errorText is cleared.
    const bool failed = errorText.isNotEmpty();
    g.setColour (productColour (failed ? errorColour : muted));
    g.setFont (font (13.0f));
    // The text is fitted into at most two lines in the space left of the Apply button and is never
    // squeezed horizontally; anything longer is cut off.
    g.drawFittedText (failed ? errorText : statusText, juce::Rectangle<int> (margin, footerTop + 12, applyButton.getX() - margin - 16, 44),
                      juce::Justification::centredLeft, 2, 1.0f);
}

} // namespace ombrel
