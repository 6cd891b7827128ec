/*
 * Tests how the tuner panel turns a reading (a frequency plus a confidence) into note, frequency
 * and status text, a cents offset, an in-tune state and a needle colour. It also tests how the
 * output-mode box and the tuner dialog report choices and closes. Each test makes its own panel or
 * dialog under a JUCE GUI initialiser, feeds readings through setReading, and checks the results
 * through the panel's text getters or by sampling pixels of a rendered snapshot. Frequencies near
 * A4 are built from cents with offA4, so each case's expected cents are known exactly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "model/ProductBranding.h"
#include "model/ThemeColour.h"
#include "panels/TunerPanel.h"

namespace tunerPanelTest
{
using korvane::test::OnScreen;
using korvane::test::ScopedEdition;
using ombrel::TunerDialog;
using ombrel::TunerPanel;

namespace
{
// Needle colours for in tune (green) and out of tune (blue); the tests accept any pixel within
// colour distance 16 of them.
constexpr juce::uint32 green = 0xff87dbb8;
constexpr juce::uint32 blue = 0xff9ab7fa;

/** The frequency `cents` away from A4. */
float offA4 (double cents)
{
    // Equal temperament has 1200 cents to the octave, so offA4(-20) = 440 * 2^(-20/1200) ≈ 434.94
    // Hz, shown as "434.9 Hz", and offA4(4.9) ≈ 441.25 Hz, shown as "441.2 Hz".
    return (float) (440.0 * std::pow (2.0, cents / 1200.0));
}

juce::Colour needleColour (TunerPanel& panel)
{
    // Renders the whole panel and samples row 194 at the needle's rounded x, so the result relies
    // on the panel's layout drawing the needle through that row.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    return image.getPixelAt (juce::roundToInt (panel.needleX()), 194);
}
} // namespace

TEST (TunerPanel, ReadingsShowNoteFrequencyAndStatus)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        int edition;
        float frequency, confidence;
        const char* note;
        const char* frequencyText;
        const char* status;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // The cases show that the lowest readable note depends on the edition: 27.5 Hz (A0) reads on
    // bass but not on guitar, and 29.9 Hz is still too low on acoustic. A confidence of 0.65 is
    // refused while 0.7 is accepted, and NaN counts as no reading.
    const Case cases[] {
        { ombrel::guitar, 440.0f, 0.9f, "A4", "440.0 Hz", "IN TUNE" },
        { ombrel::guitar, 82.41f, 0.9f, "E2", "82.4 Hz", "IN TUNE" },
        { ombrel::bass, 27.5f, 0.9f, "A0", "27.5 Hz", "IN TUNE" },
        { ombrel::guitar, 27.5f, 0.9f, "--", "Play one string", "LISTENING" },
        { ombrel::acoustic, 29.9f, 0.9f, "--", "Play one string", "LISTENING" },
        { ombrel::guitar, 440.0f, 0.65f, "--", "Play one string", "LISTENING" },
        { ombrel::guitar, nan, 0.9f, "--", "Play one string", "LISTENING" },
        { ombrel::guitar, offA4 (4.9), 0.9f, "A4", "441.2 Hz", "IN TUNE" },
        { ombrel::guitar, offA4 (-20.0), 0.8f, "A4", "434.9 Hz", nullptr },
        { ombrel::guitar, 4186.01f, 0.7f, "C8", "4186.0 Hz", "IN TUNE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz, edition " + juce::String (c.edition));
        // The edition holds for this iteration only, and the panel is built after it so the panel
        // is made under the case's edition.
        ScopedEdition edition (c.edition);
        TunerPanel panel;
        panel.setReading (c.frequency, c.confidence);
        EXPECT_EQ (panel.getNoteText(), c.note);
        EXPECT_EQ (panel.getFrequencyText(), c.frequencyText);
        // A null status skips the check; the -20 cent status is a number and is checked below by
        // its prefix and suffix.
        if (c.status != nullptr)
        {
            EXPECT_EQ (panel.statusText(), c.status);
        }
    }

    // Outside the loop no edition is set, so this panel uses the default one.
    TunerPanel panel;
    panel.setReading (440.0f, 0.9f);
    // Exactly 440 Hz must give exactly zero cents, not merely a near value.
    EXPECT_EQ (panel.getCents(), 0.0f);
    panel.setReading (82.41f, 0.9f);
    EXPECT_NEAR (panel.getCents(), 0.0f, 0.1f) << "82.41 Hz is E2 to within a tenth of a cent";
    panel.setReading (offA4 (-20.0), 0.8f);
    EXPECT_TRUE (panel.statusText().startsWith ("-20")) << "the number carries the minus sign";
    EXPECT_TRUE (panel.statusText().endsWith (" cents"));
}

// In tune means under 5 cents either way: 4.9 cents is green, 5 cents is a blue "+5 cents".
TEST (TunerPanel, FiveCentsIsTheEdgeOfInTune)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TunerPanel panel;

    panel.setReading (offA4 (4.9), 0.9f);
    EXPECT_TRUE (panel.isInTune());
    EXPECT_LE (korvane::test::colourDistance (needleColour (panel), juce::Colour (green)), 16);

    // The float nearest to +5 cents whose reading is at least 5 cents.
    auto frequency = offA4 (5.0);
    // offA4(5.0), once rounded to a float, may read just under 5 cents, so the frequency is raised
    // one float step at a time and re-read until the panel's own cents reach 5.
    for (panel.setReading (frequency, 0.9f); panel.getCents() < 5.0f; panel.setReading (frequency, 0.9f))
        frequency = std::nextafter (frequency, 1000.0f);
    EXPECT_FALSE (panel.isInTune());
    // A float frequency lands within a ten-thousandth of a cent of +5, which the status prints in full.
    const auto status = panel.statusText();
    EXPECT_TRUE (status.startsWith ("+5") && status.endsWith (" cents")) << status;
    // substring(1) drops the leading '+' before parsing, so the printed value must lie within
    // 0.001 of 5.
    EXPECT_NEAR (status.substring (1).getDoubleValue(), 5.0, 1e-3);
    EXPECT_LE (korvane::test::colourDistance (needleColour (panel), juce::Colour (blue)), 16);
}

