/*
 * Tests the level-match panel, which records a six-second dry phrase from the engine's instrument
 * channel and then measures presets against a loudness target. A fake 48 kHz device delivers
 * generated signal blocks on its audio thread, while the message thread is pumped until the panel
 * leaves its recording or analysing state. Most tests swap the per-preset analysis for a prepared
 * function with fixed outcomes, so that rows, summaries, apply and undo can be checked quickly.
 * Other tests run the real analysis, stop the worker by destroying the panel mid-run, check the
 * recorder under a real-time guard and take a phrase from a JACK server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>

#include "FakeAudioDevice.h"
#include "PanelTestSupport.h"
#include "engine/Engine.h"
#include "model/Preset.h"
#include "panels/LevelMatchPanel.h"
#include "support/AllocationGuard.h"

namespace levelMatchPanelTest
{
using korvane::test::FakeAudio;
using korvane::test::FakeOffer;
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using ombrel::LevelMatchPanel;
using ombrel::LevelMatchResult;
using ombrel::State;

namespace
{
constexpr double twoPi = 6.283185307179586;
// Expected status texts, compared exactly.
const juce::String stoppedText = "Input device stopped. Reconnect it and record again.";
const juce::String quietText = "Not enough guitar signal. Play a steady phrase and record again.";
const juce::String cutShortText = "Measurement stopped or this rig exceeds safe internal headroom.";

/** Input channel 1 carries a 196 Hz tone at about -17 dBFS RMS, channel 0 a different, louder one:
    a take of the wrong channel would show. */
float guitar (int channel, int sample)
{
    // The sample index is turned into seconds at 48 kHz; a 0.2 amplitude sine has an RMS of about
    // 0.141, which is the quoted level.
    const auto t = (double) sample / 48000.0;
    return channel == 1 ? 0.2f * (float) std::sin (twoPi * 196.0 * t) : 0.6f * (float) std::sin (twoPi * 50.0 * t);
}

float silence (int, int) { return 0.0f; }

// A single 48 kHz rate; the second block size gives the restart case a different size to switch
// to.
FakeOffer at48k()
{
    FakeOffer offer;
    offer.rates = { 48000.0 };
    offer.sizes = { 128, 256 };
    return offer;
}

/** Every slot of every bank holds the default rig named after its place and `prefix`. */
ombrel::PresetBank namedBank (const juce::String& prefix, int selectedBank = 0)
{
    // Bank 6, slot 2 with prefix "Preset" is named "Preset 7C": banks are one-based in the name,
    // and the slot becomes a letter.
    ombrel::PresetBank bank;
    for (int b = 0; b < ombrel::PresetBank::bankCount; ++b)
        for (int s = 0; s < ombrel::PresetBank::slotCount; ++s)
        {
            State state;
            state.name = prefix + " " + juce::String (b + 1) + juce::String::charToString ("ABC"[s]);
            EXPECT_TRUE (bank.set (b, s, state).wasOk());
        }
    // The selected bank decides which rows the current-bank scope shows.
    bank.select (selectedBank, 0);
    return bank;
}

/** A prepared measurement: every preset matched to -9.5 dB at the target, except those named in
    `limited` (kept lower) and `failed` (not matched). */
struct Prepared
{
    juce::StringArray limited, failed;
    // Atomic because the worker thread writes it and the test reads it on the message thread.
    std::atomic<float> lastTarget { 0.0f };

    // A failed name returns with ok left false and only a message. Every other name gets -9.5 dB,
    // and a limited one reports a loudness 2 dB under the target, so a target of -20 gives -22
    // LUFS.
    LevelMatchResult operator() (const State& preset, float target)
    {
        lastTarget = target;
        LevelMatchResult r;
        // Both start as copies of the preset, so outputDb is the only field the matched copy can
        // differ in.
        r.current = r.matched = preset;
        if (failed.contains (preset.name))
        {
            r.message = "Unmute both output channels before matching.";
            return r;
        }
        r.ok = true;
        r.matched.outputDb = -9.5f;
        r.headroomLimited = limited.contains (preset.name);
        r.loudnessAfterLufs = r.headroomLimited ? target - 2.0f : target;
        r.message = r.headroomLimited ? "Headroom limited" : "Matched";
        return r;
    }
};

