/*
 * Carries out the practice panel's control handlers and its refresh from the engine. Handlers
 * write the engine's practice player, looper, capture and metronome atomics directly and report a
 * named action through usage(). update() reads those same atomics back into every control, from
 * the 10 Hz timer and right after each A-B edit. A speed change waits in pendingSpeedAt until
 * timerCallback finds it due with the slider released, and meanwhile the refresh leaves the speed
 * slider as the user set it.
 */
#include "engine/Engine.h"
#include "model/ThemeColour.h"
#include "panels/PracticePanel.h"

// The practice panel's control handlers and its refresh from the engine.

namespace ombrel
{
namespace
{
/** The shortest A-B section the player repeats, in seconds. */
constexpr double minimumLoop = 0.05;
// Hint text colours: the first for a failed load, the second for every other hint.
constexpr std::uint32_t failureColour = 0xffe8a17d;
constexpr std::uint32_t mutedColour = 0xff9eacc2;
} // namespace

// Whole seconds are split into minutes and zero-padded seconds, so 75.37 with tenths gives
// "1:15.3" and without gives "1:15".
juce::String PracticePanel::timeText (double seconds, bool tenths)
{
    // A negative time becomes 0, and its tenths clamp to 0 as well: -3.2 gives "0:00.0".
    const auto whole = std::max (0, (int) seconds);
    auto text = juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    if (tenths)
        text << "." << juce::jlimit (0, 9, (int) ((seconds - whole) * 10.0));
    return text;
}

void PracticePanel::usage (const char* action)
{
    if (! recordUsage)
        return;
    // The var takes the object and holds it by reference count, so the unique_ptr only gives up
    // ownership at the call.
    auto properties = std::make_unique<juce::DynamicObject>();
    properties->setProperty ("action", juce::String (action));
    recordUsage ("practice_action", juce::var (properties.release()));
}

//==================================================================================================
// Backing track

void PracticePanel::openTrack()
{
    if (! chooseTrack)
        return;
    // The chooser may finish after the panel is gone; the SafePointer then reads null and the
    // choice is dropped.
    chooseTrack ([safe = juce::Component::SafePointer<PracticePanel> (this)] (const juce::File& file) {
        if (safe != nullptr)
            safe->trackChosen (file);
    });
}

void PracticePanel::trackChosen (const juce::File& file)
{
    // A cancelled chooser passes a non-existent file, which loads nothing and records no usage.
    if (! file.existsAsFile())
        return;
    usage ("backing_load");
    // The speed slider is in percent, so 85 loads the track at a factor of 0.85.
    engine.practicePlayer.load (file, (float) (backing.speed.getValue() / 100.0));
}

void PracticePanel::togglePlay()
{
    const auto wasPlaying = engine.practicePlayer.playing.load();
    engine.practicePlayer.playing = ! wasPlaying;
    // The usage name follows the state before the toggle: a player that was playing reports a
    // pause.
    usage (wasPlaying ? "backing_pause" : "backing_play");
}

void PracticePanel::stopPlayback()
{
    auto& player = engine.practicePlayer;
    player.playing = false;
    // position is written as well as seekRequest, so the next refresh reads 0 straight away.
    player.position = 0.0;
    player.seekRequest = 0.0;
    usage ("backing_pause");
}

void PracticePanel::seek (double seconds)
{
    engine.practicePlayer.position = seconds;
    engine.practicePlayer.seekRequest = seconds;
}

void PracticePanel::setA()
{
    auto& player = engine.practicePlayer;
    const auto p = player.position.load();
    player.loopStart = p;
    // A B that no longer lies more than minimumLoop after the new A is cleared with the repeat: B
    // at 10.0 and A set at 9.98 gives 10.03 >= 10, so both go.
    if (player.loopEnd.load() <= p + minimumLoop)
    {
        player.loopEnd = 0.0;
        player.loopEnabled = false;
    }
    // Refreshing here shows the new markers without waiting up to 100 ms for the timer.
    update();
}

void PracticePanel::setB()
{
    auto& player = engine.practicePlayer;
    const auto p = player.position.load();
    // B is only taken more than minimumLoop after A; otherwise the press changes nothing but still
    // refreshes.
    if (p > player.loopStart.load() + minimumLoop)
    {
        player.loopEnd = p;
        usage ("loop_set");
    }
    update();
}

void PracticePanel::resetAB()
{
    auto& player = engine.practicePlayer;
    player.loopEnabled = false;
    player.loopStart = 0.0;
    player.loopEnd = 0.0;
    update();
}

//==================================================================================================
// Session looper

void PracticePanel::sendLooper (SessionLooper::Command command)
{
    engine.looper.command = (int) command;
}

void PracticePanel::looperRecord()
{
    // Three cases: while recording, the press finishes the loop into playback; with no loop it
    // starts recording; with a loop it asks first, since recording replaces it.
    if (engine.looper.state.load() == SessionLooper::record)
    {
        sendLooper (SessionLooper::play);
        usage ("looper_play");
    }
    else if (! (engine.looper.lengthSeconds.load() > 0.0f))
    {
        sendLooper (SessionLooper::record);
        usage ("looper_record");
    }
    else
    {
        confirmLoop ("Start a new loop?", "This replaces the current session loop.", SessionLooper::record);
    }
}

void PracticePanel::confirmLoop (const juce::String& title, const juce::String& text, SessionLooper::Command command)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (title)
                             .withMessage (text)
                             .withButton (command == SessionLooper::clear ? "Clear loop" : "New loop")
                             .withButton ("Cancel")
                             .withAssociatedComponent (this);
    // Only a result of 1 sends the command; any other result, or a panel destroyed while the box
    // was open, does nothing.
    juce::AlertWindow::showAsync (options, [safe = juce::Component::SafePointer<PracticePanel> (this), command] (int result) {
        if (result != 1 || safe == nullptr)
            return;
        safe->sendLooper (command);
        safe->usage (command == SessionLooper::clear ? "looper_clear" : "looper_record");
    });
}

