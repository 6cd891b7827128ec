/*
 * Connects the account area to the rest of the workspace and to the window. accountWorkspace
 * builds the callbacks the account area calls. Busy state, messages, dialogs and tour steps come
 * from this component, and window actions go to windowCallbacks when the window has set one. The
 * other methods pass the window's calls on to the account area. prepareForAccountSignOut refuses
 * while busy, saves the bank, and only then mutes audio.
 */
#include "app/MainComponent.h"

// The account area in the workspace: what it asks of the workspace, the window's account functions and the
// sign-out's own part of the workspace.

namespace ombrel
{

AccountArea::Workspace MainComponent::accountWorkspace()
{
    // Each lambda captures this, so the returned workspace must not be called after this component
    // is gone.
    AccountArea::Workspace around;
    around.busy = [this] {
        // Busy while a diagnostic capture is anything but idle, or while a preset request is
        // outstanding (road.requested() non-zero).
        return recorder.recordingCaptureState() != DiagnosticCapture::idle || road.requested() != 0;
    };
    around.showMessage = [this] (const juce::String& text, bool isError) { setMessage (text, isError); };
    around.launchDialog = [this] (juce::Component* content, const juce::String& title, juce::Colour background,
                                  bool nativeTheme) {
        return launchWorkspaceDialog (content, title, background, nativeTheme);
    };
    around.tourSteps = [this] { return tourOperations(); };

    // Window actions read windowCallbacks when they run, not when this bundle is built. A later
    // setWindowCallbacks therefore reaches workspaces already handed out, and an empty callback
    // makes the action do nothing.
    around.signOut = [this] {
        if (windowCallbacks.onSignOut)
            windowCallbacks.onSignOut();
    };
    around.showSoundLibrary = [this] {
        if (windowCallbacks.onShowSoundLibrary)
            windowCallbacks.onShowSoundLibrary();
    };
    around.refreshProfile = [this] (const juce::String& cursor) {
        if (windowCallbacks.onRefreshAccountProfile)
            windowCallbacks.onRefreshAccountProfile (cursor);
    };
    around.reportTourStep = [this] (const juce::String& word) {
        if (windowCallbacks.onTutorialStep)
            windowCallbacks.onTutorialStep (word);
    };
    around.checkForUpdates = [this] {
        if (windowCallbacks.onCheckForUpdates)
            windowCallbacks.onCheckForUpdates();
    };
    return around;
}

void MainComponent::setAccountUser (const QuillbeckAccountUser& user, bool offline, const juce::String& expiresIso,
                                    const juce::String& message)
{
    account.setUser (user, offline, expiresIso, message);
}

void MainComponent::setAccountIdentity (const juce::String& displayName, const juce::String& username, bool offline,
                                        const juce::String& expiresIso, const juce::String& message)
{
    account.setIdentity (displayName, username, offline, expiresIso, message);
}

void MainComponent::setAccountProfile (const QuillbeckAccountProfile& profile, bool append)
{
    account.setProfile (profile, append);
}

void MainComponent::beginAccountProfileRefresh()
{
    account.beginProfileRefresh();
}

void MainComponent::setSoundLibraryUpdateAvailable (bool available)
{
    account.setSoundLibraryUpdateAvailable (available);
}

// The busy check comes before the save, and audio is muted only after the save succeeds. A refused
// or failed sign-out returns false and leaves audio as it was.
bool MainComponent::prepareForAccountSignOut()
{
    if (account.refuseSignOutWhileBusy())
        return false;

    // The working bank is the one thing a sign-out could lose; a failed save says so itself.
    if (persistBank().failed())
        return false;

    // Release store, matched by the acquire loads of audioEnabled elsewhere in the workspace.
    engine.audioEnabled.store (false, std::memory_order_release);
    return true;
}

void MainComponent::setSignOutPending (bool pending)
{
    account.setSignOutPending (pending);
}

void MainComponent::setWindowCallbacks (WindowCallbacks callbacks)
{
    // Replaces every callback at once; an unset member turns its action into a no-op.
    windowCallbacks = std::move (callbacks);
}

std::function<void (const juce::URL&)>& MainComponent::browserLauncherForTesting()
{
    return AccountArea::browserLauncherForTesting();
}

void MainComponent::showAccountMenu()
{
    account.showMenu();
}

void MainComponent::showAccountProfile()
{
    account.showProfile();
}

void MainComponent::showUsagePrivacy()
{
    account.showPrivacy();
}

void MainComponent::setAppUpdateState (const AppUpdateState& state)
{
    account.setUpdateState (state);
}

void MainComponent::showAppUpdates()
{
    account.showUpdates();
}

void MainComponent::showWelcomeTour()
{
    account.showTour();
}

} // namespace ombrel
