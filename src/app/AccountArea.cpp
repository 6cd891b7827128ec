#include "app/AccountArea.h"

#include <algorithm>

#include "app/ToolWindows.h"
#include "app/WorkspaceUsage.h"
#include "model/ThemeColour.h"
#include "services/AccountHeaderButton.h"
#include "services/AccountProfilePanel.h"
#include "services/AppUpdatesPanel.h"
#include "services/ServiceConfig.h"
#include "services/UsagePrivacyPanel.h"

// The signed-in account in the workspace: the header button, the kept profile, the account's dialogs, app updates,
// the welcome tour and the gate before a sign-out.

namespace ombrel
{
using Tool = ToolWindows::Tool;

namespace
{
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String busyText ("Finish recording or loading before signing out.");

bool holdsActivity (const std::vector<QuillbeckAccountProgress::Activity>& activities, const juce::String& id)
{
    return std::any_of (activities.begin(), activities.end(), [&id] (const auto& a) { return a.id == id; });
}
} // namespace

AccountArea::AccountArea (ToolWindows& toolWindows, Controls workspaceControls, Workspace around)
    : tools (toolWindows), controls (workspaceControls), workspace (std::move (around))
{
}

AccountProfilePanel* AccountArea::openProfilePanel() const
{
    if (auto* dialog = tools.find (Tool::profile))
        return dynamic_cast<AccountProfilePanel*> (dialog->getContentComponent());
    return nullptr;
}

void AccountArea::showAccountOnButton()
{
    auto& button = controls.accountButton;
    const auto trimmed = accountDisplayName.trim();
    button.setButtonText (trimmed.isNotEmpty() ? trimmed : "@" + accountUsername);

    auto tip = accountDisplayName + " " + middleDot + " @" + accountUsername;
    if (accountOffline)
        tip << " (offline session)";
    if (newSounds)
        tip << " " << middleDot << " New sounds available";
    button.setTooltip (tip);

    button.setVisible (accountUsername.isNotEmpty());
    button.repaint();
}

void AccountArea::setUser (const QuillbeckAccountUser& user, bool offline, const juce::String& expiresIso,
                           const juce::String& message)
{
    auto& button = controls.accountButton;

    // A picture belongs to one user and one avatar address: another one must not show the old face.
    if (user.id != button.user.id || user.avatarUrl != button.user.avatarUrl)
    {
        button.avatar = {};
        accountProfile.avatar = {};
    }
    if (accountProfile.user.id != user.id)
        accountProfile = {};

    button.user = user;
    accountProfile.user = user;
    accountProfile.offline = offline;

    accountDisplayName = user.displayName;
    accountUsername = user.username;
    accountExpiresIso = expiresIso;
    accountOffline = offline;

    showAccountOnButton();

    if (auto* panel = openProfilePanel())
        panel->setIdentity (user, button.avatar, offline);

    if (message.isNotEmpty())
        workspace.showMessage (message, true);
}

void AccountArea::setIdentity (const juce::String& displayName, const juce::String& username, bool offline,
                               const juce::String& expiresIso, const juce::String& message)
{
    auto user = controls.accountButton.user;
    user.displayName = displayName;
    user.username = username;
    setUser (user, offline, expiresIso, message);
}

void AccountArea::setProfile (const QuillbeckAccountProfile& profile, bool append)
{
    auto& button = controls.accountButton;

    // A late answer for an account that has since changed must not mix into the current one.
    if (profile.user.id != button.user.id)
        return;

    const auto previous = accountProfile.progress;
    setUser (profile.user, profile.offline, accountExpiresIso, {});

    // A refresh that could not fetch the picture keeps the one already shown.
    if (profile.avatar.isValid() || profile.user.avatarUrl.isEmpty())
        button.avatar = profile.avatar;

    accountProfile.user = profile.user;
    accountProfile.progress = profile.progress;
    accountProfile.message = profile.message;
    accountProfile.offline = profile.offline;
    accountProfile.avatar = button.avatar;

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
    button.repaint();
}

void AccountArea::beginProfileRefresh()
{
    if (auto* panel = openProfilePanel())
        panel->setLoading (true);
}

void AccountArea::setSoundLibraryUpdateAvailable (bool available)
{
    newSounds = available;
    controls.accountButton.newSounds = available;
    showAccountOnButton();
}

bool AccountArea::refuseSignOutWhileBusy()
{
    if (! workspace.busy())
        return false;
    workspace.showMessage (busyText, true);
    return true;
}

//==================================================================================================
// The account menu and the dialogs it opens.

std::function<void (const juce::URL&)>& AccountArea::browserLauncherForTesting()
{
    static std::function<void (const juce::URL&)> launcher;
    return launcher;
}

void AccountArea::openProfileOnWeb()
{
    const juce::URL page (serviceOrigin() + "/account/profile/");
    if (auto& launcher = browserLauncherForTesting())
        launcher (page);
    else
        page.launchInDefaultBrowser();
}

void AccountArea::showMenu()
{
    usageFeature ("account");
    // The menu is a natural moment to bring the level and activity up to date.
    workspace.refreshProfile ({});

    juce::PopupMenu menu;
    menu.setLookAndFeel (&controls.lookAndFeel);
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
    menu.addItem (3, newSounds ? "Sound library " + middleDot + " New sounds" : juce::String ("Sound library"));
    menu.addItem (5, "Privacy & usage...");
    menu.addItem (2, "Sign out of Quillbeck");

    // The area lives as long as the workspace that owns it.
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&controls.accountButton)
                            .withMinimumWidth (250)
                            .withStandardItemHeight (34),
                        [this, owner = juce::Component::SafePointer<juce::Component> (&controls.workspace)] (int result) {
                            if (owner != nullptr)
                                menuChosen (result);
                        });
}

