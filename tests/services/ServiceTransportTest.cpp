/*
 * Tests ServiceTransport::perform against ServiceStub, a loopback HTTPS peer that records every
 * connection, request and transport event. Each test sets the stub's routes, performs requests
 * through a transport that trusts the stub's CA file and connects to its address, then checks the
 * returned Response (status, rejected, networkFailed, json, body, retryAfterSeconds) against what
 * the stub saw. Each request gets its own RequestControl carrying the byte limit, the binary and
 * avatar flags, an optional progress callback and cancellation. A refused request comes back with
 * rejected set; a failed exchange comes back with networkFailed set; a response that breaks the
 * rules sets both. TearDown checks the client header on every request that reached the stub.
 */
#include "services/AppGuidance.h"
#include "services/ServiceConfig.h"
#include "services/ServiceTransport.h"
#include "ServiceTestValues.h"
#include "support/ServiceStub.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace serviceTransportTest
{
using namespace ombrel::account_detail;
using korvane::test::ServiceStub;
using namespace korvane::test::service_values;
using Route = ServiceStub::Route;

namespace
{
// A pack download target with a version query, used wherever a binary, token-carrying request is
// needed.
const juce::String packPath ("/api/v1/native/content/packs/core/download?version=1.2.0");

// Builds a fresh control per call, since a cancelled or watched control must not leak into other
// requests. The default 32768 is the JSON ceiling that the admission test accepts; 32769 is
// refused there.
std::shared_ptr<RequestControl> control (size_t byteLimit = 32768, bool binary = false, bool avatar = false)
{
    auto c = std::make_shared<RequestControl>();
    c->byteLimit = byteLimit;
    c->binary = binary;
    c->avatar = avatar;
    return c;
}

/** A JSON object text of exactly the given size. */
juce::String jsonOfSize (size_t size)
{
    // The empty frame is 10 characters, so padding with size minus 10 gives exactly size bytes:
    // for 1000, 990 x's plus the frame make 1000.
    const juce::String frame ("{\"pad\":\"\"}");
    return "{\"pad\":\"" + juce::String::repeatedString ("x", static_cast<int> (size) - frame.length()) + "\"}";
}

// Takes the UTF-8 bytes without a terminator, so the block compares equal to the body bytes the
// stub captured.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

class ServiceTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Failing here aborts the test before any request, since nothing could answer without the
        // peer.
        ASSERT_TRUE (stub.running()) << "the loopback HTTPS peer did not start";
    }

    // Runs after each test, so every case also checks that its requests identified the client.
    void TearDown() override
    {
        // Whatever reached the service identified the client.
        for (const auto& request : stub.requests())
            EXPECT_EQ (ServiceStub::headerOf (request, "X-Quillbeck-Client"), "native") << request["target"].toString();
    }

    // An empty token sends no Authorization header, as the login case in PostSendsJsonBodies
    // shows.
    Response get (const juce::String& path, std::shared_ptr<RequestControl> c = control(), const juce::String& token = {})
    {
        return transport.perform (serviceUrl (path), "GET", {}, token, c);
    }

    // Uses a fresh default control, so POSTs are held to the 32768 JSON ceiling.
    Response post (const juce::String& path, const juce::String& body, const juce::String& token = {})
    {
        return transport.perform (serviceUrl (path), "POST", body, token, control());
    }

    // Declared before transport so it is constructed first; the transport's options read its CA
    // file and address during construction.
    ServiceStub stub;
    ServiceTransport transport { ombrel::platform::HttpsClient::Options { stub.caFile().getFullPathName().toStdString(), stub.connectTo() } };
};
} // namespace

