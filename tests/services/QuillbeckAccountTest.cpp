/*
 * Drives the whole QuillbeckAccount lifecycle against a recording ServiceStub and several
 * in-memory stores: restoring a saved session, signing in, saving, signing out and tearing down.
 * States reach a StateLog through the message loop, so tests wait on predicates or settle for a
 * while before asserting. They check the sequence of states, the exact user-facing texts, what the
 * store still holds and which requests the stub recorded. LatchStore holds a load, save or clear
 * until it is opened, and FailingStore makes one chosen operation fail. With these, tests push the
 * account past its storage deadline, the third constructor argument in milliseconds, and show that
 * late results change nothing.
 */
#include "AccountTestSupport.h"

#include <gtest/gtest.h>

namespace quillbeckAccountTest
{
using namespace korvane::test::account;
using korvane::test::ServiceStub;
using Route = ServiceStub::Route;
using namespace korvane::test::service_values;

namespace
{
// Exact user-facing texts the account publishes; comparing against them catches a change of
// wording as well as a wrong outcome.
const juce::String checkingText ("Checking your account...");
const juce::String expiredText ("Your session has expired. Please sign in again.");
const juce::String offlineText ("Offline session. Connect to the internet to refresh your account.");
const juce::String cannotSignInText ("Could not sign in right now. Please try again.");
const juce::String verifyText ("Verify your email before signing in. Check your inbox or open your account on the website.");
const juce::String tooManyText ("Too many attempts. Wait a moment, then try again.");
const juce::String wrongPasswordText ("The email, username or password is incorrect.");
const juce::String noConnectionText ("Could not connect. Check your internet connection and try again.");
const juce::String unsavedText ("You are signed in for this session. Secure saving is unavailable; sign in again after reopening.");
const juce::String signedOutText ("You have signed out.");

// The three auth endpoints whose requests the tests count and inspect.
const juce::String mePath ("/api/v1/native/auth/me");
const juce::String loginPath ("/api/v1/native/auth/login");
const juce::String logoutPath ("/api/v1/native/auth/logout");

class AccountTest : public ::testing::Test
{
protected:
    // States are delivered through the message loop, which must exist before the first one is posted.
    juce::ScopedJuceInitialiser_GUI gui;

    // Every test sets routes on the stub, so the stub must be listening first.
    void SetUp() override { ASSERT_TRUE (stub.running()); }

    /** Signs in against the peer and waits for the signed-in state. */
    void signIn (QuillbeckAccount& account, StateLog& log)
    {
        // Setting routes here replaces any set earlier in the test. Logout is routed too, so a
        // later sign-out gets an answer.
        stub.setRoutes ({ { loginPath, Route::json (200, loginAnswer()) }, { logoutPath, Route::json (200, "{}") } });
        account.login ("riffs", "pass");
        // An ASSERT in this void helper returns only from signIn; the calling test goes on.
        ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
    }

