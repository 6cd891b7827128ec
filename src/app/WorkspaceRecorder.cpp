#include "app/WorkspaceRecorder.h"

#include "app/WorkspaceUsage.h"
#include "engine/DiagnosticCapture.h"
#include "model/PresetCodec.h"

namespace ombrel
{
namespace
{
const juce::String idleText ("Record input + output");
const juce::String recordingText ("Recording...");
const juce::String retryText ("Retry saving recording");

/** The folder name of a take started now: local time, "-", the first 8 hex digits of a new UUID, so that two
    takes in the same second get different folders. */
juce::String takeFolderName()
{
    return juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-" + juce::Uuid().toString().substring (0, 8);
}
} // namespace

WorkspaceRecorder::WorkspaceRecorder (DiagnosticCapture& tap, Workspace around)
    : capture (tap), workspace (std::move (around))
{
}

juce::File WorkspaceRecorder::recordingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Ombrel Recordings");
}

bool WorkspaceRecorder::holdsFinishedTake() const
{
    return capture.state.load (std::memory_order_acquire) == DiagnosticCapture::finished && folder != juce::File();
}

void WorkspaceRecorder::start (int seconds)
{
    if (holdsFinishedTake())
    {
        // The take whose save failed is still held: the next tick saves it again.
        lastSaveFailed = false;
        workspace.showButton (false, recordingText);
        workspace.showMessage ("Retrying the previous recording save.", false);
        return;
    }

    if (! workspace.readyToRecord())
    {
        workspace.showMessage ("Enable audio and finish loading the preset before recording.", true);
        return;
    }

    const auto rate = workspace.sampleRate();
    if (! capture.start (rate, seconds))
    {
        // A take that is already running refuses silently; a device rate the tap cannot record is said, or the
        // button would seem to record and nothing would be kept.
        if (! (rate >= DiagnosticCapture::lowestRate && rate <= DiagnosticCapture::highestRate))
            workspace.showMessage ("Recording needs a device sample rate between 8 and 192 kHz.", true);
        return;
    }

    usagePractice ("recording_start");

    startState = workspace.livePreset();
    endState.reset();
    lastSaveFailed = false;

    // Nothing is created on disk until the take is saved.
    folder = recordingsFolder().getChildFile (takeFolderName());

    workspace.showMessage ("Recording clean DI + rig output. Backing and click are excluded.", false);
    workspace.showButton (false, recordingText);
}

juce::Result WorkspaceRecorder::save()
{
    // A retry keeps the end preset of the first attempt.
    if (! endState.has_value())
        endState = workspace.livePreset();

    const auto take = folder;
    const auto result = capture.save (take, [start = startState, end = *endState] (const juce::File& staging) {
        if (start.has_value())
            if (const auto saved = Preset::save (staging.getChildFile ("preset-start.ombrel"), *start); saved.failed())
                return saved;
        return Preset::save (staging.getChildFile ("preset-end.ombrel"), end);
    });

    lastSaveFailed = result.failed();

    if (result.wasOk())
    {
        folder = juce::File();
        startState.reset();
        endState.reset();
        workspace.showButton (true, idleText);
        workspace.showMessage ("Recording saved: " + take.getFullPathName(), false);
    }
    else
    {
        // The take stays in the capture buffer until a save succeeds.
        workspace.showButton (true, retryText);
        workspace.showMessage (
            "Recording is still held in memory. Keep the app open and retry saving. " + result.getErrorMessage(), true);
    }
    return result;
}

void WorkspaceRecorder::saveFinishedTake()
{
    // After a failed save the take waits for the user to ask again.
    if (holdsFinishedTake() && ! lastSaveFailed)
        save();
}

int WorkspaceRecorder::recordingCaptureState() const
{
    return capture.state.load (std::memory_order_acquire);
}

void WorkspaceRecorder::stopRecordingForClose()
{
    if (capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording)
        usagePractice ("recording_stop");
    capture.stopRequested.store (true, std::memory_order_release);
    workspace.showMessage ("Finishing the recording before closing.", false);
}

juce::Result WorkspaceRecorder::saveRecordingBeforeClose()
{
    if (holdsFinishedTake())
        return save();
    return juce::Result::ok();
}

} // namespace ombrel