TEST_F (ServiceTransportTest, GetCarriesTheClientHeadersAndNoBody)
{
    // The answer sets a cookie so that the second request can show none was stored and replayed.
    stub.setRoutes ({ { "/api/v1/native/auth/me",
                        Route::json (200, R"({"user":{"id":"x"}})").header ("Set-Cookie", "session=abc; Path=/") } });

    // Two rounds: a cookie kept from the first answer would show up on the second request.
    for (int i = 0; i < 2; ++i)
    {
        const auto response = get ("/api/v1/native/auth/me", control(), token43);
        EXPECT_EQ (response.status, 200);
        EXPECT_FALSE (response.networkFailed);
        EXPECT_FALSE (response.rejected);
        EXPECT_EQ (response.json["user"]["id"].toString(), "x");
        // JSON answers fill json and leave body empty; only binary requests receive raw bytes.
        EXPECT_EQ (response.body.getSize(), 0u);
    }

    const auto requests = stub.requests();
    ASSERT_EQ (requests.size(), 2u);
    for (const auto& request : requests)
    {
        EXPECT_EQ (request["method"].toString(), "GET");
        EXPECT_EQ (request["target"].toString(), "/api/v1/native/auth/me");
        // Host must be the origin with its scheme stripped.
        EXPECT_EQ (ServiceStub::headerOf (request, "Host"), ombrel::serviceOrigin().fromFirstOccurrenceOf ("://", false, false));
        EXPECT_EQ (ServiceStub::headerOf (request, "Accept"), "application/json");
        EXPECT_EQ (ServiceStub::headerOf (request, "Authorization"), "Bearer " + token43);
        // Starts true so the check only passes if headerOf reports the header absent.
        bool present = true;
        ServiceStub::headerOf (request, "Content-Length", &present);
        EXPECT_FALSE (present) << "a GET sends no body";
        ServiceStub::headerOf (request, "Content-Type", &present);
        EXPECT_FALSE (present);
        ServiceStub::headerOf (request, "Cookie", &present);
        EXPECT_FALSE (present) << "cookies are never kept";
        EXPECT_EQ (static_cast<int> (request["bodyLength"]), 0);
    }
    // Every request opens its own connection.
    EXPECT_NE (requests[0]["connection"], requests[1]["connection"]);
}

TEST_F (ServiceTransportTest, PostSendsJsonBodies)
{
    stub.setRoutes ({ { "default", Route::json (200, "{}") } });

    // A raw string, so the backslash sequence stays literal text; the stub must receive these
    // exact bytes.
    const juce::String body (R"({"username":"riffs","password":"s3cr\u00e9t"})");
    EXPECT_FALSE (post ("/api/v1/native/auth/login", body).rejected);
    // An empty POST body still goes out with a JSON content type and Content-Length 0.
    EXPECT_FALSE (post ("/api/v1/native/auth/logout", {}, token43).rejected);

    const auto requests = stub.requests();
    ASSERT_EQ (requests.size(), 2u);

    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (ServiceStub::headerOf (requests[0], "Content-Type"), "application/json");
    EXPECT_EQ (ServiceStub::bodyOf (requests[0]), bytesOf (body));
    bool present = true;
    // Login carries no token, so no Authorization header may appear.
    ServiceStub::headerOf (requests[0], "Authorization", &present);
    EXPECT_FALSE (present);

    EXPECT_EQ (ServiceStub::headerOf (requests[1], "Content-Type"), "application/json");
    EXPECT_EQ (ServiceStub::headerOf (requests[1], "Content-Length"), "0");
    EXPECT_EQ (static_cast<int> (requests[1]["bodyLength"]), 0);
    EXPECT_EQ (ServiceStub::headerOf (requests[1], "Authorization"), "Bearer " + token43);
}

// The byte limit is inclusive: 1000 bytes pass and 1001 fail, both with a declared length and with
// chunked bodies in 100-byte pieces.
TEST_F (ServiceTransportTest, AnswersUpToTheByteLimit)
{
    constexpr size_t limit = 1000;
    auto chunked = Route::json (200, jsonOfSize (limit + 1));
    chunked.chunked = true;
    chunked.chunkSize = 100;
    auto chunkedFits = Route::json (200, jsonOfSize (limit));
    chunkedFits.chunked = true;
    chunkedFits.chunkSize = 100;

    stub.setRoutes ({ { "/api/v1/native/auth/me", Route::json (200, jsonOfSize (limit)) },
                      { "/api/v1/native/content/manifest", Route::json (200, jsonOfSize (limit + 1)) },
                      { "/api/v1/native/profile/progress", chunked },
                      { "/api/v1/native/auth/logout", chunkedFits } });

    size_t lastProgress = 0;
    auto watched = control (limit);
    // The callback receives the running total, so after a full body its last value equals the body
    // size.
    watched->progress = [&lastProgress] (size_t total) { lastProgress = total; };

    const auto exact = get ("/api/v1/native/auth/me", watched);
    EXPECT_FALSE (exact.rejected);
    EXPECT_FALSE (exact.networkFailed);
    // The pad value holds the size minus the 10-character frame.
    EXPECT_EQ (exact.json["pad"].toString().length(), static_cast<int> (limit) - 10);
    EXPECT_EQ (lastProgress, limit);

    // An oversized answer keeps its status but sets both rejected and networkFailed and parses no
    // JSON.
    const auto over = get ("/api/v1/native/content/manifest", control (limit));
    EXPECT_EQ (over.status, 200);
    EXPECT_TRUE (over.rejected);
    EXPECT_TRUE (over.networkFailed);
    EXPECT_TRUE (over.json.isVoid());

    // Without a declared length the limit is kept chunk by chunk.
    const auto overInChunks = get ("/api/v1/native/profile/progress", control (limit));
    EXPECT_TRUE (overInChunks.rejected);
    EXPECT_TRUE (overInChunks.networkFailed);

    // A POST is held to the same limit; its chunked body of exactly 1000 bytes is accepted.
    auto fits = transport.perform (serviceUrl ("/api/v1/native/auth/logout"), "POST", {}, token43, control (limit));
    EXPECT_FALSE (fits.rejected);
    EXPECT_FALSE (fits.networkFailed);
}

