/*
 * Checks the service for a newer beta and reports tutorial steps, each on a detached worker
 * thread. Impl is held by shared pointer and copied into every worker, so it outlives AppGuidance.
 * Its mutex guards the update state, the callback, the flags and two generation counters. Each
 * request bumps its counter and stores a RequestControl. Workers and their message-thread
 * completions compare the generation, the active flag and the cancel flag, and discard results
 * from superseded, cancelled or destroyed jobs. parseRelease rejects the whole answer on any
 * mismatch, and listeners receive a copy of the state taken under the lock.
 */
#include "AppGuidance.h"
#include "ServiceConfig.h"
#include "model/Json.h"
#include "model/JsonKinds.h"

#include <mutex>
#include <thread>

namespace ombrel
{
using account_detail::RequestControl;
using account_detail::Response;
using Control = std::shared_ptr<RequestControl>;

namespace
{
// Set as each request's byteLimit: 64 KiB for release answers and 4 KiB for onboarding answers.
constexpr size_t releaseAnswerLimit = 65536;
constexpr size_t onboardingAnswerLimit = 4096;
constexpr int mostChanges = 32;
constexpr int mostItems = 12;
constexpr int longestTitle = 120;
constexpr int longestItem = 300;
constexpr int longestMinimumSystem = 12;
// A declared download size must lie between 1 KiB and 1 GiB, inclusive.
constexpr juce::int64 fewestDownloadBytes = 1024;
constexpr juce::int64 mostDownloadBytes = 1073741824;

const char* const checkingMessage = "Checking the latest beta...";
const char* const unavailableMessage = "Update check unavailable. You can keep playing and try again later.";
const char* const readyMessage = "A new beta is ready. Your presets stay with you.";
const char* const preparingMessage = "The next beta is being prepared. Your current app is ready to use.";
const char* const upToDateMessage = "You're up to date.";

/** A string, not empty, of at most maxChars characters, with no markup brackets and no control code
    below 32 or DEL. */
bool plain (const juce::var& value, int maxChars)
{
    // Length is counted in characters. Text such as "Fix <b>" or one holding a tab (code 9) is
    // rejected.
    if (! value.isString())
        return false;

    const auto text = value.toString();
    if (text.isEmpty() || text.length() > maxChars)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c < 32 || c == 127 || c == '<' || c == '>')
            return false;
    }
    return true;
}

bool versionText (const juce::var& value)
{
    return value.isString() && AppGuidance::validVersion (value.toString());
}

// Notes are built locally and written to out only when every field passes, so a failure leaves out
// untouched. They need 1 to 12 items of at most 300 characters each.
bool releaseNotes (const juce::var& value, AppReleaseNotes& out)
{
    if (value.getDynamicObject() == nullptr)
        return false;
    if (! versionText (value["version"]) || ! plain (value["title"], longestTitle))
        return false;

    const auto* items = value["items"].getArray();
    if (items == nullptr || items->isEmpty() || items->size() > mostItems)
        return false;

    AppReleaseNotes notes;
    notes.version = value["version"].toString();
    notes.title = value["title"].toString();
    for (const auto& item : *items)
    {
        if (! plain (item, longestItem))
            return false;
        notes.items.add (item.toString());
    }
    out = std::move (notes);
    return true;
}

bool validDownload (const juce::var& download)
{
    if (download.getDynamicObject() == nullptr)
        return false;

    const auto& url = download["url"];
    // The URL must equal the service origin plus the release download path exactly, so any other
    // host, path or query fails.
    if (! url.isString() || url.toString() != serviceOrigin() + AppGuidance::releaseDownloadPath())
        return false;

    const auto& sha256 = download["sha256"];
    // Exactly 64 lowercase hex digits. Uppercase digits fail containsOnly.
    if (! sha256.isString() || sha256.toString().length() != 64 || ! sha256.toString().containsOnly ("0123456789abcdef"))
        return false;

    const auto& bytes = download["bytes"];
    // Only integer values count. A JSON number stored as a double, even 2048.0, is rejected.
    if (! bytes.isInt() && ! bytes.isInt64())
        return false;
    const auto size = static_cast<juce::int64> (bytes);
    return size >= fewestDownloadBytes && size <= mostDownloadBytes;
}

