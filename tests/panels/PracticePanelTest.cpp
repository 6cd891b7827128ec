/*
 * Drives the practice panel in a real window against a real engine, through its backing-track,
 * looper and recorder pages and its metronome and tempo strip. A PracticeRig replaces the panel's
 * desktop seams: the file chooser answers with whatever file the test sets, and folder reveals and
 * usage events are recorded. The clock reads a counter the test advances, so debounce timing is
 * exact. Tests publish engine atomics (play position, looper state, capture state) as the audio
 * thread would, call update() to refresh the panel, then click or type into controls. They then
 * check the atomics, commands and usage events the panel writes.
 */
#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "engine/EngineInspector.h"
#include "engine/PracticeTracks.h"
#include "model/ThemeColour.h"
#include "panels/PracticePanel.h"
#include "support/TempHome.h"

namespace practicePanelTest
{
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using ombrel::PracticePanel;
using ombrel::PracticePlayer;
using ombrel::SessionLooper;

namespace
{
/** A practice panel on screen against a real engine, with its desktop seams, clock and usage
    recorder pointed at the test. */
struct PracticeRig
{
    // Declared first, so it is constructed before the engine and panel and destroyed after them.
    juce::ScopedJuceInitialiser_GUI gui;
    // Holds the tracks the tests write; the folder operator builds files inside it.
    korvane::test::TempFolder folder;
    ombrel::Engine engine;
    std::unique_ptr<PracticePanel> panel;
    std::unique_ptr<OnScreen> screen;

    std::vector<juce::String> events;
    juce::File chosen;
    std::vector<juce::File> revealed;
    // Milliseconds on the panel's clock; tests add to it to step past debounce delays exactly.
    std::uint32_t now = 100000;