TEST_F (ServiceTransportTest, DeclaredLengthOverTheLimitIsRefusedBeforeTheBody)
{
    auto held = Route::json (200, "{}");
    // One byte over the default 32768 limit; since the body is held until the client closes, the
    // test can only finish if the client refuses based on the header alone.
    held.declaredLength = 32769;
    held.holdBodyUntilClose = true;
    stub.setRoutes ({ { "/api/v1/native/auth/me", held } });

    const auto response = get ("/api/v1/native/auth/me");
    EXPECT_EQ (response.status, 200);
    EXPECT_TRUE (response.rejected);
    EXPECT_TRUE (response.networkFailed);

    // The server still held the body when the client hung up.
    EXPECT_TRUE (stub.waitFor ([] (const auto& events) { return ServiceStub::count (events, "closed_before_body") == 1; }));
    EXPECT_EQ (ServiceStub::count (stub.events(), "body_sent"), 0);
}

// Only plain digits count, capped at 3600. The header may be at most six characters, so 000120
// gives 120 but 0000120 gives 0. Dates, negatives, empty values and embedded spaces give 0.
TEST_F (ServiceTransportTest, RetryAfterIsPlainSecondsUpToAnHour)
{
    const struct
    {
        const char* header;
        int seconds;
    } cases[] = {
        { "120", 120 }, { "7200", 3600 }, { "000120", 120 }, { "0000120", 0 },
        { "Wed, 21 Oct 2026 07:28:00 GMT", 0 }, { "-5", 0 }, { "", 0 }, { "12 0", 0 },
    };

    for (const auto& c : cases)
    {
        stub.setRoutes ({ { "/api/v1/native/auth/me", Route::json (429, R"({"error":"slow down"})").header ("Retry-After", c.header) } });
        const auto response = get ("/api/v1/native/auth/me");
        EXPECT_EQ (response.status, 429) << c.header;
        // A 429 is a valid answer, not a refusal.
        EXPECT_FALSE (response.rejected) << c.header;
        EXPECT_EQ (response.retryAfterSeconds, c.seconds) << c.header;
        EXPECT_EQ (response.json["error"].toString(), "slow down");
    }

    // Without the header the value stays 0 even on a 503.
    stub.setRoutes ({ { "/api/v1/native/auth/me", Route::json (503, "{}") } });
    EXPECT_EQ (get ("/api/v1/native/auth/me").retryAfterSeconds, 0);
}

TEST_F (ServiceTransportTest, RedirectsAreTheFinalAnswer)
{
    // A 302 carrying HTML and a 307 carrying JSON, each pointing at a route that would also
    // answer.
    stub.setRoutes ({ { "/api/v1/native/auth/me",
                        Route::bytes (302, "text/html", bytesOf ("<a href=\"/elsewhere\">moved</a>"))
                            .header ("Location", ombrel::serviceOrigin() + "/api/v1/native/auth/logout") },
                      { "/api/v1/native/content/manifest",
                        Route::json (307, R"({"moved":true})").header ("Location", ombrel::serviceOrigin() + "/api/v1/native/auth/me") } });

    const auto html = get ("/api/v1/native/auth/me");
    EXPECT_EQ (html.status, 302);
    // The HTML body fails the content-type rules, so the redirect is refused rather than followed.
    EXPECT_TRUE (html.rejected);
    EXPECT_TRUE (html.networkFailed);

    const auto json = get ("/api/v1/native/content/manifest");
    EXPECT_EQ (json.status, 307);
    // A JSON redirect is returned as the final answer, with its status and parsed body.
    EXPECT_FALSE (json.rejected);
    EXPECT_TRUE (json.json["moved"]);

    const auto requests = stub.requests();
    ASSERT_EQ (requests.size(), 2u) << "no redirect was followed";
    EXPECT_EQ (requests[0]["target"].toString(), "/api/v1/native/auth/me");
    EXPECT_EQ (requests[1]["target"].toString(), "/api/v1/native/content/manifest");
}

