#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/AppGuidance.h"
#include "services/QuillbeckAccount.h"
#include "services/WelcomeTour.h"

namespace ombrel
{

class AccountHeaderButton;
class AccountProfilePanel;
class ToolWindows;

/** The workspace's account area: the signed-in account on the header button, the kept profile, the account menu,
    the profile, privacy and What's new dialogs, the release check's state on the Settings button, the welcome
    tour and the gate before a sign-out. The window owns the online services and pushes their state in here; the
    area reaches back only through `Workspace`. Message thread only.

    The dialogs are kept in the workspace's `ToolWindows`; the buttons are the workspace's children, which the
    area only labels and shows. */
class AccountArea final
{
public:
    /** What the area asks of the workspace around it. Every function must be set. */
    struct Workspace
    {
        /** The one question of a sign-out: is the workspace busy (a take or a preset change running)? */
        std::function<bool()> busy;
        /** The status line; an error stays until replaced. */
        std::function<void (const juce::String& text, bool isError)> showMessage;
        /** Launches a workspace dialog around `content` (owned by the dialog) with its own background, in the
            edition's window theme only when `nativeTheme`. */
        std::function<juce::DialogWindow* (juce::Component* content, const juce::String& title, juce::Colour background,
                                           bool nativeTheme)>
            launchDialog;
        /** The tour's steps that show the workspace's own features. */
        std::function<WelcomeTourOperations()> tourSteps;

        // Requests for the window; each does nothing while the window has not asked to hear it.
        std::function<void()> signOut;
        std::function<void()> showSoundLibrary;
        std::function<void (const juce::String& cursor)> refreshProfile;
        std::function<void (const juce::String& word)> reportTourStep;
        std::function<void()> checkForUpdates;
    };

    /** The workspace's components the area drives: the workspace itself (the tour's parent, the menu's owner),
        the header's account button, the Settings button (its update badge), the "Return to tour" button and
        the look and feel of the menu and the dialogs. */
    struct Controls
    {
        juce::Component& workspace;
        AccountHeaderButton& accountButton;
        juce::Button& settingsButton;
        juce::Button& tourButton;
        juce::LookAndFeel& lookAndFeel;
    };

    AccountArea (ToolWindows& tools, Controls controls, Workspace workspace);

    /** Takes over a new or changed account user: the header button, the kept profile, an open profile dialog;
        a non-empty `message` goes to the status line as an error. */
    void setUser (const QuillbeckAccountUser& user, bool offline, const juce::String& expiresIso,
                  const juce::String& message);
    /** The current user with its display name and username replaced, then `setUser`. */
    void setIdentity (const juce::String& displayName, const juce::String& username, bool offline,
                      const juce::String& expiresIso, const juce::String& message);
    /** Keeps a refreshed profile of the current user; `append` adds a further page of activity to the kept one,
        skipping activities already held. A profile of another user is dropped. */
    void setProfile (const QuillbeckAccountProfile& profile, bool append);
    /** An open profile dialog shows that a refresh is running. */
    void beginProfileRefresh();
    /** Marks new sounds in the sound library on the header button and its tooltip. */
    void setSoundLibraryUpdateAvailable (bool available);

    /** Refuses a sign-out, saying so on the status line, while the workspace is busy. */
    bool refuseSignOutWhileBusy();
    /** The window has begun a sign-out and waits for the workspace: audio stays paused meanwhile. */
    void setSignOutPending (bool pending) { signingOut = pending; }
    bool signOutPending() const { return signingOut; }

    /** The account menu below the header button; opening it asks the window for a fresh profile. */
    void showMenu();
    /** The profile dialog; brought to the front, and the profile refreshed, when open. */
    void showProfile();
    /** The privacy dialog with the analytics consent switch. */
    void showPrivacy();

    /** Keeps the release check's state: the Settings button's badge and tooltip, an open What's new dialog. */
    void setUpdateState (const AppUpdateState& state);
    /** The What's new dialog; its first opening before any release check starts one. */
    void showUpdates();

    /** The welcome tour; made visible and brought to the front when it exists. */
    void showTour();
    /** "Return to tour": hides itself and shows the tour again. */
    void returnToTour();

    const QuillbeckAccountProfile& profile() const { return accountProfile; }
    const AppUpdateState& updateState() const { return appUpdateState; }
    const juce::String& displayName() const { return accountDisplayName; }
    const juce::String& expiresIso() const { return accountExpiresIso; }
    bool offline() const { return accountOffline; }
    bool newSoundsAvailable() const { return newSounds; }

    /** Tests: when set, a web page the area opens is handed here instead of to the default browser. */
    static std::function<void (const juce::URL&)>& browserLauncherForTesting();

private:
    /** The profile panel of the open profile dialog, or null. */
    AccountProfilePanel* openProfilePanel() const;
    /** The header button's text and tooltip from the kept name, username and flags. */
    void showAccountOnButton();
    /** What the tour may do: the workspace's steps, the return button, the step reports, the window. */
    WelcomeTourOperations tourOperations();
    /** Acts on a choice of the account menu. */
    void menuChosen (int result);
    /** The user's profile page on the maker's web service, in the default browser. */
    void openProfileOnWeb();

    ToolWindows& tools;
    Controls controls;
    Workspace workspace;

    QuillbeckAccountProfile accountProfile;
    AppUpdateState appUpdateState;
    juce::String accountDisplayName;
    juce::String accountUsername;
    juce::String accountExpiresIso;
    bool accountOffline = false;
    bool signingOut = false;
    bool newSounds = false;

    JUCE_DECLARE_NON_COPYABLE (AccountArea)
};

} // namespace ombrel
