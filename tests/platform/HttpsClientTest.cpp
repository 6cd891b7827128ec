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

    // A body that never comes ends the transfer once the reading time has passed: the client hangs up while
    // the peer still holds the body, long before the 20 s of the whole request.
    const auto held = fetch (stub, "/held-body", std::chrono::milliseconds (300));
    EXPECT_EQ (held.outcome, HttpsClient::Outcome::timedOut);
    EXPECT_EQ (held.status, 200);
    EXPECT_TRUE (stub.waitFor ([] (const auto& events) { return ServiceStub::count (events, "closed_before_body") == 1; }));
    EXPECT_EQ (ServiceStub::count (stub.events(), "body_sent"), 0);
}

} // namespace httpsClientTest
