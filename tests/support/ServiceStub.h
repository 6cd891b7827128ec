#pragma once

#include "Subprocess.h"
#include "TempHome.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::test
{

/** A real HTTPS server on 127.0.0.1 (tests/peers/service_stub.py), started on a port the system
    chooses and stopped with this object. Its certificate names the given hosts and is signed by a
    certificate authority made for this run; give the client caFile() and connectTo() so it reaches the
    server under the real host names and verifies it as usual. The server answers from the routes set
    here and logs every connection and request, so a test can check what was sent and what never was. */
class ServiceStub
{
public:
    /** One answer. The body goes out with its own Content-Length unless declaredLength or chunked
        says otherwise. */
    struct Route
    {
        int status = 200;
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::MemoryBlock body;
        int delayMs = 0;               ///< wait before answering
        juce::int64 declaredLength = -1; ///< Content-Length to announce instead of the body's size
        bool chunked = false;          ///< chunked framing, no Content-Length
        int chunkSize = 1024;
        bool holdBodyUntilClose = false; ///< send the head, then wait for the client to hang up
        int repeat = 1;                  ///< the body goes out this many times over (large bodies)
        /** Answers only once release() was called with this name (empty: at once), so a test can make its
            claims while the request is surely still out. */
        juce::String holdUntil;
        /** Answers an analytics batch as the service does: {"accepted": n, "duplicates": 0}, n being the number
            of events the request carried (the body set here is not sent). */
        bool acceptsEvents = false;
        /** Answers for the second, third, ... request of the same key; the last one repeats. */
        std::vector<Route> then;

        static Route json (int status, const juce::String& text);
        static Route bytes (int status, const juce::String& contentType, const juce::MemoryBlock& body);
        /** 202 with the counted answer of acceptsEvents. */
        static Route eventsAccepted();
        Route& header (const juce::String& name, const juce::String& value);
    };

    explicit ServiceStub (juce::StringArray hosts = { "api.quillbeck.example" });
    ~ServiceStub();
    ServiceStub (const ServiceStub&) = delete;
    ServiceStub& operator= (const ServiceStub&) = delete;

    bool running() const noexcept { return portNumber > 0; }
    int port() const noexcept { return portNumber; }

    /** The authority that signed the server's certificate. */
    juce::File caFile() const { return ca; }

    /** An unrelated authority, for a client that must not trust the server. */
    juce::File untrustedCaFile() const { return untrustedCa; }

    /** libcurl connect-to entries that send every host of the certificate (port 443) here. */
    std::vector<std::string> connectTo() const;

    /** Replaces the answers. A key is a request target with its query or a path; "default" answers
        everything else (otherwise 404 with "{}"). Takes effect for the next request. */
    void setRoutes (const std::map<juce::String, Route>& routes);

    /** Lets the answers held under `name` (Route::holdUntil) go out, now and from now on. */
    void release (const juce::String& name);

    /** Every logged event so far, oldest first ("connection", "tls_failed", "request", ...). */
    std::vector<juce::var> events() const;

    /** The "request" events so far. */
    std::vector<juce::var> requests() const;

    /** Waits until the events satisfy the condition, at most timeoutMs; true when they did. */
    bool waitFor (const std::function<bool (const std::vector<juce::var>&)>& condition, int timeoutMs = 5000) const;

    /** The body a logged request carried. */
    static juce::MemoryBlock bodyOf (const juce::var& request);

    /** A header of a logged request (name compared ignoring case); present tells absent from empty. */
    static juce::String headerOf (const juce::var& request, const juce::String& name, bool* present = nullptr);

    static int count (const std::vector<juce::var>& events, const juce::String& kind);

private:
    TempFolder folder;
    Subprocess process;
    juce::StringArray hostNames;
    int portNumber = 0;
    int scenarioSerial = 0;
    juce::File ca, untrustedCa, logFile, scenarioFile;
};

} // namespace korvane::test
