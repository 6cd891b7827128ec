/*
 * Tests profile refresh on a signed-in QuillbeckAccount against a local ServiceStub, reached
 * through the real HTTPS transport. The fixture restores a saved session that the stub confirms,
 * then installs routes for the check, a progress page and an avatar. Each test calls
 * refreshProfile with a callback recorded by Received and pumps the message loop until a profile
 * arrives or a settle period ends. It then inspects the delivered profile, the StateLog, the
 * MemoryStore and the requests the stub recorded. SwitchablePeer lets a test stop the stub and
 * later point the same account at a new one, which mimics losing and regaining the network.
 */
#include "AccountTestSupport.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

namespace profile_refresh_test
{
using namespace korvane::test::account;
using korvane::test::ServiceStub;
using korvane::test::pumpMessagesUntil;
using ombrel::QuillbeckAccountProfile;
using Route = ServiceStub::Route;
using namespace korvane::test::service_values;
namespace webp = korvane::test::webp_fixtures;

// Tests count and inspect recorded requests by these exact path strings, so they must match what
// the account requests.
const juce::String mePath ("/api/v1/native/auth/me");
const juce::String progressPath ("/api/v1/native/profile/progress");
const juce::String loginPath ("/api/v1/native/auth/login");
const juce::String logoutPath ("/api/v1/native/auth/logout");
// Compared exactly against the account's state and profile messages, so any change of wording in
// the account has to be made here too.
const juce::String expiredText ("Your session has expired. Please sign in again.");
const juce::String offlineStateText ("Offline session. Connect to the internet to refresh your account.");
const juce::String connectText ("Connect to refresh your profile and progress.");
const juce::String cursorText ("Refresh your activity history to continue.");
const juce::String progressText ("Progress is unavailable. Refresh to try again.");
// The one cursor shape the tests treat as valid: "p2." followed by the digest as it stands.
// PagesAndCursors shows that an upper-case digest or an extra query is refused.
const juce::String nextCursor ("p2." + digest64);

/** A page of progress for the test user: level 3, halfway to level 4, with `count` activities. */
juce::String progressAnswer (int count, const juce::String& cursor = {})
{
    juce::StringArray rows;
    // Each id differs only in its trailing 12-digit index, e.g. i = 3 gives ...-000000000003, so
    // the ids on a page are unique.
    for (int i = 0; i < count; ++i)
        rows.add (R"({"id":")" + juce::String::formatted ("00000000-0000-4000-8000-%012d", i)
                  + R"(","label":"Practised for 20 minutes","exp":40,"occurredAt":"2026-02-28T18:30:00.000Z"})");
    // The numbers agree with each other: 650 total minus a level start of 400 gives 250 into the
    // level, 900 minus 650 gives 250 to go, and 250 of 500 is 50 percent. The records test shows
    // that pages whose numbers disagree are refused. An empty cursor is written as JSON null.
    return R"({"accountId":")" + userId + R"(","progress":{"totalExp":650,"level":3,"levelStartExp":400,)"
           R"("nextLevelExp":900,"expIntoLevel":250,"expToNextLevel":250,"levelName":"Gigging",)"
           R"("percentToNextLevel":50.0},"activities":[)" + rows.joinIntoString (",") + "],\"nextCursor\":"
         + (cursor.isEmpty() ? juce::String ("null") : "\"" + cursor + "\"") + "}";
}

/** The check answer for the session, with the user as the service now describes them: a new display
    name (so a confirmed user shows) and, when given, an avatar path. */
juce::String confirmingAnswer (const QuillbeckAccountSession& session, const juce::String& avatar = avatarPath)
{
    // Both replacements depend on checkAnswer producing exactly "Riff Player" and an empty
    // avatarUrl. If that text changes, replace matches nothing and the "confirmed" user silently
    // keeps the old name.
    return checkAnswer (session)
        .replace ("\"displayName\":\"Riff Player\"", "\"displayName\":\"Riff Confirmed\"")
        .replace ("\"avatarUrl\":\"\"", "\"avatarUrl\":\"" + avatar + "\"");
}

