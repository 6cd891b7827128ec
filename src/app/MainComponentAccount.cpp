#include "app/MainComponent.h"

#include <algorithm>

#include "services/AccountProfilePanel.h"

// The signed-in account in the workspace: the header button, the kept profile and the gate before a sign-out.

namespace ombrel
{
namespace
{
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String busyText ("Finish recording or loading before signing out.");

bool holdsActivity (const std::vector<QuillbeckAccountProgress::Activity>& activities, const juce::String& id)
{
    return std::any_of (activities.begin(), activities.end(), [&id] (const auto& a) { return a.id == id; });
}
} // namespace

AccountProfilePanel* MainComponent::openProfilePanel() const
{
    if (auto* dialog = profileDialog.getComponent())
        return dynamic_cast<AccountProfilePanel*> (dialog->getContentComponent());
    return nullptr;
}

void MainComponent::showAccountOnButton()
{
    const auto trimmed = accountDisplayName.trim();
    accountButton.setButtonText (trimmed.isNotEmpty() ? trimmed : "@" + accountUsername);

    auto tip = accountDisplayName + " " + middleDot + " @" + accountUsername;
    if (accountOffline)
        tip << " (offline session)";
    if (newSoundsAvailable)
        tip << " " << middleDot << " New sounds available";
    accountButton.setTooltip (tip);

    accountButton.setVisible (accountUsername.isNotEmpty());
    accountButton.repaint();
}

void MainComponent::setAccountUser (const QuillbeckAccountUser& user, bool offline, const juce::String& expiresIso,
                                    const juce::String& message)
{
    // A picture belongs to one user and one avatar address: another one must not show the old face.
    if (user.id != accountButton.user.id || user.avatarUrl != accountButton.user.avatarUrl)
    {
        accountButton.avatar = {};
        accountProfile.avatar = {};
    }
    if (accountProfile.user.id != user.id)
        accountProfile = {};

    accountButton.user = user;
    accountProfile.user = user;
    accountProfile.offline = offline;

    accountDisplayName = user.displayName;
    accountUsername = user.username;
    accountExpiresIso = expiresIso;
    accountOffline = offline;

    showAccountOnButton();

    if (auto* panel = openProfilePanel())
        panel->setIdentity (user, accountButton.avatar, offline);

    if (message.isNotEmpty())
        setMessage (message, true);
}

void MainComponent::setAccountIdentity (const juce::String& displayName, const juce::String& username, bool offline,
                                        const juce::String& expiresIso, const juce::String& message)
{
    auto user = accountButton.user;
    user.displayName = displayName;
    user.username = username;
    setAccountUser (user, offline, expiresIso, message);
}

void MainComponent::setAccountProfile (const QuillbeckAccountProfile& profile, bool append)
{
    // A late answer for an account that has since changed must not mix into the current one.
    if (profile.user.id != accountButton.user.id)
        return;

    const auto previous = accountProfile.progress;
    setAccountUser (profile.user, profile.offline, accountExpiresIso, {});

    // A refresh that could not fetch the picture keeps the one already shown.
    if (profile.avatar.isValid() || profile.user.avatarUrl.isEmpty())
        accountButton.avatar = profile.avatar;

    accountProfile.user = profile.user;
    accountProfile.progress = profile.progress;
    accountProfile.message = profile.message;
    accountProfile.offline = profile.offline;
    accountProfile.avatar = accountButton.avatar;

    // A further page may overlap the one before it: an activity is listed once, in the order first seen.
    if (append && previous.has_value() && accountProfile.progress.has_value())
    {
        auto merged = previous->activities;
        for (const auto& activity : accountProfile.progress->activities)
            if (! holdsActivity (merged, activity.id))
                merged.push_back (activity);
        accountProfile.progress->activities = std::move (merged);
    }

    if (auto* panel = openProfilePanel())
        panel->setProfile (accountProfile, append);
    accountButton.repaint();
}

void MainComponent::beginAccountProfileRefresh()
{
    if (auto* panel = openProfilePanel())
        panel->setLoading (true);
}

void MainComponent::setSoundLibraryUpdateAvailable (bool available)
{
    newSoundsAvailable = available;
    accountButton.newSounds = available;
    showAccountOnButton();
}

bool MainComponent::prepareForAccountSignOut()
{
    if (recordingCaptureState() != DiagnosticCapture::idle || requestedTransition != 0)
    {
        setMessage (busyText, true);
        return false;
    }

    // The working bank is the one thing a sign-out could lose; a failed save says so itself.
    if (persistBank().failed())
        return false;

    engine.audioEnabled.store (false, std::memory_order_release);
    return true;
}

} // namespace ombrel
