/*
 * Drives a ToneAssistPanel against a real Engine and checks how its Before/After preview,
 * measurement, suggestion and Apply paths change the engine's State. The ToneAssistOnScreen
 * fixture builds the panel in a window, stops its timer and swaps in a clock the test advances. As
 * a result, polls happen only when a test calls timerCallback, and stall timing is exact. The
 * Apply, preview-change and close callbacks are captured, so each test can tell whether the panel
 * wrote to the engine or reported anything. Audio is fed into the engine by playChordPhrase, and
 * engine.setState stands in for edits made elsewhere while the panel is open.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ChordPhrase.h"
#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "model/Preset.h"
#include "panels/ToneAssistPanel.h"

using korvane::test::OnScreen;
using ombrel::Engine;
using ombrel::State;
using ombrel::ToneAssistPanel;
namespace ParametricEq = ombrel::ParametricEq;

namespace tone_assist_panel_test
{
/** Routing-step id of the Tone Assist EQ voice in graphRig(). */
constexpr int eqStep = 7;

/** A graph rig of one Tone Assist EQ voice played by step 7. */
State graphRig()
{
    State graph;
    // With instanceRouting set, the tests expect a panel opened on step eqStep to edit voices[0]
    // and to leave the root State's own assist bands alone.
    graph.instanceRouting = true;
    State voice;
    voice.instanceEffect = 34;
    graph.voices.push_back (voice);
    // The panel is opened with the step id, not the voice index. AVoiceWhoseStepIsGone passes
    // eqStep + 1 so that no step is found.
    ombrel::RouteStep step;
    step.id = eqStep;
    step.voice = 0;
    graph.routing.push_back (step);
    return graph;
}

/** A Tone Assist panel on a real engine, in a window, polled by the test (its own timer stopped)
    with a millisecond clock the test moves. */
struct ToneAssistOnScreen
{
    // These come first among the members, so the GUI runtime and the edition exist before the
    // engine and panel are built and are torn down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::ScopedEdition edition;
    Engine engine;
    // Milliseconds returned by the panel's clock. Tests add to it to move time between polls.
    double now = 10000.0;
    std::unique_ptr<ToneAssistPanel> panel;
    std::unique_ptr<OnScreen> screen;
    // Each State the panel hands to onApply, in order. Empty means Apply wrote nothing.
    std::vector<State> applied;
    // Counts onPreviewChanged calls. The tests read it as the number of times the preview wrote to
    // or restored the engine.
    int previewChanges = 0;
    int closes = 0;

    explicit ToneAssistOnScreen (bool inputMode, int voice = 0, std::optional<State> rig = {},
                                 int flavor = ombrel::guitar)
        : edition (flavor)
    {
        // The rig is loaded before the panel exists, so the panel starts from its curve and
        // edition. The check catches an engine that refused the rig.
        if (rig)
        {
            engine.setState (*rig);
            EXPECT_EQ (engine.state().instanceRouting, rig->instanceRouting) << "the engine took the rig";
        }
        panel = std::make_unique<ToneAssistPanel> (engine, inputMode, voice);
        // With the timer stopped, polls happen only where a test calls timerCallback, which keeps
        // the progress and stall checks deterministic.
        panel->stopTimer();
        panel->clock = [this] { return now; };
        panel->onApply = [this] (const State& s) { applied.push_back (s); };
        panel->onPreviewChanged = [this] { ++previewChanges; };
        panel->onClose = [this] { ++closes; };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~ToneAssistOnScreen()
    {
        // The screen was built around *panel, so it is released first. Resetting the panel then
        // takes out any live preview, which ClosingTakesThePreviewOut relies on.
        screen.reset();
        panel.reset();
    }

    void play (double seconds, float amplitude = 1.0f) { korvane::test::playChordPhrase (engine, seconds, amplitude); }

    /** Measures a whole 10-second phrase and polls once, as the 15 Hz timer would after it. */
    void measure (float amplitude = 1.0f)
    {
        // Selected ids are seconds, as the progress label test shows for id 20. Id 10 therefore
        // picks a ten-second phrase, which the following play call fills completely.
        panel->duration.setSelectedId (10, juce::sendNotificationSync);
        OnScreen::click (panel->measureButton);
        EXPECT_TRUE (panel->measurement().isMeasuring());
        play (10.0, amplitude);
        // One poll after the full phrase lets the panel see the finished measurement and build its
        // suggestion.
        panel->timerCallback();
    }

    juce::String status() const { return panel->note.getText(); }
};

// A thin wrapper so tests can compare whole curves. ApplyInInputMode passes false to check the
// side that the input-mode panel must not touch.
ParametricEq::Settings curveOf (const State& s, bool input)
{
    return ParametricEq::read (s, input);
}
} // namespace tone_assist_panel_test

