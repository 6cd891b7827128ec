#include "app/MainComponent.h"

#include <algorithm>

#include "app/WorkspaceSupport.h"
#include "model/ThemeColour.h"
#include "services/AccountProfilePanel.h"
#include "services/ServiceConfig.h"
#include "services/UsagePrivacyPanel.h"
#include "ui/OmbrelLookAndFeel.h"

// The signed-in account in the workspace: the header button, the kept profile and the gate before a sign-out.

namespace ombrel
{
using workspace::postClose;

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
    if (auto* dialog = tools.find (Tool::profile))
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

bool MainComponent::refuseSignOutWhileBusy()
{
    if (recordingCaptureState() == DiagnosticCapture::idle && road.requested() == 0)
        return false;
    setMessage (busyText, true);
    return true;
}

bool MainComponent::prepareForAccountSignOut()
{
    if (refuseSignOutWhileBusy())
        return false;

    // The working bank is the one thing a sign-out could lose; a failed save says so itself.
    if (persistBank().failed())
        return false;

    engine.audioEnabled.store (false, std::memory_order_release);
    return true;
}

//==================================================================================================
// The account menu and the dialogs it opens.

std::function<void (const juce::URL&)>& MainComponent::browserLauncherForTesting()
{
    static std::function<void (const juce::URL&)> launcher;
    return launcher;
}

void MainComponent::openProfileOnWeb()
{
    const juce::URL page (serviceOrigin() + "/account/profile/");
    if (auto& launcher = browserLauncherForTesting())
        launcher (page);
    else
        page.launchInDefaultBrowser();
}

void MainComponent::showAccountMenu()
{
    usageFeature ("account");
    // The menu is a natural moment to bring the level and activity up to date.
    if (onRefreshAccountProfile)
        onRefreshAccountProfile ({});

    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    menu.addSectionHeader (accountDisplayName.isNotEmpty() ? accountDisplayName : accountUsername);
    menu.addItem (10, "@" + accountUsername, false);
    if (accountOffline)
    {
        menu.addItem (11, "Offline session", false);
        if (accountExpiresIso.isNotEmpty())
            menu.addItem (12, "Sign in again by " + accountExpiresIso.substring (0, 10), false);
    }
    menu.addSeparator();
    menu.addItem (1, "Your profile and progress");
    menu.addItem (4, "Edit profile on web");
    menu.addItem (3, newSoundsAvailable ? "Sound library " + middleDot + " New sounds" : juce::String ("Sound library"));
    menu.addItem (5, "Privacy & usage...");
    menu.addItem (2, "Sign out of Quillbeck");

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&accountButton)
                            .withMinimumWidth (250)
                            .withStandardItemHeight (34),
                        [self = juce::Component::SafePointer<MainComponent> (this)] (int result) {
                            if (self != nullptr)
                                self->accountMenuChosen (result);
                        });
}

void MainComponent::accountMenuChosen (int result)
{
    switch (result)
    {
        case 1:
            showAccountProfile();
            break;
        case 2:
            // Refused here, before the window is asked, so a take or a preset change is never cut short.
            if (! refuseSignOutWhileBusy() && onSignOut)
                onSignOut();
            break;
        case 3:
            if (onShowSoundLibrary)
                onShowSoundLibrary();
            break;
        case 4:
            openProfileOnWeb();
            break;
        case 5:
            showUsagePrivacy();
            break;
        default:
            break;
    }
}

void MainComponent::showAccountProfile()
{
    usageFeature ("account");

    if (tools.bringToFront (Tool::profile))
    {
        if (onRefreshAccountProfile)
            onRefreshAccountProfile ({});
        return;
    }

    auto* panel = new AccountProfilePanel(); // owned by the dialog
    panel->setIdentity (accountButton.user, accountButton.avatar, accountOffline);
    if (accountProfile.progress.has_value())
        panel->setProfile (accountProfile, false);

    const juce::Component::SafePointer<MainComponent> self (this);
    panel->onRefresh = [self] (const juce::String& cursor) {
        if (self != nullptr && self->onRefreshAccountProfile)
            self->onRefreshAccountProfile (cursor);
    };
    panel->onEditProfile = [self] {
        if (self != nullptr)
            self->openProfileOnWeb();
    };

    // The profile keeps its own fixed colours in every edition.
    tools.open (Tool::profile, [&] {
        return launchWorkspaceDialog (panel, "Your Quillbeck profile", juce::Colour (0xff101a29), false);
    });
    if (onRefreshAccountProfile)
        onRefreshAccountProfile ({});
}

void MainComponent::showUsagePrivacy()
{
    if (tools.bringToFront (Tool::privacy))
        return;

    auto* panel = new UsagePrivacyPanel(); // owned by the dialog
    panel->setLookAndFeel (lookAndFeel.get());
    panel->onClose = [self = juce::Component::SafePointer<MainComponent> (this)] {
        if (self != nullptr)
            postClose (self->tools.find (Tool::privacy));
    };
    tools.open (Tool::privacy, [&] {
        return launchWorkspaceDialog (panel, "quillbeck korvane / Privacy & usage", productColour (0xff131c2b), true);
    });
}

} // namespace ombrel