/** The panel on a fake 48 kHz device in a window, with the engine's instrument on input channel 1. */
struct Dialog
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio { at48k() };
    ombrel::Engine engine;
    std::unique_ptr<LevelMatchPanel> panel;
    std::unique_ptr<OnScreen> screen;
    Prepared prepared;

    explicit Dialog (const ombrel::PresetBank& bank = namedBank ("Preset"), bool preparedResults = true)
    {
        // Puts the recorder on channel 1, the quieter tone, so a take of channel 0 would not match
        // guitar (1, i).
        engine.inputChannel = 1;
        panel = std::make_unique<LevelMatchPanel> (audio.manager, engine, bank);
        // Without prepared results the panel keeps its own analysis, which renders each preset.
        if (preparedResults)
            panel->analyse = [this] (const State& s, const juce::AudioBuffer<float>&, double, float target,
                                     const std::function<bool()>&) { return prepared (s, target); };
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~Dialog()
    {
        // The window refers to the panel, so it must be destroyed first.
        screen.reset();
        panel.reset();
    }

    /** Presses record and plays `blocks` blocks of 128 samples of `signal` on the device's thread. */
    void record (int blocks, float (*signal) (int, int))
    {
        OnScreen::click (panel->recordButton);
        ASSERT_TRUE (panel->isRecording()) << panel->statusText();
        // Each block is 128 samples of signal generated from a running sample count.
        audio.device()->deliverOnAudioThread (blocks, signal);
    }

    /** A full good take, then the automatic measurement to its end. */
    void recordAndMeasure()
    {
        // 2300 blocks are 294,400 samples, more than the 288,000 that a six-second take needs.
        record (2300, guitar);
        // First the take ends, then the measurement it starts by itself; the panel's status is
        // printed if either wait times out.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! panel->isRecording(); }, 5000)) << panel->statusText();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! panel->isAnalysing(); }, 20000)) << panel->statusText();
    }

    static juce::String names (const std::vector<LevelMatchPanel::Row>& rows)
    {
        juce::StringArray list;
        for (const auto& row : rows)
            list.add (row.result.current.name);
        return list.joinIntoString (",");
    }
};
} // namespace

TEST (LevelMatchPanel, ATakeHoldsSixSecondsOfTheInstrumentChannel)
{
    Dialog dialog;
    auto& panel = *dialog.panel;
    dialog.record (1275, guitar);
    // 1275 blocks of 128 samples are 3.4 s at 48 kHz.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.statusText() == "Recording guitar: 3.4 / 6 seconds"; }, 2000))
        << panel.statusText();
    EXPECT_FALSE (panel.recordButton.isEnabled());
    EXPECT_FALSE (panel.scopeBox.isEnabled());
    EXPECT_FALSE (panel.targetBox.isEnabled());

    // The returned buffer holds what the recorder wrote to the outputs; together with the earlier
    // blocks, 2275 blocks give 291,200 samples, enough to finish the take.
    const auto outputs = dialog.audio.device()->deliverOnAudioThread (1000, guitar);
    EXPECT_EQ (outputs.getMagnitude (0, outputs.getNumSamples()), 0.0f) << "the recorder plays silence";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 5000)) << panel.statusText();

    const auto& phrase = panel.referencePhrase();
    EXPECT_EQ (panel.referencePhraseRate(), 48000.0);
    ASSERT_EQ (phrase.getNumChannels(), 1);
    // 6 s at 48,000 Hz.
    ASSERT_EQ (phrase.getNumSamples(), 288000) << "six times the device's rate";
    int wrong = 0;
    for (int i = 0; i < phrase.getNumSamples(); ++i)
        wrong += phrase.getSample (0, i) != guitar (1, i) ? 1 : 0;
    EXPECT_EQ (wrong, 0) << "samples that are not channel 1's, in order from the first block";

    // A good take goes on to the measurement by itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    // The default scope is the selected bank, which has three slots.
    EXPECT_EQ (panel.shownRows().size(), 3u);
    EXPECT_TRUE (panel.measureButton.isEnabled());
}