//==================================================================================================
// Recorder

void PracticePanel::recordPressed()
{
    // Any state other than recording, including the retry state, hands the press to the owner.
    if (engine.capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording)
    {
        engine.capture.stopRequested = true;
        usage ("recording_stop");
    }
    else if (onStartRecording)
    {
        // The take box's selected ID is passed as the recording length in seconds.
        onStartRecording (recorder.take.getSelectedId());
    }
}

void PracticePanel::showRecordings()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto folder = documents.getChildFile ("Ombrel Recordings");
    // Without the recordings folder, the documents folder is shown instead.
    if (revealFolder)
        revealFolder (folder.isDirectory() ? folder : documents);
}

//==================================================================================================
// Refresh

void PracticePanel::timerCallback()
{
    // The wrap-safe difference keeps the check right across counter overflow: due at 4294967290
    // and clock 5 gives a difference of 11, which is due.
    if (pendingSpeedAt != 0 && ! backing.speed.isMouseButtonDown() && (std::int32_t) (clock() - pendingSpeedAt) >= 0)
    {
        // Clearing the pending mark first lets the refresh below show the player's speed again.
        pendingSpeedAt = 0;
        engine.practicePlayer.setSpeed ((float) (backing.speed.getValue() / 100.0));
    }
    update();
}

void PracticePanel::update()
{
    updateBacking();
    updateRecorder();
    updateLooper();
    updateStrip();
    repaint();
}

void PracticePanel::updateBacking()
{
    auto& b = backing;
    auto& player = engine.practicePlayer;
    const auto info = player.info();
    const auto ready = info.state == PracticePlayer::ready;

    // Preparing wins over a known name, and the name over the prompt.
    b.track.setText (info.state == PracticePlayer::preparing ? juce::String ("Preparing audio...")
                     : info.name.isNotEmpty()                 ? info.name
                                                              : juce::String ("Open a backing track"),
                     juce::dontSendNotification);
    b.track.setTooltip (info.name);
    b.open.setButtonText (info.name.isNotEmpty() ? "Replace track" : "Open audio");

    // Transport, markers and sliders stay disabled until the track is ready.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &b.play, &b.stop, &b.setA, &b.speed, &b.position, &b.volume })
        c->setEnabled (ready);

    const auto p = player.position.load();
    if (ready)
    {
        // The 0.01 s floor keeps the slider range valid for a zero-length track.
        b.position.setRange (0.0, std::max (info.duration, 0.01), 0.01);
        if (! b.position.isMouseButtonDown())
            b.position.setValue (p, juce::dontSendNotification);
        // While a speed change is pending or the slider is held, the player's speed would undo the
        // user's setting.
        if (pendingSpeedAt == 0 && ! b.speed.isMouseButtonDown())
            b.speed.setValue (info.speed * 100.0, juce::dontSendNotification);
    }
    b.play.setButtonText (player.playing.load() ? "Pause" : "Play");

    const auto a = player.loopStart.load(), bEnd = player.loopEnd.load();
    // Loop is offered only for a section longer than minimumLoop, B only past that distance from
    // A, and Reset whenever either marker is non-zero.
    b.loop.setEnabled (ready && a + minimumLoop < bEnd);
    b.loop.setToggleState (player.loopEnabled.load(), juce::dontSendNotification);
    b.setB.setEnabled (ready && a + minimumLoop < p);
    b.reset.setEnabled (ready && std::max (a, bEnd) > 0.0);

    // Tracks under 10 s show tenths on both times, such as "0:07.4 / 0:09.8".
    const auto tenths = info.duration < 10.0;
    b.time.setText (timeText (p, tenths) + " / " + timeText (info.duration, tenths), juce::dontSendNotification);

    auto& w = b.waveform;
    // The waveform draws only from these copied fields and has no link to the player.
    std::copy (info.overview.begin(), info.overview.end(), w.overview);
    w.duration = info.duration;
    w.position = p;
    w.loopStart = a;
    w.loopEnd = bEnd;
    w.loopEnabled = player.loopEnabled.load();
    w.playerState = info.state;
    w.repaint();

    juce::String hint;
    // Preparing and failure come first, then the format prompt for no track, then the active
    // section, then the A-B instructions.
    if (info.state == PracticePlayer::preparing)
        hint = "Preparing audio without changing its pitch...";
    else if (info.state == PracticePlayer::failed)
        hint = info.error;
    else if (! ready)
        hint = "WAV, AIFF, FLAC, MP3 or OGG / up to six minutes. Your rig stays separate.";
    else if (bEnd > a + minimumLoop)
        hint = "Repeat section  " + timeText (a, true) + " - " + timeText (bEnd, true);
    else
        hint = "Set A at the start of a phrase, then set B at the end to repeat it.";
    b.hint.setText (hint, juce::dontSendNotification);
    b.hint.setColour (juce::Label::textColourId,
                      productColour (info.state == PracticePlayer::failed ? failureColour : mutedColour));
}