    PracticeRig()
    {
        panel = std::make_unique<PracticePanel> (engine, false);
        // Every usage event must be named practice_action and carry a dynamic object with exactly
        // one property. Only its action string is kept, so tests compare the ordered list of
        // action names.
        panel->recordUsage = [this] (const juce::String& name, const juce::var& properties) {
            EXPECT_EQ (name, "practice_action");
            ASSERT_NE (properties.getDynamicObject(), nullptr);
            EXPECT_EQ (properties.getDynamicObject()->getProperties().size(), 1);
            events.push_back (properties["action"].toString());
        };
        // Calls the completion at once with chosen; an empty File stands in for a chooser the
        // player cancelled.
        panel->chooseTrack = [this] (std::function<void (const juce::File&)> completion) { completion (chosen); };
        panel->revealFolder = [this] (const juce::File& f) { revealed.push_back (f); };
        panel->clock = [this] { return now; };
        // Shown only after every seam is set, so no event can reach a panel with unset callbacks.
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~PracticeRig()
    {
        // The window is taken off the desktop and its look and feel detached before the panel it
        // refers to is destroyed.
        screen.reset();
        panel.reset();
    }

    /** Opens `file` through the panel's own button and waits for the player's result. */
    PracticePlayer::Info load (const juce::File& file)
    {
        chosen = file;
        OnScreen::click (panel->backing.open);
        return waitForPlayer();
    }

    PracticePlayer::Info waitForPlayer()
    {
        // Waits up to 60 s for the player to leave preparing, then refreshes the panel so its
        // controls show the result being returned.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return engine.practicePlayer.info().state != PracticePlayer::preparing; }, 60000))
            << "the player is still preparing";
        panel->update();
        return engine.practicePlayer.info();
    }

    // Returns the events so far and leaves the list empty, so each check sees only the events
    // since the previous take.
    std::vector<juce::String> takeEvents() { return std::exchange (events, {}); }
};

using Events = std::vector<juce::String>;

juce::File constantTrack (const juce::File& file, double seconds)
{
    // Writes a track of the given length through the support helper; the tests that use it depend
    // only on its duration.
    return korvane::test::writeConstantTrack (file, 8000.0, 1, seconds, 0.25f);
}
} // namespace

TEST (PracticePanel, TimeText)
{
    struct Case
    {
        double seconds;
        bool tenths;
        const char* text;
    };
    // timeText truncates rather than rounds and clamps negatives to zero. So 75.38 gives 1:15, or
    // 1:15.3 with tenths; 9.99 gives 0:09.9, not 0:10.0; -3.2 and -0.5 give 0:00 and 0:00.0.
    const Case cases[] { { 75.38, false, "1:15" }, { 75.38, true, "1:15.3" }, { -3.2, false, "0:00" },
                         { -0.5, true, "0:00.0" }, { 9.99, true, "0:09.9" },  { 600.0, false, "10:00" },
                         { 0.0, true, "0:00.0" } };
    for (const auto& c : cases)
        EXPECT_EQ (PracticePanel::timeText (c.seconds, c.tenths), c.text) << c.seconds;
}

TEST (PracticePanel, LoadsAndPlaysATrackThroughItsButtons)
{
    PracticeRig rig;
    auto& b = rig.panel->backing;
    auto& player = rig.engine.practicePlayer;
    EXPECT_EQ (b.track.getText(), "Open a backing track");
    EXPECT_EQ (b.hint.getText(), "WAV, AIFF, FLAC, MP3 or OGG / up to six minutes. Your rig stays separate.");
    EXPECT_FALSE (b.play.isEnabled());
    // Speed defaults to 100 and volume to -12 before any track is loaded.
    EXPECT_EQ (b.speed.getValue(), 100.0);
    EXPECT_EQ (b.volume.getValue(), -12.0);

    // A cancelled chooser changes nothing.
    rig.chosen = juce::File();
    // chosen is empty here, so the panel treats the chooser as cancelled: no load starts and no
    // event is recorded.
    OnScreen::click (b.open);
    EXPECT_EQ (player.info().state, PracticePlayer::nothingLoaded);
    EXPECT_TRUE (rig.events.empty());

    const auto info = rig.load (constantTrack (rig.folder / "short.wav", 4.0));
    ASSERT_EQ (info.state, PracticePlayer::ready);
    EXPECT_EQ (rig.takeEvents(), Events { "backing_load" });
    EXPECT_EQ (b.track.getText(), "short");
    EXPECT_EQ (b.open.getButtonText(), "Replace track");
    EXPECT_TRUE (b.play.isEnabled());
    EXPECT_EQ (b.position.getMaximum(), 4.0);
    // A 4 s track is under 10 s, so both the position and the duration show tenths.
    EXPECT_EQ (b.time.getText(), "0:00.0 / 0:04.0") << "tenths for a track under 10 s";
    EXPECT_EQ (b.hint.getText(), "Set A at the start of a phrase, then set B at the end to repeat it.");

    OnScreen::click (b.play);
    EXPECT_TRUE (player.playing.load());
    rig.panel->update();
    EXPECT_EQ (b.play.getButtonText(), "Pause");
    // Pause and then stop both record backing_pause, even though playback was already paused when
    // stop was clicked. Stop also sets position and seekRequest to 0, so the display returns to
    // the start at once.
    OnScreen::click (b.play);
    EXPECT_FALSE (player.playing.load());
    player.position = 2.37;
    OnScreen::click (b.stop);
    EXPECT_EQ (player.position.load(), 0.0);
    EXPECT_EQ (player.seekRequest.load(), 0.0);
    EXPECT_EQ (rig.takeEvents(), (Events { "backing_play", "backing_pause", "backing_pause" }));

    OnScreen::typeIntoSlider (b.volume, "-30");
    EXPECT_EQ (player.levelDb.load(), -30.0f);

    player.position = 2.37;
    rig.panel->update();
    EXPECT_EQ (b.time.getText(), "0:02.3 / 0:04.0");
    // A negative published position still reads 0:00.0, because timeText clamps below zero.
    player.position = -1.0;
    rig.panel->update();
    EXPECT_EQ (b.time.getText(), "0:00.0 / 0:04.0");

    // A longer track: minutes and seconds only.
    ASSERT_EQ (rig.load (constantTrack (rig.folder / "long.wav", 75.38)).state, PracticePlayer::ready);
    player.position = 75.38;
    rig.panel->update();
    // Over 10 s the text drops tenths: 75.38 s at the end reads 1:15 / 1:15.
    EXPECT_EQ (b.time.getText(), "1:15 / 1:15");
}

TEST (PracticePanel, AFailedTrackShowsThePlayersErrorInTheWarningColour)
{
    PracticeRig rig;
    auto& b = rig.panel->backing;
    const auto bad = rig.folder / "broken.wav";
    bad.replaceWithText ("this is not audio");
    const auto info = rig.load (bad);
    ASSERT_EQ (info.state, PracticePlayer::failed);
    ASSERT_TRUE (info.error.isNotEmpty());
    EXPECT_EQ (b.hint.getText(), info.error);
    // The hint is drawn in the colour productColour returns for that value, checked against the
    // label's text colour.
    EXPECT_EQ (b.hint.findColour (juce::Label::textColourId), ombrel::productColour (0xffe8a17d));
    EXPECT_EQ (b.waveform.playerState, PracticePlayer::failed);
    // Each control is cast to Component* so controls of different types fit in one list; every one
    // is disabled after a failed load.
    for (juce::Component* c : { (juce::Component*) &b.play, (juce::Component*) &b.stop, (juce::Component*) &b.setA,
                                (juce::Component*) &b.speed, (juce::Component*) &b.position })
        EXPECT_FALSE (c->isEnabled());

    // The waveform ignores clicks while it has no ready track.
    rig.engine.practicePlayer.seekRequest = -1.0;
    OnScreen::click (b.waveform);
    EXPECT_EQ (rig.engine.practicePlayer.seekRequest.load(), -1.0);
}

// Set A, Set B, Reset A-B and the loop toggle, each driven by a click with the play position set where
// the audio thread would have published it.
TEST (PracticePanel, RepeatSectionRules)
{
    PracticeRig rig;
    auto& b = rig.panel->backing;
    auto& player = rig.engine.practicePlayer;
    ASSERT_EQ (rig.load (constantTrack (rig.folder / "four.wav", 4.0)).state, PracticePlayer::ready);
    rig.takeEvents();

    // With A and B both at 0 there is no section, so reset, the loop toggle and Set B start
    // disabled.
    EXPECT_FALSE (b.reset.isEnabled()) << "nothing to reset at 0 / 0";
    EXPECT_FALSE (b.loop.isEnabled());
    EXPECT_FALSE (b.setB.isEnabled());

    enum Button { setA, setB, reset };
    struct Step
    {
        const char* what;
        Button button;
        double position;
        double a, b;
        bool logged;
        bool loopToggleEnabled, resetEnabled;
    };
    // Set B is refused unless B exceeds A by more than 0.05 s. From A = 0, B at 0.04 or 0.05
    // changes nothing and logs nothing, while 1.0 is taken and logged as loop_set. A at 0.5 is
    // more than 0.05 below B = 1.0, so B stays. A at 0.97 is past 0.95, so B is cleared; reset
    // stays enabled because A is non-zero. After reset, 0.06 is the shortest B accepted.
    const Step steps[] {
        { "B within 0.05 s of A", setB, 0.04, 0.0, 0.0, false, false, false },
        { "B before A's margin", setB, 0.05, 0.0, 0.0, false, false, false },
        { "B after A", setB, 1.0, 0.0, 1.0, true, true, true },
        { "A well before B keeps B", setA, 0.5, 0.5, 1.0, false, true, true },
        { "A at B - 0.05 or beyond clears B", setA, 0.97, 0.97, 0.0, false, false, true },
        { "reset", reset, 0.97, 0.0, 0.0, false, false, false },
        { "the shortest loop", setB, 0.06, 0.0, 0.06, true, true, true },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // The button may have been enabled at the last refresh, before the position moved.
        player.position = 2.0;
        rig.panel->update();
        player.position = s.position;
        // The loop is switched on before each click, so the later check can see whether clearing B
        // switched it off.
        player.loopEnabled = true;
        OnScreen::click (s.button == setA ? (juce::Button&) b.setA : s.button == setB ? (juce::Button&) b.setB : b.reset);
        EXPECT_EQ (player.loopStart.load(), s.a);
        EXPECT_EQ (player.loopEnd.load(), s.b);
        EXPECT_EQ (rig.takeEvents(), s.logged ? Events { "loop_set" } : Events {});
        rig.panel->update();
        EXPECT_EQ (b.loop.isEnabled(), s.loopToggleEnabled);
        EXPECT_EQ (b.reset.isEnabled(), s.resetEnabled);
        // Set B steps leave loopEnabled as forced, so only Set A and reset steps are checked for
        // it.
        if (s.button != setB)
        {
            EXPECT_EQ (player.loopEnabled.load(), s.b > 0.0) << "clearing B switches the loop off";
        }
    }

    player.loopEnabled = false;
    rig.panel->update();
    OnScreen::click (b.loop);
    EXPECT_TRUE (player.loopEnabled.load());
    // The last step left A = 0 and B = 0.06. Truncated to tenths both read 0:00.0, so the hint
    // shows the same time twice.
    EXPECT_EQ (b.hint.getText(), "Repeat section  0:00.0 - 0:00.0");

    player.loopStart = 1.25;
    player.loopEnd = 2.5;
    rig.panel->update();
    // 1.25 truncates to 0:01.2, while 2.5 shows exactly.
    EXPECT_EQ (b.hint.getText(), "Repeat section  0:01.2 - 0:02.5");
    EXPECT_EQ (b.waveform.loopStart, 1.25);
    EXPECT_EQ (b.waveform.loopEnd, 2.5);
    EXPECT_TRUE (b.waveform.loopEnabled);
}

TEST (PracticePanel, DraggingTheSliderSeeksOnReleaseAndTheWaveformSeeksAtOnce)
{
    PracticeRig rig;
    auto& b = rig.panel->backing;
    auto& player = rig.engine.practicePlayer;
    ASSERT_EQ (rig.load (constantTrack (rig.folder / "four.wav", 4.0)).state, PracticePlayer::ready);
    player.seekRequest = -1.0;
    player.position = 0.0;

    // The drag goes from a fifth to three fifths of the slider's width at mid height. On a 4 s
    // track that lands well past 1.5 s.
    const auto y = (float) b.position.getHeight() / 2.0f;
    const auto width = (float) b.position.getWidth();
    OnScreen::press (b.position, { width * 0.2f, y });
    OnScreen::dragTo (b.position, { width * 0.6f, y });
    rig.panel->update();
    EXPECT_EQ (player.seekRequest.load(), -1.0) << "no seek while the slider is held";
    EXPECT_EQ (player.position.load(), 0.0);
    // The refresh skips a held slider; otherwise it would pull the thumb back to the player's
    // position of 0.
    EXPECT_GT (b.position.getValue(), 1.5) << "the refresh leaves a held slider alone";
    OnScreen::release (b.position, { width * 0.6f, y });
    // On release the slider's value is written to both seekRequest and position, which is why the
    // next two checks expect them equal.
    EXPECT_GT (player.seekRequest.load(), 1.5);
    EXPECT_EQ (player.seekRequest.load(), b.position.getValue());
    EXPECT_EQ (player.position.load(), b.position.getValue());

    // The waveform: a click at a quarter of the plot, left of it and right of it.
    const auto plot = b.waveform.plotArea();
    struct Case
    {
        float x;
        double seconds;
    };
    // A quarter of the plot on a 4 s track is 1.0 s. A click 2 px from the left edge, left of the
    // plot, gives 0. A click 2 px from the right edge, right of the plot, gives the full 4.0 s.
    for (const auto& c : { Case { plot.getX() + plot.getWidth() * 0.25f, 1.0 }, Case { 2.0f, 0.0 },
                           Case { (float) b.waveform.getWidth() - 2.0f, 4.0 } })
    {
        player.seekRequest = -1.0;
        OnScreen::click (b.waveform, juce::Point<float> (c.x, plot.getCentreY()));
        EXPECT_NEAR (player.seekRequest.load(), c.seconds, 0.005) << c.x;
        EXPECT_EQ (player.position.load(), player.seekRequest.load());
    }
}

TEST (PracticePanel, QuickSpeedEditsApplyOnceAfterTheLastAndAfterRelease)
{
    PracticeRig rig;
    auto& b = rig.panel->backing;
    auto& player = rig.engine.practicePlayer;
    ASSERT_EQ (rig.load (constantTrack (rig.folder / "four.wav", 4.0)).state, PracticePlayer::ready);
    const auto firstClip = player.info().clipId;

    // Three edits 100 ms apart in one drag along the slider's track.
    const auto y = (float) b.speed.getHeight() / 2.0f;
    const auto track = (float) b.speed.getWidth() - 76.0f;
    // Three slider positions 100 ms apart on the test clock, all within one press, to test
    // debouncing.
    OnScreen::press (b.speed, { track * 0.2f, y });
    rig.now += 100;
    OnScreen::dragTo (b.speed, { track * 0.5f, y });
    rig.now += 100;
    OnScreen::dragTo (b.speed, { track * 0.8f, y });
    const auto chosen = b.speed.getValue();
    EXPECT_GT (chosen, 100.0);

    rig.now += 1000;
    // The timer is called directly rather than waited for. A full second after the last edit, a
    // held slider still causes no re-render, so the clip id is unchanged.
    rig.panel->timerCallback();
    EXPECT_EQ (player.info().clipId, firstClip) << "nothing while the slider is held";
    EXPECT_EQ (player.info().state, PracticePlayer::ready);

    OnScreen::release (b.speed, { track * 0.8f, y });
    // After release one timer tick applies the speed, and the new clip id shows a re-render. The
    // speed is the slider value over 100; for example a chosen 130 gives 1.3.
    rig.panel->timerCallback();
    // The rendition may already be finished here, so what counts is the new clip at the chosen speed.
    const auto info = rig.waitForPlayer();
    ASSERT_EQ (info.state, PracticePlayer::ready);
    EXPECT_NE (info.clipId, firstClip) << "applied once released";
    EXPECT_FLOAT_EQ (info.speed, (float) (chosen / 100.0));
    const auto renderedClip = info.clipId;
    rig.now += 1000;
    // One more tick a second later leaves the clip id as it was, so the change is applied only
    // once.
    rig.panel->timerCallback();
    EXPECT_EQ (player.info().clipId, renderedClip) << "and only once";
    EXPECT_EQ (b.speed.getValue(), chosen);

    // Typed edits: one at once, another 200 ms later; the change waits 350 ms after the last.
    OnScreen::typeIntoSlider (b.speed, "70");
    rig.now += 200;
    OnScreen::typeIntoSlider (b.speed, "60");
    // The second typed value came 200 ms after the first. At 349 ms after it nothing is applied;
    // at 350 ms only the later value, 60, takes effect, so the player ends at 0.6 and 70 is never
    // rendered.
    rig.now += 349;
    rig.panel->timerCallback();
    EXPECT_EQ (player.info().clipId, renderedClip);
    rig.now += 1;
    rig.panel->timerCallback();
    EXPECT_FLOAT_EQ (rig.waitForPlayer().speed, 0.6f);
}

TEST (PracticePanel, LooperTextsAndEnabledStatesFollowTheLooper)
{
    PracticeRig rig;
    auto& l = rig.panel->looper;
    // Tab 1 shows the looper page and hides the backing page's controls; the tab buttons toggle
    // like radio buttons.
    OnScreen::click (rig.panel->header.tabs[1]);
    EXPECT_EQ (rig.panel->currentPage(), 1);
    EXPECT_TRUE (l.record.isVisible());
    EXPECT_FALSE (rig.panel->backing.play.isVisible());
    EXPECT_TRUE (rig.panel->header.tabs[1].getToggleState());
    EXPECT_FALSE (rig.panel->header.tabs[0].getToggleState());

    struct Case
    {
        int state;
        float length;
        const char* record;
        bool playOverdubClear, stop, volume;
        const char* status;
        const char* time;
    };
    // Looper states are raw numbers here. State 4 with no length is the empty looper and asks for
    // a first phrase, while state 4 with 60 s reads Stopped and enables play, overdub and clear.
    // Volume enables only once a length exists, so 3.25 s turns it on and shows 0:03.2 by
    // truncation.
    const Case cases[] {
        { 4, 0.0f, "Record loop", false, false, false, "Ready for your first phrase", "0:00.0" },
        { 1, 0.0f, "Finish loop", false, true, false, "Recording / finish to begin playback", "0:00.0" },
        { 1, 3.25f, "Finish loop", false, true, true, "Recording / finish to begin playback", "0:03.2" },
        { 2, 12.43f, "New loop", true, true, true, "Playing your loop", "0:12.4" },
        { 3, 5.0f, "New loop", true, true, true, "Overdubbing / play to finish layering", "0:05.0" },
        { 4, 60.0f, "New loop", true, true, true, "Stopped", "1:00.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.state) + " / " + juce::String (c.length));
        rig.engine.looper.state = c.state;
        rig.engine.looper.lengthSeconds = c.length;
        rig.panel->update();
        EXPECT_EQ (l.record.getButtonText(), c.record);
        EXPECT_EQ (l.play.isEnabled(), c.playOverdubClear);
        EXPECT_EQ (l.overdub.isEnabled(), c.playOverdubClear);
        EXPECT_EQ (l.clear.isEnabled(), c.playOverdubClear);
        EXPECT_EQ (l.stop.isEnabled(), c.stop);
        EXPECT_EQ (l.volume.isEnabled(), c.volume);
        EXPECT_EQ (l.status.getText(), c.status);
        EXPECT_EQ (l.time.getText(), c.time);
    }
}

TEST (PracticePanel, LooperCommandsAskBeforeLosingALoop)
{
    PracticeRig rig;
    auto& l = rig.panel->looper;
    auto& looper = rig.engine.looper;
    rig.panel->showPage (1);

    // Refreshes, clicks, then swaps the looper's command back to none, so each click's command is
    // read on its own.
    const auto clickAndTake = [&] (juce::Button& button) {
        rig.panel->update();
        OnScreen::click (button);
        return looper.command.exchange (SessionLooper::none);
    };
    // Waits up to 5 s for a showing alert and clicks the named button. It then waits for the alert
    // to close and returns its title, or an empty string if no alert appeared.
    const auto answer = [&] (const char* choice) {
        juce::AlertWindow* alert = nullptr;
        pumpMessagesUntil ([&] { return (alert = korvane::test::findAlert()) != nullptr && alert->isShowing(); }, 5000);
        if (alert == nullptr)
            return juce::String();
        const auto title = alert->getName();
        auto* button = korvane::test::findButton (*alert, choice);
        EXPECT_NE (button, nullptr) << choice;
        if (button != nullptr)
            OnScreen::click (*button);
        EXPECT_TRUE (pumpMessagesUntil ([] { return korvane::test::findAlert() == nullptr; }, 5000))
            << "the confirmation stayed open";
        return title;
    };

    // No loop: record at once.
    EXPECT_EQ (clickAndTake (l.record), SessionLooper::record);
    looper.state = SessionLooper::record;
    looper.lengthSeconds = 2.0f;
    // While recording, the record button finishes the loop and sends play without a confirmation.
    EXPECT_EQ (clickAndTake (l.record), SessionLooper::play) << "finishing a loop never asks";
    EXPECT_EQ (rig.takeEvents(), (Events { "looper_record", "looper_play" }));

    looper.state = SessionLooper::play;
    // With a loop playing, record only opens a confirmation; no command is written until it is
    // answered.
    EXPECT_EQ (clickAndTake (l.record), SessionLooper::none);
    EXPECT_EQ (answer ("Cancel"), "Start a new loop?");
    EXPECT_EQ (looper.command.load(), SessionLooper::none) << "Cancel leaves the loop";
    EXPECT_TRUE (rig.takeEvents().empty());

    EXPECT_EQ (clickAndTake (l.record), SessionLooper::none);
    EXPECT_EQ (answer ("New loop"), "Start a new loop?");
    // The record command appears only after "New loop" is chosen, and the event is logged only
    // then; exchange(0) reads the command and clears it.
    EXPECT_EQ (looper.command.exchange (0), SessionLooper::record);
    EXPECT_EQ (rig.takeEvents(), Events { "looper_record" });

    EXPECT_EQ (clickAndTake (l.clear), SessionLooper::none);
    EXPECT_EQ (answer ("Clear loop"), "Clear this loop?");
    EXPECT_EQ (looper.command.exchange (0), SessionLooper::clear);
    EXPECT_EQ (rig.takeEvents(), Events { "looper_clear" });

    // Play, overdub and stop need no confirmation; of these three only play records a usage event.
    EXPECT_EQ (clickAndTake (l.play), SessionLooper::play);
    EXPECT_EQ (clickAndTake (l.overdub), SessionLooper::overdub);
    EXPECT_EQ (clickAndTake (l.stop), SessionLooper::stop);
    EXPECT_EQ (rig.takeEvents(), Events { "looper_play" });

    // A confirmation answered after the panel closed does nothing.
    EXPECT_EQ (clickAndTake (l.clear), SessionLooper::none);
    ASSERT_TRUE (pumpMessagesUntil ([] { return korvane::test::findAlert() != nullptr; }, 5000))
        << "no confirmation to answer late";
    // The panel is destroyed while its confirmation is open; answering afterwards must leave the
    // command at none.
    rig.screen.reset();
    rig.panel.reset();
    answer ("Clear loop");
    EXPECT_EQ (looper.command.load(), SessionLooper::none);
}

TEST (PracticePanel, FootModeAndTempoGoToTheOwner)
{
    PracticeRig rig;
    std::vector<bool> footModes;
    std::vector<float> tempos;
    rig.panel->onLooperFootModeChanged = [&] (bool on) { footModes.push_back (on); };
    rig.panel->onTempoChanged = [&] (float bpm) { tempos.push_back (bpm); };
    rig.panel->showPage (1);
    EXPECT_FALSE (rig.panel->looper.footMode.getToggleState());
    OnScreen::click (rig.panel->looper.footMode);
    // Foot mode is reported only through the owner's callback, once per click.
    EXPECT_EQ (footModes, std::vector<bool> { true });

    auto& strip = rig.panel->strip;
    EXPECT_EQ (strip.tempo.getValue(), (double) rig.engine.state().bpm);
    OnScreen::typeIntoSlider (strip.tempo, "100");
    EXPECT_EQ (tempos, std::vector<float> { 100.0f });
    // 500 is limited to 240 before it reaches the owner, so a second callback arrives with 240.
    OnScreen::typeIntoSlider (strip.tempo, "500");
    ASSERT_EQ (tempos.size(), 2u);
    EXPECT_EQ (tempos.back(), 240.0f);

    // The tempo box is re-read from the rig on every tenth refresh, never while it has the focus.
    strip.tempo.setValue (150.0, juce::dontSendNotification);
    // Ten refreshes are enough to reach the tenth-refresh re-read, which overwrites the 150 with
    // the rig's tempo.
    for (int i = 0; i < 10; ++i)
        rig.panel->update();
    EXPECT_EQ (strip.tempo.getValue(), (double) rig.engine.state().bpm);
}

TEST (PracticePanel, MetronomeStripWritesTheEngine)
{
    PracticeRig rig;
    auto& strip = rig.panel->strip;
    // The strip opens at 4 beats and -24 dB.
    EXPECT_EQ (strip.beats.getText(), "4 beats");
    EXPECT_EQ (strip.level.getValue(), -24.0);

    OnScreen::click (strip.enabled);
    EXPECT_TRUE (rig.engine.metronomeEnabled.load());
    EXPECT_EQ (rig.takeEvents(), Events { "metronome_toggle" });

    strip.beats.grabKeyboardFocus();
    // Three up presses move from 4 beats to 1, so up lowers the count here. A single beat reads "1
    // beat", not "1 beats".
    OnScreen::key (*rig.panel, juce::KeyPress (juce::KeyPress::upKey));
    OnScreen::key (*rig.panel, juce::KeyPress (juce::KeyPress::upKey));
    OnScreen::key (*rig.panel, juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.engine.metronomeBeatsPerBar.load() == 1; }, 2000));
    EXPECT_EQ (strip.beats.getText(), "1 beat");

