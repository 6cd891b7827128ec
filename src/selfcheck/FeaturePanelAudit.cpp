/*
 * Self-checks the Practice and Live set panels against a real Engine and reports each assertion
 * through a callback as a pass flag and a message. run first creates a uniquely named fixture
 * folder and writes a synthetic WAV backing track into it. It then loads the track into the
 * practice player at a reduced speed and waits for preparation. Next it drives one PracticePanel
 * through the control, layout and recording-retry audits, and last it runs an audit on its own
 * LiveSetPanel. Within each audit the checks run in order and build on the state the earlier ones
 * leave. A failed setup step reports and returns at once.
 */
#include "selfcheck/FeaturePanelAudit.h"

#include "engine/Engine.h"
#include "panels/LiveSetPanel.h"
#include "panels/PracticePanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "selfcheck/SelfCheckImages.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace ombrel
{
namespace
{
using Report = std::function<void (bool ok, const juce::String& text)>;

// The sample rate shared by the fixture WAV, the player's prepare call and the capture start.
constexpr double rate = 48000.0;
// Half a second of audio at 48 kHz.
constexpr int backingFrames = 24000;
constexpr int wavBufferBytes = 32768;
// The speed the track is loaded at. The first practice check expects the tempo slider to show it
// as a percentage: 0.65 becomes 65.
constexpr float preparedSpeed = 0.65f;
// The wait for preparation sleeps at most 999 times for 5 ms, about five seconds, before the audit
// gives up.
constexpr int preparationPolls = 1000;
constexpr int preparationPollMs = 5;
// Frames in one simulated callback block, cut down to the room the capture has left.
constexpr int captureBlockFrames = 64;
// The take length that the retry check expects the record button to request.
constexpr int defaultTakeSeconds = 60;

/** Removes the audit's fixture folder on every way out, an exception included. */
struct Cleanup
{
    juce::File folder;

    // Passing false removes symbolic links inside the folder as links and does not follow them.
    ~Cleanup() { folder.deleteRecursively (false); }
};

bool near (double value, double expected)
{
    // A tolerance of 0.00001, so that values passing through sliders and atomics still match
    // targets such as 0.2.
    return std::abs (value - expected) < 0.00001;
}

/** Two tones under a slow swell: enough for the player to decode, render at another speed and draw. */
bool writeBackingTrack (const juce::File& wav)
{
    juce::AudioBuffer<float> buffer (2, backingFrames);
    for (int i = 0; i < backingFrames; ++i)
    {
        const auto frame = static_cast<float> (i);
        // The envelope swings between 0.05 and 0.25, so every sample stays well inside ±1.
        const auto envelope = 0.15f + 0.1f * std::sin (frame / 3000.0f);
        // The left channel carries 220 Hz and the right 330 Hz. The literal 48000 matches `rate`.
        buffer.setSample (0, i, envelope * std::sin (juce::MathConstants<float>::twoPi * 220.0f * frame / 48000.0f));
        buffer.setSample (1, i, envelope * std::sin (juce::MathConstants<float>::twoPi * 330.0f * frame / 48000.0f));
    }

    auto stream = std::make_unique<juce::FileOutputStream> (wav, wavBufferBytes);
    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    // On failure the unique_ptr still owns the stream and destroys it on return.
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns and closes it
    writer->writeFromAudioSampleBuffer (buffer, 0, backingFrames);
    return true;
}

/** One block of the device callback's recording tap, with a stop request arriving during the block. */
void feedStoppedCaptureBlock (DiagnosticCapture& capture)
{
    // Only a capture in the recording state takes samples. In any other state the block writes
    // nothing and still sets the stop request.
    const bool recording = capture.state.load() == DiagnosticCapture::recording;
    // pendingCount is set before the samples are written. With 30 frames of room left, only 30 are
    // written, not 64.
    capture.pendingCount = recording ? std::min (capture.capacity - capture.position, captureBlockFrames) : 0;
    const auto n = capture.pendingCount;
    for (int k = 0; k < n; ++k)
    {
        capture.buffer.setSample (0, capture.position + k, 0.125f);
        capture.buffer.setSample (1, capture.position + k, 0.25f);
        capture.buffer.setSample (2, capture.position + k, -0.5f);
    }

    // The stop is requested after the samples are written but before position advances, so the
    // block lands mid-way through a stop.
    capture.stopRequested = true;

    if (recording)
    {
        capture.position += n;
        capture.pendingCount = 0;
        // stopRequested is now true, so a recording capture always ends here as finished, with
        // this block counted.
        if (capture.position >= capture.capacity || capture.stopRequested.load())
            capture.state = DiagnosticCapture::finished;
    }
}

/** Clicks a toggle the way a user would: the state first, then its action. */
void toggleOnAndClick (juce::Button& button)
{
    // dontSendNotification means setting the state does not run the click handler, so onClick is
    // called directly to run the action exactly once.
    button.setToggleState (true, juce::dontSendNotification);
    button.onClick();
}

bool visibleChildrenFit (const juce::Component& panel)
{
    // Hidden children are skipped, and only direct children are examined, not their descendants.
    for (auto* child : panel.getChildren())
        if (child->isVisible()
            && (child->getWidth() <= 0 || child->getHeight() <= 0 || ! panel.getLocalBounds().contains (child->getBounds())))
            return false;
    return true;
}

/** Checks 4 to 19: seeking, tempo, the A-B repeat, the looper and the metronome strip. */
void auditPracticeControls (const Report& report, Engine& engine, PracticePanel& panel)
{
    auto& player = engine.practicePlayer;
    auto& backing = panel.backing;

    // Relies on run having loaded the track at preparedSpeed before the panel was built.
    report (backing.speed.getValue() == 65.0,
            "Reopening Practice shows the actual prepared tempo instead of 100 percent");

    // A seekRequest of -1 means no seek was asked for, so each seek check resets it first.
    player.seekRequest = -1.0;
    backing.position.setValue (0.2, juce::sendNotificationSync);
    report (near (player.seekRequest.load(), 0.2), "Keyboard and accessible playback-position changes request a seek");

    player.seekRequest = -1.0;
    // Setting the player's position by hand stands in for playback progress. update must mirror it
    // without asking for a seek.
    player.position = 0.3;
    panel.update();
    report (near (backing.position.getValue(), 0.3) && player.seekRequest.load() == -1.0,
            "Playback polling updates the timeline without requesting a seek");

    // The 80 is still pending after update, so the poll must not overwrite it with the player's
    // 65.
    backing.speed.setValue (80.0, juce::sendNotificationSync);
    panel.update();
    report (backing.speed.getValue() == 80.0 && SelfCheckAccess::pendingSpeedChangeAt (panel) != 0,
            "Pending keyboard tempo edit survives status polling");

    // Drag end seeks to the slider's current value, 0.3, which the previous poll set.
    backing.position.onDragEnd();
    report (near (player.seekRequest.load(), 0.3), "Mouse drag-end seeking remains available");

    backing.waveform.onSeek (0.4);
    report (near (player.seekRequest.load(), 0.4), "Waveform scrubbing seeks through the same accessible timeline");

    // No audio callback runs, so this passes only if the waveform seek itself set player.position
    // to 0.4.
    panel.update();
    report (near (backing.position.getValue(), 0.4) && near (player.position.load(), 0.4),
            "Paused waveform seek remains visible during status polling before the next audio callback");

    report (backing.position.getTitle().isNotEmpty() && backing.speed.getTitle().isNotEmpty(),
            "Practice position and tempo sliders expose meaningful accessible names");

    // A at 0.1 and B at 0.35 form a valid section.
    player.position = 0.1;
    backing.setA.onClick();
    player.position = 0.35;
    backing.setB.onClick();
    report (backing.loop.isEnabled() && near (player.loopStart.load(), 0.1) && near (player.loopEnd.load(), 0.35),
            "A and B markers enable a valid phrase repeat section");

    // Moving A to 0.4 puts it past B at 0.35.
    player.position = 0.4;
    backing.setA.onClick();
    report (! backing.loop.isEnabled() && player.loopEnd.load() == 0.0 && ! player.loopEnabled.load(),
            "Moving A beyond B clears an invalid repeat instead of leaving an inverted loop active");

    bool footModeRecorded = false;
    panel.onLooperFootModeChanged = [&footModeRecorded] (bool on) { footModeRecorded = on; };
    toggleOnAndClick (panel.looper.footMode);
    report (footModeRecorded, "Looper footswitch mode reaches its settings owner callback");

    // Puts the looper into record with a 0.25 s length, then polls, so the button reads "Finish
    // loop" before it is pressed.
    engine.looper.state = SessionLooper::record;
    engine.looper.lengthSeconds = 0.25f;
    panel.update();
    panel.looper.record.onClick();
    report (panel.looper.record.getButtonText() == "Finish loop" && engine.looper.command.load() == SessionLooper::play,
            "Finish loop publishes playback instead of replacing the recording in progress");

    panel.looper.volume.setValue (-15.0, juce::sendNotificationSync);
    report (engine.looper.levelDb.load() == -15.0f, "Looper playback volume updates its own signal path");

    // The strip is enabled, then set to three beats per bar and -30 dB, and each value is read
    // back from the engine's atomics.
    toggleOnAndClick (panel.strip.enabled);
    panel.strip.beats.setSelectedId (3, juce::sendNotificationSync);
    panel.strip.level.setValue (-30.0, juce::sendNotificationSync);
    report (engine.metronomeEnabled.load() && engine.metronomeBeatsPerBar.load() == 3
                && engine.metronomeLevelDb.load() == -30.0f,
            "Practice metronome controls reach the existing device-only click");

    // The tempo reaches only the callback; this check never reads the engine's tempo.
    float tempoRecorded = 0.0f;
    panel.onTempoChanged = [&tempoRecorded] (float bpm) { tempoRecorded = bpm; };
    panel.strip.tempo.setValue (96.0, juce::sendNotificationSync);
    report (tempoRecorded == 96.0f, "Practice BPM delegates through its preset owner instead of rewriting engine state");

    report (panel.recorder.take.indexOfItemId (8) >= 0, "Eight-second original-input takes remain available");
}

/** Checks 20 to 46: each page at each size fits, keeps the footer gap and is captured. */
void auditPracticeLayout (const Report& report, PracticePanel& panel, const juce::File& folder)
{
    // Three sizes times three pages give nine layouts, each with three checks, which makes the 27
    // checks numbered 20 to 46.
    for (const auto size : { juce::Point<int> (760, 600), juce::Point<int> (960, 660), juce::Point<int> (1120, 700) })
    {
        panel.setSize (size.x, size.y);
        const auto sizeText = juce::String (size.x) + "x" + juce::String (size.y);

        for (int page = 0; page < 3; ++page)
        {
            panel.showPage (page);
            panel.update();

            report (visibleChildrenFit (panel), "Every visible Practice control fits at " + sizeText + " page " + juce::String (page));

            const auto card = SelfCheckAccess::practiceContentCard (panel);
            const auto strip = SelfCheckAccess::practiceMetronomeStrip (panel);
            // The metronome strip must begin 12 px below the content card and end 24 px above the
            // panel's bottom edge.
            report (strip.getY() == card.getBottom() + 12 && strip.getBottom() == panel.getHeight() - 24,
                    "Practice content and metronome retain a consistent footer gap");

            // Screenshots are written to the caller's folder rather than the fixture folder, so
            // Cleanup leaves them in place.
            const auto png = folder.getChildFile ("practice-" + sizeText + "-page-" + juce::String (page) + ".png");
            report (writeSnapshotPng (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), png),
                    "Practice responsive audit saves its actual component screenshot");
        }
    }
}

/** Checks 47 to 51: a finished take that was not saved can be retried without losing it. */
void auditRecordingRetry (const Report& report, Engine& engine, PracticePanel& panel, const juce::File& fixtures)
{
    auto& capture = engine.capture;
    auto& recorder = panel.recorder;
    panel.setSize (960, 660);
    panel.showPage (2);

    // A start is attempted only from idle, so a retained take can never be restarted over.
    const auto startCapture = [&capture] {
        return capture.state.load() == DiagnosticCapture::idle && capture.start (rate, 1);
    };
    report (startCapture(), "Practice retry audit starts an isolated capture");

    // One block with a stop arriving mid-way leaves the capture finished but not yet saved.
    feedStoppedCaptureBlock (capture);
    panel.update();
    report (capture.state.load() == DiagnosticCapture::finished && recorder.record.isEnabled()
                && recorder.record.getButtonText() == "Retry saving recording" && ! recorder.take.isEnabled(),
            "Completed unsaved capture exposes enabled Practice retry while locking duration");

    int requests = 0;
    int requestedSeconds = 0;
    bool startedAnother = false;
    // Counts each request and tries a new capture only when idle. Because the take is finished,
    // startedAnother must stay false and the capture must stay finished.
    panel.onStartRecording = [&] (int seconds) {
        ++requests;
        requestedSeconds = seconds;
        if (capture.state.load() == DiagnosticCapture::idle)
            startedAnother = startCapture();
    };
    recorder.record.onClick();
    report (requests == 1 && requestedSeconds == defaultTakeSeconds && ! startedAnother
                && capture.state.load() == DiagnosticCapture::finished,
            "Practice retry forwards one owner callback without replacing the retained capture");

    // The save goes into the fixture folder, which Cleanup removes. The next poll must treat it as
    // a completed save.
    report (capture.save (fixtures.getChildFile ("retained-capture"), {}).wasOk(),
            "Capture remains saveable after the Practice retry request");

    panel.update();
    report (recorder.record.isEnabled() && recorder.record.getButtonText() == "Record DI + rig" && recorder.take.isEnabled(),
            "Successful save restores Practice recording and duration controls");
}

/** Checks 52 to 65: renaming, replacing, capturing, reordering and removing songs and scenes, with saves that
    succeed and saves that fail. */
void auditLiveSet (const Report& report, const Engine& engine)
{
    // The panel's capture function returns this preset for both replace and capture, and checks
    // recognise it by its name.
    State replacement;
    replacement.name = "Captured replacement";

    LiveSet fixture;
    fixture.name = "My setlist";
    fixture.product = ProductFlavor::guitar;
    fixture.songs = { LiveSong { "Opening", { LiveScene { "Intro", {} }, LiveScene { "Lead", {} } } },
                      LiveSong { "Closing", { LiveScene { "Chorus", {} } } } };

    // savesFail switches the save callback between success and failure, so each edit is tried both
    // ways. A failed save must roll the panel back.
    bool savesFail = false;
    LiveSetPanel panel (fixture, [replacement] { return replacement; });
    panel.onSave = [&savesFail] (const LiveSet&) {
        return savesFail ? juce::Result::fail ("Fixture save failure") : juce::Result::ok();
    };

    // Scene box ids start at 1, so id 2 is the scene at index 1.
    const auto selectedId = [&panel] { return panel.sceneBox.getSelectedId(); };
    // Maps the selected song and scene id to the model entry. It gives null when either index is
    // out of range, for example once every song has been removed.
    const auto selectedScene = [&panel, &selectedId]() -> const LiveScene* {
        const auto& songs = panel.liveSet().songs;
        const auto songIndex = panel.selectedSongIndex();
        if (songIndex < 0 || songIndex >= (int) songs.size())
            return nullptr;
        const auto& scenes = songs[(size_t) songIndex].scenes;
        const auto sceneIndex = selectedId() - 1;
        return sceneIndex >= 0 && sceneIndex < (int) scenes.size() ? &scenes[(size_t) sceneIndex] : nullptr;
    };
    const auto sceneNamed = [&selectedScene] (const juce::String& name) {
        const auto* scene = selectedScene();
        return scene != nullptr && scene->name == name;
    };
    const auto firstSongScenes = [&panel] {
        return panel.liveSet().songs.empty() ? 0 : (int) panel.liveSet().songs.front().scenes.size();
    };
    // Sets the text without a change message and then commits it with Return, the way a typed name
    // is confirmed.
    const auto enter = [] (juce::TextEditor& editor, const juce::String& text) {
        editor.setText (text, false);
        editor.onReturnKey();
    };

    panel.sceneBox.setSelectedId (2, juce::sendNotificationSync);
    enter (panel.sceneNameEditor, "Solo");
    report (selectedId() == 2 && sceneNamed ("Solo"), "Renaming the selected lead scene retains that scene selection");

    // Replace acts on the selected scene, id 2, the one that was just renamed.
    panel.replaceScene.onClick();
    {
        const auto& scenes = panel.liveSet().songs.front().scenes;
        report (scenes.size() >= 2 && scenes[1].preset.name == replacement.name && scenes[0].preset.name != replacement.name,
                "Replace after rename updates Lead and leaves Intro unchanged");
    }

    savesFail = true;
    enter (panel.sceneNameEditor, "Failed edit");
    report (selectedId() == 2 && panel.sceneNameEditor.getText() == "Solo" && sceneNamed ("Solo"),
            "Failed scene save restores the name and current selection");

    panel.captureScene.onClick();
    report (firstSongScenes() == 2 && selectedId() == 2, "Failed scene capture preserves the existing set and selected scene");

    savesFail = false;
    panel.captureScene.onClick();
    report (firstSongScenes() == 3 && selectedId() == 3, "Capturing a new scene selects the newly captured sound");

    enter (panel.songNameEditor, "Opening renamed");
    report (selectedId() == 3, "Renaming a song retains its selected scene");

    // The first song moves to index 1, and its third scene must still hold the captured
    // replacement.
    panel.moveDown.onClick();
    {
        const auto* scene = selectedScene();
        report (panel.selectedSongIndex() == 1 && selectedId() == 3 && scene != nullptr
                    && scene->preset.name == replacement.name,
                "Song reorder retains the song and scene identities");
    }

    // Rows are indexed from 0 but labelled from 1, so row 1, the moved song, reads "2.".
    report (panel.getNameForRow (1) == "2. Opening renamed", "Live song rows expose song names rather than generic Row numbers");

    // Removes the selected third scene, leaving Intro and Solo.
    panel.removeButton.onClick();
    report (selectedId() == 2 && sceneNamed ("Solo"), "Deleting the last scene selects the adjacent remaining scene");

    panel.sceneBox.setSelectedId (1, juce::sendNotificationSync);
    panel.removeButton.onClick();
    report (selectedId() == 1 && sceneNamed ("Solo"), "Deleting the first scene selects the next scene at the same index");

    savesFail = true;
    enter (panel.setNameEditor, "Rejected title");
    report (panel.setNameEditor.getText() == "My setlist" && panel.liveSet().name == "My setlist",
            "Failed setlist rename restores the visible title as well as persisted model");

    savesFail = false;
    // At this point both songs hold one scene each, and these two removals must leave no song at
    // all.
    panel.removeButton.onClick();
    panel.removeButton.onClick();
    report (panel.liveSet().songs.empty() && panel.songNameEditor.isEmpty() && panel.sceneNameEditor.isEmpty()
                && ! panel.recallScene.isEnabled() && ! panel.replaceScene.isEnabled() && ! panel.removeButton.isEnabled()
                && ! panel.sceneBox.isEnabled(),
            "Removing all songs clears stale fields and disables scene actions");

    panel.addSong.onClick();
    report (panel.liveSet().songs.size() == 1 && panel.selectedSongIndex() == 0 && selectedId() == 1
                && panel.recallScene.isEnabled(),
            "An empty setlist can capture and select a new first song");

    // Checked after every panel action has run.
    report (! engine.audioEnabled.load(), "Panel interaction checks keep device monitoring disabled");
}
} // namespace

