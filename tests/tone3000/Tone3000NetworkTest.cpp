/*
 * Tests the TONE3000 client's HTTP layer against a local stub peer: how it builds requests, maps
 * statuses to messages, follows and limits model redirects, refreshes a session after a 401,
 * checks downloaded bodies and sizes, and fetches images. Each test on the NetworkTest fixture
 * gets a fresh client that already holds a session, sets routes on the peer's stub, calls the
 * client on the test's own thread, and then reads back what the stub recorded. The stub keeps
 * every request across route changes, so tests count from a saved `before` size or filter by path.
 * Thrown errors are caught by thrownBy and compared as a status and a text.
 */
#include "Tone3000Peer.h"

#include "tone3000/Tone3000Http.h"

#include "support/TempHome.h"
#include "support/WebpFixtures.h"

#include <future>

namespace tone3000NetworkTest
{
using ombrel::Tone3000Client;
using ombrel::tone3000_detail::HttpFailure;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using Route = ServiceStub::Route;
using korvane::test::redirectTo;
using korvane::test::text;

namespace
{
// Client id passed to every client built here; it reappears as client_id in the refresh request
// body.
const juce::String client ("app_pub_client");
// Path of the authenticated model endpoint: the only first hop the download tests use, and the one
// path that may carry the bearer.
const juce::String modelPath ("/api/v1/models/77/download");

juce::URL origin (const juce::String& path) { return juce::URL (ombrel::tone3000Origin() + path); }
// URLs on the peer's download host, used as redirect targets and image sources; the tests expect
// no bearer to reach them.
juce::String downloadURL (const juce::String& path) { return "https://" + Tone3000Peer::downloadHost() + path; }

// Copies the UTF-8 bytes without a terminator, so the block size equals the text's byte count,
// which the exact-limit cases rely on.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

// A solid orange PNG of the given size, so its byte count can serve as an exact image limit.
juce::MemoryBlock pngOf (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** What a call threw: the HTTP status and text, or status -1 and the plain text. */
struct Thrown
{
    // -2 means the call returned normally, kept apart from -1 (a plain string was thrown) and 0
    // (no connection).
    int status = -2;
    juce::String text;
};

template <typename Call>
Thrown thrownBy (Call&& call)
{
    // Only HttpFailure and juce::String are caught; any other exception escapes and fails the
    // test.
    try
    {
        call();
    }
    catch (const HttpFailure& f)
    {
        return { f.status, f.message };
    }
    catch (const juce::String& s)
    {
        return { -1, s };
    }
    // Reached only when nothing was thrown, giving status -2 and an empty text.
    return {};
}

/** The client's HTTP layer, called on the test's own thread with no worker running. */
struct NetworkTest : ::testing::Test
{
    // Declared first, so JUCE is set up before the other members are built and torn down after
    // they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::TempHome home;
    Tone3000Peer peer;
    korvane::test::TempFolder cache;
    korvane::test::ClientResults results;
    // Held by pointer so makeClient can replace it; declared last, so it is destroyed before the
    // peer, cache and results it was built with.
    std::unique_ptr<Tone3000Client> service;

    void SetUp() override
    {
        // A stub that failed to start stops the test here instead of producing connection errors
        // later.
        ASSERT_TRUE (peer.stub.running());
        makeClient();
    }

    void makeClient()
    {
        service = std::make_unique<Tone3000Client> (results, client, ombrel::guitar, peer.options());
        // The expiry is one hour past now, so the first requests carry "access-1" without a
        // refresh, as the redirect and 401 tests expect.
        service->useSession ({ "access-1", "refresh-1", juce::Time::getMillisecondCounterHiRes() + 3600000.0 });
    }

    // The download destination lives in the cache folder, so a failed download that leaves a file
    // behind shows up in cacheFiles.
    juce::File target() const { return cache / "pending-77.download"; }

    /** The files in the cache folder, which must hold nothing after a failed download. */
    juce::StringArray cacheFiles() const
    {
        juce::StringArray names;
        // Not recursive, but lists directories as well as files, so a leftover temporary folder
        // also counts.
        for (const auto& entry : juce::RangedDirectoryIterator (cache.path(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        return names;
    }

    // The refresh token is derived from the access one: tokenReply ("access-2") answers with
    // refresh token "refresh-access-2" and expires_in 3600.
    static Route tokenReply (const juce::String& access, int expiresIn = 3600)
    {
        return Route::json (200, R"({"access_token":")" + access + R"(","refresh_token":"refresh-)" + access
                                     + R"(","token_type":"Bearer","expires_in":)" + juce::String (expiresIn) + "}");
    }
};
} // namespace

TEST (Tone3000Http, MessagesByStatus)
{
    // Statuses without their own wording fall back to the generic text with the number, as 500 and
    // 302 show.
    const std::pair<int, const char*> cases[] = {
        { 0, "Could not connect to TONE3000. Check your connection and try again." },
        { 401, "Session expired. Browse TONE3000 to sign in again." },
        { 403, "This account or integration cannot access the selected tone." },
        { 404, "This tone or model is no longer available." },
        { 429, "TONE3000 is busy with too many requests. Wait a moment, then try again." },
        { 500, "TONE3000 request failed (HTTP 500)." },
        { 302, "TONE3000 request failed (HTTP 302)." },
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ (ombrel::tone3000_detail::httpMessage (status), text) << status;
}

TEST (Tone3000Http, ConstantTimeEqualityIsPlainEquality)
{
    using ombrel::tone3000_detail::constantTimeEquals;
    // Plain equality is expected in every case, including two empty strings and strings of
    // different lengths.
    EXPECT_TRUE (constantTimeEquals ("abc", "abc"));
    EXPECT_TRUE (constantTimeEquals ("", ""));
    EXPECT_FALSE (constantTimeEquals ("abc", "abd"));
    EXPECT_FALSE (constantTimeEquals ("abc", "abcd"));
    EXPECT_FALSE (constantTimeEquals ("", "a"));
}

TEST_F (NetworkTest, RequestSendsItsHeadersAndJudgesTheAnswer)
{
    juce::String big ("[\"");
    // "[\"" plus 4194300 x's plus "\"]" gives 4194304 bytes; the /over route adds one space to
    // make it one byte more.
    big << juce::String::repeatedString ("x", 4194304 - 4) << "\"]"; // exactly 4 MiB
    peer.stub.setRoutes ({
        { "/ok", Route::json (200, R"({"a":[1,2]})") },
        { "/empty", Route::bytes (204, {}, {}) },
        { "/moved", redirectTo (ombrel::tone3000Origin() + "/ok") },
        { "/broken", text (200, "{\"a\":") },
        { "/busy", Route::json (429, "{}") },
        { "/limit", Route::bytes (200, "application/json", bytesOf (big)) },
        { "/over", Route::bytes (200, "application/json", bytesOf (big + " ")) },
    });

    // A GET puts its parameters in the query string, with the space encoded as %20.
    const auto ok = service->request (origin ("/ok").withParameter ("q", "a b"), "GET", "tok-9");
    EXPECT_EQ (juce::JSON::toString (ok, true), R"({"a": [1, 2]})");
    auto sent = peer.requestsFor ("/ok");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["target"].toString(), "/ok?q=a%20b");
    // The form Content-Type is sent on the GET as well.
    EXPECT_EQ (ServiceStub::headerOf (sent[0], "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ (Tone3000Peer::authorization (sent[0]), "Bearer tok-9");

    // A POST carries its parameters in the body, and without a bearer no Authorization header.
    service->request (origin ("/ok").withParameter ("grant_type", "x").withParameter ("code", "c/1"), "POST", {});
    sent = peer.requestsFor ("/ok");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[1]["method"].toString(), "POST");
    EXPECT_EQ (sent[1]["target"].toString(), "/ok");
    EXPECT_EQ (ServiceStub::bodyOf (sent[1]).toString(), "grant_type=x&code=c%2F1");
    EXPECT_EQ (Tone3000Peer::authorization (sent[1]), "<none>");

    // A body of exactly the limit parses into the one-element array.
    EXPECT_EQ (service->request (origin ("/limit"), "GET", {}).size(), 1);

    struct Case
    {
        const char* path;
        int status;
        const char* text;
    };
    // -1 marks errors raised as plain strings (an empty 204 or broken JSON counts as invalid, as
    // does an oversize body), while HTTP failures keep their status.
    const Case failures[] = {
        { "/empty", -1, "TONE3000 returned an invalid response." },
        { "/broken", -1, "TONE3000 returned an invalid response." },
        { "/moved", 302, "TONE3000 request failed (HTTP 302)." },
        { "/busy", 429, "TONE3000 is busy with too many requests. Wait a moment, then try again." },
        { "/over", -1, "Response exceeds the supported size." },
    };
    for (const auto& c : failures)
    {
        const auto thrown = thrownBy ([&] { service->request (origin (c.path), "GET", {}); });
        EXPECT_EQ (thrown.status, c.status) << c.path;
        EXPECT_EQ (thrown.text, c.text) << c.path;
    }
    // The redirect was not followed.
    EXPECT_EQ (peer.requestsFor ("/ok").size(), 2u);
}

// The extra option directs the web host's port 443 to port 1 on the loopback, so the connection
// fails before any HTTP status exists, giving status 0.
TEST_F (NetworkTest, RequestWithoutAPeerIsStatusZero)
{
    Tone3000Client offline (results, client, ombrel::guitar,
                            { peer.stub.caFile().getFullPathName().toStdString(), { ombrel::tone3000WebHost().toStdString() + ":443:127.0.0.1:1" } });
    const auto thrown = thrownBy ([&] { offline.request (origin ("/ok"), "GET", {}); });
    EXPECT_EQ (thrown.status, 0);
    EXPECT_EQ (thrown.text, "Could not connect to TONE3000. Check your connection and try again.");
}

TEST_F (NetworkTest, CancelReachesABlockedTransfer)
{
    auto held = Route::json (200, "{}");
    // The stub sends the head and then holds the body until the connection closes, so the request
    // blocks until it is cancelled.
    held.holdBodyUntilClose = true;
    peer.stub.setRoutes ({ { "/held", held } });

    // The request runs on another thread so this thread can wait for the head and then cancel.
    auto pending = std::async (std::launch::async, [&] { return thrownBy ([&] { service->request (origin ("/held"), "GET", {}); }); });
    ASSERT_TRUE (peer.stub.waitFor ([] (const auto& e) { return ServiceStub::count (e, "head_sent") == 1; }));
    service->cancelNetwork();
    // Five seconds bounds the wait, so a cancel that never arrives fails the test instead of
    // hanging it.
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    // Whether the head had reached the client when the cancel came decides between the two.
    const auto thrown = pending.get();
    EXPECT_TRUE (thrown.text == "Cancelled." || thrown.status == 0) << thrown.text;

    // The transfer stays with the client until the next one replaces it; then the connection goes.
    peer.stub.setRoutes ({ { "/ok", Route::json (200, "{}") } });
    // This request replaces the held transfer, and only then does the stub see the first
    // connection close before its body was sent.
    service->request (origin ("/ok"), "GET", {});
    EXPECT_TRUE (peer.stub.waitFor ([] (const auto& e) { return ServiceStub::count (e, "closed_before_body") == 1; }));
}

TEST_F (NetworkTest, RedirectsAreFollowedByTheCodeAndCapped)
{
    const juce::String model (R"({"architecture":"WaveNet","weights":[]})");
    // Three hops are accepted and a fourth is refused: with 4, the model endpoint and hop1 to hop3
    // are requested (four requests), and hop4 is never contacted.
    for (const int redirects : { 0, 3, 4 })
    {
        std::map<juce::String, Route> routes;
        // With no redirects the model endpoint answers with the model; otherwise it starts the
        // chain at /hop1.
        routes[modelPath] = redirects > 0 ? redirectTo (downloadURL ("/hop1")) : text (200, model);
        for (int i = 1; i <= redirects; ++i)
            routes["/hop" + juce::String (i)] = i < redirects ? redirectTo (downloadURL ("/hop" + juce::String (i + 1))) : text (200, model);
        peer.stub.setRoutes (routes);
        // The stub keeps requests from earlier iterations, so counts are taken from this point.
        const auto before = peer.stub.requests().size();

        const auto result = service->download (origin (modelPath), target(), false);
        const auto sent = peer.stub.requests();
        SCOPED_TRACE (redirects);
        if (redirects <= 3)
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (target().loadFileAsString(), model);
            EXPECT_EQ (sent.size() - before, static_cast<size_t> (redirects + 1));
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), "Too many model redirects.");
            EXPECT_EQ (sent.size() - before, 4u);
        }

        // The bearer reached the model endpoint and nothing after it.
        for (size_t i = before; i < sent.size(); ++i)
            EXPECT_EQ (Tone3000Peer::authorization (sent[i]), i == before ? "Bearer access-1" : "<none>") << i;
        // Removes the file so the next iteration cannot pass on a leftover model.
        target().deleteFile();
    }
}

TEST_F (NetworkTest, UnsafeRedirectTargetsAreNeverContacted)
{
    // Plain http, a numeric address, .local and .internal names, userinfo, a non-default port and
    // a relative path must each be refused without a second request.
    const char* const locations[] = {
        "http://DL/plain", "https://127.0.0.1/numeric", "https://cache.local/local", "https://a.internal/internal",
        "https://user@DL/userinfo", "https://DL:8443/port", "/relative",
    };
    for (const auto* location : locations)
    {
        // DL stands for the peer's download host, so every refusal comes from the URL's form and
        // not from an unknown host.
        const juce::String where = juce::String (location).replace ("DL", Tone3000Peer::downloadHost());
        peer.stub.setRoutes ({ { modelPath, redirectTo (where) }, { "default", text (200, "{\"architecture\":1}") } });
        const auto before = peer.stub.requests().size();
        const auto result = service->download (origin (modelPath), target(), false);
        EXPECT_EQ (result.getErrorMessage(), "Rejected insecure model redirect.") << where;
        // Only the model endpoint was requested; the redirect target never was.
        EXPECT_EQ (peer.stub.requests().size(), before + 1) << where;
    }
    // Refused redirects leave no partial file in the cache.
    EXPECT_TRUE (cacheFiles().isEmpty()) << cacheFiles().joinIntoString (", ");
}

TEST_F (NetworkTest, Unauthorised401RefreshesOnceOnlyOnTheFirstHop)
{
    const juce::String model ("{\"architecture\":\"x\"}");
    auto firstHop = Route::json (401, "{}");
    // The first hop answers 401 once and then the model, so the retry after the refresh succeeds.
    firstHop.then.push_back (text (200, model));
    peer.stub.setRoutes ({ { modelPath, firstHop }, { "/api/v1/oauth/token", tokenReply ("access-2") } });

    ASSERT_TRUE (service->download (origin (modelPath), target(), false).wasOk());
    const auto hops = peer.requestsFor (modelPath);
    ASSERT_EQ (hops.size(), 2u);
    EXPECT_EQ (Tone3000Peer::authorization (hops[0]), "Bearer access-1");
    EXPECT_EQ (Tone3000Peer::authorization (hops[1]), "Bearer access-2");
    const auto refreshes = peer.requestsFor ("/api/v1/oauth/token");
    ASSERT_EQ (refreshes.size(), 1u);
    EXPECT_EQ (ServiceStub::bodyOf (refreshes[0]).toString(), "grant_type=refresh_token&refresh_token=refresh-1&client_id=app_pub_client");
    // The refresh request is sent without any bearer.
    EXPECT_EQ (Tone3000Peer::authorization (refreshes[0]), "<none>");

    // On a redirect target a 401 is final.
    peer.stub.setRoutes ({ { modelPath, redirectTo (downloadURL ("/hop1")) }, { "/hop1", Route::json (401, "{}") },
                           { "/api/v1/oauth/token", tokenReply ("access-3") } });
    EXPECT_EQ (service->download (origin (modelPath), target(), false).getErrorMessage(),
               "Session expired. Browse TONE3000 to sign in again.");
    // The count stays at one: a 401 on a redirect target triggered no new refresh.
    EXPECT_EQ (peer.requestsFor ("/api/v1/oauth/token").size(), 1u);

    // A second 401 on the first hop ends the download.
    peer.stub.setRoutes ({ { modelPath, Route::json (401, "{}") }, { "/api/v1/oauth/token", tokenReply ("access-4") } });
    EXPECT_EQ (service->download (origin (modelPath), target(), false).getErrorMessage(),
               "Session expired. Browse TONE3000 to sign in again.");
    // A single refresh for this download, after which the second 401 on the first hop is final.
    EXPECT_EQ (peer.requestsFor ("/api/v1/oauth/token").size(), 2u);
}

TEST_F (NetworkTest, BodyChecksRefuseWhatIsNotAWholeModel)
{
    auto shortBody = text (200, juce::String::repeatedString ("a", 999));
    // The stub declares 1000 bytes but sends 999, which the client reports as an interrupted
    // download.
    shortBody.declaredLength = 1000;
    struct Case
    {
        const char* name;
        bool ir;
        Route route;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        { "model", false, text (200, "{\"architecture\":\"WaveNet\"}"), "" },
        { "array", false, text (200, "[{\"architecture\":1}]"), "The download is not a supported NAM model." },
        { "no architecture", false, text (200, "{\"weights\":[]}"), "The download is not a supported NAM model." },
        { "not json", false, text (200, "RIFF...."), "The download is not a supported NAM model." },
        { "any bytes as IR", true, text (200, "RIFF...."), "" },
        { "short body", true, shortBody, "The download was interrupted. Try the model again." },
        { "empty", true, text (200, ""), "Download cancelled or empty." },
        { "not found", true, Route::json (404, "{}"), "This tone or model is no longer available." },
        { "no content", true, text (204, ""), "TONE3000 request failed (HTTP 204)." },
    };
    for (const auto& c : cases)
    {
        // A fresh client per case keeps one case's session or transfer from affecting the next.
        makeClient();
        peer.stub.setRoutes ({ { modelPath, c.route } });
        const auto result = service->download (origin (modelPath), target(), c.ir);
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.name;
        // The target exists only when the download was accepted.
        EXPECT_EQ (target().existsAsFile(), juce::String (c.error).isEmpty()) << c.name;
        target().deleteFile();
        EXPECT_TRUE (cacheFiles().isEmpty()) << c.name << ": " << cacheFiles().joinIntoString (", ");
    }

    // The download host is not the authenticated model endpoint, so this URL is refused.
    EXPECT_EQ (service->download (juce::URL ("https://" + Tone3000Peer::downloadHost() + modelPath), target(), false).getErrorMessage(),
               "Model URL is not an authenticated TONE3000 model endpoint.");
}

TEST_F (NetworkTest, SixtyFourMebibytesAndNotOneByteMore)
{
    // IR mode accepts any bytes, so only the size decides these two cases.
    const bool ir = true;
    constexpr int mebibyte = 1024 * 1024;
    // 1024 bytes repeated 65536 times is exactly 67108864 bytes, the 64 MiB limit.
    auto exact = text (200, juce::String::repeatedString ("k", 1024));
    exact.repeat = 64 * 1024;
    auto over = text (200, "z");
    // One byte past the limit, which must fail and leave no file in the cache.
    over.repeat = 64 * mebibyte + 1;

    peer.stub.setRoutes ({ { modelPath, exact } });
    ASSERT_TRUE (service->download (origin (modelPath), target(), ir).wasOk());
    EXPECT_EQ (target().getSize(), 67108864);
    target().deleteFile();

    peer.stub.setRoutes ({ { modelPath, over } });
    EXPECT_EQ (service->download (origin (modelPath), target(), ir).getErrorMessage(), "Model exceeds the 64 MB limit.");
    EXPECT_TRUE (cacheFiles().isEmpty()) << cacheFiles().joinIntoString (", ");
}

TEST_F (NetworkTest, ImagesOnlyFromSafeHostsWithStatus200AndWithinTheLimit)
{
    const auto png = pngOf (3, 2);
    const auto webp = korvane::test::webp_fixtures::still (4, 5);
    auto damagedPng = png;
    // Forty bytes keep the PNG signature and header chunk but lose the image data.
    damagedPng.setSize (40); // cut after the header chunk
    auto damagedWebp = webp;
    damagedWebp.setSize (webp.getSize() - 6);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 2, 2, true), jpeg);

    peer.stub.setRoutes ({
        { "/a.png", Route::bytes (200, "image/png", png) },
        { "/a.webp", Route::bytes (200, "image/webp", webp) },
        { "/missing.png", Route::bytes (404, "image/png", png) },
        { "/cut.png", Route::bytes (200, "image/png", damagedPng) },
        { "/cut.webp", Route::bytes (200, "image/webp", damagedWebp) },
        { "/a.jpg", Route::bytes (200, "image/jpeg", jpeg.getMemoryBlock()) },
    });

    // A limit equal to the PNG's size is accepted; one byte less is refused.
    const auto image = service->downloadImage (juce::URL (downloadURL ("/a.png")), png.getSize());
    EXPECT_EQ (image.getWidth(), 3);
    EXPECT_EQ (image.getHeight(), 2);
    EXPECT_EQ (service->downloadImage (juce::URL (downloadURL ("/a.webp")), 1 << 20).getWidth(), 4);

    struct Case
    {
        juce::String url;
        size_t limit;
        bool contacted;
    };
    // `contacted` says whether the host is requested before the refusal: bad status, damaged or
    // JPEG bodies are fetched and then refused, while plain http, numeric and .local hosts are
    // refused before any request.
    const Case refused[] = {
        { downloadURL ("/a.png"), png.getSize() - 1, true },
        { downloadURL ("/missing.png"), 1 << 20, true },
        { downloadURL ("/cut.png"), 1 << 20, true },
        { downloadURL ("/cut.webp"), 1 << 20, true },
        { downloadURL ("/a.jpg"), 1 << 20, true },
        { "http://" + Tone3000Peer::downloadHost() + "/a.png", 1 << 20, false },
        { "https://127.0.0.1/a.png", 1 << 20, false },
        { "https://avatars.local/a.png", 1 << 20, false },
    };
    for (const auto& c : refused)
    {
        const auto before = peer.stub.requests().size();
        EXPECT_TRUE (service->downloadImage (juce::URL (c.url), c.limit).isNull()) << c.url;
        EXPECT_EQ (peer.stub.requests().size(), before + (c.contacted ? 1 : 0)) << c.url;
    }
    // Every request in this test went to an image host, and none of them carried the bearer.
    for (const auto& r : peer.stub.requests())
        EXPECT_EQ (Tone3000Peer::authorization (r), "<none>");
}