using namespace tone_assist_panel_test;

TEST (ToneAssistPanel, BeforeAfterAnEditElsewhereKeepsTheEditAndRestoresOnlyWhatThePreviewWrote)
{
    ToneAssistOnScreen t (false);
    const auto original = t.engine.state();

    // The draft: band 3 up 4 dB, heard with After.
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[2], "4");
    // Clicking After writes the draft into the engine. Only the third band differs from the stored
    // curve, so assist630 is the only value the preview owns.
    OnScreen::click (t.panel->afterButton);
    ASSERT_TRUE (t.panel->previewLive);
    EXPECT_TRUE (t.panel->afterButton.getToggleState());
    EXPECT_FALSE (t.panel->beforeButton.getToggleState());
    EXPECT_EQ (t.engine.state().assist630, 4.0f) << "After is heard";
    EXPECT_EQ (t.previewChanges, 1);

    // Elsewhere (a knob of another effect, and one band of this EQ by MIDI) while the preview plays.
    auto elsewhere = t.engine.state();
    elsewhere.delayMix = 0.5f;
    elsewhere.assist8000 = -2.0f;
    t.engine.setState (elsewhere);

    // Before restores only values the preview itself still holds. delayMix belongs to another
    // effect and assist8000 no longer holds the preview's value, so both stay.
    OnScreen::click (t.panel->beforeButton);
    const auto after = t.engine.state();
    EXPECT_EQ (after.delayMix, 0.5f) << "the other effect's edit survives";
    EXPECT_EQ (after.assist8000, -2.0f) << "a band changed elsewhere keeps its value";
    EXPECT_EQ (after.assist630, original.assist630) << "the preview's band goes back";
    EXPECT_FALSE (t.panel->previewLive);
    EXPECT_TRUE (t.panel->beforeButton.getToggleState());
    EXPECT_EQ (t.previewChanges, 2);
    EXPECT_EQ (t.panel->editor.settings.gains[2], 4.0f) << "the draft stays for another comparison";
    EXPECT_TRUE (t.applied.empty());
}

TEST (ToneAssistPanel, ClosingTakesThePreviewOutButKeepsABandChangedElsewhere)
{
    ToneAssistOnScreen t (false);
    const auto original = t.engine.state();
    OnScreen::click (t.panel->afterButton);
    // Slider edits made after After is on reach the engine at once, so the preview writes both the
    // first and the second band.
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[0], "3");
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[1], "-3");
    ASSERT_EQ (t.engine.state().assist100, 3.0f) << "edits while After is on are heard at once";

    auto midi = t.engine.state();
    // The preview wrote -3 to assist250, and it is now overwritten to 5 from outside, so closing
    // must not pull it back.
    midi.assist250 = 5.0f;
    t.engine.setState (midi);

    t.screen.reset();
    t.panel.reset();
    const auto closed = t.engine.state();
    // assist100 held the preview's 3 dB, so it returns to its original value.
    EXPECT_EQ (closed.assist100, original.assist100);
    EXPECT_EQ (closed.assist250, 5.0f);
}

