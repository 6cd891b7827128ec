/*
 * Implements the client's HTTP layer on top of platform::HttpsClient: JSON requests, model
 * downloads that follow redirects, and image downloads, plus small status and comparison helpers.
 * Every transfer passes through openStream(), which installs it as activeStream under networkLock,
 * so cancelNetwork() from any thread reaches whichever transfer is running; each data callback
 * also stops once the worker is asked to exit. request() reports failure by throwing, while
 * download() and downloadImage() report it through their return value. The size and time limits
 * are the file-scope constants.
 */
#include "Tone3000Client.h"
#include "Tone3000Http.h"

#include "model/Json.h"
#include "platform/PngImage.h"
#include "platform/WebpImage.h"

#include <chrono>

namespace ombrel
{
namespace tone3000_detail
{
// Status 0 stands for no HTTP answer at all; any status not listed falls through to a generic text
// that includes its number.
juce::String httpMessage (int status)
{
    switch (status)
    {
        case 0:   return "Could not connect to TONE3000. Check your connection and try again.";
        case 401: return "Session expired. Browse TONE3000 to sign in again.";
        case 403: return "This account or integration cannot access the selected tone.";
        case 404: return "This tone or model is no longer available.";
        case 429: return "TONE3000 is busy with too many requests. Wait a moment, then try again.";
        default:  return "TONE3000 request failed (HTTP " + juce::String (status) + ").";
    }
}

// The text is trimmed before it is cut, so leading blanks do not use up the length.
juce::String cut (const juce::String& text, int length) { return text.trim().substring (0, length); }

bool constantTimeEquals (const juce::String& a, const juce::String& b)
{
    const auto sizeA = a.getNumBytesAsUTF8();
    const auto sizeB = b.getNumBytesAsUTF8();
    const auto* x = reinterpret_cast<const unsigned char*> (a.toRawUTF8());
    const auto* y = reinterpret_cast<const unsigned char*> (b.toRawUTF8());

    // Every byte of the longer text is visited whatever the contents, so the time tells only the lengths.
    const auto longest = std::max (sizeA, sizeB);
    // Differing lengths seed a nonzero difference, so "ab" against "abc" fails even though one is
    // a prefix of the other.
    unsigned difference = sizeA == sizeB ? 0u : 1u;
    for (size_t i = 0; i < longest; ++i)
        difference |= static_cast<unsigned> ((i < sizeA ? x[i] : 0) ^ (i < sizeB ? y[i] : 0));
    return difference == 0;
}
} // namespace tone3000_detail

using tone3000_detail::HttpFailure;
using tone3000_detail::httpMessage;
using platform::HttpsClient;
using std::chrono::milliseconds;

namespace
{
// Each request's overall timeout is the sum of its connect and read times, 25 s here.
constexpr milliseconds requestConnectTime { 5000 }, requestReadTime { 20000 };
// 4 MiB is the most a JSON reply body may hold.
constexpr size_t requestSizeLimit = 4194304;
constexpr milliseconds downloadConnectTime { 5000 }, downloadReadTime { 120000 };
// 64 MiB, the figure the model download's error message states.
constexpr juce::int64 downloadSizeLimit = 67108864;
// hop runs from 0 to 3, so three redirects are followed and a fourth fails.
constexpr int maxModelRedirects = 3;
constexpr milliseconds imageConnectTime { 3500 }, imageReadTime { 6000 };
// The largest width or height accepted when an image is decoded.
constexpr int largestImageSide = 4096;

platform::SecureBytes utf8Bytes (const juce::String& text)
{
    return platform::SecureBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

platform::SecureBytes bearerHeader (const juce::String& token)
{
    platform::SecureBytes header ("Authorization: Bearer ");
    header.append (token.toRawUTF8(), token.getNumBytesAsUTF8());
    return header;
}

bool startsWith (const juce::MemoryBlock& bytes, std::string_view prefix, size_t at = 0)
{
    // The size check comes first, so a short block is never read past its end.
    return bytes.getSize() >= at + prefix.size() && std::memcmp (bytes.begin() + at, prefix.data(), prefix.size()) == 0;
}

/** PNG through our libpng decoder and WebP through libwebp; every other format is refused, because
    the framework's own readers are not proven to fail cleanly on damaged bytes from the network. */
juce::Image decodeDownloadedImage (const juce::MemoryBlock& bytes)
{
    // The PNG decoder receives the side limit itself; for WebP the header's size is checked before
    // any decoding.
    if (startsWith (bytes, "\x89PNG\r\n\x1a\n"))
        return platform::png::decode (bytes.getData(), bytes.getSize(), largestImageSide);

    // WebP is a RIFF container whose form type sits at byte 8.
    if (startsWith (bytes, "RIFF") && startsWith (bytes, "WEBP", 8))
    {
        platform::webp::Info info;
        if (! platform::webp::readInfo (bytes.getData(), bytes.getSize(), info) || info.width > largestImageSide
            || info.height > largestImageSide)
            return {};
        return platform::webp::decodeFirstFrame (bytes.getData(), bytes.getSize());
    }
    return {};
}
} // namespace

//==============================================================================
HttpsClient::Transfer* Tone3000Client::openStream (HttpsClient::Request requestToOpen)
{
    // No transfer is prepared once an exit has been requested.
    if (threadShouldExit())
        return nullptr;

    auto transfer = httpClient.prepare (std::move (requestToOpen));
    auto* opened = transfer.get();
    std::unique_ptr<HttpsClient::Transfer> previous;
    {
        const juce::ScopedLock sl (networkLock);
        // The replaced transfer is held in previous and destroyed only when the function returns,
        // outside the lock.
        previous = std::exchange (activeStream, std::move (transfer));
        // cancelNetwork() takes the same lock, so either it sees this new transfer or this check
        // sees its exit flag; either way the transfer is cancelled.
        if (threadShouldExit())
            opened->cancel();
    }
    // The pointer stays owned by activeStream and is valid until the next openStream() replaces
    // it.
    return threadShouldExit() ? nullptr : opened;
}

void Tone3000Client::cancelNetwork()
{
    const juce::ScopedLock sl (networkLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

//==============================================================================
juce::var Tone3000Client::request (const juce::URL& url, const juce::String& method, const juce::String& bearer)
{
    HttpsClient::Request r;
    r.method = method.toStdString();
    // A POST sends the URL's parameters as a form body (the text after the first '?') and
    // addresses the URL without them.
    if (method == "POST")
    {
        r.url = url.toString (false).toStdString();
        r.sendBody = true;
        r.body = utf8Bytes (url.getQueryString().fromFirstOccurrenceOf ("?", false, false));
    }
    else
    {
        r.url = url.toString (true).toStdString();
    }
    // The form content type is sent with every method, not only with a POST.
    r.headers.emplace_back ("Content-Type: application/x-www-form-urlencoded");
    if (bearer.isNotEmpty())
        r.headers.push_back (bearerHeader (bearer));
    r.connectTimeout = requestConnectTime;
    r.bodyTimeout = requestReadTime;
    r.timeout = requestConnectTime + requestReadTime;

    int status = 0;
    bool accepted = false, tooLarge = false;
    platform::SecureBytes body; // token replies travel in it
    // Returning false for any status outside 200 to 299 refuses the body; the status is kept for
    // the HttpFailure.
    r.onResponse = [&] (const HttpsClient::ResponseHead& head)
    {
        status = head.status;
        accepted = status >= 200 && status <= 299;
        return accepted;
    };
    r.onData = [&] (const char* data, size_t size)
    {
        if (threadShouldExit())
            return false;
        // Checked before appending: with 4194000 bytes held, a 500-byte chunk would pass 4194304,
        // so it is refused and the transfer stops.
        if (body.size() + size > requestSizeLimit)
        {
            tooLarge = true;
            return false;
        }
        body.append (data, size);
        return true;
    };

    // A null stream means an exit was requested, and it is reported like a missing connection,
    // status 0.
    auto* stream = openStream (std::move (r));
    if (stream == nullptr)
        throw HttpFailure { 0, httpMessage (0) };

    const auto result = stream->run();
    // An unaccepted answer is checked first, so a refused or never-reached status outranks the
    // size, cancel and timeout texts.
    if (! accepted)
        throw HttpFailure { status, httpMessage (status) };
    if (tooLarge)
        throw juce::String ("Response exceeds the supported size.");
    if (threadShouldExit() || result.outcome == HttpsClient::Outcome::cancelled)
        throw juce::String ("Cancelled.");
    if (result.outcome == HttpsClient::Outcome::timedOut)
        throw juce::String ("TONE3000 response timed out. Please try again.");

    // A body cut short is as unusable as one that is not JSON.
    juce::var parsed;
    // Only a completed transfer whose whole body parses as JSON is returned.
    if (result.outcome != HttpsClient::Outcome::completed || ! Json::parse (body.data(), body.size(), parsed).wasOk())
        throw juce::String ("TONE3000 returned an invalid response.");
    return parsed;
}

//==============================================================================
juce::Result Tone3000Client::download (const juce::URL& modelURL, const juce::File& target, bool ir, int* httpStatus)
{
    if (httpStatus != nullptr)
        *httpStatus = 0;
    const auto fail = [] (const juce::String& text) { return juce::Result::fail (text); };
    // An empty model id passes this check, so any of the allowed path shapes is accepted here.
    if (! validModelURL (modelURL, {}))
        return fail ("Model URL is not an authenticated TONE3000 model endpoint.");

    // The session is refreshed first only when it is due; a 401 below forces one more refresh.
    refreshSession (false);

    juce::URL current = modelURL;
    int hop = 0;
    bool refreshed = false;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> output;

    for (;;)
    {
        HttpsClient::Request r;
        r.url = current.toString (true).toStdString();
        // The bearer goes to the service's own model endpoint only, never to where it redirects.
        if (hop == 0)
            r.headers.push_back (bearerHeader (tokens.accessToken));
        r.connectTimeout = downloadConnectTime;
        r.bodyTimeout = downloadReadTime;
        r.timeout = downloadConnectTime + downloadReadTime;

        HttpsClient::ResponseHead head;
        bool noCache = false, tooLarge = false, writeFailed = false;
        juce::int64 received = 0;
        r.onResponse = [&] (const HttpsClient::ResponseHead& h)
        {
            head = h;
            if (head.status != 200)
                return false;
            // The temporary file sits beside the target and is made only for a 200 answer, so a
            // 401 or a redirect leaves nothing behind.
            temporary = std::make_unique<juce::TemporaryFile> (target);
            output = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 32768);
            noCache = ! output->openedOk();
            return ! noCache;
        };
        r.onData = [&] (const char* data, size_t size)
        {
            if (threadShouldExit())
                return false;
            // Bytes are counted before they are written, so once the limit is passed nothing more
            // reaches the file.
            received += static_cast<juce::int64> (size);
            if (received > downloadSizeLimit)
                tooLarge = true;
            else if (! output->write (data, size))
                writeFailed = true;
            return ! tooLarge && ! writeFailed;
        };

        auto* stream = openStream (std::move (r));
        // With no stream the status is 0, which falls through to the no-connection failure below.
        const auto result = stream != nullptr ? stream->run() : HttpsClient::Result {};
        const int status = stream != nullptr ? result.status : 0;

        // A 401 on the service's own endpoint is retried exactly once, after a forced refresh.
        if (status == 401 && hop == 0 && ! refreshed)
        {
            refreshSession (true);
            refreshed = true;
            continue;
        }

        if (status >= 300 && status <= 399)
        {
            const juce::String location (head.header ("Location"));
            const juce::URL next (location);
            // A redirect may point anywhere; only an ordinary public https host on the standard port
            // is contacted, never a local or numeric address.
            if (! location.startsWith ("https://") || ! Tone3000Viewer::safeAvatarURL (next))
                return fail ("Rejected insecure model redirect.");
            // The redirect is validated before the count is checked, so an unsafe fourth redirect
            // reports the insecure text.
            if (hop == maxModelRedirects)
                return fail ("Too many model redirects.");
            ++hop;
            current = next;
            continue;
        }

        if (status != 200)
        {
            // The status is reported only for a failure that is an HTTP answer other than 200 and
            // not a redirect.
            if (httpStatus != nullptr)
                *httpStatus = status;
            return fail (httpMessage (status));
        }
        if (noCache)
            return fail ("Cannot create the local tone cache.");
        if (result.outcome == HttpsClient::Outcome::timedOut)
            return fail ("Model download timed out. Please try again.");
        if (tooLarge)
            return fail ("Model exceeds the 64 MB limit.");
        if (writeFailed)
            return fail ("Cannot write the tone cache.");

        // The stream is closed before the file is checked, read or moved.
        output.reset();
        // No bytes at all count as a failure even when the transfer completed.
        if (received == 0 || threadShouldExit() || result.outcome == HttpsClient::Outcome::cancelled)
            return fail ("Download cancelled or empty.");
        // A negative content length means none was announced, and then only the outcome is
        // checked.
        if ((head.contentLength >= 0 && head.contentLength != received) || result.outcome != HttpsClient::Outcome::completed)
            return fail ("The download was interrupted. Try the model again.");

        // A NAM model must parse as a JSON object with an "architecture" property; cabinet IRs are
        // not inspected.
        if (! ir)
        {
            juce::MemoryBlock content;
            juce::var parsed;
            if (! temporary->getFile().loadFileAsData (content)
                || ! Json::parse (static_cast<const char*> (content.getData()), content.getSize(), parsed).wasOk()
                || ! parsed.isObject() || ! parsed.hasProperty ("architecture"))
                return fail ("The download is not a supported NAM model.");
        }

        // The target is replaced only after every check has passed; an earlier return lets the
        // TemporaryFile delete its file.
        if (! temporary->overwriteTargetFileWithTemporary())
            return fail ("Could not save the tone cache.");
        return juce::Result::ok();
    }
}

//==============================================================================
juce::Image Tone3000Client::downloadImage (const juce::URL& url, size_t limit)
{
    // Every failure, including an exception, yields an invalid image, so this method never throws.
    try
    {
        // Image addresses come from catalogue data: only ordinary public https hosts are contacted.
        if (threadShouldExit() || ! Tone3000Viewer::safeAvatarURL (url))
            return {};

        HttpsClient::Request r;
        r.url = url.toString (true).toStdString();
        r.connectTimeout = imageConnectTime;
        r.bodyTimeout = imageReadTime;
        r.timeout = imageConnectTime + imageReadTime;

        juce::MemoryBlock bytes;
        bool tooLarge = false;
        // Only a 200 answer's body is read.
        r.onResponse = [] (const HttpsClient::ResponseHead& head) { return head.status == 200; };
        r.onData = [&] (const char* data, size_t size)
        {
            if (threadShouldExit())
                return false;
            // The limit is per call: bytes held plus the new chunk must stay within it.
            if (bytes.getSize() + size > limit)
            {
                tooLarge = true;
                return false;
            }
            bytes.append (data, size);
            return true;
        };

        auto* stream = openStream (std::move (r));
        if (stream == nullptr)
            return {};
        const auto result = stream->run();
        // An incomplete, oversized, cancelled or empty download yields an invalid image, and
        // nothing is decoded.
        if (result.outcome != HttpsClient::Outcome::completed || tooLarge || threadShouldExit() || bytes.isEmpty())
            return {};
        return decodeDownloadedImage (bytes);
    }
    catch (...)
    {
        return {};
    }
}
} // namespace ombrel
