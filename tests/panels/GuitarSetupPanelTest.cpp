/*
 * Tests GuitarSetupPanel on a real Engine through the GuitarOnScreen fixture, which stops the
 * panel's timer and gives it a clock the test moves. Measurements therefore progress only when a
 * test plays audio and calls timerCallback. Every State the panel writes through onStateEdited is
 * recorded and committed to the engine, so tests can count edits and read results from the engine.
 * preparedPhrase supplies a finished measurement without audio. The tests cover which stored
 * references are accepted, how matching and suggestions change the input EQ, what Undo restores,
 * which buttons each verdict enables, how a live measurement ends, stalls or expires, and the
 * layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ChordPhrase.h"
#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "panels/GuitarReference.h"
#include "panels/GuitarSetupPanel.h"

using korvane::test::OnScreen;
using ombrel::CalibrationReadings;
using ombrel::Engine;
using ombrel::GuitarSetupPanel;
using ombrel::State;
namespace ParametricEq = ombrel::ParametricEq;

namespace guitar_setup_panel_test
{
/** A complete, valid phrase: RMS -20 dB, peak -8 dBFS, live output peaks -14 and -15 dBFS, trim and
    master suggestions -4 and -9 dB, and a band balance 6 dB bright at 8 kHz. */
CalibrationReadings preparedPhrase()
{
    // Each field that a readout or suggestion reads back is set here, so the texts checked below
    // follow from these numbers.
    CalibrationReadings r;
    r.complete = true;
    r.signalValid = true;
    r.progress = 1.0f;
    r.inputRmsDb = -20.0f;
    r.inputPeakDb = -8.0f;
    r.suggestedInputTrimDb = -4.0f;
    r.suggestedOutputDb = -9.0f;
    r.output1PeakDb = -14.0f;
    r.output2PeakDb = -15.0f;
    // The six band levels in dB, in the order reference records store them; saving writes them
    // back as -29.0 through -46.0.
    r.eqBandDb = std::array<float, 6> { -29.0f, -27.0f, -31.0f, -36.0f, -44.0f, -46.0f };
    return r;
}

// juce::JSON::parse gives a void var for text it cannot parse, the same value as the "nothing
// stored" case.
juce::var referenceJson (const juce::String& json)
{
    return juce::JSON::parse (json);
}

/** A guitar setup panel on a real engine in a window, polled by the test with a clock it moves;
    every State it writes is recorded and committed to the engine as the workspace would. */
struct GuitarOnScreen
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::ScopedEdition edition { ombrel::guitar };
    Engine engine;
    // Starts well above zero so tests can step it forward. The panel reads time only through its
    // clock function.
    double now = 5000.0;
    std::unique_ptr<GuitarSetupPanel> panel;
    std::unique_ptr<OnScreen> screen;
    std::vector<State> edits;
    std::vector<juce::var> savedReferences;
    int toneAssistRequests = 0;

    explicit GuitarOnScreen (const juce::var& reference = {}, std::function<void (State&)> prepare = {})
    {
        if (prepare)
        {
            auto rig = engine.state();
            prepare (rig);
            engine.setState (rig);
        }
        // The reference goes to the constructor, so whether it is accepted is settled before any
        // measurement.
        panel = std::make_unique<GuitarSetupPanel> (engine, reference);
        // With the timer stopped, the panel polls only when a test calls timerCallback, which puts
        // both elapsed time and delivered audio under the test's control.
        panel->stopTimer();
        panel->clock = [this] { return now; };
        // Committing to the engine as well as recording lets later clicks build on the edited
        // state, and edits.size() counts how often the panel wrote.
        panel->onStateEdited = [this] (const State& s) {
            edits.push_back (s);
            engine.setState (s);
        };
        panel->onReferenceSaved = [this] (const juce::var& record) { savedReferences.push_back (record); };
        panel->onOpenToneAssist = [this] { ++toneAssistRequests; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~GuitarOnScreen()
    {
        // Tears down the window wrapper before the panel it shows, while the engine and GUI
        // initialiser, declared earlier, still exist.
        screen.reset();
        panel.reset();
    }

    juce::String status() const { return panel->status.getText(); }

    void play (double seconds) { korvane::test::playChordPhrase (engine, seconds); }
};
} // namespace guitar_setup_panel_test

using namespace guitar_setup_panel_test;