TEST (ToneAssistPanel, SavingWhileAfterPlaysStoresNoPreviewAlsoInsideAVoice)
{
    struct Case
    {
        bool graph;
        int voice;
    };
    // There are two cases: the root State's EQ with voice 0, and a graph rig whose EQ voice is
    // reached through routing step eqStep.
    for (const auto c : { Case { false, 0 }, Case { true, eqStep } })
    {
        std::optional<State> rig;
        if (c.graph)
        {
            rig = graphRig();
            // Guards that graphRig itself is a loadable preset before the panel test relies on it.
            ASSERT_TRUE (ombrel::Preset::valid (*rig));
        }
        ToneAssistOnScreen t (false, c.voice, rig);
        const auto original = t.engine.state();

        OnScreen::typeIntoSlider (t.panel->editor.bandSliders[5], "-6");
        // The compensation slider's value is previewed as assistLevel alongside the band.
        OnScreen::typeIntoSlider (t.panel->compensation, "-1.5");
        OnScreen::click (t.panel->afterButton);

        const auto live = t.engine.state();
        // In the graph rig the previewed curve is in voices[0]. Otherwise it is on the root State.
        const auto& liveEq = c.graph ? live.voices[0] : live;
        ASSERT_EQ (liveEq.assist8000, -6.0f) << c.voice;
        ASSERT_EQ (liveEq.assistLevel, -1.5f) << c.voice;
        if (c.graph)
        {
            EXPECT_EQ (live.assist8000, original.assist8000) << "the root's own EQ is not the edited one";
        }

        // stateForSaving gets the live engine state with the preview in it and returns it with the
        // preview taken out. Here that equals the state before any edit, while the preview keeps
        // playing.
        const auto saved = t.panel->stateForSaving (live);
        EXPECT_EQ (saved, original) << c.voice;
        EXPECT_TRUE (t.panel->previewLive) << "saving leaves the preview playing";
    }
}

TEST (ToneAssistPanel, APreviewTheEngineAlreadyLostIsNotWrittenBack)
{
    // In input mode the panel edits the inputEq bands, so the fourth slider maps to inputEq1600.
    ToneAssistOnScreen t (true);
    const auto original = t.engine.state();
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[3], "5");
    OnScreen::click (t.panel->afterButton);
    ASSERT_EQ (t.engine.state().inputEq1600, 5.0f);
    ASSERT_EQ (t.previewChanges, 1);

    // The rig went back to its stored curve on its own (an undo), then another effect changed.
    auto undone = original;
    undone.delayTime = 300.0f;
    t.engine.setState (undone);

    OnScreen::click (t.panel->beforeButton);
    EXPECT_EQ (t.previewChanges, 1) << "nothing was written, so nothing changed";
    EXPECT_EQ (t.engine.state(), undone);
    EXPECT_FALSE (t.panel->previewLive);
}

TEST (ToneAssistPanel, BeforeWithoutAPreviewOnlyLeavesAfter)
{
    ToneAssistOnScreen t (false);
    const auto original = t.engine.state();
    // Before with no preview only moves the display off After. The engine is not touched and no
    // preview change is reported.
    OnScreen::click (t.panel->beforeButton);
    EXPECT_EQ (t.previewChanges, 0);
    EXPECT_EQ (t.engine.state(), original);
    EXPECT_FALSE (t.panel->showingAfter);
}

TEST (ToneAssistPanel, TheProgressLabelCountsSecondsOfTheChosenDuration)
{
    ToneAssistOnScreen t (true);
    // The default duration id is 20, that is, a 20-second phrase.
    ASSERT_EQ (t.panel->duration.getSelectedId(), 20);
    OnScreen::click (t.panel->measureButton);
    ASSERT_TRUE (t.panel->measurement().isMeasuring());
    // While measuring, Apply is disabled and Cancel stays enabled.
    EXPECT_FALSE (t.panel->applyButton.isEnabled());
    EXPECT_TRUE (t.panel->cancelButton.isEnabled());

    t.play (7.5);   // 0.375 of 20 s
    t.panel->timerCallback();
    // 7.5 of the 20 seconds are printed with one decimal, and the measurement keeps running.
    EXPECT_EQ (t.panel->progressLabel.getText(), "7.5 / 20 seconds");
    EXPECT_EQ (t.status(), "Move across low and high strings; add a short melody up the neck.");
    EXPECT_TRUE (t.panel->measurement().isMeasuring());
}

