#pragma once

#include "SecureBytes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrel::platform
{
/** Blocking HTTPS requests on libcurl, for the application's web services.

    Every transfer is https only, verifies the server's certificate and host name, never follows a
    redirect (a 3xx answer is the final answer), never keeps cookies, has no cache and opens its own
    connection, which it closes at the end. The caller judges the answer through two callbacks: one for
    the response head before any body byte, one for each chunk of the body. Either may refuse, which
    ends the transfer at once. A transfer can be cancelled from any thread and stops promptly. */
class HttpsClient
{
public:
    struct Options
    {
        /** A PEM file of trust anchors used in place of the system's; empty for the system's. */
        std::string caFile;

        /** libcurl connect-to entries, "HOST:PORT:CONNECT-HOST:CONNECT-PORT": connect elsewhere while
            keeping the URL's host for the TLS name check and the Host header. Empty in the application;
            tests point the service's host at a loopback server this way. */
        std::vector<std::string> connectTo;
    };

    struct ResponseHead
    {
        int status = 0;
        std::string mimeType;       ///< lower-case type/subtype without parameters; empty when none declared
        int64_t contentLength = -1; ///< the declared length, -1 when unknown
        std::vector<std::pair<std::string, std::string>> headers; ///< in order, names as sent

        /** The value of a header (name compared case-insensitively); repeated headers are joined with
            ", " as one field. Empty when absent; present tells the two apart. */
        std::string header (std::string_view name, bool* present = nullptr) const;
    };

    struct Request
    {
        std::string url;
        std::string method = "GET";
        std::vector<SecureBytes> headers; ///< "Name: value" lines
        bool sendBody = false;            ///< send body (possibly empty) with its Content-Length
        SecureBytes body;
        std::chrono::milliseconds timeout { 0 };        ///< whole transfer; 0 for none
        std::chrono::milliseconds connectTimeout { 0 }; ///< 0 for libcurl's default
        std::chrono::milliseconds bodyTimeout { 0 };    ///< reading time after the response head; 0 for none

        /** Called once with the final response head, before any body byte. False refuses the answer. */
        std::function<bool (const ResponseHead&)> onResponse;

        /** Called for each chunk of the body. False refuses the answer. */
        std::function<bool (const char* data, size_t size)> onData;
    };

    enum class Outcome
    {
        completed, ///< the whole answer arrived
        refused,   ///< a callback refused the answer
        cancelled, ///< cancel() was called
        timedOut,  ///< the timeout passed
        failed     ///< no answer or a broken one: connection, TLS, protocol or local error
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        int status = 0;    ///< the final status, 0 when no response head arrived
        std::string error; ///< libcurl's description of a failure, for diagnostics
    };

    /** One request, prepared and then run once on the calling thread. */
    class Transfer
    {
    public:
        ~Transfer();

        /** Runs the request to its end; blocks the calling thread. */
        Result run();

        /** Safe from any thread at any time while the Transfer exists: run() returns promptly with
            Outcome::cancelled, or never starts the request when called first. */
        void cancel() noexcept;

    private:
        friend class HttpsClient;
        struct Impl;
        explicit Transfer (std::unique_ptr<Impl>);
        std::unique_ptr<Impl> impl;
    };

    explicit HttpsClient (Options options = {});

    std::unique_ptr<Transfer> prepare (Request request) const;

    const Options& options() const noexcept { return settings; }

private:
    Options settings;
};
} // namespace ombrel::platform
