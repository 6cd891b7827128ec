/*
 * Runs the account's restore, sign-in, sign-out and profile refresh on detached worker threads
 * that share the Impl, and publishes each outcome on the message thread. Every operation takes a
 * generation number from start(); workers check it between steps, and publish drops states whose
 * generation is no longer current, so a newer operation or cancel() silences older ones. A storage
 * mutex serializes keyring loads, saves and clears, each waiting at most the storage deadline for
 * it. Secrets travel as SecureBytes, and framework strings that held them are wiped after use.
 */
#include "QuillbeckAccountImpl.h"
#include "ServiceConfig.h"

#include <juce_events/juce_events.h>
#include <openssl/crypto.h>

#include <chrono>
#include <thread>

namespace ombrel
{
namespace
{
using platform::SecureBytes;
using Status = QuillbeckAccountStatus;

// The upper bound for the storage deadline; the constructor clamps any requested deadline to
// 1..12000 ms.
constexpr int longestStorageDeadlineMs = 12000;
constexpr juce::int64 offlineWindowMs = 604800000;

const char* const unavailableSaveText = "You are signed in for this session. Secure saving is unavailable; sign in again after reopening.";
const char* const removeFailedText = "The system keyring could not remove the saved account. Try signing out again.";
const char* const expiredText = "Your session has expired. Please sign in again.";
const char* const profileOfflineText = "Connect to refresh your profile and progress.";
const char* const profileUnavailableText = "Profile is unavailable. Refresh to try again.";
const char* const historyCursorText = "Refresh your activity history to continue.";
const char* const progressUnavailableText = "Progress is unavailable. Refresh to try again.";

constexpr size_t avatarByteLimit = 65536;

// Added to the wall clock by nowMs so that tests can move time; no other data is ordered by it,
// hence relaxed access.
std::atomic<juce::int64> clockOffsetMs { 0 };

QuillbeckAccount::State makeState (int status, const juce::String& message)
{
    QuillbeckAccount::State state;
    state.status = status;
    state.message = message;
    return state;
}

/** The one sentence for a failed answer; login selects the sign-in wording of a 401. */
juce::String responseMessage (const account_detail::Response& response, bool login)
{
    // Order matters: an unverified email is recognised before the generic 401 and network cases,
    // and a missing code reads as an empty string.
    const auto code = response.json["error"]["code"].toString();
    if (response.status == 403 && code == "EMAIL_NOT_VERIFIED")
        return "Verify your email before signing in. Check your inbox or open your account on the website.";
    if (response.status == 429)
        return "Too many attempts. Wait a moment, then try again.";
    if (response.status == 401)
        return login ? "The email, username or password is incorrect." : expiredText;
    if (response.networkFailed)
        return "Could not connect. Check your internet connection and try again.";
    return "Could not sign in right now. Please try again.";
}

/** A session that may stand as signed in now: well formed, unexpired, checked less than seven days ago. */
bool usableNow (const QuillbeckAccountSession& session, juce::int64 now)
{
    const auto last = session.lastSuccessfulValidationMs;
    // last >= 1 refuses a session never validated (0), and last <= now refuses a validation
    // stamped in the future, for example after a clock change.
    return QuillbeckAccount::validToken (session.token) && session.user.emailVerified
        && account_detail::validUUID (session.user.id) && last >= 1 && last <= now && now < session.expiresAtMs
        && now - last <= offlineWindowMs - 1;
}

void cancelControl (const QuillbeckAccount::Control& control)
{
    // A null control means nothing is running.
    if (control != nullptr)
        control->cancel();
}

/** Appends text as a JSON string literal: quotes, backslashes and control characters escaped. */
void appendJsonString (SecureBytes& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append ("\"");
    for (const auto c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (c == '"' || c == '\\')
        {
            const char escaped[2] = { '\\', c };
            out.append (escaped, 2);
        }
        else if (byte < 0x20)
        {
            const char escaped[6] = { '\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15] };
            out.append (escaped, 6);
        }
        else
        {
            out.append (&c, 1);
        }
    }
    out.append ("\"");
}

/** The bytes of a string that holds a secret, without making another juce::String. */
SecureBytes secureCopy (const juce::String& text)
{
    return SecureBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

//==============================================================================
juce::int64 QuillbeckAccount::nowMs()
{
    // The expiry and validation checks here read time through this, so the test offset moves them
    // together.
    return juce::Time::currentTimeMillis() + clockOffsetMs.load (std::memory_order_relaxed);
}

void QuillbeckAccount::setClockOffsetForTesting (juce::int64 offsetMs)
{
    clockOffsetMs.store (offsetMs, std::memory_order_relaxed);
}

void account_detail::wipeText (juce::String& text) noexcept
{
    // Only a buffer this string alone owns is overwritten; a shared buffer would change under its
    // other holders, so it is just released.
    if (text.isNotEmpty() && text.getReferenceCount() == 1)
        OPENSSL_cleanse (const_cast<char*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
    text = {};
}

bool QuillbeckAccount::State::isAuthenticated() const
{
    // The expiry is tested on every call, so a signed-in state stops counting once expiresAtMs
    // passes, without a new state being published.
    return (status == Status::signedIn || status == Status::offline) && user.emailVerified && user.id.isNotEmpty()
        && nowMs() < expiresAtMs;
}

//==============================================================================
QuillbeckAccount::Impl::Impl (std::shared_ptr<AccountCredentialStore> s, RequestFunction r, int deadline)
    : store (std::move (s)),
      request (r ? std::move (r) : RequestFunction (account_detail::performRequest)),
      storageDeadlineMs (juce::jlimit (1, longestStorageDeadlineMs, deadline))
{
}

std::uint64_t QuillbeckAccount::Impl::start (const juce::String& message)
{
    // g is the new generation value; operationGeneration records it too, and only start changes
    // that field, so cancel() and the storage deadline leave it alone.
    const auto g = generation.fetch_add (1) + 1;
    operationGeneration.store (g);

    Control oldRequest, oldProfile;
    {
        const std::lock_guard lock (stateMutex);
        // Each operation gets a fresh request control; the old one and any profile request are
        // cancelled outside the lock.
        oldRequest = std::exchange (currentRequest, std::make_shared<account_detail::RequestControl>());
        oldProfile = std::exchange (profileRequest, nullptr);
    }
    cancelControl (oldRequest);
    cancelControl (oldProfile);

    // Publishing busy under g at once tells the window that the operation has begun.
    publish (g, makeState (Status::busy, message));
    return g;
}

void QuillbeckAccount::Impl::publish (std::uint64_t g, const State& newState)
{
    if (! isCurrent (g))
        return;

    // A settled (non-busy) state marks g as finished, which tells the storage deadline it has
    // nothing left to cut off.
    if (newState.status != Status::busy)
        settledGeneration.store (g);

    juce::MessageManager::callAsync ([self = shared_from_this(), g, newState] {
        std::function<void (const State&)> listener;
        {
            const std::lock_guard lock (self->stateMutex);
            // Checked again on the message thread, so a state queued before a newer start is
            // dropped instead of overwriting the newer one.
            if (! self->isCurrent (g))
                return;
            self->state = newState;
            listener = self->stateCallback;
        }
        // The listener is called outside the lock, so it may call back into the account.
        if (listener)
            listener (newState);
    });
}

void QuillbeckAccount::Impl::armStorageGateDeadline (std::uint64_t g, const juce::String& message)
{
    // Only a weak reference is held, so a pending timer does not keep the Impl alive.
    juce::Timer::callAfterDelay (storageDeadlineMs, [weak = weak_from_this(), g, message] {
        const auto self = weak.lock();
        if (self == nullptr || ! self->isCurrent (g) || self->settledGeneration.load() == g)
            return;

        auto expected = g;
        // Moving generation from g to g + 1 succeeds only when nothing newer has started; it
        // leaves the worker's remaining results under g no longer current, and the failure is then
        // published under g + 1. With g = 5, the timer moves 5 to 6 and publishes the failure as
        // 6, and restore's later state for 5 is dropped.
        if (! self->generation.compare_exchange_strong (expected, g + 1))
            return;

        Control running;
        {
            const std::lock_guard lock (self->stateMutex);
            running = self->currentRequest;
        }
        cancelControl (running);
        self->publish (g + 1, makeState (Status::failed, message));
    });
}

void QuillbeckAccount::Impl::authenticate (std::uint64_t g, const QuillbeckAccountSession& newSession, bool offline,
                                           const juce::String& message)
{
    // Checked both before and under the lock, so a session from a superseded operation does not
    // replace the current one.
    if (! isCurrent (g))
        return;
    {
        const std::lock_guard lock (stateMutex);
        if (! isCurrent (g))
            return;
        session = newSession;
    }

    State signedIn;
    signedIn.status = offline ? Status::offline : Status::signedIn;
    signedIn.user = newSession.user;
    signedIn.message = offline ? juce::String ("Offline session. Connect to the internet to refresh your account.") : message;
    // The expiry goes out both as ISO 8601 text and as milliseconds, which isAuthenticated
    // compares.
    signedIn.expiresAt = juce::Time (newSession.expiresAtMs).toISO8601 (true);
    signedIn.expiresAtMs = newSession.expiresAtMs;
    publish (g, signedIn);
}

void QuillbeckAccount::Impl::persistAndAuthenticate (std::uint64_t g, QuillbeckAccountSession newSession)
{
    // The user is signed in before the keyring save, which may block for the whole storage
    // deadline.
    authenticate (g, newSession, false, {});

    // The deadline's warning and the save's own outcome are decided under one small lock, so their
    // states are published in the order they were decided and a late success always withdraws a warning.
    struct Persistence
    {
        std::mutex mutex;
        bool saved = false;
        bool timedOut = false;
    };
    // Shared with the timer, which can fire after this function has returned.
    const auto persistence = std::make_shared<Persistence>();

    juce::Timer::callAfterDelay (storageDeadlineMs, [weak = weak_from_this(), g, persistence] {
        const auto self = weak.lock();
        if (self == nullptr || ! self->isCurrent (g))
            return;
        const std::lock_guard lock (persistence->mutex);
        if (persistence->saved)
            return;
        persistence->timedOut = true;
        // The save is still running, so the signed-in state is published again with the warning.
        self->persistenceWarning (g, unavailableSaveText);
    });

    const auto result = save (g, newSession);
    {
        const std::lock_guard lock (persistence->mutex);
        persistence->saved = true;
        if (isCurrent (g) && (result.failed() || persistence->timedOut))
            persistenceWarning (g, result.getErrorMessage());
    }
    // Clears this function's copy; the session held by the Impl stays.
    newSession.clear();
}

juce::Result QuillbeckAccount::Impl::save (std::uint64_t g, const QuillbeckAccountSession& toSave)
{
    std::unique_lock lock (storageMutex, std::defer_lock);
    // Keyring calls are serialized by storageMutex; waiting at most the deadline means a busy
    // store yields the unavailable text instead of holding this worker without end.
    if (! lock.try_lock_for (std::chrono::milliseconds (storageDeadlineMs)))
        return juce::Result::fail (unavailableSaveText);
    // A newer operation may have started while this one waited for the lock.
    if (! isCurrent (g))
        return juce::Result::fail ("Cancelled");
    auto text = toSave.toStoredJSON();
    const auto result = store->save (text);
    // The serialized session is wiped once the store has it.
    account_detail::wipeText (text);
    return result;
}

void QuillbeckAccount::Impl::persistenceWarning (std::uint64_t g, const juce::String& message)
{
    QuillbeckAccountSession copy;
    {
        const std::lock_guard lock (stateMutex);
        if (! isCurrent (g))
            return;
        copy = session;
    }
    // Only a session that is still usable now is shown again as signed in; otherwise the warning
    // is dropped.
    if (usableNow (copy, nowMs()))
        authenticate (g, copy, false, message);
    copy.clear();
}

juce::Result QuillbeckAccount::Impl::erase (std::uint64_t g)
{
    std::unique_lock lock (storageMutex, std::defer_lock);
    if (! lock.try_lock_for (std::chrono::milliseconds (storageDeadlineMs)))
        return juce::Result::fail (removeFailedText);
    if (! isCurrent (g))
        return juce::Result::fail ("Cancelled");
    return store->clear();
}

juce::Result QuillbeckAccount::Impl::eraseForLogout (std::uint64_t g)
{
    std::unique_lock lock (storageMutex, std::defer_lock);
    if (! lock.try_lock_for (std::chrono::milliseconds (storageDeadlineMs)))
        return juce::Result::fail (removeFailedText);
    // Unlike erase, this checks operationGeneration, which only start changes, so neither the
    // storage deadline nor cancel() stops the saved account from being removed; only a newer
    // operation does.
    if (operationGeneration.load() != g)
        return juce::Result::fail ("Cancelled");
    return store->clear();
}

QuillbeckAccount::Response QuillbeckAccount::Impl::requestWithToken (const juce::URL& url, const juce::String& method,
                                                                     const SecureBytes& body, const SecureBytes& token,
                                                                     const Control& control) const
{
    // The request function's signature takes framework strings: make them only for the call, and wipe them.
    auto bodyText = juce::String::fromUTF8 (body.data(), static_cast<int> (body.size()));
    auto tokenText = juce::String::fromUTF8 (token.data(), static_cast<int> (token.size()));
    auto response = request (url, method, bodyText, tokenText, control);
    // The temporary strings are wiped as soon as the request returns.
    account_detail::wipeText (bodyText);
    account_detail::wipeText (tokenText);
    return response;
}

void QuillbeckAccount::Impl::restore (std::uint64_t g, Control control)
{
    juce::String text;
    juce::Result loaded = juce::Result::ok();
    {
        std::unique_lock lock (storageMutex, std::defer_lock);
        // A store held past the deadline by another call ends the restore as failed rather than
        // waiting longer.
        if (! lock.try_lock_for (std::chrono::milliseconds (storageDeadlineMs)))
        {
            publish (g, makeState (Status::failed, "Your saved sign-in is unavailable. Sign in again to continue."));
            return;
        }
        if (! isCurrent (g))
            return;
        loaded = store->load (text);
    }
    // The load may have outlasted a newer operation; its text is still wiped.
    if (! isCurrent (g))
    {
        account_detail::wipeText (text);
        return;
    }
    if (loaded.failed())
    {
        publish (g, makeState (Status::failed, loaded.getErrorMessage()));
        return;
    }
    // A successful load of nothing means there is no saved session: signed out, with no message.
    if (text.isEmpty())
    {
        publish (g, makeState (Status::signedOut, {}));
        return;
    }

    QuillbeckAccountSession saved;
    // A record that fails to parse or no longer permits offline use now is removed from the
    // keyring, and the user is signed out with the expiry message.
    const bool usable = QuillbeckAccountSession::parseStored (text, saved) && saved.permitsOffline (nowMs());
    account_detail::wipeText (text);
    if (! usable)
    {
        saved.clear();
        erase (g);
        publish (g, makeState (Status::signedOut, expiredText));
        return;
    }

    const auto token = secureCopy (saved.token);
    const auto response = requestWithToken (juce::URL (serviceOrigin() + "/api/v1/native/auth/me"), "GET", {}, token, control);
    if (! isCurrent (g))
        return;

    const auto now = nowMs();
    const auto decision = validationDecision (saved, response.status, response.networkFailed, now);
    const auto eraseAndFail = [&] {
        erase (g);
        publish (g, makeState (Status::failed, responseMessage (response, false)));
    };

    // An unreachable service keeps the saved session, offline; a refused check fails without
    // touching the keyring; an invalid session or a rejected answer erases the record; only an
    // answer that acceptValidation takes is saved again and signs in.
    if (decision == serviceUnreachable)
        authenticate (g, saved, true, {});
    else if (decision == checkRefused)
        publish (g, makeState (Status::failed, responseMessage (response, false)));
    else if (decision == sessionInvalid || response.rejected)
        eraseAndFail();
    else if (saved.acceptValidation (response.json, now))
        persistAndAuthenticate (g, saved);
    else
        eraseAndFail();
    // Reached by whichever case ran in the chain above, so the parsed copy is always cleared.
    saved.clear();
}

void QuillbeckAccount::Impl::signIn (std::uint64_t g, juce::String user, SecureBytes password, Control control)
{
    if (! isCurrent (g))
        return;

    // The body is built in SecureBytes with both fields escaped by appendJsonString, and the
    // password is wiped once copied in.
    SecureBytes body ("{\"username\":");
    appendJsonString (body, user.toStdString());
    body.append (",\"password\":");
    appendJsonString (body, password.view());
    body.append ("}");
    password.wipe();

    auto response = requestWithToken (juce::URL (serviceOrigin() + "/api/v1/native/auth/login"), "POST", body, {}, control);
    body.wipe();
    if (! isCurrent (g))
        return;

    QuillbeckAccountSession issued;
    if (response.status == 200 && ! response.networkFailed && ! response.rejected
        && QuillbeckAccountSession::parseLogin (response.json, nowMs(), issued))
    {
        // The answer's JSON is released once parsed into the session.
        response.json = juce::var();
        persistAndAuthenticate (g, std::move (issued));
        return;
    }
    // Any other outcome uses the sign-in wording, so a 401 here means wrong credentials, not
    // expiry.
    publish (g, makeState (Status::failed, responseMessage (response, true)));
}

bool QuillbeckAccount::Impl::isProfileCurrent (const ProfileRefresh& refresh) const noexcept
{
    // A refresh goes stale once the operation changes, a newer refresh starts or its own control
    // is cancelled.
    return isCurrent (refresh.g) && profileGeneration.load() == refresh.p && ! refresh.control->cancelled.load();
}

void QuillbeckAccount::Impl::expireFromRefresh (const ProfileRefresh& refresh)
{
    // The keyring record is erased before the state lock is taken, since erase may wait on storage
    // for the whole deadline.
    erase (refresh.g);
    {
        const std::lock_guard lock (stateMutex);
        if (! isProfileCurrent (refresh))
            return;
        session.clear();
    }
    publish (refresh.g, makeState (Status::signedOut, expiredText));
}

void QuillbeckAccount::Impl::deliverProfile (ProfileRefresh& refresh, QuillbeckAccountProfile profile)
{
    refresh.session.clear();
    juce::MessageManager::callAsync ([self = shared_from_this(), g = refresh.g, p = refresh.p, control = refresh.control,
                                      onProfile = refresh.onProfile, profile = std::move (profile)] {
        // Rechecked on the message thread; active is false once the account is destroyed, so
        // onProfile is not called after that.
        if (self->active.load() && self->generation.load() == g && self->profileGeneration.load() == p
            && ! control->cancelled.load() && onProfile)
            onProfile (profile);
    });
}

void QuillbeckAccount::Impl::refreshProfile (ProfileRefresh refresh)
{
    if (! isProfileCurrent (refresh))
        return;

    QuillbeckAccountProfile profile;
    profile.user = refresh.session.user;
    profile.offline = refresh.wasOffline;

    // One token copy serves both the check and the progress page.
    const auto token = secureCopy (refresh.session.token);
    const auto check = requestWithToken (juce::URL (serviceOrigin() + "/api/v1/native/auth/me"), "GET", {}, token,
                                         refresh.control);
    if (! isProfileCurrent (refresh))
        return;

    const auto now = nowMs();
    const auto decision = validationDecision (refresh.session, check.status, check.networkFailed, now);
    // Only an invalid session signs the user out here; a refused check just leaves the profile
    // unconfirmed.
    if (decision == sessionInvalid)
    {
        expireFromRefresh (refresh);
        return;
    }

    bool confirmed = false;
    if (decision == serviceUnreachable)
    {
        profile.offline = true;
        // An unreachable service turns the account offline, with the session it already has.
        authenticate (refresh.g, refresh.session, true, {});
    }
    else if (decision == sessionConfirmed && ! check.rejected)
    {
        confirmed = refresh.session.acceptValidation (check.json, now);
    }

    if (! confirmed)
    {
        // Without a confirmation nothing more is asked of the service: the earlier rows stay as they are.
        profile.message = profile.offline ? profileOfflineText : profileUnavailableText;
        deliverProfile (refresh, std::move (profile));
        return;
    }

    // The confirmation updates the session in memory only: the saved record keeps its last save.
    profile.user = refresh.session.user;
    profile.offline = false;
    // A confirmed check brings an offline account back to signed in.
    authenticate (refresh.g, refresh.session, false, {});

    const juce::String progressPath ("/api/v1/native/profile/progress");
    const juce::URL progressUrl (serviceOrigin() + progressPath
                                 + (refresh.cursor.isEmpty() ? juce::String() : "?limit=20&cursor=" + refresh.cursor));
    // A cursor that makes the URL fail allowedProfileEndpoint is not sent; the user is asked to
    // refresh the history instead.
    if (! allowedProfileEndpoint (progressUrl))
    {
        profile.message = historyCursorText;
    }
    else
    {
        const auto answer = requestWithToken (progressUrl, "GET", {}, token, refresh.control);
        if (! isProfileCurrent (refresh))
            return;
        // Only 401 or 403 expire the session here; any other failure keeps it and shows the
        // progress message.
        if (answer.status == 401 || answer.status == 403)
        {
            expireFromRefresh (refresh);
            return;
        }

        QuillbeckAccountProgress page;
        if (answer.status == 200 && ! answer.networkFailed && ! answer.rejected
            && QuillbeckAccountProgress::parse (answer.json, profile.user.id, page))
            profile.progress = std::move (page);
        else
            profile.message = progressUnavailableText;
    }
    if (! isProfileCurrent (refresh))
        return;

    // The picture is public: it goes out without the bearer token, and only to the one avatar path form.
    if (allowedAvatarPath (profile.user.avatarUrl))
    {
        // The refresh's own control is switched to a binary, size-capped fetch, so cancelling the
        // refresh also stops the picture.
        refresh.control->binary = true;
        refresh.control->avatar = true;
        refresh.control->byteLimit = avatarByteLimit;
        const auto picture = request (juce::URL (serviceOrigin() + profile.user.avatarUrl), "GET", {}, {}, refresh.control);
        if (! isProfileCurrent (refresh))
            return;
        // The body must be within avatarByteLimit before it is decoded.
        if (picture.status == 200 && ! picture.networkFailed && ! picture.rejected && picture.body.getSize() <= avatarByteLimit)
            profile.avatar = account_detail::decodeAvatar (picture.body);
    }

    deliverProfile (refresh, std::move (profile));
}

//==============================================================================
QuillbeckAccount::QuillbeckAccount (std::shared_ptr<AccountCredentialStore> store, RequestFunction request)
    : QuillbeckAccount (std::move (store), std::move (request), longestStorageDeadlineMs)
{
}

// The Impl clamps the deadline to 1..12000 ms, so 0 becomes 1 and 30000 becomes 12000; a null
// request function falls back to account_detail::performRequest.
QuillbeckAccount::QuillbeckAccount (std::shared_ptr<AccountCredentialStore> store, RequestFunction request, int storageDeadlineMs)
    : impl (std::make_shared<Impl> (std::move (store), std::move (request), storageDeadlineMs))
{
}

QuillbeckAccount::~QuillbeckAccount()
{
    // active goes false first, so deliveries already queued drop their results; cancel then leaves
    // the current operation and profile refresh stale.
    impl->active.store (false);
    cancel();
    const std::lock_guard lock (impl->stateMutex);
    // A delivery that reads the callback after this finds none.
    impl->stateCallback = nullptr;
    impl->session.clear();
}

void QuillbeckAccount::setStateCallback (std::function<void (const State&)> callback)
{
    const std::lock_guard lock (impl->stateMutex);
    impl->stateCallback = std::move (callback);
}

QuillbeckAccount::State QuillbeckAccount::getState() const
{
    const std::lock_guard lock (impl->stateMutex);
    return impl->state;
}

void QuillbeckAccount::beginRestore()
{
    const auto g = impl->start ("Checking your account...");
    Control control;
    {
        const std::lock_guard lock (impl->stateMutex);
        // The control that start installed is read back for the worker, so cancel() or a newer
        // start can cancel it.
        control = impl->currentRequest;
    }
    impl->armStorageGateDeadline (g, "Your saved sign-in could not be checked in time. Sign in again to continue.");
    // The worker holds the shared Impl, not this object, so it can run on after the account is
    // destroyed.
    std::thread ([self = impl, g, control] { self->restore (g, control); }).detach();
}

void QuillbeckAccount::login (juce::String user, juce::String password)
{
    // The password is copied into SecureBytes and the argument's string wiped before anything else
    // runs.
    auto secret = secureCopy (password);
    account_detail::wipeText (password);

    const auto g = impl->start ("Signing in...");
    Control control;
    {
        const std::lock_guard lock (impl->stateMutex);
        control = impl->currentRequest;
    }
    std::thread ([self = impl, g, control, name = user.trim(), secret = std::move (secret)]() mutable {
        self->signIn (g, name, std::move (secret), control);
    }).detach();
}

void QuillbeckAccount::logout()
{
    const auto g = impl->start ("Signing out...");
    impl->armStorageGateDeadline (g, "The system keyring could not remove the saved account in time. Try signing out again.");

    Control control;
    SecureBytes token;
    {
        const std::lock_guard lock (impl->stateMutex);
        control = impl->currentRequest;
        // The token is kept only to tell the service; the in-memory session is cleared at once.
        if (validToken (impl->session.token))
            token = secureCopy (impl->session.token);
        impl->session.clear();
    }

    if (! token.empty())
        std::thread ([self = impl, control, token = std::move (token)]() mutable {
            self->requestWithToken (juce::URL (serviceOrigin() + "/api/v1/native/auth/logout"), "POST", SecureBytes ("{}"),
                                    token, control);
            token.wipe();
        }).detach();

    std::thread ([self = impl, g] {
        const auto removed = self->eraseForLogout (g);
        // The outcome depends only on whether the keyring record was removed.
        self->publish (g, removed.wasOk() ? makeState (Status::signedOut, "You have signed out.")
                                          : makeState (Status::failed, removed.getErrorMessage()));
    }).detach();
}

void QuillbeckAccount::refreshProfile (std::function<void (const QuillbeckAccountProfile&)> onProfile, const juce::String& cursor)
{
    Impl::ProfileRefresh refresh;
    // g is read, not advanced: a profile refresh runs inside the current operation and ends with
    // it.
    refresh.g = impl->generation.load();
    // p is advanced before the signed-in check, so even a call that returns early leaves any
    // earlier refresh stale.
    refresh.p = impl->profileGeneration.fetch_add (1) + 1;
    refresh.control = std::make_shared<account_detail::RequestControl>();
    refresh.onProfile = std::move (onProfile);
    refresh.cursor = cursor;

    Control previous;
    {
        const std::lock_guard lock (impl->stateMutex);
        if (! impl->state.isAuthenticated())
            return;
        refresh.session = impl->session;
        refresh.wasOffline = impl->state.status == QuillbeckAccountStatus::offline;
        previous = std::exchange (impl->profileRequest, refresh.control);
    }
    cancelControl (previous);

    std::thread ([self = impl, refresh = std::move (refresh)]() mutable { self->refreshProfile (std::move (refresh)); }).detach();
}

void QuillbeckAccount::cancel()
{
    // Advances the generation without publishing, so the window keeps the state it last received;
    // operationGeneration is left as it was.
    impl->generation.fetch_add (1);
    Control running;
    {
        const std::lock_guard lock (impl->stateMutex);
        running = impl->currentRequest;
    }
    cancelControl (running);

    impl->profileGeneration.fetch_add (1);
    Control profile;
    {
        const std::lock_guard lock (impl->stateMutex);
        profile = impl->profileRequest;
    }
    cancelControl (profile);
}
} // namespace ombrel