    ServiceStub stub;
};
} // namespace

TEST_F (AccountTest, RestoreOutcomes)
{
    struct Case
    {
        const char* name;
        juce::int64 ageMs;      // age of the saved record; negative: none saved
        const char* unreadable; // a record that does not parse, instead of a session
        int meStatus;           // 0: no server at all
        juce::String meBody;
        int status;
        juce::String message;
        bool recordKept;
        bool checked; // a check went to the service
    };

    // One one-day-old session shared by the one-day cases and by the check answers built from it
    // in the table.
    const auto session = savedSession (dayMs);
    auto otherExpiry = session;
    // A copy whose expiry is one second earlier, so its check answer disagrees with the stored
    // record.
    otherExpiry.expiresAtMs -= 1000;

    // An empty store signs out quietly. An unreadable or eight-day-old record is removed without a
    // check. A 500, or no server at all, keeps the record and goes offline. 404 and 429 fail but
    // keep it. 401, 403, or an answer for another user or another expiry removes it.
    const std::vector<Case> cases {
        { "empty store", -1, nullptr, 200, {}, Status::signedOut, {}, false, false },
        { "unreadable record", -1, "{\"schema\":1,\"token\":", 200, {}, Status::signedOut, expiredText, false, false },
        { "6 days, no server", 6 * dayMs, nullptr, 0, {}, Status::offline, offlineText, true, true },
        { "8 days", 8 * dayMs, nullptr, 200, {}, Status::signedOut, expiredText, false, false },
        { "500", dayMs, nullptr, 500, "{}", Status::offline, offlineText, true, true },
        { "404", dayMs, nullptr, 404, "{}", Status::failed, cannotSignInText, true, true },
        { "429", dayMs, nullptr, 429, "{}", Status::failed, tooManyText, true, true },
        { "401", dayMs, nullptr, 401, "{}", Status::failed, expiredText, false, true },
        { "403", dayMs, nullptr, 403, errorAnswer ("FORBIDDEN"), Status::failed, cannotSignInText, false, true },
        { "403 unverified", dayMs, nullptr, 403, errorAnswer ("EMAIL_NOT_VERIFIED"), Status::failed, verifyText, false, true },
        { "another user", dayMs, nullptr, 200, checkAnswer (session).replace (userId, "00000000-0000-4000-8000-000000000000"),
          Status::failed, cannotSignInText, false, true },
        { "another expiry", dayMs, nullptr, 200, checkAnswer (otherExpiry), Status::failed, cannotSignInText, false, true },
        { "confirmed", dayMs, nullptr, 200, checkAnswer (session), Status::signedIn, {}, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The stub's log runs across all cases, so requests to auth/me are counted from this
        // point.
        const auto before = requestsTo (stub, mePath);
        // The one-day cases reuse session itself, so the record holds exactly the values that
        // checkAnswer(session) echoed in the table.
        auto saved = session;
        if (c.ageMs >= 0)
        {
            saved = savedSession (c.ageMs);
            if (c.ageMs == dayMs)
                saved = session;
        }
        // Unreadable text takes precedence, then a stored session when an age is given, and
        // otherwise an empty string for an empty store.
        const auto record = c.unreadable != nullptr ? juce::String (c.unreadable) : c.ageMs >= 0 ? saved.toStoredJSON() : juce::String();
        const auto store = std::make_shared<MemoryStore> (record);
        // meStatus 0 still installs a route, but the account below is then given noServer and
        // never reaches the stub.
        stub.setRoutes ({ { mePath, Route::json (c.meStatus, c.meBody) } });

        QuillbeckAccount account (store, c.meStatus == 0 ? noServer() : peerRequests (stub), 5000);
        StateLog log (account);
        account.beginRestore();
        ASSERT_TRUE (log.waitSettled());

        const auto& states = *log.states;
        // At least the opening busy state and one outcome.
        ASSERT_GE (states.size(), 2u);
        EXPECT_EQ (states.front().status, Status::busy);
        EXPECT_EQ (states.front().message, checkingText);
        EXPECT_EQ (log.last().status, c.status);
        EXPECT_EQ (log.last().message, c.message);
        EXPECT_EQ (account.getState().status, c.status);
        // Only signedIn and offline count as authenticated.
        EXPECT_EQ (log.last().isAuthenticated(), c.status == Status::signedIn || c.status == Status::offline);
        if (log.last().isAuthenticated())
        {
            EXPECT_EQ (log.last().user.id, userId);
            // An authenticated state carries the stored user and the stored expiry unchanged.
            EXPECT_EQ (log.last().expiresAtMs, saved.expiresAtMs);
        }

        // A non-empty store text means the record survived the restore.
        EXPECT_EQ (! store->text().empty(), c.recordKept) << store->text();
        // One check per case when it went to a live server, and none otherwise.
        EXPECT_EQ (requestsTo (stub, mePath) - before, c.checked && c.meStatus != 0 ? 1 : 0);
        if (c.checked && c.meStatus != 0)
        {
            const auto check = lastRequestTo (stub, mePath);
            EXPECT_EQ (check["method"].toString(), "GET");
            EXPECT_EQ (ServiceStub::headerOf (check, "Authorization"), "Bearer " + token43);
        }
    }
}

TEST_F (AccountTest, ConfirmedRestoreSavesTheNewCheckTime)
{
    const auto session = savedSession (3 * dayMs);
    const auto store = std::make_shared<MemoryStore> (session.toStoredJSON());
    stub.setRoutes ({ { mePath, Route::json (200, checkAnswer (session)) } });

    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    const auto started = juce::Time::currentTimeMillis();
    account.beginRestore();
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
    // The resave lands after the signedIn state, so the test waits for the stored text to change
    // before parsing it.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return store->text() != session.toStoredJSON().toStdString(); }, 5000));

    QuillbeckAccountSession resaved;
    ASSERT_TRUE (QuillbeckAccountSession::parseStored (juce::String (store->text()), resaved));
    // The new check time is no earlier than the moment the restore began.
    EXPECT_GE (resaved.lastSuccessfulValidationMs, started);
    EXPECT_EQ (resaved.expiresAtMs, session.expiresAtMs) << "a check never extends the session";
}

TEST_F (AccountTest, RestoreStopsAtTheStorageDeadline)
{
    const auto store = std::make_shared<LatchStore> (savedSession (dayMs).toStoredJSON());
    store->blockLoad = true;
    stub.setRoutes ({ { mePath, Route::json (200, checkAnswer (savedSession (dayMs))) } });

    // A 200 ms storage deadline while the load is held, so the restore gives up with a failure.
    QuillbeckAccount account (store, peerRequests (stub), 200);
    StateLog log (account);
    account.beginRestore();
    ASSERT_TRUE (log.waitSettled (0, 5000));
    EXPECT_EQ (log.last().status, Status::failed);
    EXPECT_EQ (log.last().message, "Your saved sign-in could not be checked in time. Sign in again to continue.");

    // The worker finishes its load late: its result is stale and never shows.
    const auto delivered = log.states->size();
    // Opening the latch lets the held load finish. Nothing is added 400 ms later and auth/me was
    // never called.
    store->open();
    settle (400);
    EXPECT_EQ (log.states->size(), delivered);
    EXPECT_EQ (requestsTo (stub, mePath), 0);
}

TEST_F (AccountTest, CancelDuringRestorePublishesNothingMore)
{
    const auto store = std::make_shared<LatchStore> (savedSession (dayMs).toStoredJSON());
    store->blockLoad = true;

    QuillbeckAccount account (store, peerRequests (stub), 2000);
    StateLog log (account);
    account.beginRestore();
    // Waits until the busy state is published and the load is actually held inside the store, so
    // cancel lands mid-restore.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return ! log.states->empty() && store->entered(); }, 5000));
    account.cancel();
    store->open();
    settle (2400); // past the storage deadline too

    // Only the first busy state was published: cancel published nothing, and the account's own
    // state is left at busy.
    ASSERT_EQ (log.states->size(), 1u);
    EXPECT_EQ (log.last().status, Status::busy);
    EXPECT_EQ (account.getState().status, Status::busy);
    EXPECT_EQ (requestsTo (stub, mePath), 0);
}

TEST_F (AccountTest, LoginSendsTheTrimmedNameAndTheExactPassword)
{
    const auto store = std::make_shared<MemoryStore>();
    stub.setRoutes ({ { loginPath, Route::json (200, loginAnswer()) } });

    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    // The password has leading and trailing spaces, a non-ASCII letter, quotes and a backslash,
    // and must arrive unchanged, while the whitespace around the name is trimmed.
    const juce::String password (juce::CharPointer_UTF8 (" p\xc3\xa4ss \"w\\rd\" "));
    const auto expectedPassword = password.toStdString();
    account.login ("  riffs@example.com\t", password);
    ASSERT_TRUE (log.waitSettled());

    EXPECT_EQ (log.states->front().message, "Signing in...");
    EXPECT_EQ (log.last().status, Status::signedIn);
    EXPECT_EQ (log.last().message, "");
    EXPECT_EQ (log.last().user.username, "riffs");

    const auto request = lastRequestTo (stub, loginPath);
    EXPECT_EQ (request["method"].toString(), "POST");
    const auto body = ServiceStub::bodyOf (request).toString();
    // A single-line body with username as its first key and exactly two properties.
    EXPECT_FALSE (body.containsChar ('\n'));
    EXPECT_TRUE (body.startsWith ("{\"username\":")) << body;
    const auto parsed = juce::JSON::parse (body);
    EXPECT_EQ (parsed["username"].toString(), "riffs@example.com");
    EXPECT_EQ (parsed["password"].toString().toStdString(), expectedPassword);
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), 2);
    // A login sends neither an Authorization nor a Cookie header; present starts true, so only a
    // real absence passes.
    for (const auto* header : { "Authorization", "Cookie" })
    {
        bool present = true;
        ServiceStub::headerOf (request, header, &present);
        EXPECT_FALSE (present) << header;
    }

