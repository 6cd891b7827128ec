/*
 * Builds the request functions that other services borrow to call the web service with the
 * signed-in account's token. Each lambda holds its own reference to the account's shared state and
 * judges the session under stateMutex. It copies the token into secure bytes, then lets the lock
 * go before the request runs. A refused request, a missing session (status 401) and an account
 * that is gone (failed) come back as distinct responses.
 */
#include "AppGuidance.h"
#include "QuillbeckAccountImpl.h"
#include "ServiceConfig.h"

namespace ombrel
{
namespace
{
using platform::SecureBytes;
using Response = QuillbeckAccount::Response;

constexpr size_t largestAnalyticsBody = 8192;
constexpr size_t largestGuidanceBody = 512;

Response notSignedIn()
{
    Response response;
    response.status = 401;
    return response;
}

bool cancelledOrMissing (const QuillbeckAccount::Control& control)
{
    return control == nullptr || control->cancelled.load();
}

size_t utf8Size (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

/** Judges the session and copies its token under the account's lock; false when it cannot be lent. */
bool borrowToken (const QuillbeckAccount::Impl& impl, SecureBytes& token)
{
    // The judgement and the copy happen under one lock, so the token lent is the one that was
    // judged lendable.
    const std::lock_guard lock (impl.stateMutex);
    if (! impl.canLendLocked (QuillbeckAccount::nowMs()))
        return false;
    token = SecureBytes (impl.session.token.toRawUTF8(), impl.session.token.getNumBytesAsUTF8());
    return true;
}

SecureBytes bodyBytes (const juce::String& body)
{
    return SecureBytes (body.toRawUTF8(), body.getNumBytesAsUTF8());
}
} // namespace

bool QuillbeckAccount::Impl::canLendLocked (juce::int64 now) const
{
    // Lending needs both a published signed-in or offline state with a verified, unexpired user
    // and an in-memory session that still permits offline use, while the account is active.
    const bool delivered = (state.status == QuillbeckAccountStatus::signedIn || state.status == QuillbeckAccountStatus::offline)
                        && state.user.emailVerified && state.user.id.isNotEmpty() && now < state.expiresAtMs;
    return active.load() && delivered && session.permitsOffline (now);
}

QuillbeckAccount::ContentRequestFunction QuillbeckAccount::contentRequester() const
{
    // The cheap checks on the control and the URL run before any lock is taken. The captured
    // reference keeps the shared state alive for as long as the returned function exists.
    return [impl = impl] (const juce::URL& url, const Control& control) -> Response {
        if (control == nullptr || ! allowedContentEndpoint (url) || control->cancelled.load())
            return Response::refused();

        SecureBytes token;
        if (! borrowToken (*impl, token))
            return notSignedIn();
        return impl->requestWithToken (url, "GET", {}, token, control);
    };
}

QuillbeckAccount::AnalyticsRequestFunction QuillbeckAccount::analyticsRequester() const
{
    return [impl = impl] (const juce::String& body, const Control& control) -> Response {
        if (cancelledOrMissing (control) || utf8Size (body) > largestAnalyticsBody)
            return Response::refused();

        SecureBytes token;
        if (! borrowToken (*impl, token))
            return notSignedIn();
        // The answer is capped at the same 8192 bytes as the body. This is set only after the
        // token has been borrowed.
        control->byteLimit = largestAnalyticsBody;
        return impl->requestWithToken (juce::URL (serviceOrigin() + "/api/v1/native/analytics/events"), "POST",
                                       bodyBytes (body), token, control);
    };
}

QuillbeckAccount::GuidanceRequestFunction QuillbeckAccount::guidanceRequester() const
{
    return [impl = impl] (const juce::URL& url, const juce::String& method, const juce::String& body,
                          const Control& control) -> Response {
        if (cancelledOrMissing (control) || ! AppGuidance::allowedEndpoint (url, method) || utf8Size (body) > largestGuidanceBody)
            return Response::refused();

        SecureBytes token;
        {
            const std::lock_guard lock (impl->stateMutex);
            if (! impl->active.load())
                return Response::failed(); // the account is gone

            // Only the onboarding report names the user; the release check goes out without a token.
            if (url.toString (true) == serviceOrigin() + "/api/v1/native/onboarding")
            {
                if (! impl->state.isAuthenticated() || ! impl->session.permitsOffline (QuillbeckAccount::nowMs()))
                    return notSignedIn();
                token = SecureBytes (impl->session.token.toRawUTF8(), impl->session.token.getNumBytesAsUTF8());
            }
        }
        return impl->requestWithToken (url, method, bodyBytes (body), token, control);
    };
}

QuillbeckAccount::Response QuillbeckAccount::contentRequest (const juce::URL& url, const Control& control) const
{
    // Builds a fresh requester for each call and invokes it at once.
    return contentRequester() (url, control);
}
} // namespace ombrel
