/*
 * Puts an AssistEqEditor of 900 x 378 in its own window and drives it with presses, drags, wheel
 * turns, double clicks and typed slider values, then checks the Settings it holds and the copies
 * it passes to onChange. Tests find points through the editor's own xForFrequency and yForLevel,
 * so they follow the graph layout instead of fixed pixels. The cases keep apart actions that only
 * select a band (a press on a point, a band button), edits, which report once, and actions that
 * leave the value as it was, which report nothing. Painting tests read pixel colours from a
 * painted image to tell whether a point or the total curve is drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PanelTestSupport.h"
#include "panels/AssistEqEditor.h"

using korvane::test::OnScreen;
using ombrel::AssistEqEditor;
using ombrel::ParametricEq::Settings;

namespace assist_eq_editor_test
{
/** An editor of 900 x 378 (the Tone Assist panel's size for it) in a window of its own, with every
    onChange recorded. */
struct EditorOnScreen
{
    juce::ScopedJuceInitialiser_GUI gui;
    AssistEqEditor editor;
    std::unique_ptr<OnScreen> screen;
    std::vector<Settings> changes;

    // The rate is set before showCurve because the top of the frequency axis depends on it, and
    // onChange is assigned after showCurve so loading the curve is never recorded as an edit.
    explicit EditorOnScreen (Settings curve = {}, double rate = 48000.0)
    {
        editor.setSize (900, 378);
        editor.sampleRate = rate;
        editor.showCurve (curve);
        editor.onChange = [this] (const Settings& s) { changes.push_back (s); };
        screen = std::make_unique<OnScreen> (editor);
    }

    // The window is destroyed before the editor it shows.
    ~EditorOnScreen() { screen.reset(); }

    // The graph position of a band's point, from its frequency and gain in the current settings.
    juce::Point<float> pointOf (int band) const
    {
        return { editor.xForFrequency (editor.settings.frequencies[(size_t) band]),
                 editor.yForLevel (editor.settings.gains[(size_t) band]) };
    }

    // Only deltaY is set; the position is converted from editor coordinates to the peer's
    // component before the wheel event is delivered through the peer.
    void wheel (juce::Point<float> at, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        auto* peer = editor.getPeer();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                peer->getComponent().getLocalPoint (&editor, at),
                                (juce::int64) juce::Time::getMillisecondCounter(), details);
    }

    void doubleClick (juce::Point<float> at)
    {
        // Two clicks at one point in quick succession are taken as a double click.
        OnScreen::click (editor, at);
        OnScreen::click (editor, at);
    }
};

// Ten bands at the octave centres; gains keep their defaults.
Settings tenBands()
{
    Settings s;
    s.bandCount = 10;
    s.frequencies = ombrel::ParametricEq::octaveCentres;
    return s;
}
} // namespace assist_eq_editor_test

using namespace assist_eq_editor_test;

TEST (AssistEqEditor, APressFarFromEveryPointSelectsNothingAndALaterDragDoesNothing)
{
    EditorOnScreen e;
    // Preselected so the test can show that a press away from every point keeps the selection.
    e.editor.selectedBand = 2;
    // Every six-band point sits on the 0 dB line; 60 px above it is far from all of them.
    const juce::Point<float> far (e.pointOf (0).x, e.pointOf (0).y - 60.0f);
    ASSERT_TRUE (e.editor.graphArea.contains (far.toInt()));
    const auto before = e.editor.settings;

    OnScreen::press (e.editor, far);
    // dragBand -1 means no point was grabbed, so the later drag has nothing to move.
    EXPECT_EQ (e.editor.dragBand, -1);
    EXPECT_EQ (e.editor.selectedBand, 2);
    OnScreen::dragTo (e.editor, far.translated (120.0f, 40.0f));
    OnScreen::release (e.editor, far.translated (120.0f, 40.0f));

    EXPECT_EQ (e.editor.settings, before);
    EXPECT_TRUE (e.changes.empty());
}

TEST (AssistEqEditor, DraggingAPointBeyondTheGraphStopsAtTheTopFrequencyAndTwelveDecibels)
{
    struct Case
    {
        double rate;
        float farRightHz;
    };
    // The top of the axis is 0.49 of the rate, at most 20 kHz: 23520 -> 20000; 0.49 x 32000 = 15680.
    for (const auto c : { Case { 48000.0, 20000.0f }, Case { 32000.0, 15680.0f } })
    {
        EditorOnScreen e ({}, c.rate);
        const auto start = e.pointOf (3);
        OnScreen::press (e.editor, start);
        ASSERT_EQ (e.editor.dragBand, 3) << c.rate;
        EXPECT_EQ (e.editor.selectedBand, 3);
        EXPECT_TRUE (e.changes.empty()) << "picking a point is not an edit";

        // 30 px right of and 15 px above the graph, beyond both axes at once.
        const juce::Point<float> beyond ((float) e.editor.graphArea.getRight() + 30.0f, (float) e.editor.graphArea.getY() - 15.0f);
        OnScreen::dragTo (e.editor, beyond);
        OnScreen::release (e.editor, beyond);

        EXPECT_NEAR (e.editor.settings.frequencies[3], c.farRightHz, 0.01f) << c.rate;
        EXPECT_EQ (e.editor.settings.gains[3], 12.0f) << "above the top is +12 dB, not +18";
        ASSERT_FALSE (e.changes.empty());
        EXPECT_EQ (e.changes.back(), e.editor.settings);
        // Releasing ends the drag.
        EXPECT_EQ (e.editor.dragBand, -1);
        EXPECT_EQ (e.editor.gainSlider.getValue(), 12.0) << "the precise controls follow the drag";
    }
}