bool isOne (const juce::var& value)
{
    return jsonKind::isInt (value) && jsonKind::toInt (value) == 1;
}
} // namespace

bool AppGuidance::parseRelease (const juce::var& answer, const juce::String& installed, AppUpdateState& out)
{
    // out is assigned only at the end. Every early return leaves the caller's state as it was.
    if (! validVersion (installed) || answer.getDynamicObject() == nullptr)
        return false;

    // The platform and installed version echoed by the service must match this build, so an answer
    // for another request is refused.
    if (! isOne (answer["schemaVersion"]) || ! answer["platform"].isString() || answer["platform"].toString() != platform()
        || ! answer["installedVersion"].isString() || answer["installedVersion"].toString() != installed)
        return false;

    const auto& latest = answer["latest"];
    if (latest.getDynamicObject() == nullptr || ! versionText (latest["version"]) || ! latest["channel"].isString()
        || latest["channel"].toString() != "beta" || ! plain (latest["minimumMacOS"], longestMinimumSystem)
        || ! latest["published"].isBool() || ! latest["required"].isBool())
        return false;

    if (! answer["newerVersionExists"].isBool() || ! answer["updateAvailable"].isBool())
        return false;

    const auto latestVersion = latest["version"].toString();
    const bool newer = compareVersions (latestVersion, installed) == 1;
    const bool published = latest["published"];
    // The two flags must agree with what the code derives. With 1.2.0 installed and an unpublished
    // 1.3.0 as latest, newerVersionExists must be true and updateAvailable false.
    if (static_cast<bool> (answer["newerVersionExists"]) != newer || static_cast<bool> (answer["updateAvailable"]) != (newer && published))
        return false;

    AppUpdateState state;
    state.installedVersion = installed;
    state.latestVersion = latestVersion;
    state.checked = true;
    state.checking = false;
    state.updateAvailable = newer && published;
    // Copied from latest even when no newer version exists.
    state.required = latest["required"];

    if (published)
    {
        if (! validDownload (latest["download"]))
            return false;
        state.downloadUrl = latest["download"]["url"].toString();
    }
    else if (! latest["download"].isVoid())
    {
        return false;
    }

    const auto* changes = answer["changes"].getArray();
    // The list is required but may be empty. Each entry must be newer than the installed version,
    // not newer than latest, and strictly descending. With 1.0 installed and 1.3 latest, the order
    // 1.3, 1.2, 1.1 passes and 1.1, 1.2 fails.
    if (changes == nullptr || changes->size() > mostChanges)
        return false;

    for (const auto& entry : *changes)
    {
        AppReleaseNotes notes;
        if (! releaseNotes (entry, notes) || compareVersions (notes.version, installed) != 1
            || compareVersions (notes.version, latestVersion) == 1
            || (! state.notes.empty() && compareVersions (notes.version, state.notes.back().version) != -1))
            return false;
        state.notes.push_back (std::move (notes));
    }

    const auto& current = answer["currentRelease"];
    // Optional. When present, its version must be exactly the installed one.
    if (! current.isVoid())
    {
        AppReleaseNotes notes;
        if (! releaseNotes (current, notes) || notes.version != installed)
            return false;
        state.currentRelease = std::move (notes);
    }

    // preparingMessage covers a newer release that is not yet published.
    state.message = state.updateAvailable ? readyMessage : newer ? preparingMessage : upToDateMessage;
    out = std::move (state);
    return true;
}