    // Saved in the store for the next start.
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return ! store->text().empty(); }, 5000));
    QuillbeckAccountSession saved;
    ASSERT_TRUE (QuillbeckAccountSession::parseStored (juce::String (store->text()), saved));
    EXPECT_EQ (saved.token, token43);
}

TEST_F (AccountTest, LoginFailures)
{
    struct Case
    {
        const char* name;
        int status; // 0: no server
        juce::String body;
        juce::String message;
    };
    // Wrong credentials, an unverified email, rate limiting, a token one character short and no
    // server each fail with their own text. None of them leaves anything in the store.
    const std::vector<Case> cases {
        { "401", 401, errorAnswer ("INVALID_CREDENTIALS"), wrongPasswordText },
        { "unverified", 403, errorAnswer ("EMAIL_NOT_VERIFIED"), verifyText },
        { "429", 429, errorAnswer ("RATE_LIMITED"), tooManyText },
        { "42-character token", 200, loginAnswer (token43.dropLastCharacters (1)), cannotSignInText },
        { "no server", 0, {}, noConnectionText },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto store = std::make_shared<MemoryStore>();
        stub.setRoutes ({ { loginPath, Route::json (c.status, c.body) } });
        QuillbeckAccount account (store, c.status == 0 ? noServer() : peerRequests (stub), 5000);
        StateLog log (account);
        account.login ("riffs", "pass");
        ASSERT_TRUE (log.waitSettled());
        EXPECT_EQ (log.last().status, Status::failed);
        EXPECT_EQ (log.last().message, c.message);
        EXPECT_FALSE (log.last().isAuthenticated());
        EXPECT_TRUE (store->text().empty());
    }
}