TEST (GuitarSetupPanel, AStoredReferenceIsHeldOnlyWhenEveryFieldIsAcceptable)
{
    struct Case
    {
        const char* name;
        juce::var record;
        bool accepted;
        const char* shownName;
    };
    auto nanRecord = referenceJson (R"({"name": "nan", "bands": [-30, -30, -30, -30, -30, -30], "inputRmsDb": 0})");
    // JSON has no NaN, so it is set on the parsed object afterwards.
    nanRecord.getDynamicObject()->setProperty ("inputRmsDb", std::numeric_limits<double>::quiet_NaN());
    // Going by these cases, a reference needs exactly six numeric bands from -120 to 24 dB and a
    // numeric inputRmsDb of at most 6. A 30 dB band, a level of 7, a band given as text, a boolean
    // level or NaN rejects it. The name is shown even for a rejected record: a numeric name as its
    // text, a missing one as empty.
    const Case cases[] {
        { "valid", referenceJson (R"({"name": "Strat neck", "bands": [-30, -28.5, -31, -36, -44, -46], "inputRmsDb": -20})"),
          true, "Strat neck" },
        { "limits", referenceJson (R"({"name": 7, "bands": [-120, 24, 0, 0, 0, 0], "inputRmsDb": 6})"), true, "7" },
        { "five bands", referenceJson (R"({"name": "five", "bands": [-30, -30, -30, -30, -30], "inputRmsDb": -20})"),
          false, "five" },
        { "a band of 30 dB", referenceJson (R"({"name": "loud", "bands": [-30, 30, -30, -30, -30, -30], "inputRmsDb": -20})"),
          false, "loud" },
        { "inputRmsDb 7", referenceJson (R"({"name": "hot", "bands": [-30, -30, -30, -30, -30, -30], "inputRmsDb": 7})"),
          false, "hot" },
        { "a band as text", referenceJson (R"({"bands": [-30, "-30", -30, -30, -30, -30], "inputRmsDb": -20})"), false, "" },
        { "level true", referenceJson (R"({"bands": [-30, -30, -30, -30, -30, -30], "inputRmsDb": true})"), false, "" },
        { "level NaN", nanRecord, false, "nan" },
        { "not an object", referenceJson (R"([-30, -30, -30, -30, -30, -30])"), false, "" },
        { "nothing stored", juce::var(), false, "" },
    };
    for (const auto& c : cases)
    {
        GuitarOnScreen t (c.record);
        EXPECT_EQ (t.panel->hasReference, c.accepted) << c.name;
        EXPECT_EQ (t.panel->nameField.getText(), c.shownName) << c.name;
        // Match needs both a held reference and a measurement, so only now does its enabled state
        // follow acceptance.
        t.panel->acceptMeasurement (preparedPhrase());
        EXPECT_EQ (t.panel->matchButton.isEnabled(), c.accepted) << c.name;
    }
}

TEST (GuitarSetupPanel, MatchingTheSameMeasurementGivesTheFlatDefaultCurve)
{
    // Non-default frequency, Q and low-cut settings check that matching resets every EQ setting,
    // not only band gains.
    GuitarOnScreen t ({}, [] (State& s) {
        s.inputEq250 = 4.0f;
        s.inputEqFreq3 = 700.0f;
        s.inputEqQ5 = 3.0f;
        s.inputEqLowCutEnabled = true;
        s.inputEqLowCut = 90.0f;
    });
    t.panel->acceptMeasurement (preparedPhrase());
    // Saving from the same measurement makes reference and measurement identical, so every band
    // difference is 0 dB.
    OnScreen::click (t.panel->saveReferenceButton);
    ASSERT_TRUE (t.panel->hasReference);
    ASSERT_TRUE (t.panel->matchButton.isEnabled());
    OnScreen::click (t.panel->matchButton);

    // Both the engine and the panel's EQ editor must hold the default curve.
    EXPECT_EQ (ParametricEq::read (t.engine.state(), true), ParametricEq::read (State {}, true));
    EXPECT_EQ (t.panel->editor.settings, ParametricEq::read (State {}, true));
    EXPECT_TRUE (t.status().startsWith ("Input EQ matched to your reference, within +/-3 dB per band."));
}

// Matching moves the measured guitar towards the reference: a reference 2 dB stronger at 1600 Hz
// (relative to its level) gives a 2 dB boost there, not a cut.
TEST (GuitarSetupPanel, MatchingBoostsWhereTheReferenceIsStronger)
{
    // Both sides sit at -20 dB RMS, so there is no level offset. The reference's fourth band is
    // -28 against a measured -30, and that +2 dB goes to inputEq1600, while the equal 100 Hz band
    // stays at 0.
    GuitarOnScreen t (referenceJson (R"({"name": "ref", "bands": [-30, -30, -30, -28, -30, -30], "inputRmsDb": -20})"));
    auto flat = preparedPhrase();
    flat.eqBandDb = std::array<float, 6> { -30.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f };
    t.panel->acceptMeasurement (flat);
    OnScreen::click (t.panel->matchButton);
    EXPECT_FLOAT_EQ (t.engine.state().inputEq1600, 2.0f);
    EXPECT_EQ (t.engine.state().inputEq100, 0.0f);
}

