#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** What the quit guard needs of the workspace's recorder; the workspace implements it. */
class RecordingCloseHost
{
public:
    virtual ~RecordingCloseHost() = default;

    /** The recording tap's state (acquire load): 1 while the audio device is still capturing. */
    virtual int recordingCaptureState() const = 0;

    /** Asks a running take to finish because the application wants to quit. */
    virtual void stopRecordingForClose() = 0;

    /** Saves a held take before quitting; success when there is nothing to save. */
    virtual juce::Result saveRecordingBeforeClose() = 0;
};

/** Keeps a quit request from losing a recording: while the device still captures, the request is repeated every
    50 ms; after 39 repeats (or when saving fails) the "Recording not saved" alert lets the user keep the program
    open or quit without saving. Message thread only. */
class RecordingQuitGuard
{
public:
    static constexpr int retryDelayMs = 50;

    /** `host` returns the workspace while the window shows one, else null; `quit` ends the program; `alertParent`
        returns the component the alert belongs to (the main window), or null. */
    RecordingQuitGuard (std::function<RecordingCloseHost*()> host, std::function<void()> quit,
                        std::function<juce::Component*()> alertParent);
    ~RecordingQuitGuard();

    /** One quit request: see the class comment. Does nothing while the alert shows. */
    void systemRequestedQuit();

    /** Shows the close-failure alert with `text`. */
    void showRecordingCloseFailure (const juce::String& text);

    int getQuitRetries() const noexcept { return quitRetries; }
    bool isCloseAlertShowing() const noexcept { return closeAlertShowing; }

    /** The text of the alert last shown. */
    const juce::String& getCloseAlertText() const noexcept { return closeAlertText; }

    /** The alert while it is on screen, else null. */
    juce::AlertWindow* getCloseAlert() const noexcept { return closeAlert.getComponent(); }

private:
    void alertClosed (int result);

    std::function<RecordingCloseHost*()> host;
    std::function<void()> quit;
    std::function<juce::Component*()> alertParent;

    int quitRetries = 0;
    bool closeAlertShowing = false;
    juce::String closeAlertText;
    juce::Component::SafePointer<juce::AlertWindow> closeAlert;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RecordingQuitGuard)
};

} // namespace ombrel
