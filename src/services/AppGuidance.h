#pragma once

#include "ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrel
{
/** The notes of one release. */
struct AppReleaseNotes
{
    juce::String version; ///< a valid version
    juce::String title;
    juce::StringArray items; ///< the bullet texts
};

/** What the release check found, as the updates panel shows it. */
struct AppUpdateState
{
    juce::String installedVersion; ///< the running version
    juce::String latestVersion;    ///< the newest beta the service knows
    juce::String message;          ///< one sentence for the user
    juce::String downloadUrl;      ///< the fixed release address of a published newer beta; empty otherwise
    std::vector<AppReleaseNotes> notes; ///< the releases after the installed one, newest first
    std::optional<AppReleaseNotes> currentRelease; ///< the installed release, when the service sent its notes
    bool checking = false;        ///< a check is running
    bool checked = false;         ///< a check has succeeded at least once
    bool updateAvailable = false; ///< a newer beta is published
    bool required = false;        ///< the service marks the latest beta as required
};

/** Release checks and welcome-tour reports against the maker's service.

    The release check runs whether or not anyone is signed in and never carries a token; its answer is
    checked strictly and becomes an AppUpdateState delivered through the state callback on the message
    thread. The application never downloads or installs anything itself: it keeps the release's link,
    which must be the one fixed release address. Tour reports are sent only while signed in.

    Each check and report runs on a detached thread holding the shared Impl, never this object; member
    operations are called on the message thread. The static rules below are pure and may be called on
    any thread; the account's allow-list and the transport consult them before any request is made. */
class AppGuidance
{
public:
    /** The account's guidance request function (guidanceRequester). */
    using RequestFunction = std::function<account_detail::Response (const juce::URL&, const juce::String& method,
                                                                    const juce::String& body,
                                                                    const std::shared_ptr<account_detail::RequestControl>&)>;

    /** Shared with workers and pending results, so that they outlive this object harmlessly. */
    struct Impl;

    /** With the request function and the running application's version text. */
    AppGuidance (RequestFunction request, const juce::String& installedVersion);

    /** Running checks and reports fall silent; nothing more reaches the state callback. */
    ~AppGuidance();

    AppGuidance (const AppGuidance&) = delete;
    AppGuidance& operator= (const AppGuidance&) = delete;

    /** Receives every published state, on the message thread. */
    void setStateCallback (std::function<void (const AppUpdateState&)> callback);

    /** A copy of the current state. */
    AppUpdateState state() const;

    /** Starts a release check unless one is running; publishes "checking" at once and the outcome later. */
    void checkForUpdates();

    /** Whether an account is signed in; signing out cancels a running tour report. */
    void setAuthenticated (bool authenticated);

    /** Reports "start", "complete" or "skip" of the welcome tour while signed in; anything else is ignored.
        A newer report cancels an unfinished one. */
    void tutorialAction (const juce::String& action);

    /** Reads a release answer for the installed version. `out` is written only when every rule holds. */
    static bool parseRelease (const juce::var& answer, const juce::String& installed, AppUpdateState& out);

    /** Reads a tour report answer; `status` receives one of "not_started", "started", "completed", "skipped". */
    static bool parseOnboarding (const juce::var& answer, juce::String& status);

    /** Three dot-separated decimal components of 1 to 4 digits each, without leading zeros. */
    static bool validVersion (const juce::String& version);

    /** -1, 0 or 1 by comparing the components from the left; 0 when either text is not a valid version. */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** The build's platform name as the release check reports it. */
    static juce::String platform();

    /** The path on the service origin where this platform's beta is published. The release answer must
        name exactly this address, so the application never offers a link elsewhere. */
    static juce::String releaseDownloadPath();

    /** True for GET or POST of the onboarding endpoint, and for GET of the release check of a valid
        installed version on this platform, compared as the URL's complete text. */
    static bool allowedEndpoint (const juce::URL& url, const juce::String& method);

    /** The service origin followed by "/api/v1/native/". */
    static const juce::String& serviceBase();

private:
    std::shared_ptr<Impl> impl;
};
} // namespace ombrel
