#pragma once

#include "platform/HttpsClient.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ombrel::account_detail
{
/** The answer to one request to the maker's service. */
struct Response
{
    int status = 0;             ///< HTTP status; 0 when no response arrived
    bool networkFailed = false; ///< did not complete: cancelled, deadline, transport error, or refused mid-way
    bool rejected = false;      ///< refused by the client: admission, size, MIME type, or not a JSON object
    juce::var json;             ///< the parsed answer, except for a binary answer with status 200
    juce::MemoryBlock body;     ///< the bytes of a binary answer with status 200
    int retryAfterSeconds = 0;  ///< Retry-After in whole seconds, 0..3600; 0 when absent or not plain digits

    /** A local answer: refused before anything was sent. */
    static Response refused()
    {
        Response response;
        response.rejected = true;
        return response;
    }

    /** A local answer: the request did not complete. */
    static Response failed()
    {
        Response response;
        response.networkFailed = true;
        return response;
    }
};

/** The handle of one operation's request, shared by the thread that performs it, the owner that may
    cancel it, and the transport. Set byteLimit, binary, avatar and progress before the request starts. */
struct RequestControl
{
    std::atomic<bool> cancelled { false };
    std::mutex mutex;                  ///< guards cancelHook
    std::function<void()> cancelHook;  ///< installed by the transport while a request runs
    size_t byteLimit = 32768;          ///< the most bytes the answer may have
    bool binary = false;               ///< the answer is raw bytes (an avatar or a sound pack), not JSON
    bool avatar = false;               ///< the binary answer is an avatar image
    std::function<void (size_t)> progress; ///< bytes received so far; called on the requesting thread

    /** Cancels from any thread: marks the control, then ends a running request through its hook. */
    void cancel()
    {
        cancelled.store (true);
        const std::lock_guard lock (mutex);
        if (cancelHook)
            cancelHook();
    }
};

/** Carries requests to the maker's service over HTTPS.

    Before anything is sent the request must pass the client-side allow-list, carry a well-formed token
    or none, fit one of three kinds (JSON request, avatar image, pack download) and stay under the
    byte ceiling of its URL. The answer is refused when it redirects, declares the wrong MIME type or
    grows past the control's byteLimit. The client options only matter to tests, which reach a loopback
    server under the service's real host name. */
class ServiceTransport
{
public:
    explicit ServiceTransport (platform::HttpsClient::Options options = {});

    /** Blocks until the answer is complete, refused or cancelled, or the deadline passes (8 s, or
        120 s for a pack download). Never throws: every failure shows in the Response's flags. An empty
        token means an unauthenticated request; body is sent only with "POST". */
    Response perform (const juce::URL& url, const juce::String& method, const juce::String& body,
                      const juce::String& token, const std::shared_ptr<RequestControl>& control) const;

private:
    platform::HttpsClient client;
};

/** One request through the application's transport. Runs on a worker thread, never the message thread. */
Response performRequest (const juce::URL& url, const juce::String& method, const juce::String& body,
                         const juce::String& token, std::shared_ptr<RequestControl> control);

/** A 100 x 100 ARGB image from a downloaded avatar: a single-frame WebP of exactly that size and of
    16 to 65536 bytes. A null image for anything else. */
juce::Image decodeAvatar (const juce::MemoryBlock& bytes);
} // namespace ombrel::account_detail