TEST_F (AccountTest, FailedSaveKeepsTheUserSignedInWithAWarning)
{
    // Only save fails. The failure text shows as the state's message while the user stays signed
    // in.
    const auto store = std::make_shared<FailingStore>();
    store->failSave = true;
    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    signIn (account, log);
    // The warning comes after the signedIn state, so the test waits for a non-empty message.
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.message.isNotEmpty(); }));
    EXPECT_EQ (log.last().status, Status::signedIn);
    EXPECT_EQ (log.last().message, "save failed here");
    EXPECT_TRUE (account.getState().isAuthenticated());
}

TEST_F (AccountTest, LateSaveWithdrawsTheWarning)
{
    const auto store = std::make_shared<LatchStore>();
    // The save is held past the 200 ms deadline, so the account shows unsavedText while still
    // signed in.
    store->blockSave = true;
    QuillbeckAccount account (store, peerRequests (stub), 200);
    StateLog log (account);
    signIn (account, log);
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.message == unsavedText; }, 5000));
    EXPECT_EQ (log.last().status, Status::signedIn);

    // Once the save completes, a new signedIn state with an empty message withdraws the warning,
    // and the record is in the store.
    store->open();
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn && s.message.isEmpty(); }, 5000));
    EXPECT_FALSE (store->text().empty());
}