// The response's content type must match the request kind. Pack downloads need octet-stream and
// avatars need image/webp. A binary request answered with a JSON error status yields json, but
// JSON with status 200 is refused. JSON with a charset parameter is accepted, while text, HTML and
// a 204 with no type are refused.
TEST_F (ServiceTransportTest, MimeTypeRules)
{
    const auto pack = bytesOf ("QBPACK1 payload");
    const auto avatar = korvane::test::webp_fixtures::still (100, 100);
    const struct
    {
        const char* name;
        Route route;
        juce::String path;
        bool binary, isAvatar;
        juce::String token;
        int status;
        bool rejected, networkFailed;
        bool hasBody;
        bool hasJson;
    } cases[] = {
        { "pack download", Route::bytes (200, "application/octet-stream", pack), packPath, true, false, token43, 200, false, false, true, false },
        { "pack answered 401 with JSON", Route::json (401, R"({"error":"signed out"})"), packPath, true, false, token43, 401, false, false, false, true },
        { "pack answered 200 with JSON", Route::json (200, "{}"), packPath, true, false, token43, 200, true, true, false, false },
        { "avatar", Route::bytes (200, "image/webp", avatar), avatarPath, true, true, {}, 200, false, false, true, false },
        { "avatar as PNG", Route::bytes (200, "image/png", avatar), avatarPath, true, true, {}, 200, true, true, false, false },
        { "avatar missing, as JSON", Route::json (404, "{}"), avatarPath, true, true, {}, 404, false, false, false, true },
        { "JSON with charset", Route::bytes (200, "application/json; charset=utf-8", bytesOf ("{}")), "/api/v1/native/auth/me", false, false, {}, 200, false, false, false, true },
        { "JSON as text", Route::bytes (200, "text/plain", bytesOf ("{}")), "/api/v1/native/auth/me", false, false, {}, 200, true, true, false, false },
        { "204 without a type", Route::bytes (204, {}, {}), "/api/v1/native/auth/me", false, false, {}, 204, true, true, false, false },
        { "error page as HTML", Route::bytes (500, "text/html", bytesOf ("<h1>oops</h1>")), "/api/v1/native/auth/me", false, false, {}, 500, true, true, false, false },
    };

    for (const auto& c : cases)
    {
        stub.setRoutes ({ { c.path, c.route } });
        // Binary cases use 65536, which is within both the avatar and pack ceilings; JSON cases
        // use the 32768 default.
        const auto response = get (c.path, control (c.binary ? 65536 : 32768, c.binary, c.isAvatar), c.token);
        EXPECT_EQ (response.status, c.status) << c.name;
        EXPECT_EQ (response.rejected, c.rejected) << c.name;
        EXPECT_EQ (response.networkFailed, c.networkFailed) << c.name;
        // hasBody is judged by whether the body is non-empty, since a refused response may still
        // carry some bytes.
        EXPECT_EQ (response.body.getSize() > 0, c.hasBody) << c.name;
        EXPECT_EQ (response.json.isObject(), c.hasJson) << c.name;
        if (c.hasBody)
        {
            // An accepted body must be byte-for-byte what the route sent.
            EXPECT_EQ (response.body, c.route.body) << c.name;
        }
    }

    const auto requests = stub.requests();
    // Every case reaches the stub, so request indexes follow the table: 0 is the pack and 3 is the
    // avatar.
    ASSERT_EQ (requests.size(), std::size (cases));
    // The Accept header follows the request kind.
    EXPECT_EQ (ServiceStub::headerOf (requests[0], "Accept"), "application/octet-stream");
    EXPECT_EQ (ServiceStub::headerOf (requests[3], "Accept"), "image/webp");
}

