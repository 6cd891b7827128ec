#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/RecordingQuitGuard.h"
#include "selfcheck/SelfCheckOptions.h"
#include "services/QuillbeckAccount.h"
#include "services/SoundContent.h"

namespace ombrel
{
class AppGuidance;
class MainComponent;
class OmbrelLookAndFeel;
class UsageAnalytics;

namespace platform
{
class InstanceLock;
class InstanceMessageServer;
} // namespace platform

/** The Korvane application object: keeps one running copy per user, owns the one main window and guards quitting
    while a recording is still being captured or has not been saved. */
class OmbrelApplication final : public juce::JUCEApplication, public juce::ActionListener
{
public:
    /** The main window and the gate in front of the workspace. It owns the app-wide settings file and the four
        online services, and always shows exactly one of: the sign-in panel, the instrument picker, the sound
        library panel, or the workspace of one edition. Nothing but the sign-in panel shows until the account is
        signed in, and no workspace opens before a sound library is installed. Message thread only. */
    class Window final : public juce::DocumentWindow, private juce::Timer
    {
    public:
        /** How the window builds its account and sound library. Launches leave both empty, which means the
            system keyring, the built-in transport and the built-in listing key; tests point them at a local peer. */
        struct Services
        {
            std::function<std::unique_ptr<QuillbeckAccount>()> account;
            std::function<std::unique_ptr<SoundContent> (QuillbeckAccount&)> soundContent;
            /** Runs a callback on the message thread after a delay in ms; empty means the message loop's timers.
                Tests hold the callbacks and run them when they choose, so their claims never race a clock. */
            std::function<void (int, std::function<void()>)> callAfterDelay;
        };

        /** Every launch passes false for all three flags. `automated` builds no settings and no services and shows
            a bare sign-in panel (`accountCheck`) or an isolated workspace; `deviceFree` keeps the window hidden and
            the workspace off the audio devices. */
        Window (bool automated, bool deviceFree, bool accountCheck, Services services = {});
        ~Window() override;

        void closeButtonPressed() override;
        void activeWindowStatusChanged() override;
        void focusGained (FocusChangeType) override;

        /** Replaces the content with a new sign-in panel and fits the window to it. */
        void showLogin();
        /** The account's state callback. */
        void accountStateChanged (const QuillbeckAccount::State& state);
        /** The sound library's state callback. */
        void soundStateChanged (const SoundContent::State& state);
        /** Opens the stored edition's workspace, or asks for an edition on the first run. */
        void continueWorkspace();
        /** Shows the instrument picker; Cancel returns to the edition that ran. */
        void chooseInstrument (bool cancellable);
        /** Destroys any workspace and builds the given edition's. */
        void loadInstrument (int edition);
        /** Leaves the workspace for the sound library panel, when the workspace agrees. */
        void showSoundLibrary();
        /** Signs out of the account, when the workspace agrees. */
        void signOut();
        /** Asks the account for the profile page after the cursor (the first one for an empty cursor). */
        void refreshAccountProfile (const juce::String& cursor);
        /** Offers the welcome tour 600 ms after a workspace opened, once per user and run. */
        void maybeShowTutorial();
        /** "tutorialV1_" and the SHA-256 of the user id in hex; empty without an account or user id. */
        juce::String tutorialKey() const;
        /** Self-check: switches to the guitar, bass and acoustic workspaces and back to the running edition, and
            checks after each switch that the native window wears that edition's dressing. Only in an automated,
            device-free window; after a pass the window shows a new workspace of the running edition. */
        juce::Result verifyInstrumentThemeTransitions();

        /** How often held sign-outs are retried and the session expiry is checked. */
        static constexpr int tickMs = 1000;
        /** How long after a workspace opens the welcome tour is offered. */
        static constexpr int tourOfferDelayMs = 600;
        /** A profile refresh on coming to the front waits at least this long after the previous one. */
        static constexpr double profileRefreshSpacingMs = 5000.0;
        static constexpr const char* preparingMessage = "Preparing your workspace...";
        static constexpr const char* sessionExpiredMessage = "Your session has expired. Sign in again to continue.";

        /** The app-wide settings, the account and the sound library; null while `automated` or after destruction. */
        juce::PropertiesFile* getSettings() const noexcept { return settings.get(); }
        QuillbeckAccount* getAccount() const noexcept { return account.get(); }
        SoundContent* getSoundContent() const noexcept { return soundContent.get(); }
        bool isSignedIn() const noexcept { return signedIn; }
        bool isSigningOut() const noexcept { return signingOut; }
        bool holdsSignedOutState() const noexcept { return heldSignedOutState.has_value(); }

