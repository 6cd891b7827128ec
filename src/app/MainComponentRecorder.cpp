/*
 * Connects the workspace recorder to the workspace. recorderWorkspace fills a
 * WorkspaceRecorder::Workspace with callbacks through which the recorder checks readiness, reads
 * the sample rate and live preset, and drives the record button and message line. The other
 * methods hand the workspace's recording calls straight to recorder.
 */
#include "app/MainComponent.h"

#include "board/IOEditor.h"

// The recorder in the workspace: what it asks of the workspace, and the workspace's own recording functions.

namespace ombrel
{

WorkspaceRecorder::Workspace MainComponent::recorderWorkspace()
{
    WorkspaceRecorder::Workspace around;
    // The callbacks capture this, so the bundle must not outlive the component. Recording is ready
    // only with an open device, audio enabled, and no preset change awaiting the engine
    // (requested() == 0).
    around.readyToRecord = [this] {
        return deviceManager.getCurrentAudioDevice() != nullptr && engine.audioEnabled.load (std::memory_order_acquire)
               && road.requested() == 0;
    };
    around.sampleRate = [this] { return engine.sampleRate.load (std::memory_order_acquire); };
    around.livePreset = [this] { return audibleState(); };
    around.showButton = [this] (bool enabled, const juce::String& text) {
        ioEditor->recordButton.setButtonText (text);
        ioEditor->recordButton.setEnabled (enabled);
    };
    around.showMessage = [this] (const juce::String& text, bool isError) { setMessage (text, isError); };
    return around;
}

juce::File MainComponent::recordingsFolder()
{
    return WorkspaceRecorder::recordingsFolder();
}

void MainComponent::startRecording (int seconds)
{
    recorder.start (seconds);
}

juce::Result MainComponent::saveDiagnosticRecording()
{
    return recorder.save();
}

RecordingCloseHost& MainComponent::recordingCloseHost()
{
    return recorder;
}

} // namespace ombrel