TEST (GuitarSetupPanel, SavingAReferenceStoresTheNameTrimmedAndCutToEightyCharacters)
{
    GuitarOnScreen t;
    const auto ninety = juce::String::repeatedString ("abcdefghi ", 9);   // 90 characters
    // Typing goes through the field's input limit, which stops at 80 characters.
    OnScreen::typeInto (t.panel->nameField, ninety);
    EXPECT_EQ (t.panel->nameField.getText().length(), 80) << "the field takes no more than 80";

    // setText bypasses that limit, so the field now holds 93 characters, three of them leading
    // spaces.
    t.panel->nameField.setText ("   " + ninety, juce::dontSendNotification);   // a longer stored name
    auto phrase = preparedPhrase();
    t.panel->acceptMeasurement (phrase);
    OnScreen::click (t.panel->saveReferenceButton);

    ASSERT_EQ (t.savedReferences.size(), 1u);
    const auto& record = t.savedReferences[0];
    // Trimming comes before cutting. The leading spaces and the final space go first (89
    // characters left), then the first 80 stay: eight repeats ending in a space, which the cut
    // keeps.
    EXPECT_EQ (record["name"].toString(), ninety.substring (0, 80));
    // The record keeps the key order name, bands, inputRmsDb, and writes whole numbers with ".0".
    EXPECT_EQ (juce::JSON::toString (record, true),
               R"({"name": ")" + ninety.substring (0, 80)
                   + R"(", "bands": [-29.0, -27.0, -31.0, -36.0, -44.0, -46.0], "inputRmsDb": -20.0})");
    EXPECT_EQ (t.status(), "Reference saved. Use the same phrase when comparing another guitar or pickup.");
    // The saved record reads back as the same reference.
    const auto back = ombrel::GuitarReference::read (record);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->eqBandDb, phrase.eqBandDb);
    EXPECT_EQ (back->inputRmsDb, phrase.inputRmsDb);
}

TEST (GuitarSetupPanel, UndoRestoresOnlyWhatThePanelChangedAndKeepsEditsElsewhere)
{
    // Runs once without and once with the master level applied, since Undo must restore outputDb
    // only in the second run.
    for (const auto applyMaster : { false, true })
    {
        GuitarOnScreen t ({}, [] (State& s) {
            s.inputDb = 1.5f;
            s.inputEq630 = -2.0f;
        });
        const auto original = t.engine.state();
        t.panel->acceptMeasurement (preparedPhrase());
        if (applyMaster)
            OnScreen::click (t.panel->masterButton);
        OnScreen::click (t.panel->trimButton);
        OnScreen::click (t.panel->suggestButton);
        // The trim sets inputDb to the suggested -4 dB, replacing the prepared 1.5.
        ASSERT_EQ (t.engine.state().inputDb, -4.0f);
        ASSERT_NE (ParametricEq::read (t.engine.state(), true), ParametricEq::read (original, true));
        EXPECT_EQ (t.status(), "Local input EQ applied. Fine-tune the six bands or Undo setup to compare. The movable EQ "
                               "pedals remain unchanged.");

        // Edits made straight on the engine, outside the panel, must survive Undo: delayMix in
        // both runs, outputDb unless the panel had set it.
        auto elsewhere = t.engine.state();
        elsewhere.delayMix = 0.45f;
        elsewhere.outputDb = -20.0f;
        t.engine.setState (elsewhere);

        ASSERT_TRUE (t.panel->undoButton.isEnabled());
        OnScreen::click (t.panel->undoButton);
        const auto undone = t.engine.state();
        EXPECT_EQ (undone.inputDb, original.inputDb) << applyMaster;
        EXPECT_EQ (ParametricEq::read (undone, true), ParametricEq::read (original, true)) << applyMaster;
        EXPECT_EQ (undone.delayMix, 0.45f) << applyMaster;
        EXPECT_EQ (undone.outputDb, applyMaster ? original.outputDb : -20.0f)
            << "the master level goes back only when the panel set it";
        EXPECT_FALSE (t.panel->undoButton.isEnabled());
        EXPECT_EQ (t.status(), "Input trim, master and input EQ restored. Other effect settings were kept.");
    }
}

