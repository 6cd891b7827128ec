/*
 * Tests RecordingQuitGuard with a fake recorder and a fixture that counts quits and lends a real
 * window as the alert's parent. The fake reports capture state 1 until a chosen number of stop
 * requests moves it to 2. Quit requests go through systemRequestedQuit. The tests cover four
 * paths: repeated stop requests that end in a two-button modal alert, a finished capture that is
 * saved once before quitting, a failed save that shows its error, and dismissals that keep the
 * program running.
 */
#include <gtest/gtest.h>

#include "app/RecordingQuitGuard.h"
#include "support/Snapshot.h"

namespace recordingQuitGuardTest
{
using ombrel::RecordingQuitGuard;

namespace
{
/** A recorder whose capture state the test sets; it can finish capturing after a number of stop requests. */
struct FakeRecorder final : ombrel::RecordingCloseHost
{
    // The capture state the guard reads; the cases below use 0 for an idle recorder, 1 for one
    // still capturing and 2 for a finished take.
    int state = 1;
    int stops = 0;
    int saves = 0;
    // The default of -1 can never equal stops, which starts at 0 and only grows, so the state
    // stays wherever the test set it.
    int finishAfterStops = -1;
    juce::Result saveResult = juce::Result::ok();

    int recordingCaptureState() const override { return state; }

    void stopRecordingForClose() override
    {
        // Pre-increment, so with finishAfterStops = 3 the third stop request is the one that moves
        // the state to 2.
        if (++stops == finishAfterStops)
            state = 2;
    }

    juce::Result saveRecordingBeforeClose() override
    {
        ++saves;
        return saveResult;
    }
};

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    FakeRecorder recorder;
    bool hasWorkspace = true;
    int quits = 0;
    juce::DocumentWindow window { "quillbeck korvane", juce::Colour (0xff0f1521), juce::DocumentWindow::allButtons };
    // The host provider yields nullptr when hasWorkspace is false, which is how a test models
    // quitting with no workspace open.
    RecordingQuitGuard guard { [this] () -> ombrel::RecordingCloseHost* { return hasWorkspace ? &recorder : nullptr; },
                               [this] { ++quits; }, [this] () -> juce::Component* { return &window; } };

    // The retry series runs through the message loop, so both helpers poll for the alert for up to
    // 5000 ms instead of checking once.
    bool waitForAlert() { return korvane::test::pumpMessagesUntil ([this] { return guard.getCloseAlert() != nullptr; }, 5000); }
    bool waitForAlertGone() { return korvane::test::pumpMessagesUntil ([this] { return guard.getCloseAlert() == nullptr; }, 5000); }
};
} // namespace

TEST (RecordingQuitGuard, AsksOnTheFortiethRequestWhileTheDeviceStillCaptures)
{
    Fixture f;
    f.guard.systemRequestedQuit();
    ASSERT_TRUE (f.waitForAlert());

    // 40 stop requests means one per request in the series, so the state was read as still
    // capturing every time.
    EXPECT_EQ (f.recorder.stops, 40) << "the first request and 39 retries";
    EXPECT_EQ (f.guard.getQuitRetries(), 40);
    EXPECT_TRUE (f.guard.isCloseAlertShowing());
    EXPECT_EQ (f.quits, 0);
    EXPECT_EQ (f.recorder.saves, 0);

    auto* alert = f.guard.getCloseAlert();
    EXPECT_EQ (alert->getName(), "Recording not saved");
    EXPECT_EQ (f.guard.getCloseAlertText(),
               "The audio device has not finished the recording. Keep the app open to finish it, or explicitly discard it.");
    EXPECT_EQ (alert->getNumButtons(), 2);
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_TRUE (korvane::test::snapshotToPng (*alert, korvane::test::snapshotFolder().getChildFile ("recording-not-saved.png"))
                     .isValid());

    // Requests are ignored while the alert shows.
    f.guard.systemRequestedQuit();
    // The predicate never holds, so this simply pumps messages for 200 ms; any retry the ignored
    // request queued would have run by now and raised the count.
    korvane::test::pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (f.recorder.stops, 40);

    // "Keep open" keeps running and the next request starts a fresh series.
    alert->triggerButtonClick ("Keep open");
    ASSERT_TRUE (f.waitForAlertGone());
    EXPECT_FALSE (f.guard.isCloseAlertShowing());
    EXPECT_EQ (f.guard.getQuitRetries(), 0);
    EXPECT_EQ (f.quits, 0);

    f.guard.systemRequestedQuit();
    ASSERT_TRUE (f.waitForAlert());
    // 80 is a second full series of 40 on top of the first, which shows the retry count really
    // restarted at zero.
    EXPECT_EQ (f.recorder.stops, 80);

    f.guard.getCloseAlert()->triggerButtonClick ("Quit without saving");
    ASSERT_TRUE (f.waitForAlertGone());
    EXPECT_EQ (f.quits, 1);
}