// Any answer that is not a JSON object is refused. The exchange itself completed, so networkFailed
// stays false.
TEST_F (ServiceTransportTest, AnswersThatAreNotJsonObjectsAreRejected)
{
    const struct
    {
        const char* name;
        juce::String body;
    } cases[] = {
        { "empty", "" }, { "invalid", "{\"a\":" }, { "array", "[1,2]" }, { "scalar", "42" }, { "text", "\"hi\"" },
        { "integer past 64 bits", "{\"totalExp\":18446744073709551616}" },
    };

    for (const auto& c : cases)
    {
        stub.setRoutes ({ { "/api/v1/native/auth/me", Route::json (200, c.body) } });
        const auto response = get ("/api/v1/native/auth/me");
        EXPECT_EQ (response.status, 200) << c.name;
        EXPECT_TRUE (response.rejected) << c.name;
        EXPECT_FALSE (response.networkFailed) << c.name;
    }

    // Bytes 0xff and 0xfe cannot appear in valid UTF-8, so parsing must refuse the body even
    // though the type is JSON.
    juce::MemoryBlock invalidUtf8 ("{\"a\":\"\xff\xfe\"}", 11);
    stub.setRoutes ({ { "/api/v1/native/auth/me", Route::bytes (200, "application/json", invalidUtf8) } });
    EXPECT_TRUE (get ("/api/v1/native/auth/me").rejected);
}

// Admission runs before any connection. A refusal returns status 0 and rejected; a missing or
// already-cancelled control returns status 0 and networkFailed. Token length must be exactly 43.
// Avatars need no token, both flags and at most 65536 bytes. Release checks need no token and at
// most 65536. Onboarding needs a token. The manifest allows up to 262144, and packs allow up to
// 134217728 as binary only.
TEST_F (ServiceTransportTest, AdmissionDecidesWhatReachesTheServer)
{
    stub.setRoutes ({ { "default", Route::json (200, "{}") } });
    // The release path carries a platform query, so admission must accept that query.
    const auto release = "/api/v1/native/releases?installed=0.10.24&platform=" + ombrel::AppGuidance::platform();
    // Returns a control cancelled before perform is called.
    const auto cancelled = [] { auto c = control(); c->cancel(); return c; };

    enum Outcome { sent, rejected, failed };
    const struct
    {
        const char* name;
        juce::String path;
        const char* method;
        juce::String token;
        std::shared_ptr<RequestControl> control;
        Outcome outcome;
    } cases[] = {
        { "not on the allow-list", "/api/v1/native/admin", "GET", {}, control(), rejected },
        { "wrong method", "/api/v1/native/auth/login", "GET", {}, control(), rejected },
        { "42-character token", "/api/v1/native/auth/me", "GET", token43.dropLastCharacters (1), control(), rejected },
        { "44-character token", "/api/v1/native/auth/me", "GET", token43 + "A", control(), rejected },
        { "avatar with a token", avatarPath, "GET", token43, control (65536, true, true), rejected },
        { "avatar as JSON", avatarPath, "GET", {}, control(), rejected },
        { "avatar over its ceiling", avatarPath, "GET", {}, control (65537, true, true), rejected },
        { "release check with a token", release, "GET", token43, control(), rejected },
        { "release check over its ceiling", release, "GET", {}, control (65537), rejected },
        { "onboarding without a token", "/api/v1/native/onboarding", "POST", {}, control(), rejected },
        { "listing as JSON over 262144", "/api/v1/native/content/manifest", "GET", {}, control (262145), rejected },
        { "pack over 128 MiB", packPath, "GET", token43, control (134217729, true), rejected },
        { "binary listing", "/api/v1/native/content/manifest", "GET", {}, control (32768, true), rejected },
        { "avatar flag on a pack", packPath, "GET", {}, control (32768, true, true), rejected },
        { "JSON over its ceiling", "/api/v1/native/auth/me", "GET", token43, control (32769), rejected },
        { "binary check", "/api/v1/native/auth/me", "GET", token43, control (32768, true), rejected },
        { "no control", "/api/v1/native/auth/me", "GET", token43, nullptr, failed },
        { "cancelled before the start", "/api/v1/native/auth/me", "GET", token43, cancelled(), failed },
        { "listing as JSON at 262144", "/api/v1/native/content/manifest", "GET", token43, control (262144), sent },
        { "release check without a token", release, "GET", {}, control (65536), sent },
        { "onboarding with a token", "/api/v1/native/onboarding", "POST", token43, control(), sent },
        { "onboarding read with a token", "/api/v1/native/onboarding", "GET", token43, control(), sent },
        { "analytics", "/api/v1/native/analytics/events", "POST", token43, control(), sent },
        { "later progress page", "/api/v1/native/profile/progress?limit=20&cursor=p2." + digest64, "GET", token43, control(), sent },
    };

    juce::StringArray expectedTargets;
    for (const auto& c : cases)
    {
        // Every case sends the same body, so only the path, method, token and control differ.
        const auto response = transport.perform (serviceUrl (c.path), c.method, "{}", c.token, c.control);
        EXPECT_EQ (response.status, c.outcome == sent ? 200 : 0) << c.name;
        EXPECT_EQ (response.rejected, c.outcome == rejected) << c.name;
        EXPECT_EQ (response.networkFailed, c.outcome == failed) << c.name;
        if (c.outcome == sent)
            expectedTargets.add (c.path);
    }

    // Only the admitted requests reached the server, each on a connection of its own.
    const auto requests = stub.requests();
    juce::StringArray targets;
    for (const auto& request : requests)
        targets.add (request["target"].toString());
    // Matching in order shows that each refused case never reached the stub.
    EXPECT_EQ (targets, expectedTargets);
    // One connection per admitted request: a refused request does not even open one.
    EXPECT_EQ (ServiceStub::count (stub.events(), "connection"), expectedTargets.size());
}

