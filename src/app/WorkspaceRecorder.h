#pragma once

#include <functional>
#include <optional>

#include <juce_core/juce_core.h>

#include "app/RecordingQuitGuard.h"
#include "model/State.h"

namespace ombrel
{

class DiagnosticCapture;

/** The workspace's recorder: takes of the dry instrument input and the rig's stereo output, saved as one folder
    per take with the presets live at the take's start and at its first save. A take whose save failed stays held
    in the recording tap until a save succeeds; the tick leaves it to the user to ask again, a close tries once
    more. Also what the quit guard asks of the workspace. Message thread only.

    The recorder knows the tap and nothing else of the workspace: what it needs beyond the tap (whether a take may
    start, the live preset, the record button and the status line) it asks through `Workspace`. */
class WorkspaceRecorder final : public RecordingCloseHost
{
public:
    /** What the recorder asks of the workspace around it. Every function must be set. */
    struct Workspace
    {
        /** A take may start: audio runs on an open device and no preset change is pending. */
        std::function<bool()> readyToRecord;
        /** The rate the tap would record at: the engine's device sample rate. */
        std::function<double()> sampleRate;
        /** The preset that plays now, its landing booked on the preset road first. */
        std::function<State()> livePreset;
        /** The record button: whether it takes a press, and its text. */
        std::function<void (bool enabled, const juce::String& text)> showButton;
        /** The status line; an error stays until replaced. */
        std::function<void (const juce::String& text, bool isError)> showMessage;
    };

    WorkspaceRecorder (DiagnosticCapture& capture, Workspace workspace);

    /** "Ombrel Recordings" in the user's Documents folder: one folder per take. */
    static juce::File recordingsFolder();

    /** Starts a take of `seconds` (clamped to 1..120) into a new folder below `recordingsFolder()`, keeping the
        live preset as its start preset. While a take is held after a failed save, asks the tick to save it again
        instead. Refused, saying why, without audio, while a preset change is pending or at a rate the tap cannot
        record; a take that is already running refuses silently. Nothing is created on disk until the save. */
    void start (int seconds);

    /** Saves the held take into its folder with its start preset and the end preset of its first save attempt
        (a retry keeps that one), and shows the outcome on the record button and the status line. On failure the
        take stays held and `saveFailed` reads true until a save succeeds. */
    juce::Result save();

    /** The tick's part: a finished take is saved, unless its last save failed (the user asks again). */
    void saveFinishedTake();

    /** The folder of the take running or held; none when there is none. */
    juce::File takeFolder() const { return folder; }
    /** The preset live when the take started. */
    const std::optional<State>& startPreset() const { return startState; }
    /** The preset live at the take's first save attempt, kept for a retry. */
    const std::optional<State>& endPreset() const { return endState; }
    /** The last save of the held take failed and no retry was asked for since. */
    bool saveFailed() const { return lastSaveFailed; }

    // RecordingCloseHost
    int recordingCaptureState() const override;
    void stopRecordingForClose() override;
    /** Saves a finished take, also after a failed attempt: closing is the last chance to keep it. */
    juce::Result saveRecordingBeforeClose() override;

private:
    bool holdsFinishedTake() const;

    DiagnosticCapture& capture;
    Workspace workspace;

    juce::File folder;
    std::optional<State> startState;
    std::optional<State> endState;
    bool lastSaveFailed = false;

    friend struct SelfCheckAccess;

    JUCE_DECLARE_NON_COPYABLE (WorkspaceRecorder)
};

} // namespace ombrel
