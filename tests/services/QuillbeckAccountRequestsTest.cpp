/*
 * Exercises the requester functions that QuillbeckAccount hands out for content, analytics and
 * guidance calls. It checks when they attach the account's bearer token, when they answer with a
 * local 401 without touching the network, and when they refuse outright. Each test runs against a
 * ServiceStub that records every request, so assertions count and inspect what actually reached
 * the peer. The fixture signs in through the stubbed login route. Requesters taken from the
 * account keep answering after logout and after the account object is destroyed, and the tests
 * check what they answer then.
 */
#include "AccountTestSupport.h"
#include "services/AppGuidance.h"

#include <gtest/gtest.h>

namespace quillbeckAccountRequestsTest
{
using namespace korvane::test::account;
using korvane::test::ServiceStub;
using Route = ServiceStub::Route;
using namespace korvane::test::service_values;
using ombrel::account_detail::RequestControl;

namespace
{
// Paths the tests count requests against: manifestPath is a GET content endpoint, eventsPath takes
// analytics bodies and onboardingPath takes guidance POSTs.
const juce::String manifestPath ("/api/v1/native/content/manifest");
const juce::String eventsPath ("/api/v1/native/analytics/events");
const juce::String onboardingPath ("/api/v1/native/onboarding");

// A fresh RequestControl per call, so a limit or cancel flag set in one case never leaks into the
// next; by default answers of up to 32768 bytes are allowed.
std::shared_ptr<RequestControl> control (size_t byteLimit = 32768)
{
    auto c = std::make_shared<RequestControl>();
    c->byteLimit = byteLimit;
    return c;
}

// Release-check URL built from the guidance base and platform; the signed-out test shows it is the
// one guidance call that works with no account.
juce::URL releaseUrl()
{
    return juce::URL (ombrel::AppGuidance::serviceBase() + "releases?installed=0.10.24&platform=" + ombrel::AppGuidance::platform());
}

/** A JSON text of exactly the given number of bytes. */
juce::String bodyOfSize (int bytes)
{
    // The wrapper {"p":""} takes 8 bytes, so the padding is bytes - 8: for 512 that is 504 x
    // characters plus 8, exactly 512 bytes. Callers pass at least 8.
    return "{\"p\":\"" + juce::String::repeatedString ("x", bytes - 8) + "\"}";
}

// A 401 the account made up itself: no network failure, no refusal and no parsed body. This is how
// a requester answers when it has no session to lend.
bool isLocal401 (const QuillbeckAccount::Response& r)
{
    return r.status == 401 && ! r.networkFailed && ! r.rejected && r.json.isVoid();
}

// A refusal happens before any request is built, so the status stays 0, the rejected flag is set
// and the network was never tried.
bool isRefused (const QuillbeckAccount::Response& r)
{
    return r.status == 0 && r.rejected && ! r.networkFailed;
}

class LentRequestsTest : public ::testing::Test
{
protected:
    // States are delivered through the message loop, which must exist before the first one is posted.
    juce::ScopedJuceInitialiser_GUI gui;

    // Every other path falls back to the default 200 with a small JSON body, so a refused or local
    // result can only come from the account side.
    void SetUp() override
    {
        ASSERT_TRUE (stub.running());
        stub.setRoutes ({ { "/api/v1/native/auth/login", Route::json (200, loginAnswer()) },
                          { "/api/v1/native/auth/logout", Route::json (200, "{}") },
                          { "default", Route::json (200, "{\"ok\":true}") } });
    }

    void signIn()
    {
        account->login ("riffs", "pass");
        // An ASSERT in a void helper returns only from signIn; the calling test carries on after a
        // failure here.
        ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));
    }

    // Counts recorded requests whose path matches exactly; tests compare counts before and after a
    // call to prove whether anything was sent.
    int sentTo (const juce::String& path) const
    {
        int n = 0;
        for (const auto& r : stub.requests())
            n += r["path"].toString() == path ? 1 : 0;
        return n;
    }

    // Keeps overwriting on each match, so it returns the most recent request to that path, or a
    // void var when none was recorded.
    juce::var lastTo (const juce::String& path) const
    {
        juce::var found;
        for (const auto& r : stub.requests())
            if (r["path"].toString() == path)
                found = r;
        return found;
    }

    // Declaration order matters: stub and store are built before account, which takes both, and
    // log is built after account and destroyed before it.
    ServiceStub stub;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::unique_ptr<QuillbeckAccount> account = std::make_unique<QuillbeckAccount> (store, peerRequests (stub), 5000);
    StateLog log { *account };
};
} // namespace