    OnScreen::typeIntoSlider (strip.level, "-3");
    EXPECT_EQ (rig.engine.metronomeLevelDb.load(), -6.0f) << "the click stops at -6 dB";

    // A setting written elsewhere (the metronome dialog) shows at the next refresh.
    rig.engine.metronomeBeatsPerBar = 9;
    rig.engine.metronomeEnabled = false;
    rig.engine.metronomeLevelDb = -40.0f;
    rig.panel->update();
    EXPECT_EQ (strip.beats.getText(), "9 beats");
    EXPECT_FALSE (strip.enabled.getToggleState());
    EXPECT_EQ (strip.level.getValue(), -40.0);
}

TEST (PracticePanel, RecorderFollowsTheCaptureState)
{
    PracticeRig rig;
    auto& r = rig.panel->recorder;
    auto& capture = rig.engine.capture;
    std::vector<int> starts;
    rig.panel->onStartRecording = [&] (int seconds) { starts.push_back (seconds); };
    OnScreen::click (rig.panel->header.tabs[2]);
    EXPECT_EQ (r.take.getText(), "60 seconds");

    struct Case
    {
        int state;
        const char* button;
        bool takeEnabled;
        const char* status;
    };
    // Across the three capture states the record button stays enabled and only its label and the
    // status change. The take length is locked while recording or while a save is waiting to be
    // retried.
    const Case cases[] {
        { 0, "Record DI + rig", true, "Ready / paired WAV files and preset saved together" },
        { 1, "Stop recording", false, "Recording both signals... Stop early whenever you need." },
        { 2, "Retry saving recording", false, "Your take is retained. Retry saving to finish." },
    };
    for (const auto& c : cases)
    {
        capture.state.store (c.state, std::memory_order_release);
        rig.panel->update();
        EXPECT_EQ (r.record.getButtonText(), c.button);
        EXPECT_TRUE (r.record.isEnabled());
        EXPECT_EQ (r.take.isEnabled(), c.takeEnabled);
        EXPECT_EQ (r.status.getText(), c.status);
    }

    capture.state = 0;
    rig.panel->update();
    r.take.grabKeyboardFocus();
    // Two up presses move the take length from 60 seconds to the item the owner then receives as
    // 8.
    OnScreen::key (*rig.panel, juce::KeyPress (juce::KeyPress::upKey));
    OnScreen::key (*rig.panel, juce::KeyPress (juce::KeyPress::upKey));
    OnScreen::click (r.record);
    capture.state = 1;
    rig.panel->update();
    // Clicking while recording sets stopRequested and logs recording_stop. In states 0 and 2 the
    // click goes to onStartRecording with the chosen length, hence 8 twice.
    OnScreen::click (r.record);
    EXPECT_TRUE (capture.stopRequested.load());
    capture.state = 2;
    rig.panel->update();
    OnScreen::click (r.record);
    EXPECT_EQ (starts, (std::vector<int> { 8, 8 })) << "the owner starts or retries";
    EXPECT_EQ (rig.takeEvents(), Events { "recording_stop" });

    // The recordings folder in the documents folder, or the documents folder while it does not exist.
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto recordings = documents.getChildFile ("Ombrel Recordings");
    // Before the recordings folder exists the documents folder is revealed; once it is created the
    // next click reveals the recordings folder itself.
    OnScreen::click (r.show);
    ASSERT_TRUE (recordings.createDirectory());
    OnScreen::click (r.show);
    EXPECT_EQ (rig.revealed, (std::vector<juce::File> { documents, recordings }));
    EXPECT_TRUE (documents.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

TEST (PracticePanel, PlaysAnMp3Track)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // MP3 decoding must be registered, or the rest of this test cannot pass.
    ASSERT_NE (formats.findFormatForFileExtension ("mp3"), nullptr) << "the audio library was built without MP3";

    PracticeRig rig;
    const auto mp3 = korvane::test::sourceTree().getChildFile ("tests/fixtures/practice/tone.mp3");
    ASSERT_TRUE (mp3.existsAsFile());
    const auto info = rig.load (mp3);
    ASSERT_EQ (info.state, PracticePlayer::ready) << info.error;
    EXPECT_NEAR (info.duration, 1.0, 0.1);

    auto& engine = rig.engine;
    // The engine runs at 48000 Hz in 512-sample blocks with audio on. Forty blocks are 20480
    // samples, about 0.43 s, which is why the position must pass 0.3.
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 512);
    engine.audioEnabled = true;
    engine.practicePlayer.levelDb = 0.0f;
    OnScreen::click (rig.panel->backing.play);
    korvane::test::DeviceBuffers device (2, 2, 512);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        device.run (engine, 512);
        for (auto sample : device.out[0])
            loudest = std::max (loudest, std::abs (sample));
    }
    EXPECT_GT (engine.practicePlayer.position.load(), 0.3);
    EXPECT_GT (loudest, 0.1f) << "the decoded tone reaches the outputs";
}