TEST (AssistEqEditor, TheWheelScalesTheSelectedBandsQWithinItsRange)
{
    struct Case
    {
        float q;
        float expected;
        bool reported;
    };
    // 1.1 x e^(2 x 0.1) = 1.3435, held to the slider's 0.01 step; 10 is the top of the range.
    for (const auto c : { Case { 1.1f, 1.34f, true }, Case { 10.0f, 10.0f, false } })
    {
        Settings curve;
        curve.qs[1] = c.q;
        EditorOnScreen e (curve);
        // updateControls makes the precise controls show band 1 before the wheel turns.
        e.editor.selectedBand = 1;
        e.editor.updateControls();

        e.wheel (e.editor.graphArea.getCentre().toFloat(), 0.1f);

        EXPECT_FLOAT_EQ (e.editor.settings.qs[1], c.expected) << c.q;
        // At 10, the top of the range, the wheel leaves Q as it is and reports nothing.
        EXPECT_EQ (! e.changes.empty(), c.reported) << c.q;
    }
}

TEST (AssistEqEditor, ADoubleClickOnTheGraphResetsTheSelectedGainOnlyWhenItIsNotZero)
{
    for (const auto gain : { 0.0f, 6.0f })
    {
        Settings curve;
        curve.gains[4] = gain;
        EditorOnScreen e (curve);
        e.doubleClick (e.pointOf (4));

        EXPECT_EQ (e.editor.selectedBand, 4) << gain;
        // The gain ends at 0 dB in both cases, but only the 6 dB band changes, so only it reports.
        EXPECT_EQ (e.editor.settings.gains[4], 0.0f) << gain;
        EXPECT_EQ (e.changes.size(), gain == 0.0f ? 0u : 1u) << gain;
    }
}

TEST (AssistEqEditor, ABandButtonOnlySelectsItsBand)
{
    EditorOnScreen e;
    const auto before = e.editor.settings;
    OnScreen::click (e.editor.bandButtons[3]);

    EXPECT_EQ (e.editor.selectedBand, 3);
    EXPECT_TRUE (e.editor.bandButtons[3].getToggleState());
    EXPECT_FALSE (e.editor.bandButtons[0].getToggleState());
    // Selecting a band through its button leaves the settings and onChange untouched.
    EXPECT_EQ (e.editor.settings, before);
    EXPECT_TRUE (e.changes.empty());
}

TEST (AssistEqEditor, ABandSliderEditsItsGainAndSelectsTheBand)
{
    EditorOnScreen e;
    OnScreen::typeIntoSlider (e.editor.bandSliders[2], "-4.5");

    EXPECT_EQ (e.editor.selectedBand, 2);
    EXPECT_EQ (e.editor.settings.gains[2], -4.5f);
    ASSERT_EQ (e.changes.size(), 1u);
    EXPECT_EQ (e.changes.back().gains[2], -4.5f);
    // The selected band's gain slider follows the column slider.
    EXPECT_EQ (e.editor.gainSlider.getValue(), -4.5);
}

TEST (AssistEqEditor, TurningTheLowCutOffDisablesItsSliderAndKeepsItsFrequency)
{
    Settings curve;
    curve.lowCutEnabled = true;
    curve.lowCutHz = 120.0f;
    EditorOnScreen e (curve);
    ASSERT_TRUE (e.editor.lowCutSlider.isEnabled());

    OnScreen::click (e.editor.lowCutToggle);

    EXPECT_FALSE (e.editor.settings.lowCutEnabled);
    EXPECT_FALSE (e.editor.lowCutSlider.isEnabled());
    // The frequency is kept while disabled so turning the cut on again restores 120 Hz.
    EXPECT_EQ (e.editor.settings.lowCutHz, 120.0f);
    EXPECT_EQ (e.editor.lowCutSlider.getValue(), 120.0);
    ASSERT_EQ (e.changes.size(), 1u);
    EXPECT_FALSE (e.changes.back().lowCutEnabled);
}

