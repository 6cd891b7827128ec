#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"

// The recorder: takes of the dry instrument input and the rig's stereo output, saved as one folder per take.

namespace ombrel
{
namespace
{
const juce::String idleText ("Record input + output");
const juce::String recordingText ("Recording...");
const juce::String retryText ("Retry saving recording");

void showRecordButton (IOEditor& editor, bool enabled, const juce::String& text)
{
    editor.recordButton.setButtonText (text);
    editor.recordButton.setEnabled (enabled);
}

/** The folder name of a take started now: local time, "-", the first 8 hex digits of a new UUID, so that two
    takes in the same second get different folders. */
juce::String takeFolderName()
{
    return juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S") + "-" + juce::Uuid().toString().substring (0, 8);
}
} // namespace

juce::File MainComponent::recordingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Ombrel Recordings");
}

void MainComponent::startRecording (int seconds)
{
    auto& capture = engine.capture;

    if (capture.state.load (std::memory_order_acquire) == DiagnosticCapture::finished
        && recordingFolder != juce::File())
    {
        // The take whose save failed is still held: the next tick saves it again.
        recordingSaveFailed = false;
        showRecordButton (*ioEditor, false, recordingText);
        setMessage ("Retrying the previous recording save.", false);
        return;
    }

    if (deviceManager.getCurrentAudioDevice() == nullptr || ! engine.audioEnabled.load (std::memory_order_acquire)
        || road.requested() != 0)
    {
        setMessage ("Enable audio and finish loading the preset before recording.", true);
        return;
    }

    const auto rate = engine.sampleRate.load (std::memory_order_acquire);
    if (! capture.start (rate, seconds))
    {
        // A take that is already running refuses silently; a device rate the tap cannot record is said, or the
        // button would seem to record and nothing would be kept.
        if (! (rate >= DiagnosticCapture::lowestRate && rate <= DiagnosticCapture::highestRate))
            setMessage ("Recording needs a device sample rate between 8 and 192 kHz.", true);
        return;
    }

    usagePractice ("recording_start");

    const auto status = road.audibleStatus();
    recordingStartPreset = status.state;
    recordingEndPreset.reset();
    recordingSaveFailed = false;

    // Nothing is created on disk until the take is saved.
    recordingFolder = recordingsFolder().getChildFile (takeFolderName());

    setMessage ("Recording clean DI + rig output. Backing and click are excluded.", false);
    showRecordButton (*ioEditor, false, recordingText);
}

juce::Result MainComponent::saveDiagnosticRecording()
{
    // A retry keeps the end preset of the first attempt.
    if (! recordingEndPreset.has_value())
    {
        const auto status = road.audibleStatus();
        recordingEndPreset = status.state;
    }

    const auto folder = recordingFolder;
    const auto result = engine.capture.save (
        folder, [start = recordingStartPreset, end = *recordingEndPreset] (const juce::File& staging) {
            if (start.has_value())
                if (const auto saved = Preset::save (staging.getChildFile ("preset-start.ombrel"), *start);
                    saved.failed())
                    return saved;
            return Preset::save (staging.getChildFile ("preset-end.ombrel"), end);
        });

    recordingSaveFailed = result.failed();

    if (result.wasOk())
    {
        recordingFolder = juce::File();
        recordingStartPreset.reset();
        recordingEndPreset.reset();
        showRecordButton (*ioEditor, true, idleText);
        setMessage ("Recording saved: " + folder.getFullPathName(), false);
    }
    else
    {
        // The take stays in the capture buffer until a save succeeds.
        showRecordButton (*ioEditor, true, retryText);
        setMessage ("Recording is still held in memory. Keep the app open and retry saving. " + result.getErrorMessage(),
                    true);
    }
    return result;
}

int MainComponent::recordingCaptureState() const
{
    return engine.capture.state.load (std::memory_order_acquire);
}

void MainComponent::stopRecordingForClose()
{
    if (engine.capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording)
        usagePractice ("recording_stop");
    engine.capture.stopRequested.store (true, std::memory_order_release);
    setMessage ("Finishing the recording before closing.", false);
}

juce::Result MainComponent::saveRecordingBeforeClose()
{
    // Also after a failed attempt: quitting is the last chance to keep the take.
    if (engine.capture.state.load (std::memory_order_acquire) == DiagnosticCapture::finished
        && recordingFolder != juce::File())
        return saveDiagnosticRecording();
    return juce::Result::ok();
}

} // namespace ombrel