TEST_F (LentRequestsTest, SignedInRequestsCarryTheTokenWithinTheirLimits)
{
    signIn();
    const auto content = account->contentRequester();
    const auto analytics = account->analyticsRequester();
    const auto guidance = account->guidanceRequester();

    // The requester and the account's own contentRequest method both reach the manifest with
    // status 200.
    const auto listing = content (serviceUrl (manifestPath), control());
    EXPECT_EQ (listing.status, 200);
    EXPECT_EQ (ServiceStub::headerOf (lastTo (manifestPath), "Authorization"), "Bearer " + token43);
    EXPECT_EQ (account->contentRequest (serviceUrl (manifestPath), control()).status, 200);

    // Off the allow-list: refused here, even though the account could lend its token.
    EXPECT_TRUE (isRefused (content (serviceUrl ("/api/v1/native/content/other"), control())));
    // A null control is refused even on an allowed path.
    EXPECT_TRUE (isRefused (content (serviceUrl (manifestPath), nullptr)));

    struct Case
    {
        const char* name;
        std::function<QuillbeckAccount::Response (int)> send;
        juce::String path;
        int largest;
    };
    // Each case sends a body of exactly its largest allowed size, 8192 bytes for analytics and 512
    // for onboarding, and then one byte more.
    const std::vector<Case> cases {
        { "analytics", [&] (int n) { return analytics (bodyOfSize (n), control()); }, eventsPath, 8192 },
        { "onboarding", [&] (int n) { return guidance (serviceUrl (onboardingPath), "POST", bodyOfSize (n), control()); },
          onboardingPath, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = sentTo (c.path);
        EXPECT_EQ (c.send (c.largest).status, 200);
        // Exactly one new request, and the stub's bodyLength shows the whole body went out.
        ASSERT_EQ (sentTo (c.path), before + 1);
        const auto request = lastTo (c.path);
        EXPECT_EQ (static_cast<int> (request["bodyLength"]), c.largest);
        EXPECT_EQ (ServiceStub::headerOf (request, "Authorization"), "Bearer " + token43);

        // The oversized body is refused before any request is built, so the count stays at before
        // + 1.
        EXPECT_TRUE (isRefused (c.send (c.largest + 1)));
        EXPECT_EQ (sentTo (c.path), before + 1) << "a body one byte too long is never sent";
    }

    // The analytics answer is bounded by 8192 bytes whatever the caller set.
    for (const size_t callerLimit : { size_t (100), size_t (32768) })
    {
        const auto c = control (callerLimit);
        analytics ("{}", c);
        EXPECT_EQ (c->byteLimit, 8192u);
    }
}

TEST_F (LentRequestsTest, SignedOutAnswersLocally)
{
    const auto content = account->contentRequester();
    const auto analytics = account->analyticsRequester();
    const auto guidance = account->guidanceRequester();

    // Signed out, each requester answers with a local 401 and the stub records nothing.
    EXPECT_TRUE (isLocal401 (content (serviceUrl (manifestPath), control())));
    EXPECT_TRUE (isLocal401 (analytics ("{}", control())));
    EXPECT_TRUE (isLocal401 (guidance (serviceUrl (onboardingPath), "POST", "{}", control())));
    EXPECT_TRUE (stub.requests().empty());

    // The release check needs no account and carries no token.
    EXPECT_EQ (guidance (releaseUrl(), "GET", {}, control (65536)).status, 200);
    ASSERT_EQ (stub.requests().size(), 1u);
    bool present = true;
    // present starts true, so only a header that is really absent makes the check pass.
    ServiceStub::headerOf (stub.requests().front(), "Authorization", &present);
    EXPECT_FALSE (present);

    auto cancelled = control();
    cancelled->cancelled = true;
    // A control already cancelled is refused even for the release check, and POST to the release
    // URL is refused too.
    EXPECT_TRUE (isRefused (guidance (releaseUrl(), "GET", {}, cancelled)));
    EXPECT_TRUE (isRefused (guidance (releaseUrl(), "POST", {}, control())));
}

TEST_F (LentRequestsTest, SigningOutOrDestroyingTheAccountStopsLending)
{
    signIn();
    const auto content = account->contentRequester();
    const auto analytics = account->analyticsRequester();
    const auto guidance = account->guidanceRequester();

    account->logout(); // the session leaves memory at once, before the service hears of it
    // These calls run right after logout, before the signedOut state is delivered.
    EXPECT_TRUE (isLocal401 (content (serviceUrl (manifestPath), control())));
    EXPECT_TRUE (isLocal401 (analytics ("{}", control())));
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedOut; }));

    signIn();
    // The requesters are kept while the account behind them is destroyed.
    account.reset();
    EXPECT_TRUE (isLocal401 (content (serviceUrl (manifestPath), control())));
    EXPECT_TRUE (isLocal401 (analytics ("{}", control())));
    // With no account left, the release check reports a network failure with status 0, where the
    // same call gave 200 while signed out.
    const auto gone = guidance (releaseUrl(), "GET", {}, control (65536));
    EXPECT_TRUE (gone.networkFailed);
    EXPECT_EQ (gone.status, 0);
    // None of the calls made after logout or destruction reached the content or analytics paths.
    EXPECT_EQ (sentTo (manifestPath) + sentTo (eventsPath), 0);
}

TEST_F (LentRequestsTest, AnOfflineAccountLendsItsToken)
{
    const auto session = savedSession (2 * dayMs);
    store->save (session.toStoredJSON());
    // auth/me answers 503, so restoring the two-day-old session leaves the account offline instead
    // of signed in.
    stub.setRoutes ({ { "/api/v1/native/auth/me", Route::json (503, "{}") }, { "default", Route::json (200, "{}") } });
    account->beginRestore();
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::offline; }));

    // Offline, the account still lends its stored token to content and analytics requests.
    EXPECT_EQ (account->contentRequester() (serviceUrl (manifestPath), control()).status, 200);
    EXPECT_EQ (account->analyticsRequester() ("{}", control()).status, 200);
    EXPECT_EQ (ServiceStub::headerOf (lastTo (manifestPath), "Authorization"), "Bearer " + token43);
    EXPECT_EQ (ServiceStub::headerOf (lastTo (eventsPath), "Authorization"), "Bearer " + token43);
}

} // namespace quillbeckAccountRequestsTest