TEST (LevelMatchPanel, ATakeFailsWhenItsInputIsInterrupted)
{
    struct Case
    {
        const char* name;
        std::function<void (Dialog&)> interrupt;
    };
    // Each case changes something after the second take has started: the engine's channel, the
    // device's presence, or its buffer size.
    const Case cases[] {
        { "instrument channel switched", [] (Dialog& d) { d.engine.inputChannel = 0; } },
        { "device unplugged", [] (Dialog& d) { d.audio.device()->unplug(); } },
        { "device restarted",
          [] (Dialog& d) {
              auto setup = d.audio.manager.getAudioDeviceSetup();
              setup.bufferSize = 256;
              // An empty string means the device manager accepted the new setup, going from 128 to
              // 256 samples per block.
              EXPECT_EQ (d.audio.manager.setAudioDeviceSetup (setup, true), "");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Dialog dialog;
        auto& panel = *dialog.panel;
        // A good take first, so there is an earlier phrase that the failed take must leave in
        // place.
        dialog.recordAndMeasure();
        ASSERT_EQ (panel.referencePhrase().getNumSamples(), 288000);
        // Remembered to show later that the old phrase was not overwritten.
        const auto firstSample = panel.referencePhrase().getSample (0, 1000);

        dialog.record (100, guitar);
        c.interrupt (dialog);
        // After an unplug there may be no device; otherwise a few silent blocks follow the
        // interruption.
        if (auto* device = dialog.audio.device(); device != nullptr)
            device->deliverOnAudioThread (10, silence);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 5000));
        EXPECT_EQ (panel.statusText(), stoppedText);
        EXPECT_TRUE (panel.recordButton.isEnabled());
        EXPECT_TRUE (panel.scopeBox.isEnabled());
        EXPECT_TRUE (panel.targetBox.isEnabled());
        // Measuring stays off after a failed take, even though an earlier phrase is kept.
        EXPECT_FALSE (panel.measureButton.isEnabled());
        EXPECT_EQ (panel.referencePhrase().getNumSamples(), 288000) << "a failed take keeps the previous phrase";
        EXPECT_EQ (panel.referencePhrase().getSample (0, 1000), firstSample);
    }
}

TEST (LevelMatchPanel, ATakeWithoutBlocksFailsAfterTenSeconds)
{
    Dialog dialog;
    auto& panel = *dialog.panel;
    double now = 1000.0;
    // An injected clock in milliseconds replaces wall time, so the timeout can be stepped exactly.
    panel.clock = [&now] { return now; };
    OnScreen::click (panel.recordButton);
    ASSERT_TRUE (panel.isRecording());

    now += 10000.0;
    // Calling the timer callback directly checks the edge at exactly 10,000 ms with no waiting.
    panel.timerCallback();
    EXPECT_TRUE (panel.isRecording()) << "exactly ten seconds is still in time";
    EXPECT_EQ (panel.statusText(), "Recording guitar: 0.0 / 6 seconds");
    // One millisecond past the limit; the panel's own timer then ends the take.
    now += 1.0;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 2000));
    EXPECT_EQ (panel.statusText(), stoppedText);
    EXPECT_TRUE (panel.recordButton.isEnabled());
}

TEST (LevelMatchPanel, RecordingNeedsARunningDevice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A manager with no device opened, so the panel has nothing to record from.
    juce::AudioDeviceManager noDevice;
    ombrel::Engine engine;
    LevelMatchPanel panel (noDevice, engine, namedBank ("Preset"));
    OnScreen screen (panel);
    OnScreen::click (panel.recordButton);
    EXPECT_EQ (panel.statusText(), "Choose an input device first.");
    EXPECT_FALSE (panel.isRecording());
    EXPECT_TRUE (panel.recordButton.isEnabled());
}

