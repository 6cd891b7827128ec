#include "platform/HttpsClient.h"

#include "support/ServiceStub.h"

#include <gtest/gtest.h>

namespace httpsClientTest
{
using ombrel::platform::HttpsClient;
using korvane::test::ServiceStub;

namespace
{
HttpsClient::Result fetch (const ServiceStub& stub, const std::string& path, std::chrono::milliseconds bodyTimeout)
{
    const HttpsClient client ({ stub.caFile().getFullPathName().toStdString(), stub.connectTo() });
    HttpsClient::Request request;
    request.url = "https://api.quillbeck.example" + path;
    request.bodyTimeout = bodyTimeout;
    request.timeout = std::chrono::milliseconds (20000);
    return client.prepare (std::move (request))->run();
}
} // namespace

TEST (HttpsClient, ReadingDeadlineCountsFromTheResponseHead)
{
    ServiceStub stub;
    ASSERT_TRUE (stub.running());
    auto slowHead = ServiceStub::Route::json (200, "{}");
    slowHead.delayMs = 600;
    auto heldBody = ServiceStub::Route::json (200, "{}");
    heldBody.holdBodyUntilClose = true;
    stub.setRoutes ({ { "/slow-head", slowHead }, { "/held-body", heldBody } });

    // A late head leaves the whole reading time to the body.
    const auto late = fetch (stub, "/slow-head", std::chrono::milliseconds (300));
    EXPECT_EQ (late.outcome, HttpsClient::Outcome::completed);
    EXPECT_EQ (late.status, 200);

    // A body that never comes ends the transfer once the reading time has passed.
    const auto started = std::chrono::steady_clock::now();
    const auto held = fetch (stub, "/held-body", std::chrono::milliseconds (300));
    EXPECT_EQ (held.outcome, HttpsClient::Outcome::timedOut);
    EXPECT_EQ (held.status, 200);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)); // the peer holds it for 10 s
}

} // namespace httpsClientTest