TEST (ToneAssistPanel, AMeasurementWithoutProgressForTwoSecondsStopsThoughTheEngineStillMeasures)
{
    ToneAssistOnScreen t (true);
    OnScreen::click (t.panel->measureButton);
    t.play (1.0);
    // The poll at 10500 ms sees the one second of progress. The following stall checks count from
    // this time.
    t.now += 500.0;
    t.panel->timerCallback();
    ASSERT_TRUE (t.panel->measurement().isMeasuring());

    // No audio arrives any more: the engine still reports measuring, the progress stands.
    t.now += 2000.0;
    t.panel->timerCallback();
    EXPECT_TRUE (t.panel->measurement().isMeasuring()) << "exactly 2000 ms is not yet a stall";
    // 12500 ms was exactly 2000 ms without progress. One more millisecond makes 2001 ms. The
    // engine still reports measuring, so the stop comes from the panel's own clock.
    t.now += 1.0;
    ASSERT_TRUE (t.engine.calibrationReadings().measuring);
    t.panel->timerCallback();

    // On the stall the panel also cancels the engine's measurement and re-enables Measure for a
    // new recording.
    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_EQ (t.status(), "Measurement stopped. Check that an audio input is running, then record again.");
    EXPECT_FALSE (t.engine.calibrationReadings().measuring) << "the engine's measurement is cancelled";
    EXPECT_TRUE (t.panel->measureButton.isEnabled());
}

TEST (ToneAssistPanel, AnInputChannelChangeExpiresTheMeasurementAndKeepsTheDraft)
{
    ToneAssistOnScreen t (false);
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[4], "2.5");
    // A snapshot of the manual draft before measuring, to show that the expiry leaves it alone.
    const auto draft = t.panel->editor.settings;
    OnScreen::click (t.panel->measureButton);
    t.play (2.0);
    t.panel->timerCallback();
    ASSERT_TRUE (t.panel->measurement().isMeasuring());

    // Changing the engine's input channel mid-measurement makes the next poll expire the
    // recording, cancel the engine side and disable Suggest.
    t.engine.inputChannel = 1;
    t.panel->timerCallback();

    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_EQ (t.panel->progressLabel.getText(), "Measurement expired after an input change.");
    EXPECT_EQ (t.status(), "The input channel or sample rate changed. Record again for a new suggestion. Your "
                           "manual EQ draft is kept.");
    EXPECT_EQ (t.panel->editor.settings, draft);
    EXPECT_FALSE (t.engine.calibrationReadings().measuring);
    EXPECT_FALSE (t.panel->suggestButton.isEnabled());
}

TEST (ToneAssistPanel, ACompletedMeasurementSuggestsAndAStyleChangeSuggestsAgainAtOnce)
{
    ToneAssistOnScreen t (false);
    // The baseline curve, taken before any measurement.
    const auto untouched = t.panel->editor.settings;

    // Before any measurement a style change does nothing.
    t.panel->styleControls.style.setSelectedId (6, juce::sendNotificationSync);   // Metal
    EXPECT_EQ (t.panel->editor.settings, untouched);
    EXPECT_FALSE (t.panel->suggestion.ok);
    // Back to style id 1, so the measured suggestion starts from it.
    t.panel->styleControls.style.setSelectedId (1, juce::sendNotificationSync);

    t.measure();
    ASSERT_FALSE (t.panel->measurement().isMeasuring());
    ASSERT_TRUE (t.panel->measurement().readings().complete);
    ASSERT_TRUE (t.panel->suggestion.ok) << t.panel->suggestion.message;
    EXPECT_TRUE (t.status().startsWith ("Suggestion ready from "));
    EXPECT_TRUE (t.panel->suggestButton.isEnabled());
    // Kept to show that a later style change recomputes the curve.
    const auto balanced = t.panel->editor.settings;
    EXPECT_EQ (balanced.bandCount, 10);
    EXPECT_FLOAT_EQ ((float) t.panel->compensation.getValue(), t.panel->suggestion.outputCompensationDb);
    EXPECT_EQ (t.engine.state().assist100, 0.0f) << "a suggestion is shown, not played";

    // After a completed measurement, a style change re-suggests from the same readings at once,
    // without recording again.
    t.panel->styleControls.style.setSelectedId (8, juce::sendNotificationSync);   // Jazz
    EXPECT_NE (t.panel->editor.settings.gains, balanced.gains);
    auto jazz = ombrel::ToneAssist::Options {};
    // Combo id 8 stands for style index 7. The panel's result must equal suggest called directly
    // with style 7 on the stored readings.
    jazz.style = 7;
    EXPECT_EQ (t.panel->suggestion.sixBandDb, ombrel::ToneAssist::suggest (t.panel->measurement().readings(), jazz).sixBandDb);
}