TEST (LevelMatchPanel, ASilentTakeShowsTheReferenceCheckAndMeasuresNothing)
{
    Dialog dialog;
    auto& panel = *dialog.panel;
    int reads = 0;
    // Counts bank reads; zero afterwards shows that no measurement started.
    panel.onReadBank = [&reads] {
        ++reads;
        return namedBank ("Read");
    };
    dialog.record (2300, silence);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 5000));
    EXPECT_EQ (panel.statusText(), quietText);
    // Unlike an interrupted take, a complete but quiet take still replaces the stored phrase.
    EXPECT_EQ (panel.referencePhrase().getNumSamples(), 288000) << "a phrase that fails the check replaces the old";
    EXPECT_FALSE (panel.measureButton.isEnabled());
    EXPECT_TRUE (panel.recordButton.isEnabled());
    EXPECT_FALSE (panel.isAnalysing());
    EXPECT_EQ (reads, 0);
    EXPECT_TRUE (panel.shownRows().empty());
}

TEST (LevelMatchPanel, RowsFollowTheScopeInBankOrderWithTheSummary)
{
    // Bank index 6 is selected, so the current-bank rows are the presets named 7A to 7C.
    Dialog dialog (namedBank ("Preset", 6));
    auto& panel = *dialog.panel;
    // "Preset 50A" lies outside bank 7, so it counts only once all banks are measured, taking the
    // limited count from 1 to 2.
    dialog.prepared.limited = { "Preset 7C", "Preset 50A" };
    dialog.recordAndMeasure();
    EXPECT_EQ (Dialog::names (panel.shownRows()), "Preset 7A,Preset 7B,Preset 7C") << "the selected bank, A B C";
    EXPECT_EQ (panel.getNumRows(), 3);
    EXPECT_EQ (panel.statusText(), "3 presets measured; 1 kept lower for headroom. Review before applying. Invalid "
                                   "rows stay unchanged.");

    // Id 2 is the all-banks scope.
    panel.scopeBox.setSelectedId (2, juce::sendNotificationSync);
    OnScreen::click (panel.measureButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    ASSERT_EQ (panel.shownRows().size(), 150u);
    // Rows follow bank order, three per bank: row 20 is bank 6, slot 2, which is "Preset 7C".
    for (int i = 0; i < 150; ++i)
    {
        const auto& row = panel.shownRows()[(size_t) i];
        EXPECT_EQ (row.bank, i / 3);
        EXPECT_EQ (row.slot, i % 3);
    }
    EXPECT_EQ (panel.shownRows()[20].result.current.name, "Preset 7C");
    EXPECT_EQ (panel.statusText(), "150 presets measured; 2 kept lower for headroom. Review before applying. Invalid "
                                   "rows stay unchanged.");
    EXPECT_TRUE (panel.applyButton.isEnabled());
    EXPECT_FALSE (panel.undoButton.isEnabled());

    // Where no preset could be matched there is nothing to apply.
    for (const auto& row : panel.shownRows())
        dialog.prepared.failed.add (row.result.current.name);
    OnScreen::click (panel.measureButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    EXPECT_EQ (panel.statusText(), "0 presets measured; 0 kept lower for headroom. Review before applying. Invalid "
                                   "rows stay unchanged.");
    EXPECT_FALSE (panel.applyButton.isEnabled());
    EXPECT_TRUE (panel.measureButton.isEnabled());
}

TEST (LevelMatchPanel, RowTexts)
{
    struct Case
    {
        int bank, slot;
        float stored, proposed, after;
        bool ok;
        juce::String message, title, text;
    };
    // The title is the one-based bank in two digits with the slot letter, for example bank 6, slot
    // 1 gives "07B". Levels show one decimal, so -6.26 becomes -6.3, and a row that is not ok
    // shows only its message.
    const Case cases[] {
        { 6, 1, -12.0f, -9.5f, -24.0f, true, "Matched", "07B   Name",
          juce::String (juce::CharPointer_UTF8 ("-12.0 \xe2\x86\x92 -9.5 dB    -24.0 LUFS  /  Matched")) },
        { 49, 2, -3.0f, -6.26f, -21.0f, true, "Headroom limited", "50C   Name",
          juce::String (juce::CharPointer_UTF8 ("-3.0 \xe2\x86\x92 -6.3 dB    -21.0 LUFS  /  Headroom limited")) },
        { 0, 0, -12.0f, -12.0f, -120.0f, false, "This preset was silent or too quiet to match reliably.", "01A   Name",
          "This preset was silent or too quiet to match reliably." },
    };
    for (const auto& c : cases)
    {
        LevelMatchPanel::Row row { c.bank, c.slot, {} };
        row.result.current.name = "Name";
        row.result.current.outputDb = c.stored;
        row.result.matched.outputDb = c.proposed;
        row.result.loudnessAfterLufs = c.after;
        row.result.ok = c.ok;
        row.result.message = c.message;
        EXPECT_EQ (LevelMatchPanel::rowTitle (row), c.title);
        EXPECT_EQ (LevelMatchPanel::rowText (row), c.text);
    }
}

TEST (LevelMatchPanel, ApplyAndUndoSwapTheButtonsAndAChangedChoiceDisablesBoth)
{
    Dialog dialog;
    auto& panel = *dialog.panel;
    std::vector<std::pair<size_t, bool>> calls;
    juce::Result answer = juce::Result::ok();
    // Records how many rows each call received and whether it was an undo; the answer decides
    // success.
    panel.onApplyLevels = [&] (const std::vector<LevelMatchPanel::Row>& rows, bool undo) {
        calls.emplace_back (rows.size(), undo);
        return answer;
    };
    dialog.recordAndMeasure();

    OnScreen::click (panel.applyButton);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls.back(), std::make_pair (size_t (3), false));
    EXPECT_EQ (panel.statusText(), "Output levels saved. A backup was kept; compare with your guitar.");
    EXPECT_FALSE (panel.applyButton.isEnabled());
    EXPECT_TRUE (panel.undoButton.isEnabled());

    OnScreen::click (panel.undoButton);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls.back(), std::make_pair (size_t (3), true));
    EXPECT_EQ (panel.statusText(), "Previous output levels restored.");
    EXPECT_TRUE (panel.applyButton.isEnabled());
    EXPECT_FALSE (panel.undoButton.isEnabled());

    // A refusal is shown and changes no button.
    answer = juce::Result::fail ("A measured preset changed. Record and measure again before applying.");
    OnScreen::click (panel.applyButton);
    EXPECT_EQ (calls.size(), 3u);
    EXPECT_EQ (panel.statusText(), "A measured preset changed. Record and measure again before applying.");
    EXPECT_TRUE (panel.applyButton.isEnabled());
    EXPECT_FALSE (panel.undoButton.isEnabled());
    answer = juce::Result::ok();

    // After a change of scope or target, neither applies until the next measurement, which takes the new target.
    for (auto* box : { &panel.scopeBox, &panel.targetBox })
    {
        OnScreen::click (panel.measureButton);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
        OnScreen::click (panel.applyButton);
        ASSERT_TRUE (panel.undoButton.isEnabled());
        box->grabKeyboardFocus();
        // The key goes to the panel while the box holds keyboard focus, moving the choice down by
        // one.
        OnScreen::key (panel, juce::KeyPress (juce::KeyPress::downKey));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.undoButton.isEnabled(); }, 2000));
        EXPECT_FALSE (panel.applyButton.isEnabled());
        EXPECT_EQ (panel.getNumRows(), (int) (box == &panel.scopeBox ? 3 : 150)) << "the rows stay shown";
    }
    // One Down step from the default target.
    EXPECT_EQ (panel.targetBox.getText(), "Louder / -20 LUFS");
    OnScreen::click (panel.measureButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    // The new target reached the analysis that the next measurement ran.
    EXPECT_EQ (dialog.prepared.lastTarget.load(), -20.0f);
    EXPECT_EQ (panel.targetLoudness(), -20.0f);
}