void PracticePanel::updateRecorder()
{
    static constexpr const char* buttonTexts[] { "Record DI + rig", "Stop recording", "Retry saving recording" };
    static constexpr const char* statusTexts[] { "Ready / paired WAV files and preset saved together",
                                                 "Recording both signals... Stop early whenever you need.",
                                                 "Your take is retained. Retry saving to finish." };
    // The state is clamped to 0..2 so it always indexes both text tables.
    const auto state = juce::jlimit (0, 2, engine.capture.state.load (std::memory_order_acquire));
    recorder.record.setButtonText (buttonTexts[state]);
    // The recording length can only change while the capture is idle.
    recorder.take.setEnabled (state == DiagnosticCapture::idle);
    recorder.status.setText (statusTexts[state], juce::dontSendNotification);
}

void PracticePanel::updateLooper()
{
    auto& l = looper;
    const auto length = engine.looper.lengthSeconds.load();
    const auto state = engine.looper.state.load();
    const auto hasLoop = length > 0.0f;
    const auto recording = state == SessionLooper::record;

    // Play, overdub and clear need a finished loop; stop also works mid-recording.
    for (auto* button : { &l.play, &l.overdub, &l.clear })
        button->setEnabled (hasLoop && ! recording);
    l.stop.setEnabled (hasLoop || recording);
    l.volume.setEnabled (hasLoop);
    l.record.setButtonText (recording ? "Finish loop" : hasLoop ? "New loop" : "Record loop");

    juce::String status = "Ready for your first phrase";
    // With no loop and no recording, the ready text stays whatever the state; an unlisted state
    // also keeps it.
    if (hasLoop || recording)
    {
        switch (state)
        {
            case SessionLooper::record: status = "Recording / finish to begin playback"; break;
            case SessionLooper::play: status = "Playing your loop"; break;
            case SessionLooper::overdub: status = "Overdubbing / play to finish layering"; break;
            case SessionLooper::stop: status = "Stopped"; break;
            default: break;
        }
    }
    l.status.setText (status, juce::dontSendNotification);
    l.time.setText (timeText (length, true), juce::dontSendNotification);
}

void PracticePanel::updateStrip()
{
    ++updateCount;
    // The tempo is read on the first call and every tenth after (1, 11, 21...), about once a
    // second, and never while the slider or its text box has focus.
    if (updateCount % 10 == 1 && ! strip.tempo.hasKeyboardFocus (true))
        strip.tempo.setValue (engine.state().bpm, juce::dontSendNotification);

    strip.enabled.setToggleState (engine.metronomeEnabled.load(), juce::dontSendNotification);
    strip.beats.setSelectedId (engine.metronomeBeatsPerBar.load(), juce::dontSendNotification);
    // A level slider being dragged is not pulled back to the engine value.
    if (! strip.level.isMouseButtonDown())
        strip.level.setValue (engine.metronomeLevelDb.load(), juce::dontSendNotification);
}

} // namespace ombrel
