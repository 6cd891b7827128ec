/*
 * Lets a quit request end the program only once any recording is saved or knowingly discarded.
 * `systemRequestedQuit` asks a capturing host to stop, then calls itself again every
 * `retryDelayMs` until capture ends or the wait runs out. It then saves the take, opening the
 * warning alert on timeout or a failed save. While the alert shows, quit requests are ignored;
 * `alertClosed` clears that state and quits only for "Quit without saving". Weak references keep
 * the timer and the alert's callback from reaching a destroyed guard.
 */
#include "app/RecordingQuitGuard.h"

namespace ombrel
{
namespace
{
const juce::String stillCapturingText (
    "The audio device has not finished the recording. Keep the app open to finish it, or explicitly discard it.");
const juce::String retryHint ("\nThe recording is still in memory. Use Retry saving recording to keep it.");
} // namespace

RecordingQuitGuard::RecordingQuitGuard (std::function<RecordingCloseHost*()> hostToUse, std::function<void()> quitToUse,
                                        std::function<juce::Component*()> alertParentToUse)
    : host (std::move (hostToUse)), quit (std::move (quitToUse)), alertParent (std::move (alertParentToUse))
{
}

RecordingQuitGuard::~RecordingQuitGuard()
{
    // The SafePointer is null once the alert has deleted itself on dismissal, so only an alert
    // still on screen is deleted here.
    if (auto* alert = closeAlert.getComponent())
        delete alert;
}

void RecordingQuitGuard::systemRequestedQuit()
{
    // A repeated system quit while the alert is up is dropped, so at most one alert exists.
    if (closeAlertShowing)
        return;

    // With no host callback, or no workspace shown, there is nothing to save and the program quits
    // at once.
    if (auto* workspace = host ? host() : nullptr)
    {
        if (workspace->recordingCaptureState() == 1)
        {
            // Called again on every retry for as long as the device reports capturing.
            workspace->stopRecordingForClose();

            // The 40th request (39 retries, about two seconds after the first) gives up waiting.
            if (quitRetries++ > 38)
            {
                showRecordingCloseFailure (stillCapturingText);
                return;
            }

            // If the guard is destroyed before the delay ends, the weak reference is null and the
            // retry is dropped.
            juce::Timer::callAfterDelay (retryDelayMs, [weak = juce::WeakReference<RecordingQuitGuard> (this)] {
                if (weak != nullptr)
                    weak->systemRequestedQuit();
            });
            return;
        }

        // Capture has ended, so a later quit request starts a fresh wait.
        quitRetries = 0;
        const auto saved = workspace->saveRecordingBeforeClose();

        if (saved.failed())
        {
            // The program stays open; the appended hint tells the user the take is still held.
            showRecordingCloseFailure (saved.getErrorMessage() + retryHint);
            return;
        }
    }

    if (quit)
        quit();
}

void RecordingQuitGuard::showRecordingCloseFailure (const juce::String& text)
{
    // Set before the alert exists, so any quit request arriving from here on is ignored.
    closeAlertShowing = true;
    closeAlertText = text;

    auto* alert = new juce::AlertWindow ("Recording not saved", text, juce::MessageBoxIconType::WarningIcon,
                                         alertParent ? alertParent() : nullptr);
    // Return and Escape both choose "Keep open" (1), so a key press never discards the take.
    alert->addButton ("Keep open", 1, juce::KeyPress (juce::KeyPress::returnKey),
                      juce::KeyPress (juce::KeyPress::escapeKey));
    alert->addButton ("Quit without saving", 2);
    closeAlert = alert;

    // The alert deletes itself when dismissed, which nulls `closeAlert`.
    alert->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [weak = juce::WeakReference<RecordingQuitGuard> (this)] (int result) {
                                    if (weak != nullptr)
                                        weak->alertClosed (result);
                                }),
                            true);
}

void RecordingQuitGuard::alertClosed (int result)
{
    // Both are reset, so the next quit request waits the full time again.
    closeAlertShowing = false;
    quitRetries = 0;

    // Any result other than 2 leaves the program running.
    if (result == 2 && quit)
        quit();
}

} // namespace ombrel