TEST (TunerPanel, HalfWayBetweenTwoNotesGoesToTheEvenNote)
{
    struct Case
    {
        double exact;
        int note;
    };
    // Exact halves go to the even note (68.5 to 68, 69.5 to 70, 40.5 to 40); values off the half
    // round normally (69.49 to 69, 70.51 to 71).
    const Case cases[] { { 68.5, 68 }, { 69.5, 70 }, { 69.49, 69 }, { 70.51, 71 }, { 40.5, 40 } };
    for (const auto& c : cases)
        EXPECT_EQ (TunerPanel::nearestNote (c.exact), c.note) << c.exact;
}

TEST (TunerPanel, OutputModeByChoiceAndBySetOutputMode)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TunerPanel panel;
    // The box shows id = mode + 1 and starts at mode 0, which is id 1.
    EXPECT_EQ (panel.selectedModeId(), 1);
    EXPECT_EQ (panel.hintText(), "Tune quietly. Your audio stays muted.");

    std::vector<int> reported;
    panel.onOutputModeChanged = [&] (int mode) { reported.push_back (mode); };
    // Out-of-range modes are clamped. 7 becomes mode 2 (id 3) and is reported as 2. Then 2 is
    // already shown, so it reports nothing, and -3 becomes mode 0, reported as 0.
    panel.setOutputMode (7);
    EXPECT_EQ (panel.selectedModeId(), 3);
    EXPECT_EQ (panel.hintText(), "Hear your rig while tuning.");
    panel.setOutputMode (2);
    panel.setOutputMode (-3);
    EXPECT_EQ (panel.selectedModeId(), 1);
    EXPECT_EQ (panel.hintText(), "Tune quietly. Your audio stays muted.");
    EXPECT_EQ (reported, (std::vector<int> { 2, 0 })) << "choosing the shown mode again reports nothing";

    // The player's own choice, by keyboard on the focused box.
    OnScreen screen (panel);
    // The mode box is the panel's first child; the assert stops the test if it is something else.
    auto* box = dynamic_cast<juce::ComboBox*> (panel.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Tuner output mode");
    box->grabKeyboardFocus();
    OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
    // The key press changes the selection through the message loop, so messages are pumped for up
    // to 2000 ms until a third report arrives; pressing down from mode 0 reports mode 1.
    EXPECT_TRUE (korvane::test::pumpMessagesUntil ([&] { return reported.size() == 3; }, 2000));
    EXPECT_EQ (reported.back(), 1);
    EXPECT_EQ (panel.hintText(), "Hear your clean input. Effects are bypassed.");
}

TEST (TunerDialog, DoneCloseButtonAndEscapeAllGoThroughOnClose)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (800, 600);
    auto dialog = std::make_unique<TunerDialog> (&parent);
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / Tuner");
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff0f1521));
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_FALSE (dialog->isResizable());
    ASSERT_NE (dialog->panel, nullptr);
    // The dialog hosts its panel at 600 by 404.
    EXPECT_EQ (dialog->panel->getWidth(), 600);
    EXPECT_EQ (dialog->panel->getHeight(), 404);

    // Escape without onClose is handled and does nothing.
    EXPECT_TRUE (dialog->escapeKeyPressed());

    int closes = 0;
    dialog->onClose = [&] { ++closes; };
    dialog->setVisible (true);
    korvane::test::pumpMessagesUntil ([&] { return dialog->isShowing(); }, 2000);
    auto* done = korvane::test::findButton (*dialog->panel, "Done");
    ASSERT_NE (done, nullptr);
    // Done, the title-bar close button and Escape each call onClose once, giving three calls; none
    // of them hides the dialog itself.
    OnScreen::click (*done);
    dialog->closeButtonPressed();
    OnScreen::key (*dialog, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (closes, 3);
    EXPECT_TRUE (dialog->isVisible()) << "closing is the owner's business";

    // The owner may destroy the dialog from inside its callback.
    dialog->onClose = [&] { dialog.reset(); };
    EXPECT_TRUE (dialog->escapeKeyPressed());
    EXPECT_EQ (dialog, nullptr);
}

TEST (TunerPanel, Snapshots)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TunerPanel panel;
    OnScreen screen (panel);
    // A zero frequency and confidence leave the panel listening, with no needle drawn.
    panel.setReading (0.0f, 0.0f);
    auto listening = korvane::test::snapshot (panel, "tuner-listening");
    ASSERT_TRUE (listening.isValid());
    panel.setReading (offA4 (2.0), 0.95f);
    auto inTune = korvane::test::snapshot (panel, "tuner-in-tune");
    ASSERT_TRUE (inTune.isValid());
    // The needle appears only with a reading.
    const auto x = juce::roundToInt (panel.needleX());
    EXPECT_LE (korvane::test::colourDistance (inTune.getPixelAt (x, 194), juce::Colour (green)), 16);
    EXPECT_GT (korvane::test::colourDistance (listening.getPixelAt (x, 194), juce::Colour (green)), 16);
}

} // namespace tunerPanelTest