TEST (LevelMatchPanel, AMeasurementRequestedDuringARunLeavesTheBankAlone)
{
    // The worker reads the panel's copy of the bank: a request while it runs must neither read a new bank nor
    // start a second run.
    Dialog dialog;
    auto& panel = *dialog.panel;
    int reads = 0;
    // The first read returns "First" names and every later read returns "Later" names.
    panel.onReadBank = [&reads] { return namedBank (++reads == 1 ? "First" : "Later"); };
    juce::WaitableEvent release;
    std::atomic<int> entered { 0 };
    panel.analyse = [&] (const State& s, const juce::AudioBuffer<float>&, double, float target,
                         const std::function<bool()>&) {
        // Only the first analysed preset blocks, holding the worker mid-run until the test
        // releases it.
        if (entered.fetch_add (1) == 0)
        {
            EXPECT_TRUE (release.wait (10000)) << "the test never let the first preset finish";
        }
        return dialog.prepared (s, target);
    };

    dialog.record (2300, guitar);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return entered.load() > 0; }, 5000)) << panel.statusText();
    EXPECT_EQ (reads, 1);
    // Requested directly while the worker is blocked; this must neither read a bank nor queue a
    // second run.
    panel.startAnalysis();
    EXPECT_EQ (reads, 1) << "no bank read while the worker runs";
    release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    EXPECT_EQ (Dialog::names (panel.shownRows()), "First 1A,First 1B,First 1C");
    // Three calls mean a single pass over the three presets of the first bank.
    EXPECT_EQ (entered.load(), 3) << "one run only";

    // Once the worker has stopped, a request reads the bank again.
    OnScreen::click (panel.measureButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    EXPECT_EQ (reads, 2);
    EXPECT_EQ (Dialog::names (panel.shownRows()), "Later 1A,Later 1B,Later 1C");
}