TEST (ToneAssistPanel, ARefusedSuggestionShowsItsTextAndTouchesNothing)
{
    ToneAssistOnScreen t (false);
    // A manual draft that a refused suggestion must leave as it is.
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[1], "1.5");
    const auto draft = t.panel->editor.settings;

    t.measure (0.0f);   // silence: complete, but not a usable phrase
    ASSERT_TRUE (t.panel->measurement().readings().complete);
    EXPECT_EQ (t.status(), "The guitar is too quiet. Check the input and play a fuller phrase.");
    EXPECT_EQ (t.panel->editor.settings, draft);

    // Asked again while the draft plays: the preview and the rig stay as they are.
    OnScreen::click (t.panel->afterButton);
    const auto previewing = t.engine.state();
    const auto changes = t.previewChanges;
    // Changing the character asks for a new suggestion from the same silent readings. It is
    // refused again, and the live preview, the engine state and the change count all stay the
    // same.
    t.panel->styleControls.character.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (t.status(), "The guitar is too quiet. Check the input and play a fuller phrase.");
    EXPECT_EQ (t.panel->editor.settings, draft);
    EXPECT_EQ (t.engine.state(), previewing);
    EXPECT_EQ (t.previewChanges, changes);
    EXPECT_TRUE (t.panel->previewLive);
}

TEST (ToneAssistPanel, ApplyInInputModeWritesNoOutputGain)
{
    ToneAssistOnScreen t (true);
    const auto original = t.engine.state();
    // Input mode hides the compensation slider. Apply then keeps outputDb, assistLevel and the
    // Tone Assist curve as they were.
    EXPECT_FALSE (t.panel->compensation.isVisible());
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[0], "2");
    OnScreen::click (t.panel->afterButton);
    // Apply with After live hands exactly one State to onApply, closes once and leaves no preview
    // running.
    OnScreen::click (t.panel->applyButton);

    ASSERT_EQ (t.applied.size(), 1u);
    const auto& s = t.applied.back();
    EXPECT_EQ (s.inputEq100, 2.0f);
    EXPECT_EQ (s.outputDb, original.outputDb);
    EXPECT_EQ (s.assistLevel, original.assistLevel);
    EXPECT_EQ (curveOf (s, false), curveOf (original, false));
    EXPECT_EQ (t.closes, 1);
    EXPECT_FALSE (t.panel->previewLive);
    EXPECT_EQ (t.status(), "EQ applied. The curve stays fixed while you play.");
}

TEST (ToneAssistPanel, ApplyInToneAssistModeTakesTheLevelFromTheCompensationSlider)
{
    ToneAssistOnScreen t (false);
    // The typed -2.5 dB becomes assistLevel in the applied State.
    OnScreen::typeIntoSlider (t.panel->compensation, "-2.5");
    t.panel->editor.settings.outputDb = 4.0f;   // the editor's own output gain is not what Apply writes
    OnScreen::click (t.panel->applyButton);
    ASSERT_EQ (t.applied.size(), 1u);
    EXPECT_EQ (t.applied.back().assistLevel, -2.5f);
}

TEST (ToneAssistPanel, AfterInvalidationOnlyCancelWorks)
{
    ToneAssistOnScreen t (false);
    const auto original = t.engine.state();
    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[0], "3");
    OnScreen::click (t.panel->afterButton);
    // Invalidation restores the preview's band at once and disables every action except Cancel.
    t.panel->invalidatePreview();

    EXPECT_EQ (t.engine.state().assist100, original.assist100);
    EXPECT_EQ (t.status(), "The rig changed. Reopen Tone Assist for the current preset.");
    for (auto* b : { &t.panel->afterButton, &t.panel->applyButton, &t.panel->resetButton, &t.panel->beforeButton,
                     &t.panel->measureButton })
        EXPECT_FALSE (b->isEnabled()) << b->getButtonText();
    // Calling apply() directly, bypassing the disabled button, still writes nothing.
    t.panel->apply();
    EXPECT_TRUE (t.applied.empty());
    EXPECT_TRUE (t.panel->cancelButton.isEnabled());
    // Escape still closes the panel after invalidation.
    OnScreen::key (*t.panel, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (t.closes, 1);
}

