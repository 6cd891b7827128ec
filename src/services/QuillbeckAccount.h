#pragma once

#include "AccountCredentialStore.h"
#include "ServiceTransport.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ombrel
{
/** The signed-in user as the maker's service describes it. */
struct QuillbeckAccountUser
{
    juce::String id;          ///< account id, a UUID of 36 characters
    juce::String username;    ///< 1 to 64 characters
    juce::String email;       ///< 1 to 254 characters
    juce::String displayName; ///< 1 to 120 characters
    juce::String avatarUrl;   ///< empty, or the avatar's path on the service origin
    bool emailVerified = false;

    /** Reads a user record. All six fields are written together, or none when any rule fails. */
    static bool parse (const juce::var& json, QuillbeckAccountUser& out);

    /** The user record: "id", "username", "email", "displayName", "emailVerified", "avatarUrl". */
    juce::var toJSON() const;
};

/** A bearer session. The service never extends its expiry; a check only confirms it. */
struct QuillbeckAccountSession
{
    juce::String token;
    QuillbeckAccountUser user;
    juce::int64 expiresAtMs = 0;
    juce::int64 lastSuccessfulValidationMs = 0;

    /** Reads a login answer received at nowMs; on success the session was last validated at nowMs. */
    static bool parseLogin (const juce::var& answer, juce::int64 nowMs, QuillbeckAccountSession& out);

    /** Reads the stored session record (at most 32768 bytes). Time plays no part: see permitsOffline. */
    static bool parseStored (const juce::String& text, QuillbeckAccountSession& out);

    /** Applies a check answer received at nowMs: the user may change, the token and expiry may not.
        Leaves the session unchanged on failure. */
    bool acceptValidation (const juce::var& answer, juce::int64 nowMs);

    /** True while the session may be used without the service: well formed, unexpired, and checked
        successfully less than seven days ago. */
    bool permitsOffline (juce::int64 nowMs) const;

    /** The one-line JSON record that the credential store keeps. */
    juce::String toStoredJSON() const;

    void clear();
};

/** One page of the user's progress. */
struct QuillbeckAccountProgress
{
    struct Activity
    {
        juce::String id;         ///< a UUID
        juce::String label;      ///< 1 to 160 characters
        juce::String occurredAt; ///< the date text exactly as received
        int exp = 0;             ///< 1 to 100000
    };

    juce::String accountId;
    juce::String levelName;
    juce::String nextCursor; ///< empty on the last page
    int totalExp = 0;
    int level = 0;
    int expIntoLevel = 0;
    int expToNextLevel = 0;
    double percentToNextLevel = 0.0;
    std::vector<Activity> activities;

    /** Reads a progress answer requested for accountId. The page is taken whole or not at all. */
    static bool parse (const juce::var& answer, const juce::String& accountId, QuillbeckAccountProgress& out);
};

/** What a profile refresh gathered for the signed-in user, delivered on the message thread. */
struct QuillbeckAccountProfile
{
    QuillbeckAccountUser user;   ///< as the service confirmed it, else the user of the session in memory
    juce::Image avatar;          ///< the 100 x 100 picture, or a null image
    std::optional<QuillbeckAccountProgress> progress; ///< one page, absent when not fetched or not accepted
    juce::String message;        ///< one sentence for the user; empty when everything was fetched
    bool offline = false;        ///< built without a confirmation from the service
};

/** Values of QuillbeckAccount::State::status. */
struct QuillbeckAccountStatus
{
    enum : int
    {
        signedOut = 0, ///< no session; the initial state
        busy = 1,      ///< an operation runs; the message says which
        signedIn = 2,  ///< the session was issued or confirmed by the service
        offline = 3,   ///< the saved session is used without a confirmation from the service
        failed = 4     ///< the last operation failed; the message says why
    };
};

/** The account with the maker's web service.

    It restores the saved session at start, signs in with a user name and password, signs out, and keeps
    the bearer session in memory and in the credential store. Every network and store call runs on a
    worker thread of its own and the public operations return at once; after every step a State is
    published on the message thread. Only the account holds the token: the sound library, the usage
    analytics and the app guidance reach the service through the request functions it lends them.

    The static rules here are pure and thread-safe: they judge tokens, session checks and every URL
    the application may request from the service. */
class QuillbeckAccount
{
public:
    using Response = account_detail::Response;
    using Control = std::shared_ptr<account_detail::RequestControl>;

    /** One blocking request: (url, method, body, token, control). An empty token sends no bearer token. */
    using RequestFunction = std::function<Response (const juce::URL&, const juce::String& method, const juce::String& body,
                                                    const juce::String& token, const Control&)>;
    /** The sound library's GET of the listing and the pack downloads. */
    using ContentRequestFunction = std::function<Response (const juce::URL&, const Control&)>;
    /** The usage analytics' upload of one batch. */
    using AnalyticsRequestFunction = std::function<Response (const juce::String& body, const Control&)>;
    /** The app guidance's release check and onboarding report. */
    using GuidanceRequestFunction = std::function<Response (const juce::URL&, const juce::String& method,
                                                            const juce::String& body, const Control&)>;

    /** What the account shows its owner. */
    struct State
    {
        int status = QuillbeckAccountStatus::signedOut;
        QuillbeckAccountUser user;  ///< empty unless signed in or offline
        juce::String message;       ///< one sentence for the user, may be empty
        juce::String expiresAt;     ///< the session's expiry as ISO 8601 text; empty without a session
        juce::int64 expiresAtMs = 0;

        /** Signed in or offline, as a verified user with an id, before the session's expiry. */
        bool isAuthenticated() const;
    };

    /** With the system keyring and the application's transport (an empty request function means
        account_detail::performRequest); a store call may take at most 12 s. */
    explicit QuillbeckAccount (std::shared_ptr<AccountCredentialStore> store = AccountCredentialStore::createDefault(),
                               RequestFunction request = {});

    /** As above with the longest wait for the store in milliseconds, clamped to 1..12000. */
    QuillbeckAccount (std::shared_ptr<AccountCredentialStore> store, RequestFunction request, int storageDeadlineMs);

    /** Running workers fall silent; nothing more reaches the listener. */
    ~QuillbeckAccount();

    QuillbeckAccount (const QuillbeckAccount&) = delete;
    QuillbeckAccount& operator= (const QuillbeckAccount&) = delete;

    /** The listener, called on the message thread for every delivered state. */
    void setStateCallback (std::function<void (const State&)> callback);

    /** The last delivered state; any thread. */
    State getState() const;

    /** Loads the saved session, checks it with the service and publishes the outcome. */
    void beginRestore();

    /** Signs in with the user name (trimmed) and the password (exactly as given). The password is copied
        into wiped memory at once and this copy of the string let go (wiped when it was the last holder). */
    void login (juce::String user, juce::String password);

    /** Forgets the session at once, tells the service, and removes the saved session. */
    void logout();

    /** Makes every running operation stale without publishing anything. */
    void cancel();

    /** Confirms the session, fetches one page of progress (the first for an empty cursor, else the page
        after it) and the avatar, and calls onProfile once on the message thread while the refresh is still
        current. Re-publishes the state when the check changes it: offline becomes signed in, an unreachable
        service turns the account offline, a refused session signs out (and then nothing is delivered).
        Refused at once, sending nothing, unless the account is signed in or offline before its expiry. */
    void refreshProfile (std::function<void (const QuillbeckAccountProfile&)> onProfile, const juce::String& cursor);

    /** Request functions that carry the session for the other services without handing them the token.
        Each keeps the account's shared state alive and answers locally once the account is gone. */
    ContentRequestFunction contentRequester() const;
    AnalyticsRequestFunction analyticsRequester() const;
    GuidanceRequestFunction guidanceRequester() const;

    /** One call of a new content function. */
    Response contentRequest (const juce::URL& url, const Control& control) const;

    /** Outcomes of validationDecision. */
    enum ValidationDecision : int
    {
        sessionConfirmed = 0, ///< apply the check answer
        serviceUnreachable = 1, ///< keep the session and use it offline
        sessionInvalid = 2, ///< erase the saved session
        checkRefused = 3 ///< fail the operation, keep the saved session
    };

    /** The time sessions are judged by, in milliseconds since 1970: the system's clock, moved by the offset a
        test sets to let a session expire without waiting for it. Any thread. */
    static juce::int64 nowMs();

    /** Tests: runs the clock of nowMs() `offsetMs` ahead of the system's; 0 puts it back. */
    static void setClockOffsetForTesting (juce::int64 offsetMs);

    /** Exactly 43 characters of ASCII letters, digits, '_' and '-'. */
    static bool validToken (const juce::String& token);

    /** Decides what a session check answered with status (0 when none) means for the session. */
    static int validationDecision (const QuillbeckAccountSession& session, int status, bool networkFailed, juce::int64 nowMs);

    /** The client-side allow-list: every URL and method the application may send to the service. */
    static bool allowedEndpoint (const juce::URL& url, const juce::String& method);

    /** The signed listing and the pack downloads. */
    static bool allowedContentEndpoint (const juce::URL& url);

    /** The first progress page and the pages after it, each named by a paging cursor. */
    static bool allowedProfileEndpoint (const juce::URL& url);

    /** "/api/v1/avatars/" + a lower-case version-4 UUID + ".webp", nothing more. */
    static bool allowedAvatarPath (const juce::String& path);

    /** The shared state that workers, timers and lent request functions keep alive. */
    struct Impl;

private:
    std::shared_ptr<Impl> impl;
};

/** Text and date rules of the maker's service, shared by the account and the sound-library checks. */
namespace account_detail
{
/** A JSON object: juce::var counts arrays as objects too, the service's records never are. */
inline bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

/** A string of at most maximumLength characters, not empty unless allowed, without CR, LF or tab. */
bool boundedText (const juce::var& value, int maximumLength, bool emptyAllowed);

/** 36 characters: hexadecimal digits of either case with '-' at 8, 13, 18 and 23. */
bool validUUID (const juce::String& text);

/** Not empty, at most maximumLength characters, no "..", only ASCII letters, digits, '-', '_' and,
    when dotAllowed, '.'. */
bool safeIdentifier (const juce::String& text, int maximumLength, bool dotAllowed);

/** Milliseconds of a "YYYY-MM-DDTHH:MM:SS.mmmZ" date from 1970 on; 0 when refused. */
juce::int64 parseDate (const juce::var& value);

/** A dynamic object with the properties set in the listed order. */
juce::var object (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties);

/** Empties a string that held a secret, first overwriting its characters when no other string shares them.
    Strings share their characters, so the last holder to let go wipes them; a copy someone still holds is
    left intact rather than zeroed under them. */
void wipeText (juce::String& text) noexcept;
} // namespace account_detail
} // namespace ombrel