TEST (RecordingQuitGuard, EscapeAndReturnKeepTheProgramOpen)
{
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        Fixture f;
        f.guard.showRecordingCloseFailure ("text");
        ASSERT_NE (f.guard.getCloseAlert(), nullptr);
        // Both keys are sent straight to the alert, and each must close it without quitting.
        static_cast<juce::Component*> (f.guard.getCloseAlert())->keyPressed (juce::KeyPress (key));
        ASSERT_TRUE (f.waitForAlertGone());
        EXPECT_EQ (f.quits, 0);
        EXPECT_FALSE (f.guard.isCloseAlertShowing());
    }
}

TEST (RecordingQuitGuard, QuitsOnceTheCaptureFinishesAndIsSaved)
{
    Fixture f;
    f.recorder.finishAfterStops = 3;
    f.guard.systemRequestedQuit();
    // Stops 1 and 2 see state 1; the third sets state 2, after which the guard saves once and
    // quits without any alert.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return f.quits == 1; }, 5000));

    EXPECT_EQ (f.recorder.stops, 3);
    EXPECT_EQ (f.recorder.saves, 1);
    EXPECT_EQ (f.guard.getQuitRetries(), 0);
    EXPECT_EQ (f.guard.getCloseAlert(), nullptr);
}

TEST (RecordingQuitGuard, AFailedSaveShowsItsErrorAndTheRetryHint)
{
    Fixture f;
    // The capture has already finished, so no stop is requested and the save runs at once; its
    // error is followed by the retry hint.
    f.recorder.state = 2;
    f.recorder.saveResult = juce::Result::fail ("Cannot create recording");
    f.guard.systemRequestedQuit();

    ASSERT_NE (f.guard.getCloseAlert(), nullptr);
    EXPECT_EQ (f.guard.getCloseAlertText(),
               "Cannot create recording\nThe recording is still in memory. Use Retry saving recording to keep it.");
    EXPECT_EQ (f.quits, 0);
    EXPECT_EQ (f.recorder.stops, 0);
}

TEST (RecordingQuitGuard, QuitsAtOnceWithNothingToWaitFor)
{
    struct Case
    {
        const char* name;
        bool workspace;
        int state;
    };

    // None of these cases pumps messages, so the quit must happen inside systemRequestedQuit; the
    // save is skipped only when there is no host to call.
    for (const auto& c : { Case { "no workspace", false, 1 }, Case { "idle recorder", true, 0 },
                           Case { "finished take saved", true, 2 } })
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        f.hasWorkspace = c.workspace;
        f.recorder.state = c.state;
        f.guard.systemRequestedQuit();
        EXPECT_EQ (f.quits, 1);
        EXPECT_EQ (f.recorder.stops, 0);
        EXPECT_EQ (f.recorder.saves, c.workspace ? 1 : 0);
    }
}

} // namespace recordingQuitGuardTest
