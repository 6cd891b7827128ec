/*
 * Holds the account's validation rules: text and identifier shapes, strict timestamps, token form,
 * the allow-list of service URLs, and the decision drawn from a session check. Every rule is a
 * pure function of its inputs and the build-time origin. The URL rules compare the full URL text
 * against exact strings or fixed prefixes, and the variable parts go through the shape checks.
 */
#include "QuillbeckAccount.h"
#include "AppGuidance.h"
#include "ServiceConfig.h"

namespace ombrel
{
namespace
{
constexpr int tokenLength = 43;
constexpr int longestCursor = 512;
constexpr int cursorDigestLength = 64;
constexpr int longestPackId = 80;
constexpr int longestPackVersion = 48;
constexpr juce::int64 offlineWindowMs = 604800000;

bool isAsciiLetterOrDigit (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isLowerHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/** Letters, digits, '_' and '-': the alphabet of tokens and cursor keys. */
bool isUrlSafeCharacter (juce::juce_wchar c)
{
    return isAsciiLetterOrDigit (c) || c == '_' || c == '-';
}

template <typename Predicate>
bool allCharacters (const juce::String& text, Predicate&& accept)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! accept (p.getAndAdvance()))
            return false;
    return true;
}

int daysInMonth (int year, int month)
{
    static constexpr int lengths[] { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Gregorian leap rule: 2000 is a leap year and 1900 is not. month must be 1 to 12, or the
    // table index leaves its range.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

bool validCursor (const juce::String& cursor)
{
    // The check passes for a key of URL-safe characters before the first dot, followed by exactly
    // 64 lower-case hexadecimal digits. Because the digest must be all hex, a second dot fails the
    // check.
    if (cursor.length() > longestCursor)
        return false;

    const auto dot = cursor.indexOfChar ('.');
    if (dot <= 0)
        return false;

    const auto key = cursor.substring (0, dot);
    const auto digest = cursor.substring (dot + 1);
    return allCharacters (key, isUrlSafeCharacter)
        && digest.length() == cursorDigestLength
        && allCharacters (digest, isLowerHexDigit);
}
} // namespace

namespace account_detail
{
bool boundedText (const juce::var& value, int maximumLength, bool emptyAllowed)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();
    // The length is counted in characters, not UTF-8 bytes. Carriage returns, line feeds and tabs
    // are refused anywhere in the text.
    if ((text.isEmpty() && ! emptyAllowed) || text.length() > maximumLength)
        return false;

    return ! text.containsAnyOf ("\r\n\t");
}

bool validUUID (const juce::String& text)
{
    if (text.length() != 36)
        return false;

    int index = 0;
    return allCharacters (text, [&index] (juce::juce_wchar c)
    {
        // The layout is 8-4-4-4-12: dashes at indices 8, 13, 18 and 23, and hexadecimal digits of
        // either case everywhere else.
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        ++index;
        return dash ? c == '-' : isHexDigit (c);
    });
}

bool safeIdentifier (const juce::String& text, int maximumLength, bool dotAllowed)
{
    // The ".." test runs first, so a version such as "1.2.0" can pass while "1..2" always fails.
    if (text.isEmpty() || text.length() > maximumLength || text.contains (".."))
        return false;

    return allCharacters (text, [dotAllowed] (juce::juce_wchar c)
    {
        return isUrlSafeCharacter (c) || (dotAllowed && c == '.');
    });
}

juce::int64 parseDate (const juce::var& value)
{
    if (! value.isString())
        return 0;

    const auto text = value.toString();
    if (text.length() != 24)
        return 0;

    // Only the exact form digits-dash-digits, 'T', colons, a dot, three millisecond digits and 'Z'
    // passes, so no offset or other length is accepted.
    for (int i = 0; i < 24; ++i)
    {
        const auto c = text[i];
        switch (i)
        {
            case 4: case 7:   if (c != '-') return 0; break;
            case 10:          if (c != 'T') return 0; break;
            case 13: case 16: if (c != ':') return 0; break;
            case 19:          if (c != '.') return 0; break;
            case 23:          if (c != 'Z') return 0; break;
            default:          if (c < '0' || c > '9') return 0; break;
        }
    }

    const auto field = [&text] (int start, int length) { return text.substring (start, start + length).getIntValue(); };
    const auto year = field (0, 4), month = field (5, 2), day = field (8, 2);
    const auto hour = field (11, 2), minute = field (14, 2), second = field (17, 2);

    // The month is range-checked here, before daysInMonth indexes its table with it.
    if (year < 1970 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return 0;
    if (day < 1 || day > daysInMonth (year, month))
        return 0;

    return juce::Time::fromISO8601 (text).toMilliseconds();
}

juce::var object (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    // The var takes reference-counted ownership of the new object. A name given twice keeps its
    // last value.
    auto* result = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return juce::var (result);
}
} // namespace account_detail

bool QuillbeckAccount::validToken (const juce::String& token)
{
    return token.length() == tokenLength && allCharacters (token, isUrlSafeCharacter);
}

int QuillbeckAccount::validationDecision (const QuillbeckAccountSession& session, int status, bool networkFailed, juce::int64 nowMs)
{
    // A 401 or 403 ends the session whatever its fields or times show.
    if (status == 401 || status == 403)
        return sessionInvalid;

    if (! validToken (session.token) || ! session.user.emailVerified || ! account_detail::validUUID (session.user.id))
        return sessionInvalid;

    const auto last = session.lastSuccessfulValidationMs;
    const bool insideWindow = last >= 1 && last <= nowMs && nowMs < session.expiresAtMs
                           && nowMs - last <= offlineWindowMs - 1;
    if (! insideWindow)
        return sessionInvalid;

    if (status == 200 && ! networkFailed)
        return sessionConfirmed;

    // A 5xx answer, or a transport failure that produced no status, leaves the session usable
    // offline.
    if ((status >= 500 && status <= 599) || (status == 0 && networkFailed))
        return serviceUnreachable;

    // Everything else is refused, for example a 404, a 200 whose transfer failed, or status 0
    // without a network failure.
    return checkRefused;
}

bool QuillbeckAccount::allowedAvatarPath (const juce::String& path)
{
    const juce::String prefix ("/api/v1/avatars/"), suffix (".webp");
    if (! path.startsWith (prefix) || ! path.endsWith (suffix))
        return false;

    const auto name = path.substring (prefix.length(), path.length() - suffix.length());
    // Only a lower-case version-4 UUID with the standard variant digit (8, 9, a or b) is accepted
    // as the file name.
    return account_detail::validUUID (name)
        && name == name.toLowerCase()
        && name[14] == '4'
        && juce::String ("89ab").containsChar (name[19]);
}

bool QuillbeckAccount::allowedContentEndpoint (const juce::URL& url)
{
    const auto text = url.toString (true);
    const auto& origin = serviceOrigin();

    if (text == origin + "/api/v1/native/content/manifest")
        return true;

    const juce::String packsPrefix (origin + "/api/v1/native/content/packs/");
    if (! text.startsWith (packsPrefix))
        return false;

    const auto rest = text.substring (packsPrefix.length());
    const auto slash = rest.indexOfChar ('/');
    if (slash < 0)
        return false;

    const auto packId = rest.substring (0, slash);
    const juce::String versionMarker ("?version=");
    // The version is everything after the first "?version=". The comparison below pins the rest of
    // the path to exactly "download?version=" plus that version, so no extra segment or query can
    // slip through.
    const auto marker = text.indexOf (versionMarker);
    if (marker < 0)
        return false;

    const auto version = text.substring (marker + versionMarker.length());
    return account_detail::safeIdentifier (packId, longestPackId, false)
        && account_detail::safeIdentifier (version, longestPackVersion, true)
        && rest.substring (slash + 1) == "download?version=" + version;
}

bool QuillbeckAccount::allowedProfileEndpoint (const juce::URL& url)
{
    const auto text = url.toString (true);
    const juce::String firstPage (serviceOrigin() + "/api/v1/native/profile/progress");

    if (text == firstPage)
        return true;

    const juce::String pagePrefix (firstPage + "?limit=20&cursor=");
    // The only page form allowed carries limit=20, the page size that progress parsing allows,
    // followed by a well-formed cursor.
    return text.startsWith (pagePrefix) && validCursor (text.substring (pagePrefix.length()));
}

bool QuillbeckAccount::allowedEndpoint (const juce::URL& url, const juce::String& method)
{
    if (AppGuidance::allowedEndpoint (url, method))
        return true;

    const auto text = url.toString (true);
    const auto& origin = serviceOrigin();

    if (method == "POST")
        return text == origin + "/api/v1/native/auth/login"
            || text == origin + "/api/v1/native/auth/logout"
            || text == origin + "/api/v1/native/analytics/events";

    if (method == "GET")
        return text == origin + "/api/v1/native/auth/me"
            || allowedContentEndpoint (url)
            || allowedProfileEndpoint (url)
            || (text.startsWith (origin) && allowedAvatarPath (text.substring (origin.length())));

    return false;
}
} // namespace ombrel