TEST (AssistEqEditor, OnlyTheBandsInUseShowColumnsAndPoints)
{
    struct Case
    {
        int bandCount;
        bool band7Drawn;
    };
    for (const auto c : { Case { 6, false }, Case { 10, true } })
    {
        auto curve = c.bandCount == 10 ? tenBands() : Settings {};
        curve.gains[6] = 9.0f;   // band 7 raised well clear of the other points and the 0 dB line
        curve.frequencies[6] = 2000.0f;
        EditorOnScreen e (curve);

        int visibleColumns = 0;
        for (size_t i = 0; i < e.editor.bandSliders.size(); ++i)
            if (e.editor.bandSliders[i].isVisible() && e.editor.bandButtons[i].isVisible())
                ++visibleColumns;
        // Only columns whose slider and button are both visible count, one per band in use.
        EXPECT_EQ (visibleColumns, c.bandCount);

        const auto image = korvane::test::paintToImage (e.editor);
        const auto at = e.pointOf (6).toInt();
        // Band 7 is index 6; it counts as drawn when the pixel at its point is within 12 of its
        // colour, which happens only with ten bands.
        const auto drawn = korvane::test::colourDistance (image.getPixelAt (at.x, at.y), e.editor.bandColours[6]) < 12;
        EXPECT_EQ (drawn, c.band7Drawn) << c.bandCount;
    }
}

TEST (AssistEqEditor, ABandAboveTheTopOfTheGraphHasNoPointButShapesTheCurve)
{
    Settings flat;
    flat.frequencies[5] = 22000.0f;   // above fMax = 20 kHz at 48 kHz
    auto raised = flat;
    raised.gains[5] = 12.0f;

    EditorOnScreen withoutGain (flat);
    EditorOnScreen withGain (raised);
    const auto flatImage = korvane::test::paintToImage (withoutGain.editor);
    const auto image = korvane::test::paintToImage (withGain.editor);

    const auto point = withGain.pointOf (5).toInt();
    // The point may fall outside the image, so its pixel is checked only when it lies inside.
    if (image.getBounds().contains (point))
    {
        EXPECT_GT (korvane::test::colourDistance (image.getPixelAt (point.x, point.y), withGain.editor.bandColours[5]), 40);
    }

    // The total curve near the right edge of the graph rises with the band's gain.
    const auto& g = withGain.editor.graphArea;
    const auto x = g.getRight() - 3;
    // Scans down the column 3 px inside the graph's right edge for the first pixel near the curve
    // colour, returning -1 if none is found.
    const auto curveY = [&] (const juce::Image& img) {
        for (int y = g.getY(); y < g.getBottom(); ++y)
            if (korvane::test::colourDistance (img.getPixelAt (x, y), juce::Colour (0xffd8e8ff)) < 30)
                return y;
        return -1;
    };
    ASSERT_GE (curveY (flatImage), 0);
    ASSERT_GE (curveY (image), 0);
    // A smaller y is higher, so the raised curve must sit at least 10 px above the flat one.
    EXPECT_LT (curveY (image), curveY (flatImage) - 10);
}

TEST (AssistEqEditor, FrequencyTexts)
{
    // Below 1 kHz up to two decimals are shown; from 1 kHz on, kHz with one decimal, dropping a
    // trailing .0, so 12345 gives 12.3k and 2000 gives 2k.
    const std::pair<float, const char*> cases[] { { 31.25f, "31.25" }, { 62.5f, "62.5" }, { 125.0f, "125" },
                                                  { 630.0f, "630" },   { 1600.0f, "1.6k" }, { 2000.0f, "2k" },
                                                  { 16000.0f, "16k" }, { 12345.0f, "12.3k" } };
    for (auto [hz, expected] : cases)
        EXPECT_EQ (AssistEqEditor::frequencyText (hz), juce::String (expected));

    EditorOnScreen e (tenBands());
    EXPECT_EQ (e.editor.bandButtons[0].getButtonText(), "31.25");
    // Band 4 is index 3, whose octave centre is 250 Hz; button and slider labels use the same
    // text.
    EXPECT_EQ (e.editor.bandSliders[3].getTitle(), "Band 4 / 250 Hz gain");
}

TEST (AssistEqEditor, Snapshots)
{
    Settings six;
    // Six bands in use; the last four gains are outside them.
    six.gains = { 3.0f, -2.0f, 1.5f, 4.0f, -5.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    six.lowCutEnabled = true;
    six.lowCutHz = 80.0f;
    EditorOnScreen sixBands (six);
    sixBands.editor.selectedBand = 3;
    sixBands.editor.updateControls();
    const auto sixImage = korvane::test::snapshot (sixBands.editor, "assist-eq-editor-six-bands");
    ASSERT_TRUE (sixImage.isValid());
    EXPECT_EQ (sixImage.getWidth(), 900);

    auto ten = tenBands();
    ten.gains = { -3.0f, 1.0f, 2.5f, -1.5f, 0.0f, 3.0f, -4.0f, 2.0f, 1.0f, -2.0f };
    ten.highCutEnabled = true;
    ten.highCutHz = 12000.0f;
    EditorOnScreen tenBandsOnScreen (ten);
    // The advanced toggle shows the frequency slider before the snapshot is taken.
    OnScreen::click (tenBandsOnScreen.editor.advancedToggle);
    ASSERT_TRUE (tenBandsOnScreen.editor.frequencySlider.isVisible());
    const auto tenImage = korvane::test::snapshot (tenBandsOnScreen.editor, "assist-eq-editor-ten-bands-advanced");
    ASSERT_TRUE (tenImage.isValid());
}