TEST (PracticePanel, Snapshots)
{
    PracticeRig rig;
    auto& player = rig.engine.practicePlayer;
    // Six seconds at 8000 Hz of a tone whose envelope swings between 0.3 and 0.9, so the waveform
    // view has visible shape.
    const auto tone = korvane::test::writeTrack (rig.folder / "phrase.wav", 8000.0, 1, 8000 * 6, [] (int, int i) {
        const auto envelope = 0.3f + 0.6f * std::abs (std::sin ((float) i / 8000.0f * 2.1f));
        return envelope * std::sin ((float) i * 0.3f);
    });
    ASSERT_EQ (rig.load (tone).state, PracticePlayer::ready);
    player.loopStart = 1.5;
    player.loopEnd = 4.0;
    player.loopEnabled = true;
    player.position = 2.6;
    rig.panel->update();
    korvane::test::snapshot (*rig.panel, "practice-backing");

    rig.engine.looper.state = SessionLooper::record;
    rig.engine.looper.lengthSeconds = 7.4f;
    OnScreen::click (rig.panel->header.tabs[1]);
    rig.panel->update();
    korvane::test::snapshot (*rig.panel, "practice-looper-recording");

    OnScreen::click (rig.panel->header.tabs[2]);
    const auto image = korvane::test::snapshot (*rig.panel, "practice-record");
    ASSERT_TRUE (image.isValid());
    // The panel snapshot is expected at 960 by 660 pixels.
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 660);
}

} // namespace practicePanelTest