void FeaturePanelAudit::run (const std::function<void (bool ok, const juce::String& text)>& report, const juce::File& folder)
{
    // A fresh Uuid gives each run its own folder, so runs never share fixtures.
    const auto fixtures = folder.getChildFile ("ombrel-panel-audit-" + juce::Uuid().toString());
    const auto created = fixtures.createDirectory();
    report (created.wasOk(), "Panel audit creates its own writable fixture");
    if (created.failed())
        return;

    // Declared only after the folder exists, and from here on every return deletes it.
    const Cleanup cleanup { fixtures };

    const auto backingTrack = fixtures.getChildFile ("backing.wav");
    const bool written = writeBackingTrack (backingTrack);
    report (written, "Panel audit writes a short backing fixture");
    if (! written)
        return;

    // The engine lives until run returns, which outlives both panels that refer to it.
    const auto engine = std::make_unique<Engine>();
    auto& player = engine->practicePlayer;
    player.prepare (rate);
    // Playback stays off, so only the audit moves the position.
    player.playing = false;
    player.load (backingTrack, preparedSpeed);

    // The player prepares the track on its own thread; no audio runs, so the audit waits for it here.
    for (int polls = 1; player.info().state == PracticePlayer::preparing && polls < preparationPolls; ++polls)
        juce::Thread::sleep (preparationPollMs);
    report (player.info().state == PracticePlayer::ready, "Panel audit backing preparation completes");
    if (player.info().state != PracticePlayer::ready)
        return;

    {
        // The braces destroy the Practice panel before the Live set audit builds a panel of its
        // own.
        PracticePanel panel (*engine, false);
        auditPracticeControls (report, *engine, panel);
        // The layout audit takes the caller's folder, while the retry audit saves into the
        // fixtures.
        auditPracticeLayout (report, panel, folder);
        auditRecordingRetry (report, *engine, panel, fixtures);
    }

    auditLiveSet (report, *engine);
}

} // namespace ombrel