TEST (GuitarSetupPanel, TheTrimAppliesOncePerMeasurementAndWithdrawsTheMasterSuggestion)
{
    GuitarOnScreen t;
    t.panel->acceptMeasurement (preparedPhrase());
    ASSERT_TRUE (t.panel->trimButton.isEnabled());
    OnScreen::click (t.panel->trimButton);
    EXPECT_EQ (t.edits.size(), 1u);
    EXPECT_EQ (t.status(), "Input trim applied. Measure again before applying a master-level suggestion.");
    EXPECT_FALSE (t.panel->trimButton.isEnabled());
    EXPECT_FALSE (t.panel->masterButton.isEnabled());
    // Calling the apply methods directly, past the disabled buttons, still writes nothing, so the
    // edit count stays at 1.
    t.panel->applyInputTrim();
    t.panel->applyMasterLevel();
    EXPECT_EQ (t.edits.size(), 1u);

    // A fresh measurement re-arms both suggestions.
    t.panel->acceptMeasurement (preparedPhrase());
    EXPECT_TRUE (t.panel->trimButton.isEnabled()) << "a new measurement offers it again";
    EXPECT_TRUE (t.panel->masterButton.isEnabled());
}

TEST (GuitarSetupPanel, TheMasterLevelNeedsALiveOutputAboveMinusEighty)
{
    struct Case
    {
        float out1, out2;
        bool enabled;
    };
    // The louder of the two live output peaks must exceed -80 dBFS. -80 itself fails, -81 with -95
    // fails, and -79.9 with -90 passes.
    for (const auto c : { Case { -80.0f, -80.0f, false }, Case { -95.0f, -81.0f, false }, Case { -90.0f, -79.9f, true } })
    {
        GuitarOnScreen t;
        auto phrase = preparedPhrase();
        phrase.output1PeakDb = c.out1;
        phrase.output2PeakDb = c.out2;
        t.panel->acceptMeasurement (phrase);
        EXPECT_EQ (t.panel->masterButton.isEnabled(), c.enabled) << c.out1 << " " << c.out2;
        // Called directly even when disabled. outputDb becomes the suggested -9 only in the
        // enabled case, otherwise it keeps State's default.
        t.panel->applyMasterLevel();
        EXPECT_EQ (t.engine.state().outputDb, c.enabled ? -9.0f : State {}.outputDb);
    }
}

TEST (GuitarSetupPanel, EachMeasurementVerdictHasItsText)
{
    struct Case
    {
        const char* name;
        void (*change) (CalibrationReadings&);
        const char* status;
        bool trimOffered;
    };
    // A clipped or too-quiet input withholds both the trim and saving a reference, while the
    // readout shows the same numbers for every verdict.
    const Case cases[] {
        { "ready", [] (CalibrationReadings&) {},
          "Measurement ready. Apply a level suggestion, save a reference, or suggest an input EQ. No correction is "
          "automatic.",
          true },
        { "clipped", [] (CalibrationReadings& r) { r.clipped = true; },
          "Input clipped. Lower the interface or GE1000 USB send level and record again.", false },
        { "quiet", [] (CalibrationReadings& r) { r.signalValid = false; },
          "Not enough guitar signal. Check the selected input and play a fuller phrase.", false },
    };
    for (const auto& c : cases)
    {
        GuitarOnScreen t;
        auto phrase = preparedPhrase();
        c.change (phrase);
        t.panel->acceptMeasurement (phrase);
        EXPECT_EQ (t.status(), c.status) << c.name;
        EXPECT_EQ (t.panel->trimButton.isEnabled(), c.trimOffered) << c.name;
        EXPECT_EQ (t.panel->saveReferenceButton.isEnabled(), c.trimOffered) << c.name;
        EXPECT_EQ (t.panel->readout.getText(),
                   "Input peak -8.0 dBFS / live output -14.0 dBFS\nSuggested trim -4.0 dB / master -9.0 dB")
            << c.name;
    }
}