    private:
        void timerCallback() override;
        /** The account state counts as signed in: signed in or offline, verified, with an id, before the expiry. */
        static bool countsAsSignedIn (const QuillbeckAccount::State& state);
        /** The account's current state counts as signed in; always true while `automated`. */
        bool accountReady() const;
        /** Marks the workspace as waiting for sign-out, pauses audio and asks it to let go; true when it agrees
            or there is no workspace. */
        bool workspaceLetsGo();
        /** Passes the account's current user to the workspace. */
        void passAccountUser (MainComponent& workspace, const QuillbeckAccount::State& state);
        /** Installs the library's factory banks and pictures once per library; false when the banks failed. */
        bool installContent (const SoundContent::State& state);
        void finishSignOut();
        MainComponent* workspace() const;
        bool showsLogin() const;
        void setContent (juce::Component* content, bool fitWindow);
        void storeSetting (const juce::String& key, const juce::var& value);

        /** Makes a look and feel of the running edition the default one, so that every window and popup menu
            without a look of its own draws in its palette and its typeface. */
        void useEditionLookByDefault();

        /** The default look and feel while the window lives; first of the members, so that it goes last. */
        std::unique_ptr<OmbrelLookAndFeel> editionLook;

        const bool automated;
        const bool deviceFree;
        const std::function<void (int, std::function<void()>)> callAfterDelay;
        std::unique_ptr<juce::PropertiesFile> settings;
        std::unique_ptr<QuillbeckAccount> account;
        std::unique_ptr<UsageAnalytics> analytics;
        std::unique_ptr<AppGuidance> guidance;
        std::unique_ptr<SoundContent> soundContent;
        int lastContentStatus = 0;
        bool contentInstallStarted = false;
        bool contentUpdateReported = false;
        juce::String installedContentKey;
        juce::String tourOfferedKey;
        int tourOfferGeneration = 0;
        bool signedIn = false;
        bool signingOut = false;
        bool sessionExpired = false;
        /** The session-not-kept notice arrived while no workspace was open: the next workspace says it. */
        bool sessionNoticePending = false;
        /** The expiry of the session last accepted as signed in; 0 once the player signs out. */
        juce::int64 acceptedExpiryMs = 0;
        double lastProfileRefreshMs = 0.0;
        bool wasForeground = false;
        std::optional<QuillbeckAccount::State> stateHeldDuringSignOut;
        std::optional<QuillbeckAccount::State> heldSignedOutState;

        JUCE_DECLARE_NON_COPYABLE (Window)
    };

    /** The program's own single-instance lock. */
    static constexpr const char* instanceLockName = "juceAppLock_Ombrel Zodod Board";
    /** The announcement a second start sends, followed by its command line. */
    static constexpr const char* announcementPrefix = "Ombrel Zodod Board/";
    /** The socket on which the running copy hears announcements. */
    static constexpr const char* announcementSocketName = "Ombrel Zodod Board.socket";
    /** The lock names of older versions, in the order they are taken. */
    static juce::StringArray legacyLockNames();
    /** The announcement prefixes a running copy answers, tested in this order. */
    static juce::StringArray announcementPrefixes();

    /** The ordinary application: no self-check. */
    OmbrelApplication();
    /** A self-check start (test launchers only): `preparation` runs first, then the window `options` ask for,
        and the harness 400 ms later. */
    OmbrelApplication (SelfCheckOptions options, SelfCheckPreparation preparation);
    ~OmbrelApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void actionListenerCallback (const juce::String& message) override;

    /** Shows the "Recording not saved" alert with `text`. */
    void showRecordingCloseFailure (const juce::String& text);

    /** Said once on the status line when the settings file was damaged and set aside. */
    static constexpr const char* damagedSettingsNotice
        = "Settings could not be read. The damaged file was kept aside and the defaults are used.";

    /** A start-up problem for the status line, or an empty text; each is given once (message thread). */
    static juce::String takeStartupNotice();

    /** The title of the main window: the application name. */
    static juce::String windowTitle();

    /** The app-wide settings file, "OmbrelDeru/OmbrelDeru.settings" in the user's configuration folder, opened from
        `settingsFileToOpen`. */
    static std::unique_ptr<juce::PropertiesFile> openAppSettings();

    /** Where a settings file is opened from. A file the framework's XML reader cannot be given safely is set aside
        first (the notice then waits for the status line) and the defaults are used; a file that could be neither
        read nor moved gives a null File, so that the defaults are used and nothing is saved over it. */
    static juce::File settingsFileToOpen (const juce::File& file);

private:
    void bringWindowForward();
    /** Takes the single-instance locks and says whether this copy may run. */
    bool takeInstanceLocks (const juce::String& commandLine);
    void listenForAnnouncements();

    const SelfCheckOptions selfCheck;
    const SelfCheckPreparation selfCheckPreparation;
    RecordingQuitGuard quitGuard;
    std::unique_ptr<platform::InstanceLock> instanceLock;
    std::vector<std::unique_ptr<platform::InstanceLock>> legacyInstanceLocks;
    std::unique_ptr<Window> mainWindow;
    std::unique_ptr<platform::InstanceMessageServer> announcementListener;
};

} // namespace ombrel