void AccountArea::menuChosen (int result)
{
    switch (result)
    {
        case 1:
            showProfile();
            break;
        case 2:
            // Refused here, before the window is asked, so a take or a preset change is never cut short.
            if (! refuseSignOutWhileBusy())
                workspace.signOut();
            break;
        case 3:
            workspace.showSoundLibrary();
            break;
        case 4:
            openProfileOnWeb();
            break;
        case 5:
            showPrivacy();
            break;
        default:
            break;
    }
}

void AccountArea::showProfile()
{
    usageFeature ("account");

    if (tools.bringToFront (Tool::profile))
    {
        workspace.refreshProfile ({});
        return;
    }

    auto& button = controls.accountButton;
    auto* panel = new AccountProfilePanel(); // owned by the dialog
    panel->setIdentity (button.user, button.avatar, accountOffline);
    if (accountProfile.progress.has_value())
        panel->setProfile (accountProfile, false);

    const juce::Component::SafePointer<juce::Component> owner (&controls.workspace);
    panel->onRefresh = [this, owner] (const juce::String& cursor) {
        if (owner != nullptr)
            workspace.refreshProfile (cursor);
    };
    panel->onEditProfile = [this, owner] {
        if (owner != nullptr)
            openProfileOnWeb();
    };

    // The profile keeps its own fixed colours in every edition.
    tools.open (Tool::profile, [&] {
        return workspace.launchDialog (panel, "Your Quillbeck profile", juce::Colour (0xff101a29), false);
    });
    workspace.refreshProfile ({});
}

void AccountArea::showPrivacy()
{
    if (tools.bringToFront (Tool::privacy))
        return;

    auto* panel = new UsagePrivacyPanel(); // owned by the dialog
    panel->setLookAndFeel (&controls.lookAndFeel);
    panel->onClose = [this, owner = juce::Component::SafePointer<juce::Component> (&controls.workspace)] {
        if (owner != nullptr)
            tools.closeLater (Tool::privacy);
    };
    tools.open (Tool::privacy, [&] {
        return workspace.launchDialog (panel, "quillbeck korvane / Privacy & usage", productColour (0xff131c2b), true);
    });
}

//==================================================================================================
// App updates: the Settings button's badge and the What's new dialog.

void AccountArea::setUpdateState (const AppUpdateState& state)
{
    appUpdateState = state;

    // The look and feel draws the badge from this property.
    auto& settingsButton = controls.settingsButton;
    settingsButton.getProperties().set ("app-update-available", state.updateAvailable);
    settingsButton.setTooltip (state.updateAvailable ? "App update available. Settings > Help > What's new"
                                                     : "Audio, MIDI and performance settings");
    settingsButton.setDescription (state.updateAvailable ? "Settings, app update available" : "Settings");
    settingsButton.repaint();

    if (auto* dialog = tools.find (Tool::updates))
        if (auto* panel = dynamic_cast<AppUpdatesPanel*> (dialog->getContentComponent()))
            panel->setState (state);
}

void AccountArea::showUpdates()
{
    if (tools.bringToFront (Tool::updates))
        return;

    auto* panel = new AppUpdatesPanel(); // owned by the dialog
    panel->setLookAndFeel (&controls.lookAndFeel);
    panel->setState (appUpdateState);
    const juce::Component::SafePointer<juce::Component> owner (&controls.workspace);
    panel->onCheckForUpdates = [this, owner] {
        if (owner != nullptr)
            workspace.checkForUpdates();
    };
    panel->onClose = [this, owner] {
        if (owner != nullptr)
            tools.closeLater (Tool::updates);
    };
    tools.open (Tool::updates, [&] {
        return workspace.launchDialog (panel, "quillbeck korvane / What's new", productColour (0xff0e111a), true);
    });

    // Notes that were never fetched would show an empty page: the first opening asks for them.
    if (! appUpdateState.checking && ! appUpdateState.checked)
        workspace.checkForUpdates();
}

//==================================================================================================
// The welcome tour: its steps point at the workspace's own features.

WelcomeTourOperations AccountArea::tourOperations()
{
    auto operations = workspace.tourSteps();
    operations.setReturnButtonVisible = [this] (bool visible) { controls.tourButton.setVisible (visible); };
    operations.reportStep = [this] (const juce::String& word) { workspace.reportTourStep (word); };
    operations.bringMainWindowToFront = [this] {
        if (auto* window = controls.workspace.getTopLevelComponent())
            window->toFront (true);
    };
    return operations;
}

void AccountArea::showTour()
{
    // A tour hidden behind "Return to tour" shows again.
    if (auto* open = tools.find<WelcomeTourDialog> (Tool::tour))
        open->setVisible (true);

    tools.open (Tool::tour, [this] {
        juce::Component::SafePointer<WelcomeTourDialog> tour;
        showWelcomeTour (tour, controls.workspace, tourOperations());
        return tour.getComponent();
    });
}

void AccountArea::returnToTour()
{
    controls.tourButton.setVisible (false);
    if (auto* tour = tools.find<WelcomeTourDialog> (Tool::tour))
        tour->setVisible (true);
    tools.bringToFront (Tool::tour);
}

} // namespace ombrel
