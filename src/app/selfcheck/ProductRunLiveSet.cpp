// The product run's last groups: a set list captured in its panel with the feature panel audit after it, and a
// recording whose save fails, kept in memory and saved again by the workspace's tick.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "model/PresetCodec.h"
#include "panels/LiveSet.h"
#include "panels/LiveSetPanel.h"
#include "selfcheck/FeaturePanelAudit.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>

namespace ombrel
{
namespace
{
const juce::String sceneNames[] { "Intro", "Chorus", "Lead" };

constexpr double takeRate = 48000.0;
constexpr int takeSeconds = 1;
constexpr int retrySeconds = 20;
/** One short block of the audio callback: a steady level on each of the tap's three channels. */
constexpr int blockFrames = 64;
constexpr float blockLevels[] { 0.1f, 0.2f, -0.2f };

const juce::String editedName ("Edited after capture save failure");
const juce::String retryButtonText ("Retry saving recording");
const juce::String takeFiles[] { "input.wav", "output.wav", "preset-start.ombrel", "preset-end.ombrel" };

/** One block into the tap as the audio callback writes it, then the take ends as a stop would end it. */
void feedOneBlock (DiagnosticCapture& capture)
{
    if (capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording)
    {
        const int n = std::clamp (capture.capacity - capture.position, 0, blockFrames);
        for (int channel = 0; channel < (int) std::size (blockLevels); ++channel)
            juce::FloatVectorOperations::fill (capture.buffer.getWritePointer (channel, capture.position),
                                               blockLevels[channel], n);
        capture.position += n;
        if (capture.position >= capture.capacity || capture.stopRequested.load (std::memory_order_acquire))
            capture.state.store (DiagnosticCapture::finished, std::memory_order_release);
    }
    if (capture.state.load (std::memory_order_acquire) == DiagnosticCapture::recording)
        capture.state.store (DiagnosticCapture::finished, std::memory_order_release);
}
} // namespace

//==================================================================================================
// The set list capture and the feature panel audit.

void ProductRun::liveSetAndPanelAudit()
{
    {
        LiveSet set;
        set.name = "My setlist";
        set.product = edition;
        LiveSong song;
        song.name = "Opening song";
        for (const auto& scene : sceneNames)
            song.scenes.push_back ({ scene, savedState });
        set.songs.push_back (std::move (song));

        LiveSetPanel panel (set, [saved = savedState] { return saved; });
        checkChildInside (panel, "27-live-setlist-scenes");
    }

    // What the instance groups kept is not needed beyond this point.
    graphBoard.reset();
    graphEdits = State();
    delayGraph = State();
    delayGraphText.clear();

    FeaturePanelAudit::run (recorder, folder);
}

//==================================================================================================
// The recording retry after a failed save.

void ProductRun::recordingRetry()
{
    auto& engine = workspace.getEngine();
    auto& capture = engine.capture;
    const auto tapIs = [&capture] (int state) { return capture.state.load (std::memory_order_acquire) == state; };

    // A plain file where the take's folder would go: nothing can be created beneath it.
    const auto blocker = folder.getChildFile ("recording-retry-block-" + juce::Uuid().toString());
    check (blocker.replaceWithText ("fixture", false, false, "\r\n"), "Recording retry creates a private disk-failure fixture");

    const bool idle = tapIs (DiagnosticCapture::idle);
    check (idle && capture.start (takeRate, takeSeconds), "Recording retry begins one isolated DI capture");
    feedOneBlock (capture);

    auto& recording = SelfCheckAccess::recorder (workspace);
    SelfCheckAccess::holdRecordingTake (recording, blocker.getChildFile ("saved"), savedState);
    const auto firstSave = tapIs (DiagnosticCapture::finished) && recording.takeFolder() != juce::File()
                               ? workspace.saveDiagnosticRecording()
                               : juce::Result::ok();
    check (firstSave.failed() && tapIs (DiagnosticCapture::finished) && recording.startPreset().has_value()
               && recording.endPreset().has_value(),
           "Close cannot discard a recording whose save failed");

    // An edit after the take must not reach the preset kept with it.
    const auto captured = recording.endPreset().value_or (State());
    auto edited = captured;
    edited.name = editedName;
    engine.setState (edited);
    engine.prepare (preparedRate, preparedBlock);
    check (workspace.audibleState().name == editedName,
           "Recording retry fixture changes the audible preset after capture completion");
    check (SelfCheckAccess::ioEditor (workspace) != nullptr && SelfCheckAccess::ioEditor (workspace)->recordButton.getButtonText() == retryButtonText,
           "A failed recording exposes an explicit save retry");

    check (blocker.deleteFile(), "Recording retry resolves its own blocked destination");
    workspace.startRecording (retrySeconds);
    check (tapIs (DiagnosticCapture::finished) && ! recording.saveFailed(),
           "Retry queues the existing capture instead of replacing it");

    const auto take = recording.takeFolder();
    workspace.timerCallback();
    const bool allFiles = std::all_of (std::begin (takeFiles), std::end (takeFiles),
                                       [&take] (const juce::String& name) { return take.getChildFile (name).existsAsFile(); });
    check (tapIs (DiagnosticCapture::idle) && recording.takeFolder() == juce::File()
               && ! recording.startPreset().has_value() && ! recording.endPreset().has_value()
               && take.getNumberOfChildFiles (juce::File::findFiles) == (int) std::size (takeFiles) && allFiles,
           "Recording retry publishes both WAVs and both preset snapshots together");

    State saved;
    const auto loaded = Preset::loadForProduct (take.getChildFile ("preset-end.ombrel"), saved, edition);
    check (loaded.wasOk() && saved.name == captured.name && saved.name != editedName,
           "Retry preserves the completed capture preset rather than subsequent edits");

    // By now the blocker's path is the folder that holds the take.
    [[maybe_unused]] const bool removed = blocker.deleteRecursively (false);

    engine.setState (savedState);
    engine.prepare (preparedRate, preparedBlock);
}

} // namespace ombrel