TEST (GuitarSetupPanel, AMeasurementThroughTheEngineEndsReadyAndExpiresWithTheInputChannel)
{
    GuitarOnScreen t ({}, [] (State& s) { s.inputEq4000 = 1.5f; });
    // Id 10 gives a 10-second duration, as the readout below confirms. The synchronous
    // notification applies it before the measurement starts.
    t.panel->duration.setSelectedId (10, juce::sendNotificationSync);
    OnScreen::click (t.panel->measureButton);
    ASSERT_TRUE (t.panel->measurement().isMeasuring());
    // The EQ editor is locked while the panel listens.
    EXPECT_FALSE (t.panel->editor.isEnabled());

    // 6.5 seconds through the engine gives the progress readout 6.5 of 10.
    t.play (6.5);
    t.panel->timerCallback();
    EXPECT_EQ (t.panel->readout.getText(), "Listening: 6.5 / 10 seconds");
    EXPECT_EQ (t.status(), "Include your strongest live strum, then leave a short pause.");

    // The remaining 3.5 seconds complete the 10, and the clock moves forward by 100 before the
    // poll that ends the measurement.
    t.play (3.5);
    t.now += 100.0;
    t.panel->timerCallback();
    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_TRUE (t.status().startsWith ("Measurement ready.")) << t.status();
    // The partials add up to 0.307 at most (-10.3 dBFS).
    EXPECT_LE (t.panel->measurement().readings().inputPeakDb, -10.2f);
    // The lower bound shows the chord actually reached the measurement.
    EXPECT_GT (t.panel->measurement().readings().inputPeakDb, -20.0f);
    EXPECT_TRUE (t.panel->trimButton.isEnabled());
    EXPECT_TRUE (t.panel->suggestButton.isEnabled());
    // The EQ in force is noted here, so the check below can show that expiry leaves it alone.
    const auto eq = ParametricEq::read (t.engine.state(), true);

    // Changing the engine's input channel invalidates the measurement on the next poll. Every
    // suggestion button is then disabled, while the manual EQ stays.
    t.engine.inputChannel = 1;
    t.panel->timerCallback();
    EXPECT_EQ (t.panel->readout.getText(), "Measurement expired after an input change.");
    EXPECT_EQ (t.status(), "The input channel or sample rate changed. Record again before using measured level or EQ "
                           "suggestions. Your manual input EQ is kept.");
    for (auto* b : { &t.panel->trimButton, &t.panel->masterButton, &t.panel->saveReferenceButton,
                     &t.panel->suggestButton, &t.panel->matchButton })
        EXPECT_FALSE (b->isEnabled()) << b->getButtonText();
    EXPECT_EQ (ParametricEq::read (t.engine.state(), true), eq);
}

TEST (GuitarSetupPanel, AStalledMeasurementStops)
{
    GuitarOnScreen t;
    OnScreen::click (t.panel->measureButton);
    t.play (1.0);
    t.panel->timerCallback();
    // After one poll with audio, the clock jumps just over 2000 with no new audio. The panel must
    // treat that as a stalled input and stop both its own measurement and the engine's.
    t.now += 2000.5;
    t.panel->timerCallback();
    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_EQ (t.status(), "Measurement stopped. Check that an audio input is running, then record again.");
    EXPECT_FALSE (t.engine.calibrationReadings().measuring);
}

TEST (GuitarSetupPanel, PreviewToneAssistStopsTheMeasurementAndAsksForTheDialog)
{
    GuitarOnScreen t;
    OnScreen::click (t.panel->measureButton);
    // Opening the tone assist stops the running measurement in both panel and engine, and asks the
    // host exactly once through onOpenToneAssist.
    OnScreen::click (t.panel->previewToneAssistButton);
    EXPECT_EQ (t.toneAssistRequests, 1);
    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_FALSE (t.engine.calibrationReadings().measuring);
}

// The advanced row takes its room from the graph, which must stay readable in the panel's own layout.
TEST (GuitarSetupPanel, TheAdvancedRowLeavesAReadableGraph)
{
    GuitarOnScreen t;
    auto& editor = t.panel->editor;
    // Turning the advanced row on without notification and laying out directly checks the tightest
    // layout. The graph must keep at least 96 px and the editor must still end above the reference
    // caption.
    editor.advancedToggle.setToggleState (true, juce::dontSendNotification);
    editor.resized();
    EXPECT_GE (editor.graphArea.getHeight(), 96);
    EXPECT_LE (editor.getBottom(), t.panel->referenceCaption.getY());
}

TEST (GuitarSetupPanel, Snapshot)
{
    GuitarOnScreen t (referenceJson (R"({"name": "Strat neck", "bands": [-30, -28, -31, -36, -44, -46], "inputRmsDb": -20})"));
    t.panel->acceptMeasurement (preparedPhrase());
    // A reference plus a suggested EQ fills both graph and readout, and the image size is pinned
    // at 960 by 870.
    OnScreen::click (t.panel->suggestButton);
    const auto image = korvane::test::snapshot (*t.panel, "guitar-setup-readout");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 870);
}