TEST_F (AccountTest, WipingSecretsLeavesCopiesHeldElsewhereIntact)
{
    // A store may keep the text it is given, and a caller its password: the account wipes only the
    // characters that nobody else holds any more.
    struct KeepingStore : MemoryStore
    {
        juce::Result save (const juce::String& text) override
        {
            {
                // The mutex orders the copy made here against the read in keptText.
                const std::lock_guard lock (keptMutex);
                kept = text;
            }
            return MemoryStore::save (text);
        }
        std::string keptText() const
        {
            const std::lock_guard lock (keptMutex);
            return kept.toStdString();
        }
        mutable std::mutex keptMutex;
        juce::String kept;
    };
    const auto store = std::make_shared<KeepingStore>();
    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    stub.setRoutes ({ { loginPath, Route::json (200, loginAnswer()) }, { logoutPath, Route::json (200, "{}") } });

    const juce::String password ("pass word");
    account.login ("riffs", password);
    // The caller's password string is the same after login as before it.
    EXPECT_EQ (password, "pass word");
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return ! store->text().empty(); }, 5000));
    const auto saved = store->text();

    // The save lets go of its text before the sign-out's removal can reach the store.
    account.logout();
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedOut; }));
    // After sign-out, the store's own copy still equals the saved text and still holds the token:
    // wiping never reached text the store kept.
    EXPECT_EQ (store->keptText(), saved);
    EXPECT_TRUE (juce::String (saved).contains ("\"token\""));
}

TEST_F (AccountTest, LogoutRightAfterLoginEndsSignedOut)
{
    const auto store = std::make_shared<MemoryStore>();
    auto slowLogin = Route::json (200, loginAnswer());
    // The login answer is delayed 300 ms so that logout is called while the login is still in
    // flight.
    slowLogin.delayMs = 300;
    stub.setRoutes ({ { loginPath, slowLogin } });
    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    account.login ("riffs", "pass");
    account.logout();
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedOut; }));
    // Waits past the delayed answer to show that it arrives too late to change anything.
    settle (600);

    EXPECT_EQ (log.last().status, Status::signedOut);
    EXPECT_EQ (log.last().message, signedOutText);
    for (const auto& s : *log.states)
        EXPECT_NE (s.status, Status::signedIn) << "the login's result was dropped";
    EXPECT_TRUE (store->text().empty());
    EXPECT_EQ (requestsTo (stub, logoutPath), 0) << "no session yet, so nothing to sign out of";
}

TEST_F (AccountTest, LogoutTellsTheServiceButNeverWaitsForIt)
{
    const auto store = std::make_shared<MemoryStore>();
    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    signIn (account, log);
    ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return ! store->text().empty(); }, 5000));

    auto silent = Route::json (200, "{}");
    silent.delayMs = 20000; // the service never answers in time
    stub.setRoutes ({ { logoutPath, silent } });
    const auto from = log.states->size();
    account.logout();
    // Sign-out settles within 3000 ms although the service takes 20000 to answer.
    ASSERT_TRUE (log.waitSettled (from, 3000));
    EXPECT_EQ (log.last().status, Status::signedOut);
    EXPECT_EQ (log.last().message, signedOutText);
    EXPECT_EQ ((*log.states)[from].message, "Signing out...");
    EXPECT_TRUE (store->text().empty());

    // The logout request still reaches the stub afterwards, as a POST with an empty JSON object
    // and the token.
    ASSERT_TRUE (stub.waitFor ([&] (const auto&) { return requestsTo (stub, logoutPath) == 1; }));
    const auto request = lastRequestTo (stub, logoutPath);
    EXPECT_EQ (request["method"].toString(), "POST");
    EXPECT_EQ (ServiceStub::bodyOf (request).toString(), "{}");
    EXPECT_EQ (ServiceStub::headerOf (request, "Authorization"), "Bearer " + token43);
}

TEST_F (AccountTest, LogoutWithoutASessionOnlyRemovesTheRecord)
{
    // A record sits in the store, but there is no session in memory because restore was never
    // started.
    const auto store = std::make_shared<MemoryStore> (savedSession (dayMs).toStoredJSON());
    QuillbeckAccount account (store, peerRequests (stub), 5000);
    StateLog log (account);
    account.logout();
    ASSERT_TRUE (log.waitSettled());
    EXPECT_EQ (log.last().status, Status::signedOut);
    EXPECT_EQ (log.last().message, signedOutText);
    EXPECT_TRUE (store->text().empty());
    settle (200);
    // After 200 ms the stub has seen no request: without a session there is no token to send.
    EXPECT_TRUE (stub.requests().empty());
}