bool AppGuidance::parseOnboarding (const juce::var& answer, juce::String& status)
{
    // status is written only after every check passes, and only with one of the four listed
    // values.
    if (answer.getDynamicObject() == nullptr || ! isOne (answer["schemaVersion"]) || ! isOne (answer["tutorialVersion"]))
        return false;

    const auto& value = answer["status"];
    if (! value.isString() || ! juce::StringArray { "not_started", "started", "completed", "skipped" }.contains (value.toString()))
        return false;

    status = value.toString();
    return true;
}

struct AppGuidance::Impl
{
    std::mutex mutex;
    RequestFunction request;
    AppUpdateState state;
    std::function<void (const AppUpdateState&)> stateCallback;
    // Cleared only by the destructor. Workers and completions check it so that nothing is
    // published after destruction.
    bool active = true;
    bool authenticated = false;
    // Each new request bumps its counter. A job carries its own value and gives up once it no
    // longer matches.
    juce::int64 checkGeneration = 0;
    juce::int64 onboardingGeneration = 0;
    Control checkRequest;
    Control onboardingRequest;

    /** Calls the request function; an exception or a missing function is an answer that never arrived. */
    static Response perform (const RequestFunction& request, const juce::URL& url, const juce::String& method,
                             const juce::String& body, const Control& control)
    {
        // A missing function gives a default Response and an exception gives Response::failed().
        // Callers then judge either through their status checks.
        if (! request)
            return {};
        try
        {
            return request (url, method, body, control);
        }
        catch (...)
        {
            return Response::failed();
        }
    }

    static void check (std::shared_ptr<Impl> self, Control control, juce::int64 g, juce::String installed)
    {
        RequestFunction request;
        {
            const std::lock_guard lock (self->mutex);
            if (! self->active || self->checkGeneration != g || control->cancelled.load())
                return;
            // The function is copied under the lock and called outside it, so a slow request never
            // holds the mutex the message thread needs.
            request = self->request;
        }

        const juce::URL url (serviceBase() + "releases?installed=" + installed + "&platform=" + platform());
        const auto response = perform (request, url, "GET", {}, control);

        AppUpdateState parsed;
        const bool ok = response.status == 200 && ! response.rejected && ! response.networkFailed
                     && parseRelease (response.json, installed, parsed);

        // The completion runs later on the message thread, so it repeats the checks. The owner may
        // have been destroyed, started a newer check or cancelled this one in the meantime.
        juce::MessageManager::callAsync ([self, control, g, ok, parsed = std::move (parsed)]() mutable {
            std::function<void (const AppUpdateState&)> callback;
            AppUpdateState published;
            {
                const std::lock_guard lock (self->mutex);
                if (! self->active || self->checkGeneration != g || control->cancelled.load())
                    return;

                self->checkRequest = nullptr;
                if (ok)
                {
                    // A good answer replaces the whole state, notes included.
                    self->state = std::move (parsed);
                }
                else
                {
                    // A failed check leaves the notes and versions of an earlier one in place.
                    self->state.checking = false;
                    self->state.message = unavailableMessage;
                }
                published = self->state;
                // The state and callback are copied under the lock and the callback is called
                // after release. A listener can then call state() or checkForUpdates() without
                // deadlocking on this non-recursive mutex.
                callback = self->stateCallback;
            }
            if (callback)
                callback (published);
        });
    }

    static void report (std::shared_ptr<Impl> self, Control control, juce::int64 g, juce::String action)
    {
        auto* object = new juce::DynamicObject();
        // The body is a JSON object with version 1 and the action name.
        object->setProperty ("version", 1);
        object->setProperty ("action", action);
        const auto body = Json::toText (juce::var (object));

        RequestFunction request;
        {
            const std::lock_guard lock (self->mutex);
            request = self->request;
        }

        // Only the cancel flag is checked before sending, not the generation.
        if (request && ! control->cancelled.load())
        {
            const auto response = perform (request, juce::URL (serviceBase() + "onboarding"), "POST", body, control);
            juce::String status; // the service's view of the tour; nothing here depends on it
            if (response.status == 200 && ! response.rejected && ! response.networkFailed)
                parseOnboarding (response.json, status);
        }

        const std::lock_guard lock (self->mutex);
        // Clears the slot only while this report is still the current one, so a newer report's
        // control is not dropped.
        if (self->active && self->onboardingGeneration == g)
            self->onboardingRequest = nullptr;
    }
};