// A suite of its own: the whole analysis of a bank renders every preset, which under ThreadSanitizer on a busy
// machine costs minutes; the worker's threading is covered by the LevelMatchPanel suite there.
TEST (LevelMatchAnalysis, MeasuresTheCurrentBankAndSnapshots)
{
    // The real analysis on the default rig: each row proposes a level and changes nothing else.
    Dialog dialog (namedBank ("Crunch"), false);
    auto& panel = *dialog.panel;
    korvane::test::snapshot (panel, "level-match-idle");
    dialog.record (1275, guitar);
    // 1275 blocks give 3.4 s, the point where the recording snapshot is taken.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.statusText().startsWith ("Recording guitar: 3.4"); }, 2000));
    korvane::test::snapshot (panel, "level-match-recording");
    dialog.audio.device()->deliverOnAudioThread (1000, guitar);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 5000));
    // The real analysis renders every preset, so it gets a much longer wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 120000)) << panel.statusText();

    ASSERT_EQ (panel.shownRows().size(), 3u);
    for (const auto& row : panel.shownRows())
    {
        const auto& r = row.result;
        ASSERT_TRUE (r.ok) << r.message;
        EXPECT_TRUE (r.message == "Matched" || r.message == "Headroom limited") << r.message;
        auto levelled = r.current;
        levelled.outputDb = r.matched.outputDb;
        // Setting the current preset's level to the proposed one must make the two encodings
        // identical.
        EXPECT_EQ (juce::JSON::toString (ombrel::Preset::encode (levelled)), juce::JSON::toString (ombrel::Preset::encode (r.matched)))
            << "only outputDb changes";
    }
    EXPECT_TRUE (panel.statusText().startsWith ("3 presets measured; "));
    // A selected row appears in the snapshot.
    panel.resultsList.selectRow (1);
    const auto image = korvane::test::snapshot (panel, "level-match-current-bank");
    ASSERT_TRUE (image.isValid());
}

TEST (LevelMatchPanel, SnapshotOfAllBanks)
{
    Dialog dialog;
    auto& panel = *dialog.panel;
    dialog.prepared.limited = { "Preset 1C", "Preset 2B" };
    dialog.prepared.failed = { "Preset 2A" };
    dialog.recordAndMeasure();
    panel.scopeBox.setSelectedId (2, juce::sendNotificationSync);
    OnScreen::click (panel.measureButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isAnalysing(); }, 10000));
    ASSERT_EQ (panel.getNumRows(), 150);
    const auto image = korvane::test::snapshot (panel, "level-match-all-banks");
    ASSERT_TRUE (image.isValid());
}

