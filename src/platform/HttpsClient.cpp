/*
 * Runs one HTTPS request per Transfer on a libcurl easy handle driven through a private multi
 * handle, so that the loop can wait with a bounded poll and be woken by cancel(). prepare() builds
 * an Impl, whose constructor lays out the header list and sets every option; run() then adds the
 * handle and pumps curl_multi_perform until the transfer ends, is cancelled or a deadline passes.
 * The header callback gathers lines until the blank line that ends the final head, then builds the
 * ResponseHead and gives it to onResponse; body chunks go straight to onData. A callback that
 * refuses makes libcurl's callback return 0, which aborts the transfer, and the refused flag then
 * decides the outcome.
 */
#include "HttpsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>

namespace ombrel::platform
{
namespace
{
// curl_global_init must run before any handle is made; call_once lets whichever thread prepares
// the first Transfer do it, exactly once.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

// Strips only space, tab, CR and LF from both ends, so " 1024\r\n" becomes "1024".
std::string_view trim (std::string_view text)
{
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

// Lengths are compared first, so "Host" and "Hosts" differ without a character check; bytes go
// through unsigned char so tolower never sees a negative value.
bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                       { return std::tolower (static_cast<unsigned char> (x)) == std::tolower (static_cast<unsigned char> (y)); });
}

std::string lowerCase (std::string_view text)
{
    std::string result (text);
    for (auto& c : result)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return result;
}

/** A declared length of plain digits; anything else counts as unknown. */
int64_t parseLength (std::string_view text)
{
    text = trim (text);
    // At most 18 digits, so value * 10 + digit stays inside int64_t; " 1024\r" gives 1024, while
    // "", "+5", "12a" and "0x10" all give -1.
    if (text.empty() || text.size() > 18 || ! std::all_of (text.begin(), text.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return -1;

    int64_t value = 0;
    for (const auto c : text)
        value = value * 10 + (c - '0');
    return value;
}
} // namespace

// Scans every header in order, so "Cache-Control: a" followed by "cache-control: b" yields "a, b"
// with present true; with no match it yields "" and present false.
std::string HttpsClient::ResponseHead::header (std::string_view name, bool* present) const
{
    std::string joined;
    bool found = false;

    for (const auto& [headerName, value] : headers)
    {
        if (! equalsIgnoringCase (headerName, name))
            continue;

        if (found)
            joined += ", ";
        joined += value;
        found = true;
    }

    if (present != nullptr)
        *present = found;
    return joined;
}

//==============================================================================
struct HttpsClient::Transfer::Impl
{
    // When either handle cannot be made, configured stays false and run() reports that the request
    // could not be prepared.
    Impl (Request requestToRun, const Options& options)
        : request (std::move (requestToRun))
    {
        initialiseCurlOnce();
        easy = curl_easy_init();
        multi = curl_multi_init();
        errorText[0] = '\0';

        if (easy == nullptr || multi == nullptr)
            return;

        for (const auto& entry : options.connectTo)
            connectTo = curl_slist_append (connectTo, entry.c_str());

        // The header list points straight into the request's wiped buffers, so curl_slist_append never
        // makes unwiped copies of a bearer header.
        static char noExpect[] = "Expect:";
        // One node per request header plus a last "Expect:" with no value, which stops libcurl
        // adding its own Expect header to a body. The nodes are chained by address inside the
        // vector and libcurl holds a pointer to the first, so the vector must not grow or move
        // once configure() has run.
        headerNodes.resize (request.headers.size() + 1);
        for (size_t i = 0; i < request.headers.size(); ++i)
            headerNodes[i].data = const_cast<char*> (request.headers[i].c_str());
        headerNodes.back().data = noExpect;
        for (size_t i = 0; i + 1 < headerNodes.size(); ++i)
            headerNodes[i].next = &headerNodes[i + 1];
        headerNodes.back().next = nullptr;

        configured = configure (options);
    }

    // The easy handle leaves the multi handle before either is cleaned up; the hand-built header
    // nodes belong to the vector and are not passed to curl_slist_free_all.
    ~Impl()
    {
        if (multi != nullptr && easy != nullptr && added)
            curl_multi_remove_handle (multi, easy);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        curl_slist_free_all (connectTo);
    }

    bool configure (const Options& options)
    {
        bool ok = true;
        // ok turns false at the first rejected option and the && skips every later call, so one
        // failure leaves configured false.
        const auto set = [&] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (easy, option, value) == CURLE_OK; };

        set (CURLOPT_URL, request.url.c_str());
        // Both the request and any redirect target are limited to https; with FOLLOWLOCATION off a
        // 3xx is the final answer.
        set (CURLOPT_PROTOCOLS_STR, "https");
        set (CURLOPT_REDIR_PROTOCOLS_STR, "https");
        set (CURLOPT_FOLLOWLOCATION, 0L);
        set (CURLOPT_SSL_VERIFYPEER, 1L);
        set (CURLOPT_SSL_VERIFYHOST, 2L);
        set (CURLOPT_SSLVERSION, static_cast<long> (CURL_SSLVERSION_TLSv1_2));
        if (! options.caFile.empty())
            set (CURLOPT_CAINFO, options.caFile.c_str());
        if (connectTo != nullptr)
            set (CURLOPT_CONNECT_TO, connectTo);

        // NOSIGNAL keeps libcurl from using signals for its timeouts; the next two give each
        // transfer a connection of its own that is not kept afterwards.
        set (CURLOPT_NOSIGNAL, 1L);
        set (CURLOPT_FORBID_REUSE, 1L);
        set (CURLOPT_FRESH_CONNECT, 1L);
        set (CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // errorText is emptied in the constructor, so run() can tell whether libcurl wrote a
        // description into it.
        set (CURLOPT_ERRORBUFFER, errorText);
        set (CURLOPT_HTTPHEADER, headerNodes.data());

        if (request.timeout.count() > 0)
            set (CURLOPT_TIMEOUT_MS, static_cast<long> (request.timeout.count()));
        if (request.connectTimeout.count() > 0)
            set (CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (request.connectTimeout.count()));

        // POSTFIELDS points into request.body without copying, which is why the request lives in
        // Impl for the whole transfer; for a method other than POST, CUSTOMREQUEST replaces the
        // verb and keeps the body.
        if (request.sendBody)
        {
            set (CURLOPT_POST, 1L);
            set (CURLOPT_POSTFIELDS, request.body.data());
            set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (request.body.size()));
            if (request.method != "POST")
                set (CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        else if (request.method == "GET")
        {
            set (CURLOPT_HTTPGET, 1L);
        }
        else if (request.method == "HEAD")
        {
            // NOBODY keeps libcurl from waiting for a body after a HEAD answer.
            set (CURLOPT_NOBODY, 1L);
        }
        else
        {
            set (CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        set (CURLOPT_HEADERFUNCTION, &Impl::headerLine);
        // Both callbacks receive this Impl as their user pointer, so the Impl must stay at one
        // address while the transfer runs.
        set (CURLOPT_HEADERDATA, this);
        set (CURLOPT_WRITEFUNCTION, &Impl::bodyChunk);
        set (CURLOPT_WRITEDATA, this);
        return ok;
    }

    static size_t headerLine (char* buffer, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        const auto length = size * count;

        // Once the final head is delivered, later header lines are trailers of a chunked body and
        // are ignored.
        if (self.headDelivered) // trailers after a chunked body
            return length;

        std::string_view line (buffer, length);
        while (! line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix (1);

        // A status line starts a new head, so headers of an earlier interim answer are dropped.
        if (line.rfind ("HTTP/", 0) == 0)
        {
            self.pendingHeaders.clear();
            return length;
        }

        if (! line.empty())
        {
            // A line starting with space or tab continues the previous header: "X: a" then "  b"
            // gives "a b". A line with no colon is dropped.
            if ((line.front() == ' ' || line.front() == '\t') && ! self.pendingHeaders.empty())
            {
                self.pendingHeaders.back().second += " " + std::string (trim (line));
            }
            else if (const auto colon = line.find (':'); colon != std::string_view::npos)
            {
                self.pendingHeaders.emplace_back (std::string (trim (line.substr (0, colon))),
                                                  std::string (trim (line.substr (colon + 1))));
            }
            return length;
        }

        // A blank line ends a head; a 1xx code such as 100 means a final head follows, so this one
        // is thrown away.
        long code = 0;
        curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200) // an interim answer; the final one follows
        {
            self.pendingHeaders.clear();
            return length;
        }

        auto& head = self.head;
        head.status = static_cast<int> (code);
        head.headers = std::move (self.pendingHeaders);
        const auto contentType = head.header ("Content-Type");
        const std::string_view type (contentType);
        // "Text/HTML; charset=utf-8" becomes "text/html"; no Content-Type gives an empty type.
        head.mimeType = lowerCase (trim (type.substr (0, type.find (';'))));

        bool chunked = false;
        head.header ("Transfer-Encoding", &chunked);
        bool declared = false;
        const auto declaredLength = head.header ("Content-Length", &declared);
        // Any Transfer-Encoding header makes the length -1 whatever its value, as does a missing
        // or non-numeric Content-Length.
        head.contentLength = chunked || ! declared ? -1 : parseLength (declaredLength);

        self.headDelivered = true;
        self.headAt = std::chrono::steady_clock::now();
        // Returning 0 instead of the line length makes libcurl abort with a write error; refused
        // lets run() report refused rather than failed.
        if (self.request.onResponse && ! self.request.onResponse (head))
        {
            self.refused = true;
            return 0;
        }
        return length;
    }

    static size_t bodyChunk (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        const auto length = size * count;

        // Without onData every chunk is accepted and discarded.
        if (self.request.onData && ! self.request.onData (data, length))
        {
            self.refused = true;
            return 0;
        }
        return length;
    }

    Result run()
    {
        Result result;
        if (! configured)
        {
            result.error = "the request could not be prepared";
            return result;
        }

        // Checked before the handle is added, so a cancel() that came first never opens a
        // connection.
        if (cancelled.load())
        {
            result.outcome = Outcome::cancelled;
            return result;
        }

        if (curl_multi_add_handle (multi, easy) != CURLM_OK)
        {
            result.error = "the request could not be started";
            return result;
        }
        added = true;

        using Clock = std::chrono::steady_clock;
        const auto hasDeadline = request.timeout.count() > 0;
        const auto deadline = Clock::now() + request.timeout;
        std::optional<Outcome> stopped;

        for (;;)
        {
            int running = 0;
            if (curl_multi_perform (multi, &running) != CURLM_OK)
            {
                stopped = Outcome::failed;
                break;
            }
            if (running == 0)
                break;

            if (cancelled.load())
            {
                stopped = Outcome::cancelled;
                break;
            }

            // The wait starts at one second and shrinks to the time left before the nearer
            // deadline: with 350 ms left it waits 350 ms, and the next pass finds none left and
            // stops with timedOut.
            auto waitMs = 1000L;
            const auto limitWait = [&] (Clock::time_point until)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
                waitMs = std::min (waitMs, std::max (0L, static_cast<long> (left)));
                return left > 0;
            };
            if (hasDeadline && ! limitWait (deadline))
            {
                stopped = Outcome::timedOut;
                break;
            }
            // The body timeout counts from headAt, so it applies only after the head has arrived.
            if (request.bodyTimeout.count() > 0 && headDelivered && ! limitWait (headAt + request.bodyTimeout))
            {
                stopped = Outcome::timedOut;
                break;
            }

            // cancel() wakes this wait through curl_multi_wakeup.
            curl_multi_poll (multi, nullptr, 0, static_cast<int> (waitMs), nullptr);
        }

        // The status is reported even for a stopped transfer when a head had arrived.
        result.status = headDelivered ? head.status : 0;

        if (stopped)
        {
            // A stopped transfer returns without error text; the handle stays added and the
            // destructor removes it.
            result.outcome = *stopped;
            return result;
        }

        CURLcode code = CURLE_OK;
        int queued = 0;
        bool finished = false;
        // Every queued message is read; only a DONE message for this easy handle supplies the
        // result code.
        while (auto* message = curl_multi_info_read (multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                code = message->data.result;
                finished = true;
            }
        }

        // refused comes first because a refusal shows up as a write error code; libcurl's own
        // timeout also maps to timedOut.
        if (refused)
            result.outcome = Outcome::refused;
        else if (! finished)
            result.outcome = Outcome::failed;
        else if (code == CURLE_OK)
            result.outcome = Outcome::completed;
        else if (code == CURLE_OPERATION_TIMEDOUT)
            result.outcome = Outcome::timedOut;
        else
            result.outcome = Outcome::failed;

        // Set for every non-zero code, including refusals and timeouts; the detailed buffer wins
        // over libcurl's generic text.
        if (code != CURLE_OK)
            result.error = errorText[0] != '\0' ? std::string (errorText) : std::string (curl_easy_strerror (code));
        return result;
    }

    void cancel() noexcept
    {
        // The flag is stored before the wakeup, so the woken loop sees it on its next check.
        cancelled.store (true);
        if (multi != nullptr)
            curl_multi_wakeup (multi);
    }

    // Kept whole because libcurl holds pointers into its url, method, headers and body.
    Request request;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* connectTo = nullptr;
    std::vector<curl_slist> headerNodes;
    bool configured = false;
    bool added = false;
    // The only member written from another thread; the rest are touched on the thread in run(),
    // where libcurl also calls the callbacks.
    std::atomic<bool> cancelled { false };
    char errorText[CURL_ERROR_SIZE];

    std::vector<std::pair<std::string, std::string>> pendingHeaders;
    ResponseHead head;
    bool headDelivered = false;
    std::chrono::steady_clock::time_point headAt;
    bool refused = false;
};

//==============================================================================
HttpsClient::Transfer::Transfer (std::unique_ptr<Impl> implToUse) : impl (std::move (implToUse)) {}
// Defined here, where Impl is a complete type, so unique_ptr can delete it.
HttpsClient::Transfer::~Transfer() = default;

HttpsClient::Result HttpsClient::Transfer::run()
{
    return impl->run();
}

void HttpsClient::Transfer::cancel() noexcept
{
    impl->cancel();
}

HttpsClient::HttpsClient (Options options) : settings (std::move (options)) {}

std::unique_ptr<HttpsClient::Transfer> HttpsClient::prepare (Request request) const
{
    return std::unique_ptr<Transfer> (new Transfer (std::make_unique<Transfer::Impl> (std::move (request), settings)));
}
} // namespace ombrel::platform