// Without its voice the panel shows the root State's curve, and then previews, strips and applies that
// same curve: an Apply that wrote nothing would report a change that never happened.
TEST (ToneAssistPanel, AVoiceWhoseStepIsGoneFallsBackToTheRootState)
{
    auto rig = graphRig();
    rig.assist100 = 2.0f;
    // eqStep + 1 names a step the rig does not have. The panel therefore works on the root State
    // and shows its 2 dB at assist100.
    ToneAssistOnScreen t (false, eqStep + 1, rig);
    const auto original = t.engine.state();
    EXPECT_EQ (t.panel->editor.settings.gains[0], 2.0f) << "the root's curve is shown";

    OnScreen::typeIntoSlider (t.panel->editor.bandSliders[1], "-4");
    OnScreen::click (t.panel->afterButton);
    // The preview lands on the root and leaves voices untouched.
    EXPECT_EQ (t.engine.state().assist250, -4.0f);
    EXPECT_EQ (t.engine.state().voices, original.voices);
    // stateForSaving strips the root preview and gives the original back.
    EXPECT_EQ (t.panel->stateForSaving (t.engine.state()), original);

    // Apply writes the edited root curve: the new -4 dB band plus the root's existing 2 dB, with
    // voices unchanged.
    OnScreen::click (t.panel->applyButton);
    ASSERT_EQ (t.applied.size(), 1u);
    EXPECT_EQ (t.applied[0].assist250, -4.0f);
    EXPECT_EQ (t.applied[0].assist100, 2.0f);
    EXPECT_EQ (t.applied[0].voices, original.voices);
}

TEST (ToneAssistPanel, AnotherEditionsRigIsAManualEq)
{
    State bass;
    // A bass rig loaded under the bass edition. The panel becomes a manual parametric EQ with no
    // measurement.
    bass.product = ombrel::bass;
    ToneAssistOnScreen t (false, 0, bass, ombrel::bass);
    EXPECT_FALSE (t.panel->guitarRig);
    // 684 is the manual layout height, shared with the acoustic snapshot below.
    EXPECT_EQ (t.panel->getHeight(), 684);
    EXPECT_EQ (t.panel->title.getText(), "Parametric EQ");
    EXPECT_FALSE (t.panel->measureButton.isVisible());
    EXPECT_EQ (t.panel->measureButton.getButtonText(), "Manual EQ only");
    // startMeasurement is called directly to show that, even without the button, it starts nothing
    // in the panel or the engine.
    t.panel->startMeasurement();
    EXPECT_FALSE (t.panel->measurement().isMeasuring());
    EXPECT_FALSE (t.engine.calibrationReadings().measuring);
}

TEST (ToneAssistPanel, Snapshots)
{
    {
        // Captures the guitar layout with a suggestion previewed. At 834 high, it is taller than
        // the 684 manual layout.
        ToneAssistOnScreen t (false);
        t.measure();
        ASSERT_TRUE (t.panel->suggestion.ok);
        OnScreen::click (t.panel->afterButton);
        const auto image = korvane::test::snapshot (*t.panel, "tone-assist-guitar-suggestion");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 960);
        EXPECT_EQ (image.getHeight(), 834);
    }
    {
        // Input mode mid-measurement at 7.5 of 20 seconds, matching the progress label test.
        ToneAssistOnScreen t (true);
        OnScreen::click (t.panel->measureButton);
        t.play (7.5);
        t.panel->timerCallback();
        korvane::test::snapshot (*t.panel, "tone-assist-input-measuring");
    }
    {
        // An acoustic rig with two bands set, so the manual layout is captured with a non-flat
        // curve.
        State acoustic;
        acoustic.product = ombrel::acoustic;
        acoustic.assist250 = -3.0f;
        acoustic.assist4000 = 2.5f;
        ToneAssistOnScreen t (false, 0, acoustic, ombrel::acoustic);
        const auto image = korvane::test::snapshot (*t.panel, "tone-assist-acoustic-manual");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getHeight(), 684);
    }
}