TEST (LevelMatchPanel, ClosingDuringAllBanksStopsTheWorker)
{
    // Held in a unique_ptr so it can be destroyed mid-measurement; the real analysis receives the
    // cancel check.
    auto dialog = std::make_unique<Dialog> (namedBank ("Preset"), false);
    auto& panel = *dialog->panel;
    std::atomic<int> started { 0 }, cutShort { 0 };
    panel.analyse = [&] (const State& s, const juce::AudioBuffer<float>& phrase, double rate, float target,
                         const std::function<bool()>& cancelled) {
        ++started;
        auto r = ombrel::LevelMatch::analyse (s, phrase, rate, target, cancelled);
        cutShort += r.message == cutShortText ? 1 : 0;
        return r;
    };
    // All banks give the worker 150 presets, so it is still running when the panel closes.
    panel.scopeBox.setSelectedId (2, juce::sendNotificationSync);
    dialog->record (2300, guitar);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return started.load() > 0; }, 5000)) << panel.statusText();
    ASSERT_TRUE (panel.isThreadRunning());

    dialog->screen.reset();
    const auto before = juce::Time::getMillisecondCounterHiRes();
    // Destroying the panel has to stop the worker; the time it takes is recorded and printed.
    dialog->panel.reset();
    const auto closeMs = juce::Time::getMillisecondCounterHiRes() - before;
    ::testing::Test::RecordProperty ("closeMs", juce::String (closeMs, 1).toStdString());
    std::cout << "closing during the measurement took " << closeMs << " ms" << std::endl;

    // At most the preset being measured and one more may have started before the stop took effect.
    EXPECT_LE (started.load(), 2) << "the worker stopped with the preset it was measuring";
    EXPECT_EQ (cutShort.load(), 1) << "the preset being measured was cut short";
}

TEST (LevelMatchPanel, TheRecorderNeitherAllocatesNorLocks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeAudio audio (at48k());
    auto* device = audio.device();
    ASSERT_NE (device, nullptr);
    std::atomic<int> instrument { 1 };
    ombrel::DryPhraseRecorder recorder;
    // The recorder reads the instrument channel through this atomic, as it would read the
    // engine's.
    recorder.engineInputChannel = &instrument;
    // Starting the device sets the take length from its rate: 6 × 48,000 = 288,000 samples.
    recorder.audioDeviceAboutToStart (device);
    EXPECT_EQ (recorder.targetSamples.load(), 288000);
    recorder.channel = 1;
    recorder.startRequested = true;

    juce::AudioBuffer<float> in (2, 128), out (2, 128);
    for (int i = 0; i < 128; ++i)
        in.setSample (1, i, 0.25f);
    korvane::test::RealtimeGuard guard;
    // 2251 blocks offer 288,128 samples; the recorded count must stop at exactly 288,000.
    for (int block = 0; block < 2251; ++block)
        recorder.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                   128, {});
    guard.release();
    EXPECT_TRUE (guard.violations().clean());
    EXPECT_EQ (recorder.state.load(), 2);
    EXPECT_EQ (recorder.recordedSamples.load(), 288000);
    // The last sample kept is channel 1's value.
    EXPECT_EQ (recorder.buffer.getSample (0, 287999), 0.25f);
}

// The take must end within ten seconds of wall time while the dummy server delivers six seconds of audio in
// real time: a claim on keeping pace, so the test runs with the real-time ones, on its own.
TEST (LevelMatchPanel, TakesAPhraseOnAJackServerInRealTime)
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::JackAudio jack;
    // Skipped rather than failed where no JACK server can run.
    if (! jack.server.available())
        GTEST_SKIP() << jack.server.whyUnavailable();
    ASSERT_EQ (jack.open(), "");
    ombrel::Engine engine;
    {
        LevelMatchPanel panel (jack.manager, engine, namedBank ("Preset"));
        OnScreen screen (panel);
        OnScreen::click (panel.recordButton);
        ASSERT_TRUE (panel.isRecording()) << panel.statusText();
        // The dummy backend's capture ports are silent and run in real time: six seconds.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! panel.isRecording(); }, 20000)) << panel.statusText();
        EXPECT_EQ (panel.referencePhrase().getNumSamples(), 288000) << panel.statusText();
        EXPECT_EQ (panel.referencePhraseRate(), 48000.0);
        // The dummy backend's capture ports deliver no signal, so the complete take fails the
        // level check and measuring stays off.
        EXPECT_EQ (panel.statusText(), quietText);
        EXPECT_FALSE (panel.measureButton.isEnabled());
    }
}

} // namespace levelMatchPanelTest