AppGuidance::AppGuidance (RequestFunction request, const juce::String& installedVersion) : impl (std::make_shared<Impl>())
{
    impl->request = std::move (request);
    impl->state.installedVersion = installedVersion;
}

AppGuidance::~AppGuidance()
{
    Control check, report;
    {
        const std::lock_guard lock (impl->mutex);
        // Bumping both generations makes every queued completion and running worker fail its
        // checks. The controls are cancelled after the lock is released.
        impl->active = false;
        ++impl->checkGeneration;
        ++impl->onboardingGeneration;
        impl->stateCallback = nullptr;
        check = std::move (impl->checkRequest);
        report = std::move (impl->onboardingRequest);
    }
    for (const auto& control : { check, report })
        if (control != nullptr)
            control->cancel();
}

// Replaces the listener. Checks already running publish to whichever callback is set when they
// finish.
void AppGuidance::setStateCallback (std::function<void (const AppUpdateState&)> callback)
{
    const std::lock_guard lock (impl->mutex);
    impl->stateCallback = std::move (callback);
}

AppUpdateState AppGuidance::state() const
{
    const std::lock_guard lock (impl->mutex);
    // Returns a copy, so the caller never reads state while a completion writes it.
    return impl->state;
}

void AppGuidance::checkForUpdates()
{
    auto control = std::make_shared<RequestControl>();
    control->byteLimit = releaseAnswerLimit;

    std::function<void (const AppUpdateState&)> callback;
    AppUpdateState published;
    juce::int64 g;
    {
        const std::lock_guard lock (impl->mutex);
        // A second call while a check is running is ignored, so at most one check runs at a time.
        if (! impl->active || impl->state.checking)
            return;

        g = ++impl->checkGeneration;
        impl->checkRequest = control; // the previous control belongs to a finished check
        impl->state.checking = true;
        impl->state.message = checkingMessage;
        published = impl->state;
        callback = impl->stateCallback;
    }
    // Listeners hear "checking" at once, on the calling thread, before the worker starts.
    if (callback)
        callback (published);

    // The worker receives the installed version from the published copy, so it stays fixed even if
    // state changes later.
    std::thread (&Impl::check, impl, std::move (control), g, published.installedVersion).detach();
}

void AppGuidance::setAuthenticated (bool authenticated)
{
    Control report;
    {
        const std::lock_guard lock (impl->mutex);
        impl->authenticated = authenticated;
        if (! authenticated)
        {
            // Signing out drops and cancels any pending report. Signing in only sets the flag.
            ++impl->onboardingGeneration;
            report = std::move (impl->onboardingRequest);
        }
    }
    if (report != nullptr)
        report->cancel();
}

void AppGuidance::tutorialAction (const juce::String& action)
{
    // Only these three actions are sent. Anything else, like any action while signed out, does
    // nothing.
    if (action != "start" && action != "complete" && action != "skip")
        return;

    auto control = std::make_shared<RequestControl>();
    control->byteLimit = onboardingAnswerLimit;

    Control previous;
    juce::int64 g;
    {
        const std::lock_guard lock (impl->mutex);
        if (! impl->active || ! impl->authenticated)
            return;

        g = ++impl->onboardingGeneration;
        previous = std::exchange (impl->onboardingRequest, control);
    }
    // A newer tour step supersedes an unfinished report.
    if (previous != nullptr)
        previous->cancel();

    // The worker keeps its own control and generation, so it can tell whether a newer step or a
    // sign-out has replaced it.
    std::thread (&Impl::report, impl, std::move (control), g, action).detach();
}
} // namespace ombrel