TEST_F (AccountTest, LogoutFailuresKeepTheirTexts)
{
    {
        SCOPED_TRACE ("store fails");
        const auto store = std::make_shared<FailingStore>();
        // Only clear fails, and the store's failure text becomes the state's message.
        store->failClear = true;
        QuillbeckAccount account (store, peerRequests (stub), 5000);
        StateLog log (account);
        account.logout();
        ASSERT_TRUE (log.waitSettled());
        EXPECT_EQ (log.last().status, Status::failed);
        EXPECT_EQ (log.last().message, "clear failed here");
    }
    {
        SCOPED_TRACE ("store blocks past the deadline");
        // The clear is held past the 200 ms deadline, so sign-out reports the keyring text and
        // fails.
        const auto store = std::make_shared<LatchStore> ("x");
        store->blockClear = true;
        QuillbeckAccount account (store, peerRequests (stub), 200);
        StateLog log (account);
        account.logout();
        ASSERT_TRUE (log.waitSettled (0, 5000));
        EXPECT_EQ (log.last().status, Status::failed);
        EXPECT_EQ (log.last().message, "The system keyring could not remove the saved account in time. Try signing out again.");

        // The removal still goes through once the store answers: the user did sign out.
        const auto delivered = log.states->size();
        store->open();
        // The record goes once the latch opens, and the state count stays the same, so the late
        // removal publishes nothing.
        ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return store->text().empty(); }, 5000));
        settle (100);
        EXPECT_EQ (log.states->size(), delivered);
    }
}

TEST_F (AccountTest, DestroyingTheAccountDuringSignInDeliversNothingMore)
{
    auto slowLogin = Route::json (200, loginAnswer());
    slowLogin.delayMs = 300;
    stub.setRoutes ({ { loginPath, slowLogin } });
    const auto store = std::make_shared<MemoryStore>();

    // The states live outside the account, and the callback captures them by shared_ptr, so they
    // can still be read after the account is destroyed.
    auto states = std::make_shared<std::vector<QuillbeckAccount::State>>();
    {
        QuillbeckAccount account (store, peerRequests (stub), 5000);
        account.setStateCallback ([states] (const auto& s) { states->push_back (s); });
        account.login ("riffs", "pass");
        // Waits only for the first, busy state, then leaves the scope with the 300 ms login still
        // pending.
        ASSERT_TRUE (korvane::test::pumpMessagesUntil ([&] { return ! states->empty(); }, 5000));
    }
    // 800 ms covers the delayed answer: nothing more was delivered and nothing was saved.
    settle (800);
    ASSERT_EQ (states->size(), 1u);
    EXPECT_EQ (states->front().status, Status::busy);
    EXPECT_TRUE (store->text().empty()) << "a stale sign-in saves nothing";
}

TEST (AccountStateTest, IsAuthenticated)
{
    const auto now = juce::Time::currentTimeMillis();
    // The base state is signed in, verified, has an id and expires one day ahead, so it is
    // authenticated.
    QuillbeckAccount::State base;
    base.status = Status::signedIn;
    base.user.id = userId;
    base.user.emailVerified = true;
    base.expiresAtMs = now + dayMs;
    EXPECT_TRUE (base.isAuthenticated());

    struct Case
    {
        const char* name;
        std::function<void (QuillbeckAccount::State&)> change;
        bool authenticated;
    };
    // Each case changes one field. Offline still counts as authenticated, while busy, failed,
    // unverified, no id, or an expiry 1 ms in the past does not.
    const std::vector<Case> cases {
        { "offline", [] (auto& s) { s.status = Status::offline; }, true },
        { "busy", [] (auto& s) { s.status = Status::busy; }, false },
        { "failed", [] (auto& s) { s.status = Status::failed; }, false },
        { "unverified", [] (auto& s) { s.user.emailVerified = false; }, false },
        { "no id", [] (auto& s) { s.user.id = {}; }, false },
        { "expired", [now] (auto& s) { s.expiresAtMs = now - 1; }, false },
    };
    for (const auto& c : cases)
    {
        auto state = base;
        c.change (state);
        EXPECT_EQ (state.isAuthenticated(), c.authenticated) << c.name;
    }
}

} // namespace quillbeckAccountTest