TEST_F (ServiceTransportTest, CancelEndsARunningRequestPromptly)
{
    auto slow = Route::json (200, "{}");
    // Twenty seconds keeps the answer far away, so only the cancel can end the request.
    slow.delayMs = 20000;
    stub.setRoutes ({ { "/api/v1/native/auth/me", slow } });

    const auto handle = control();
    // The handle is captured by value, so the control outlives the test thread's wait on the
    // future.
    auto pending = std::async (std::launch::async, [this, handle] { return get ("/api/v1/native/auth/me", handle, token43); });

    // Cancelling only after the stub has seen the request proves an in-flight request is cut off,
    // not just one that has not started.
    ASSERT_TRUE (stub.waitFor ([] (const auto& events) { return ServiceStub::count (events, "request") == 1; }));
    handle->cancel();

    // Three seconds is well under the route's delay, so a ready future means the cancel ended the
    // wait.
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (3)), std::future_status::ready) << "the cancel did not end the request";
    const auto response = pending.get();
    EXPECT_TRUE (response.networkFailed);
    EXPECT_FALSE (response.rejected);
    EXPECT_EQ (response.status, 0);

    // Reads the hook under the control's own mutex; after perform returns it must be cleared.
    std::lock_guard lock (handle->mutex);
    EXPECT_FALSE (handle->cancelHook) << "the hook lives only as long as the request";
}

TEST_F (ServiceTransportTest, JsonRequestsGiveUpAfterEightSeconds)
{
    // The peer answers only after two minutes: a request that came back without an answer gave up on its
    // own deadline, and not before waiting about the deadline's eight seconds. The time measured encloses
    // the request's own wait, so a busy machine can only lengthen it; nothing bounds it from above.
    auto slow = Route::json (200, "{}");
    slow.delayMs = 120000;
    stub.setRoutes ({ { "/api/v1/native/auth/me", slow } });

    // A steady clock, so wall-clock adjustments cannot shorten the measured wait.
    const auto start = std::chrono::steady_clock::now();
    const auto response = get ("/api/v1/native/auth/me");
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    EXPECT_TRUE (response.networkFailed);
    EXPECT_FALSE (response.rejected);
    EXPECT_EQ (response.status, 0);
    EXPECT_GE (seconds, 7.5);
}

TEST_F (ServiceTransportTest, AnUntrustedServerGetsNoRequest)
{
    // This transport trusts a different CA, so the stub's certificate must fail verification.
    const ServiceTransport distrustful (ombrel::platform::HttpsClient::Options { stub.untrustedCaFile().getFullPathName().toStdString(), stub.connectTo() });
    stub.setRoutes ({ { "default", Route::json (200, "{}") } });

    // Login credentials are sent here to show they never leave the client when the handshake
    // fails.
    const auto response = distrustful.perform (serviceUrl ("/api/v1/native/auth/login"), "POST",
                                               R"({"username":"riffs","password":"secret"})", {}, control());
    EXPECT_TRUE (response.networkFailed);
    EXPECT_FALSE (response.rejected);
    EXPECT_EQ (response.status, 0);

    // The stub logs the failed handshake and no connection or request event, so the body was never
    // delivered.
    EXPECT_TRUE (stub.waitFor ([] (const auto& events) { return ServiceStub::count (events, "tls_failed") == 1; }));
    EXPECT_EQ (ServiceStub::count (stub.events(), "connection"), 0);
    EXPECT_TRUE (stub.requests().empty());
}

} // namespace serviceTransportTest