// A blank ARGB PNG of the given size, so the avatar tests can serve a correctly sized picture that
// is not WebP.
juce::MemoryBlock pngBytes (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Requests through the real transport to whichever peer runs now; after the peer stops they reach a
    port where nothing listens any more, as with the network down. */
class SwitchablePeer
{
public:
    // Builds a transport that trusts the stub's CA file and connects to the stub's address, then
    // swaps it in under the mutex. A request already running keeps the transport it copied.
    void pointAt (const ServiceStub& stub)
    {
        auto transport = std::make_shared<ombrel::account_detail::ServiceTransport> (
            ombrel::platform::HttpsClient::Options { stub.caFile().getFullPathName().toStdString(), stub.connectTo() });
        const std::lock_guard lock (shared->mutex);
        shared->transport = std::move (transport);
    }

    QuillbeckAccount::RequestFunction requests() const
    {
        // Captures the Shared block by shared_ptr, so the function stays usable for as long as the
        // account holds it. It copies the current transport under the lock and performs the
        // request outside it, so a slow request never blocks pointAt. pointAt must run before the
        // first request, because the transport starts empty.
        return [shared = shared] (const juce::URL& url, const juce::String& method, const juce::String& body,
                                  const juce::String& token, const QuillbeckAccount::Control& control) {
            std::shared_ptr<ombrel::account_detail::ServiceTransport> transport;
            {
                const std::lock_guard lock (shared->mutex);
                transport = shared->transport;
            }
            return transport->perform (url, method, body, token, control);
        };
    }

private:
    // State shared between the peer and every request function it hands out; the mutex guards only
    // the swap and the read of the pointer.
    struct Shared
    {
        std::mutex mutex;
        std::shared_ptr<ombrel::account_detail::ServiceTransport> transport;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

/** The profiles one caller received, in order. */
struct Received
{
    // The lambda copies the list's shared_ptr, so a delivery after this Received has gone out of
    // scope still has a vector to append to.
    std::function<void (const QuillbeckAccountProfile&)> callback()
    {
        return [list = list] (const QuillbeckAccountProfile& p) { list->push_back (p); };
    }

    // Profiles arrive through the message loop, so this pumps it until `count` profiles are in or
    // `ms` pass. It returns false on timeout.
    bool wait (size_t count = 1, int ms = 10000) const
    {
        return pumpMessagesUntil ([this, count] { return list->size() >= count; }, ms);
    }

    // Precondition: at least one profile was received.
    const QuillbeckAccountProfile& last() const { return list->back(); }

    std::shared_ptr<std::vector<QuillbeckAccountProfile>> list = std::make_shared<std::vector<QuillbeckAccountProfile>>();
};

/** A signed-in account: a store holding a saved session that the peer confirms at start. */
class ProfileRefreshTest : public ::testing::Test
{
protected:
    // Profiles and states are delivered through the message loop.
    juce::ScopedJuceInitialiser_GUI gui;
    // Held by pointer so NetworkDownThenBack can destroy the stub and start a new one.
    std::unique_ptr<ServiceStub> stub = std::make_unique<ServiceStub>();
    SwitchablePeer peer;
    // Both the store's record and the stub's check answers are built from this session, so the
    // stub confirms the same user and expiry the account restored.
    const QuillbeckAccountSession session = savedSession (dayMs);
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore> (session.toStoredJSON());
    std::unique_ptr<QuillbeckAccount> account;
    std::unique_ptr<StateLog> log;

    // The order matters. The peer must point at the stub before the account exists. The log
    // attaches before the restore so it records the signed-in state. Full routes replace the
    // restore's check-only route once the restore is done.
    void SetUp() override
    {
        ASSERT_TRUE (stub->running());
        peer.pointAt (*stub);
        account = std::make_unique<QuillbeckAccount> (store, peer.requests(), 5000);
        log = std::make_unique<StateLog> (*account);
        restoreSignedIn (*account, *log, *store);
        stub->setRoutes (fullRoutes());
    }

    /** Restores the store's session through the peer; the restore saves the confirmed session once. */
    void restoreSignedIn (QuillbeckAccount& restoring, StateLog& states, const MemoryStore& saved)
    {
        // Only the check is routed here. The restore is expected to save exactly once, which is
        // why later tests treat a saveCount of 1 as proof that a refresh saved nothing.
        stub->setRoutes ({ { mePath, Route::json (200, checkAnswer (session)) } });
        restoring.beginRestore();
        ASSERT_TRUE (states.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
        // ASSERT inside a helper returns only from the helper, so callers that go on afterwards
        // must check HasFatalFailure.
        ASSERT_TRUE (pumpMessagesUntil ([&saved] { return saved.saveCount() == 1; }, 5000));
    }

    void TearDown() override
    {
        // The log is reset first because it was built on *account and must not outlive it.
        log.reset();
        account.reset();
    }

    /** The check confirms, a page of two activities, a 100 x 100 picture. */
    std::map<juce::String, Route> fullRoutes (const juce::String& avatar = avatarPath) const
    {
        // Passing an empty avatar leaves avatarUrl empty in the confirmed user, so no picture is
        // requested.
        return { { mePath, Route::json (200, confirmingAnswer (session, avatar)) },
                 { progressPath, Route::json (200, progressAnswer (2, nextCursor)) },
                 { avatarPath, Route::bytes (200, "image/webp", webp::still (100, 100)) } };
    }

    /** Refreshes and waits for the one profile. */
    QuillbeckAccountProfile refresh (const juce::String& cursor = {})
    {
        // After the first profile it settles 100 ms, so a second, unwanted delivery is caught by
        // the size check. On timeout it returns a default profile, so callers can keep checking.
        Received received;
        account->refreshProfile (received.callback(), cursor);
        EXPECT_TRUE (received.wait());
        settle (100);
        EXPECT_EQ (received.list->size(), 1u);
        return received.list->empty() ? QuillbeckAccountProfile() : received.last();
    }
};

TEST_F (ProfileRefreshTest, ConfirmedRefreshBringsProgressAndAvatarWithoutSaving)
{
    // Snapshots taken before the refresh: the state log must grow while the stored text stays byte
    // for byte the same.
    const auto saved = store->text();
    const auto from = log->states->size();
    const auto profile = refresh();

    EXPECT_FALSE (profile.offline);
    EXPECT_EQ (profile.message, "");
    EXPECT_EQ (profile.user.displayName, "Riff Confirmed");
    EXPECT_EQ (profile.user.avatarUrl, avatarPath);
    ASSERT_TRUE (profile.progress.has_value());
    EXPECT_EQ (profile.progress->level, 3);
    EXPECT_EQ (profile.progress->activities.size(), 2u);
    EXPECT_EQ (profile.progress->nextCursor, nextCursor);
    ASSERT_TRUE (profile.avatar.isValid());
    EXPECT_EQ (profile.avatar.getBounds(), juce::Rectangle<int> (100, 100));
    // Expects the decoded centre pixel to be opaque red, so this value must match what webp::still
    // encodes.
    EXPECT_EQ (profile.avatar.getPixelAt (50, 50), juce::Colour (0xffff0000));

    // The account shows the confirmed user, signed in with no message; the saved record stays as it was.
    ASSERT_GT (log->states->size(), from);
    EXPECT_EQ (log->last().status, Status::signedIn);
    EXPECT_EQ (log->last().message, "");
    EXPECT_EQ (log->last().user.displayName, "Riff Confirmed");
    // Still 1 from the fixture's restore: a confirmed refresh updates the state but does not save.
    EXPECT_EQ (store->saveCount(), 1);
    EXPECT_EQ (store->text(), saved);

    // The check and the progress carry the session; the picture goes out without it.
    EXPECT_EQ (ServiceStub::headerOf (lastRequestTo (*stub, mePath), "Authorization"), "Bearer " + token43);
    EXPECT_EQ (ServiceStub::headerOf (lastRequestTo (*stub, progressPath), "Authorization"), "Bearer " + token43);
    // Starts true so the check fails unless headerOf reports the header as absent.
    bool present = true;
    const auto avatarRequest = lastRequestTo (*stub, avatarPath);
    ASSERT_TRUE (avatarRequest.isObject());
    ServiceStub::headerOf (avatarRequest, "Authorization", &present);
    EXPECT_FALSE (present);
}

// An empty cursor requests the bare progress path, and a valid cursor adds limit=20 and the
// cursor. A malformed cursor sends no progress request and yields cursorText, yet the confirmed
// user and the avatar still arrive.
TEST_F (ProfileRefreshTest, PagesAndCursors)
{
    struct Case
    {
        const char* name;
        juce::String cursor;
        juce::String target; // the progress request's target; empty: none goes out
        juce::String message;
    };
    const std::vector<Case> cases {
        { "first page", {}, progressPath, {} },
        { "next page", nextCursor, progressPath + "?limit=20&cursor=" + nextCursor, {} },
        { "upper-case digest", "p2." + digest64.toUpperCase(), {}, cursorText },
        { "a second query", nextCursor + "&limit=100", {}, cursorText },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Requests accumulate on one stub across cases, so each case counts only its own.
        const auto before = requestsTo (*stub, progressPath);
        const auto profile = refresh (c.cursor);
        EXPECT_EQ (profile.message, c.message);
        EXPECT_EQ (profile.user.displayName, "Riff Confirmed");
        EXPECT_TRUE (profile.avatar.isValid());
        EXPECT_EQ (profile.progress.has_value(), c.target.isNotEmpty());
        EXPECT_EQ (requestsTo (*stub, progressPath) - before, c.target.isNotEmpty() ? 1 : 0);
        if (c.target.isNotEmpty())
        {
            EXPECT_EQ (lastRequestTo (*stub, progressPath)["target"].toString(), c.target);
        }
    }
}

// In each state other than signed in before expiry, a refresh delivers no profile and sends
// nothing to the check, progress or avatar paths.
TEST_F (ProfileRefreshTest, RefusedUnlessSignedInBeforeExpiry)
{
    struct Case
    {
        const char* name;
        std::function<void (QuillbeckAccount&, StateLog&)> bringAbout; // on a fresh account
        int status;
    };

    // The fixture's session, which the peer confirms; the expired case moves the account's clock to its expiry.
    AccountClock clock;

    const std::vector<Case> cases {
        { "signed out", [] (auto&, auto&) {}, Status::signedOut },
        { "failed", [this] (auto& a, auto& l) {
              stub->setRoutes ({ { loginPath, Route::json (401, errorAnswer ("INVALID_CREDENTIALS")) } });
              a.login ("riffs", "pass");
              l.waitSettled();
          }, Status::failed },
        { "busy", [this] (auto& a, auto& l) {
              // The login answer is delayed 1500 ms, longer than the 400 ms settle below, so the
              // account stays busy for the whole refresh.
              auto slow = Route::json (200, loginAnswer());
              slow.delayMs = 1500;
              stub->setRoutes ({ { loginPath, slow } });
              a.login ("riffs", "pass");
              l.waitFor ([] (const auto& s) { return s.status == Status::busy; });
          }, Status::busy },
        { "expired", [this, &clock] (auto& a, auto& l) {
              stub->setRoutes ({ { mePath, Route::json (200, checkAnswer (session)) } });
              a.beginRestore();
              l.waitFor ([] (const auto& s) { return s.status == Status::signedIn; });
              clock.moveTo (session.expiresAtMs);
          }, Status::signedIn },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset on every case so a moved clock from one case cannot carry into the next.
        clock.reset();
        const auto caseStore = std::make_shared<MemoryStore> (session.toStoredJSON());
        // A fresh account and store per case, so no case inherits the fixture account's signed-in
        // state.
        QuillbeckAccount fresh (caseStore, peer.requests(), 5000);
        StateLog freshLog (fresh);
        c.bringAbout (fresh, freshLog);
        EXPECT_EQ (fresh.getState().status, c.status);

        stub->setRoutes (fullRoutes());
        const auto before = stub->requests().size();
        Received received;
        fresh.refreshProfile (received.callback(), {});
        settle (400);
        EXPECT_TRUE (received.list->empty());
        // Only requests made during this refresh are checked. Requests to other paths, such as the
        // delayed login, are allowed.
        for (size_t i = before; i < stub->requests().size(); ++i)
        {
            const auto path = stub->requests()[i]["path"].toString();
            EXPECT_TRUE (path != mePath && path != progressPath && path != avatarPath) << path;
        }
    }
}

TEST_F (ProfileRefreshTest, ALaterRefreshCancelsTheEarlierOne)
{
    // The first check's answer starts and then stalls until the client hangs up; later checks answer at once.
    auto routes = fullRoutes();
    // The check sends its head, then holds the body until the client closes. `then` supplies the
    // next answers for the same path, so the second refresh's check answers at once.
    auto stalled = Route::json (200, confirmingAnswer (session));
    stalled.holdBodyUntilClose = true;
    stalled.then = { routes[mePath] };
    routes[mePath] = stalled;
    stub->setRoutes (routes);

    Received first, second;
    account->refreshProfile (first.callback(), {});
    // Waiting for the head makes sure the first refresh is mid-request when the second one starts.
    ASSERT_TRUE (stub->waitFor ([] (const auto& events) { return ServiceStub::count (events, "head_sent") == 1; }));
    account->refreshProfile (second.callback(), nextCursor);

    ASSERT_TRUE (second.wait());
    EXPECT_TRUE (second.last().progress.has_value());
    // The stalled request was ended by the client, not by its own deadline.
    EXPECT_TRUE (stub->waitFor ([] (const auto& events) { return ServiceStub::count (events, "closed_before_body") == 1; }, 3000));
    settle (200);
    EXPECT_TRUE (first.list->empty());
    EXPECT_EQ (second.list->size(), 1u);
    // Only one progress request goes out, from the second refresh and with its cursor, so the
    // cancelled refresh never reached progress.
    EXPECT_EQ (requestsTo (*stub, progressPath), 1);
    EXPECT_EQ (lastRequestTo (*stub, progressPath)["target"].toString(), progressPath + "?limit=20&cursor=" + nextCursor);
}

TEST_F (ProfileRefreshTest, NetworkDownThenBack)
{
    // The peer still points at the dead stub's port, so requests fail as if the network were down.
    stub.reset();
    auto profile = refresh();
    EXPECT_TRUE (profile.offline);
    EXPECT_EQ (profile.message, connectText);
    // Offline, the profile carries the user of the session in memory, with no progress and no
    // picture, and the account itself turns offline.
    EXPECT_EQ (profile.user.displayName, "Riff Player") << "the user of the session in memory";
    EXPECT_FALSE (profile.progress.has_value());
    EXPECT_TRUE (profile.avatar.isNull());
    EXPECT_EQ (account->getState().status, Status::offline);
    EXPECT_EQ (account->getState().message, offlineStateText);

    // A refresh while offline with the service still away stays offline.
    profile = refresh();
    EXPECT_TRUE (profile.offline);
    EXPECT_EQ (profile.message, connectText);

    // The same account gets a new stub through the peer. The confirmed refresh returns it to
    // signedIn without another save.
    stub = std::make_unique<ServiceStub>();
    ASSERT_TRUE (stub->running());
    peer.pointAt (*stub);
    stub->setRoutes (fullRoutes());
    profile = refresh();
    EXPECT_FALSE (profile.offline);
    EXPECT_EQ (profile.message, "");
    EXPECT_TRUE (profile.progress.has_value());
    EXPECT_EQ (account->getState().status, Status::signedIn);
    EXPECT_EQ (account->getState().message, "");
    EXPECT_EQ (store->saveCount(), 1);
}

// The cases run in order on one account: the first case moves it offline, and every case delivers
// the stored user without ever asking for progress.
TEST_F (ProfileRefreshTest, CheckFailuresDeliverTheUserWithAMessage)
{
    struct Case
    {
        const char* name;
        Route me;
        int status; // the account's afterwards
        bool offline;
        juce::String message;
    };
    // The same check answer with the user id swapped, so only the identity fails to match.
    auto otherUser = confirmingAnswer (session).replace (userId, "00000000-0000-4000-8000-000000000000");
    const std::vector<Case> cases {
        { "503", Route::json (503, "{}"), Status::offline, true, connectText },
        { "404", Route::json (404, "{}"), Status::offline, true, connectText }, // still offline from the 503
        { "another user", Route::json (200, otherUser), Status::offline, true, connectText },
        { "not JSON", Route::bytes (200, "application/json", juce::MemoryBlock ("nope", 4)), Status::offline, true, connectText },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto routes = fullRoutes();
        routes[mePath] = c.me;
        stub->setRoutes (routes);
        const auto before = requestsTo (*stub, progressPath);
        const auto profile = refresh();
        EXPECT_EQ (account->getState().status, c.status);
        EXPECT_EQ (profile.offline, c.offline);
        EXPECT_EQ (profile.message, c.message);
        EXPECT_EQ (profile.user.displayName, "Riff Player");
        EXPECT_FALSE (profile.progress.has_value());
        EXPECT_EQ (requestsTo (*stub, progressPath), before) << "nothing more is asked without a confirmation";
    }

    // Signed in again, the same refusals are not blamed on the connection.
    stub->setRoutes (fullRoutes());
    refresh();
    ASSERT_EQ (account->getState().status, Status::signedIn);
    auto routes = fullRoutes();
    routes[mePath] = Route::json (404, "{}");
    stub->setRoutes (routes);
    const auto profile = refresh();
    EXPECT_FALSE (profile.offline);
    EXPECT_EQ (profile.message, "Profile is unavailable. Refresh to try again.");
    EXPECT_EQ (account->getState().status, Status::signedIn);
}

// Too many activities, a server error or another account's page: each drops only the progress. The
// confirmed user and the avatar still arrive, and the account stays signed in.
TEST_F (ProfileRefreshTest, ProgressFailures)
{
    const struct
    {
        const char* name;
        Route progress;
    } cases[] = {
        { "21 activities", Route::json (200, progressAnswer (21)) },
        { "500", Route::json (500, "{}") },
        { "another account", Route::json (200, progressAnswer (1).replace (userId, "00000000-0000-4000-8000-000000000000")) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto routes = fullRoutes();
        routes[progressPath] = c.progress;
        stub->setRoutes (routes);
        const auto profile = refresh();
        EXPECT_EQ (profile.message, progressText);
        EXPECT_FALSE (profile.progress.has_value());
        EXPECT_FALSE (profile.offline);
        EXPECT_EQ (profile.user.displayName, "Riff Confirmed");
        EXPECT_TRUE (profile.avatar.isValid());
        EXPECT_EQ (account->getState().status, Status::signedIn);
    }
}

// A 401 or 403 on either request signs the account out with expiredText, empties the store,
// delivers nothing and skips the avatar.
TEST_F (ProfileRefreshTest, RefusedSessionSignsOutAndDeliversNothing)
{
    const struct
    {
        const char* name;
        juce::String path;
        int status;
    } cases[] = {
        { "401 on the check", mePath, 401 },
        { "401 on progress", progressPath, 401 },
        { "403 on progress", progressPath, 403 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a signed-in account of its own.
        const auto caseStore = std::make_shared<MemoryStore> (session.toStoredJSON());
        QuillbeckAccount fresh (caseStore, peer.requests(), 5000);
        StateLog freshLog (fresh);
        restoreSignedIn (fresh, freshLog, *caseStore);
        // restoreSignedIn can stop only itself on failure, so the test stops here.
        if (HasFatalFailure())
            return;

        auto routes = fullRoutes();
        routes[c.path] = Route::json (c.status, errorAnswer ("UNAUTHORIZED"));
        stub->setRoutes (routes);
        const auto avatarsBefore = requestsTo (*stub, avatarPath);
        Received received;
        fresh.refreshProfile (received.callback(), {});
        ASSERT_TRUE (freshLog.waitFor ([] (const auto& s) { return s.status == Status::signedOut; }));
        settle (300);
        EXPECT_EQ (freshLog.last().message, expiredText);
        EXPECT_FALSE (fresh.getState().isAuthenticated());
        EXPECT_TRUE (caseStore->text().empty());
        EXPECT_TRUE (received.list->empty());
        EXPECT_EQ (requestsTo (*stub, avatarPath), avatarsBefore);

        // Signed out, a further refresh is refused.
        fresh.refreshProfile (received.callback(), {});
        settle (200);
        EXPECT_TRUE (received.list->empty());
    }
}

TEST_F (ProfileRefreshTest, AvatarAnswers)
{
    auto oversized = webp::still (100, 100);
    // The accepted still, zero-padded to 65537 bytes, so only the length differs from the first
    // case.
    oversized.setSize (65537, true);
    juce::MemoryBlock fifteen (15, true);
    // Fifteen bytes that carry only the WebP container signature followed by zeros.
    std::memcpy (fifteen.getData(), "RIFF\0\0\0\0WEBP", 12);

    const struct
    {
        const char* name;
        juce::String avatarUrl;
        Route answer;
        bool requested;
        bool image;
    } cases[] = {
        { "100 x 100", avatarPath, Route::bytes (200, "image/webp", webp::still (100, 100)), true, true },
        { "no avatar path", {}, Route::bytes (200, "image/webp", webp::still (100, 100)), false, false },
        { "101 x 100", avatarPath, Route::bytes (200, "image/webp", webp::still (101, 100)), true, false },
        { "two frames", avatarPath, Route::bytes (200, "image/webp", webp::animation (100, 100, 2)), true, false },
        { "a PNG", avatarPath, Route::bytes (200, "image/webp", pngBytes (100, 100)), true, false },
        { "a PNG as PNG", avatarPath, Route::bytes (200, "image/png", pngBytes (100, 100)), true, false },
        { "15 bytes", avatarPath, Route::bytes (200, "image/webp", fifteen), true, false },
        { "65537 bytes", avatarPath, Route::bytes (200, "image/webp", oversized), true, false },
        { "404", avatarPath, Route::json (404, "{}"), true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The user's avatarUrl comes from the case, while the answer is always served at
        // avatarPath. The no-avatar case therefore shows up as zero requests there.
        auto routes = fullRoutes (c.avatarUrl);
        routes[avatarPath] = c.answer;
        stub->setRoutes (routes);
        const auto before = requestsTo (*stub, avatarPath);
        const auto profile = refresh();
        // Only the exact 100 x 100 single-frame WebP gives an image. Any avatar failure leaves the
        // message empty and the progress intact.
        EXPECT_EQ (profile.avatar.isValid(), c.image);
        EXPECT_EQ (profile.message, "");
        EXPECT_TRUE (profile.progress.has_value());
        EXPECT_EQ (requestsTo (*stub, avatarPath) - before, c.requested ? 1 : 0);
        if (c.requested)
        {
            bool present = true;
            ServiceStub::headerOf (lastRequestTo (*stub, avatarPath), "Authorization", &present);
            EXPECT_FALSE (present);
        }
    }
}

TEST_F (ProfileRefreshTest, LoginOrLogoutDuringARefreshDropsIt)
{
    // Signed in from the start; the login keeps it signed in for the logout's case.
    for (const bool login : { true, false })
    {
        SCOPED_TRACE (login ? "login" : "logout");
        auto routes = fullRoutes();
        // The check is held for 400 ms so the login or logout lands while it is still outstanding.
        routes[mePath].delayMs = 400;
        // The login succeeds, which keeps the account signed in for the logout pass that follows.
        routes[loginPath] = Route::json (200, loginAnswer());
        routes[logoutPath] = Route::json (200, "{}");
        stub->setRoutes (routes);
        const auto checksBefore = requestsTo (*stub, mePath);
        const auto progressBefore = requestsTo (*stub, progressPath);

        Received received;
        account->refreshProfile (received.callback(), {});
        // Waits until the check has reached the stub before switching the session.
        ASSERT_TRUE (stub->waitFor ([&] (const auto&) { return requestsTo (*stub, mePath) > checksBefore; }));
        const auto from = log->states->size();
        if (login)
            account->login ("riffs", "pass");
        else
            account->logout();
        ASSERT_TRUE (log->waitSettled (from));
        // Longer than the check's delay, so a dropped refresh would have had time to deliver.
        settle (800);
        EXPECT_TRUE (received.list->empty());
        EXPECT_EQ (requestsTo (*stub, progressPath), progressBefore);
        EXPECT_EQ (account->getState().status, login ? Status::signedIn : Status::signedOut);
    }
}

TEST_F (ProfileRefreshTest, DestroyingTheAccountDuringARefreshDeliversNothing)
{
    auto routes = fullRoutes();
    // Progress is held for 400 ms so the account is destroyed while that request is in flight; the
    // log goes first since it references the account.
    routes[progressPath].delayMs = 400;
    stub->setRoutes (routes);
    Received received;
    account->refreshProfile (received.callback(), {});
    ASSERT_TRUE (stub->waitFor ([&] (const auto&) { return requestsTo (*stub, progressPath) > 0; }));
    log.reset();
    account.reset();
    // Longer than the delay, so any late delivery would have been recorded.
    settle (800);
    EXPECT_TRUE (received.list->empty());
}
} // namespace profile_refresh_test