TEST_F (NetworkTest, AuthenticatedRequestRetriesOnceAfterARefresh)
{
    auto user = Route::json (401, "{}");
    // 401 once, then success after the refresh, so exactly two user requests and one refresh are
    // expected.
    user.then.push_back (Route::json (200, R"({"ok":true})"));
    peer.stub.setRoutes ({ { "/api/v1/user", user }, { "/api/v1/oauth/token", tokenReply ("access-2") } });

    EXPECT_TRUE (static_cast<bool> (service->authenticatedRequest (origin ("/api/v1/user"))["ok"]));
    const auto gets = peer.requestsFor ("/api/v1/user");
    ASSERT_EQ (gets.size(), 2u);
    EXPECT_EQ (Tone3000Peer::authorization (gets[1]), "Bearer access-2");
    EXPECT_EQ (peer.requestsFor ("/api/v1/oauth/token").size(), 1u);

    // A refresh refused with 400, 401 or 403 empties the session.
    for (const int status : { 400, 401, 403 })
    {
        // An expiry of 0.0 makes the next authenticated request start with a refresh.
        service->useSession ({ "a", "r", 0.0 });
        peer.stub.setRoutes ({ { "/api/v1/oauth/token", Route::json (status, "{}") } });
        const auto thrown = thrownBy ([&] { service->authenticatedRequest (origin ("/api/v1/user")); });
        EXPECT_EQ (thrown.text, "Session expired. Browse TONE3000 to sign in again.") << status;
        EXPECT_TRUE (service->session().accessToken.isEmpty());
        EXPECT_TRUE (service->session().refreshToken.isEmpty());
    }

    // A refresh reply that is not a session empties it too; other failures pass through.
    service->useSession ({ "a", "r", 0.0 });
    // The reply has no refresh_token, so it is not taken as a session.
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", Route::json (200, R"({"access_token":"x","token_type":"Bearer","expires_in":60})") } });
    EXPECT_EQ (thrownBy ([&] { service->authenticatedRequest (origin ("/api/v1/user")); }).text,
               "TONE3000 returned an invalid session. Browse to sign in again.");
    EXPECT_TRUE (service->session().refreshToken.isEmpty());

    service->useSession ({ "a", "r", 0.0 });
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", Route::json (500, "{}") } });
    EXPECT_EQ (thrownBy ([&] { service->authenticatedRequest (origin ("/api/v1/user")); }).status, 500);
    // A 500 from the refresh is passed through, and the stored refresh token is kept.
    EXPECT_EQ (service->session().refreshToken, "r");
}

} // namespace tone3000NetworkTest
