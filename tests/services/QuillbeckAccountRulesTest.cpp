/*
 * Table-driven tests for QuillbeckAccount's pure rule functions: token and identifier shapes,
 * avatar paths, timestamp parsing, the endpoint allow-lists and the decision taken after a session
 * check. None of them use a store, a network or the message loop, so each case is a direct call
 * compared with its expected result. The text streamed after each EXPECT_EQ names the failing
 * case. URL cases are built on ombrel::serviceOrigin, so they follow whichever origin the build is
 * configured with.
 */
#include "services/AppGuidance.h"
#include "services/QuillbeckAccount.h"
#include "services/ServiceConfig.h"
#include "ServiceTestValues.h"

#include <gtest/gtest.h>

namespace quillbeckAccountRulesTest
{
using ombrel::QuillbeckAccount;
using ombrel::QuillbeckAccountSession;
namespace detail = ombrel::account_detail;
using namespace korvane::test::service_values;

namespace
{
// Absolute URL on the configured origin; cases that must fail on scheme or host build their
// strings by hand instead.
juce::String url (const juce::String& path)
{
    return ombrel::serviceOrigin() + path;
}

// Builds strings of exact lengths for the limit cases, such as 80 against 81 characters in a pack
// name.
juce::String repeated (const juce::String& piece, int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << piece;
    return text;
}
} // namespace

TEST (QuillbeckAccountRules, TokenForm)
{
    // Guards the table: the length cases below assume the base token has exactly 43 characters.
    ASSERT_EQ (token43.length(), 43);
    // Only the untouched token passes. One character short, one too many, each listed character
    // substituted in, and the empty string are all refused.
    const struct
    {
        juce::String token;
        bool valid;
    } cases[] = {
        { token43, true },
        { token43.dropLastCharacters (1), false },
        { token43 + "a", false },
        { token43.replaceCharacter ('a', '='), false },
        { token43.replaceCharacter ('a', '+'), false },
        { token43.replaceCharacter ('a', '/'), false },
        { token43.replaceCharacter ('a', ' '), false },
        { token43.replaceCharacter ('a', juce::juce_wchar (0xe9)), false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::validToken (c.token), c.valid) << c.token;
}

TEST (QuillbeckAccountRules, IdentifierForms)
{
    // validUUID accepts upper case, unlike the avatar rule below. It refuses a changed character,
    // an extra character, or the hyphens removed with the length made up by padding.
    EXPECT_TRUE (detail::validUUID (userId));
    EXPECT_TRUE (detail::validUUID (userId.toUpperCase()));
    EXPECT_FALSE (detail::validUUID (userId.replaceSection (8, 1, "x")));
    EXPECT_FALSE (detail::validUUID (userId.replaceSection (12, 1, "g")));
    EXPECT_FALSE (detail::validUUID (userId + "0"));
    EXPECT_FALSE (detail::validUUID (userId.removeCharacters ("-") + "0000"));

    // safeIdentifier takes the text, a maximum length and whether dots are allowed. With dots
    // allowed, an empty part as in 1..2, a slash and a non-ASCII letter are still refused, and abc
    // fails a maximum of 2.
    const struct
    {
        const char* text;
        int maximum;
        bool dot;
        bool valid;
    } cases[] = {
        { "core-pack_1", 80, false, true },
        { "core.pack", 80, false, false },
        { "1.0.2", 48, true, true },
        { "1..2", 48, true, false },
        { "", 48, true, false },
        { "abc", 2, true, false },
        { "a/b", 48, true, false },
        { "caf\xc3\xa9", 48, true, false },
    };
    // fromUTF8 turns the two-byte sequence in the last case into one non-ASCII character before
    // the rule sees it.
    for (const auto& c : cases)
        EXPECT_EQ (detail::safeIdentifier (juce::String::fromUTF8 (c.text), c.maximum, c.dot), c.valid) << c.text;
}

TEST (QuillbeckAccountRules, AvatarPath)
{
    // Only the relative path with a lowercase id and .webp passes. A query string, another
    // extension, a trailing slash, a dot segment, an absolute URL and a missing id are each
    // refused.
    const struct
    {
        juce::String path;
        bool allowed;
    } cases[] = {
        { "/api/v1/avatars/" + userId + ".webp", true },
        { "/api/v1/avatars/" + userId.toUpperCase() + ".webp", false },
        { "/api/v1/avatars/" + userId.replaceSection (14, 1, "1") + ".webp", false }, // not version 4
        { "/api/v1/avatars/" + userId.replaceSection (19, 1, "c") + ".webp", false }, // wrong variant
        { "/api/v1/avatars/" + userId + ".webp?size=2", false },
        { "/api/v1/avatars/" + userId + ".png", false },
        { "/api/v1/avatars/" + userId + ".webp/", false },
        { "/api/v1/avatars/../" + userId + ".webp", false },
        { url ("/api/v1/avatars/" + userId + ".webp"), false },
        { "/api/v1/avatars/.webp", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::allowedAvatarPath (c.path), c.allowed) << c.path;
}

TEST (QuillbeckAccountRules, DateForm)
{
    // Only the full form with three-digit milliseconds and a Z suffix parses. Impossible dates
    // such as 29 February in 2023 or 1900, 31 April, hour 24 and minute 60 give 0, as does any
    // instant before the epoch. The epoch itself also gives 0, so it cannot be told apart from a
    // refusal.
    const struct
    {
        const char* text;
        juce::int64 expected; // 0: refused
    } cases[] = {
        { "2026-03-01T12:00:00.000Z", 1772366400000 },
        { "2024-02-29T00:00:00.000Z", 1709164800000 },
        { "2000-02-29T23:59:59.999Z", 951868799999 },
        { "1970-01-01T00:00:00.001Z", 1 },
        { "1970-01-01T00:00:00.000Z", 0 },
        { "2023-02-29T00:00:00.000Z", 0 },
        { "1900-02-29T00:00:00.000Z", 0 },
        { "2026-04-31T00:00:00.000Z", 0 },
        { "2026-01-01T24:00:00.000Z", 0 },
        { "2026-01-01T00:60:00.000Z", 0 },
        { "2026-13-01T00:00:00.000Z", 0 },
        { "2026-00-01T00:00:00.000Z", 0 },
        { "1969-12-31T23:59:59.999Z", 0 },
        { "2026-01-01T00:00:00Z", 0 },
        { "2026-01-01T00:00:00.000+00:00", 0 },
        { "2026-01-01 00:00:00.000Z", 0 },
        { "2026-01-01T00:00:00.00aZ", 0 },
        { "2026-1-01T00:00:00.0000Z", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detail::parseDate (juce::var (c.text)), c.expected) << c.text;

    // A number or a void var gives 0; only strings are parsed.
    EXPECT_EQ (detail::parseDate (juce::var (juce::int64 (1772366400000))), 0);
    EXPECT_EQ (detail::parseDate (juce::var()), 0);
}

TEST (QuillbeckAccountRules, AllowList)
{
    // Relative release path with the installed-version and platform query; like the other allowed
    // cases it must match with GET.
    const auto release = "/api/v1/native/releases?installed=0.10.24&platform=" + ombrel::AppGuidance::platform();
    // Each endpoint is paired with one method in its exact upper-case spelling. A trailing slash,
    // an extra query or fragment, another host, plain http, a host that merely starts with the
    // origin, or an empty method are refused.
    const struct
    {
        juce::String url;
        const char* method;
        bool allowed;
    } cases[] = {
        { url ("/api/v1/native/auth/login"), "POST", true },
        { url ("/api/v1/native/auth/login"), "GET", false },
        { url ("/api/v1/native/auth/login"), "post", false },
        { url ("/api/v1/native/auth/login/"), "POST", false },
        { url ("/api/v1/native/auth/logout"), "POST", true },
        { url ("/api/v1/native/auth/me"), "GET", true },
        { url ("/api/v1/native/auth/me"), "POST", false },
        { url ("/api/v1/native/auth/me?x=1"), "GET", false },
        { url ("/api/v1/native/auth/me#top"), "GET", false },
        { url ("/api/v1/native/analytics/events"), "POST", true },
        { url ("/api/v1/native/analytics/events"), "GET", false },
        { url ("/api/v1/native/profile/progress"), "GET", true },
        { url ("/api/v1/native/content/manifest"), "GET", true },
        { url ("/api/v1/native/content/manifest"), "POST", false },
        { url ("/api/v1/native/content/packs/core/download?version=1.2.0"), "GET", true },
        { url ("/api/v1/avatars/" + userId + ".webp"), "GET", true },
        { url ("/api/v1/avatars/" + userId.toUpperCase() + ".webp"), "GET", false },
        { url (release), "GET", true },
        { url ("/api/v1/native/onboarding"), "POST", true },
        { url ("/api/v1/native/onboarding"), "DELETE", false },
        { url ("/api/v1/native/unknown"), "GET", false },
        { "https://elsewhere.example/api/v1/native/auth/me", "GET", false },
        { "http://" + ombrel::serviceOrigin().fromFirstOccurrenceOf ("://", false, false) + "/api/v1/native/auth/me", "GET", false },
        { ombrel::serviceOrigin() + ".elsewhere.example/api/v1/avatars/" + userId + ".webp", "GET", false },
        { url ("/api/v1/native/auth/me"), "", false },
    };

    // juce::URL parses each string, so the rule sees scheme, host, path and query as separate
    // parts.
    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::allowedEndpoint (juce::URL (c.url), c.method), c.allowed) << c.method << " " << c.url;
}

TEST (QuillbeckAccountRules, ContentEndpoints)
{
    // Pack downloads need exactly one version parameter. Names such as core_pack-2 pass but a
    // dotted name like core.v2 does not, and names are limited to 80 characters. Versions may
    // contain dots, though not empty parts, and are limited to 48 characters.
    const auto packs = url ("/api/v1/native/content/packs/");
    const struct
    {
        juce::String url;
        bool allowed;
    } cases[] = {
        { url ("/api/v1/native/content/manifest"), true },
        { url ("/api/v1/native/content/manifest/"), false },
        { packs + "core/download?version=1.2.0", true },
        { packs + "core_pack-2/download?version=2026.01-beta_1", true },
        { packs + "core.v2/download?version=1.2.0", false },
        { packs + "core/download?version=1..2", false },
        { packs + "core/download?version=1.2.0/", false },
        { packs + "core/download?version=1.2.0&extra=1", false },
        { packs + "core/download?version=", false },
        { packs + "core/download", false },
        { packs + "core/other?version=1.2.0", false },
        { packs + "core/sub/download?version=1.2.0", false },
        { packs + "/download?version=1.2.0", false },
        { packs + repeated ("a", 80) + "/download?version=1", true },
        { packs + repeated ("a", 81) + "/download?version=1", false },
        { packs + "core/download?version=" + repeated ("1", 48), true },
        { packs + "core/download?version=" + repeated ("1", 49), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::allowedContentEndpoint (juce::URL (c.url)), c.allowed) << c.url;
}

TEST (QuillbeckAccountRules, ProfileEndpoints)
{
    // The first page takes no query at all; later pages must give limit=20 and then cursor, in
    // that order.
    const auto first = url ("/api/v1/native/profile/progress");
    // The cursor is a key, a dot and the lowercase digest. A missing key, an upper-case or resized
    // digest, a plus sign or an extra parameter is refused.
    const auto page = first + "?limit=20&cursor=";
    // 447 characters, 65 short of 512, which leaves room for the dot and the digest in the cursor.
    const auto longKey = repeated ("k", 512 - 65);
    const struct
    {
        juce::String url;
        bool allowed;
    } cases[] = {
        { first, true },
        { page + "page_2-x." + digest64, true },
        { page + longKey + "." + digest64, true },         // 512 characters
        { page + longKey + "k." + digest64, false },       // 513 characters
        { first + "?cursor=page." + digest64 + "&limit=20", false },
        { first + "?limit=10&cursor=page." + digest64, false },
        { page + "page." + digest64.toUpperCase(), false },
        { page + "page." + digest64.dropLastCharacters (1), false },
        { page + "page." + digest64 + "0", false },
        { page + "." + digest64, false },
        { page + "page", false },
        { page + "pa+ge." + digest64, false },
        { page + "page." + digest64 + "&x=1", false },
        { first + "/", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::allowedProfileEndpoint (juce::URL (c.url)), c.allowed) << c.url;
}

TEST (QuillbeckAccountRules, ValidationDecision)
{
    // One day in milliseconds; last is the time of the most recent successful check.
    constexpr juce::int64 day = 86400000;
    constexpr juce::int64 last = 1772366400000;

    QuillbeckAccountSession session;
    session.token = token43;
    session.user.id = userId;
    session.user.emailVerified = true;
    // The session expires exactly one week after its last check.
    session.expiresAtMs = last + 7 * day;
    session.lastSuccessfulValidationMs = last;

    const auto inside = last + day;
    const auto outside = last + 7 * day; // the offline window has closed and the session expired

    // 200 confirms the session, while 401 and 403 invalidate it. 503 or any flagged network
    // failure counts as unreachable. Status 0 without a failure, 429, 404, and a 200 flagged as
    // failed are refused. Outside the window every answer gives sessionInvalid, and a last check
    // later than now does too.
    const struct
    {
        int status;
        bool networkFailed;
        juce::int64 now;
        int expected;
    } cases[] = {
        { 200, false, inside, QuillbeckAccount::sessionConfirmed },
        { 401, false, inside, QuillbeckAccount::sessionInvalid },
        { 403, false, inside, QuillbeckAccount::sessionInvalid },
        { 503, false, inside, QuillbeckAccount::serviceUnreachable },
        { 500, true, inside, QuillbeckAccount::serviceUnreachable },
        { 0, true, inside, QuillbeckAccount::serviceUnreachable },
        { 0, false, inside, QuillbeckAccount::checkRefused },
        { 429, false, inside, QuillbeckAccount::checkRefused },
        { 404, false, inside, QuillbeckAccount::checkRefused },
        { 200, true, inside, QuillbeckAccount::checkRefused },
        { 200, false, outside, QuillbeckAccount::sessionInvalid },
        { 503, false, outside, QuillbeckAccount::sessionInvalid },
        { 0, true, outside, QuillbeckAccount::sessionInvalid },
        { 200, false, last - 1, QuillbeckAccount::sessionInvalid },            // checked in the future
        { 200, false, last + 604799999, QuillbeckAccount::sessionConfirmed }, // last moment of the window
    };

    // The streamed text shows the status, a failure flag and the offset from last for the failing
    // case.
    for (const auto& c : cases)
        EXPECT_EQ (QuillbeckAccount::validationDecision (session, c.status, c.networkFailed, c.now), c.expected)
            << c.status << (c.networkFailed ? " failed" : "") << " at +" << (c.now - last);

    // A malformed session is never kept, whatever the service said.
    auto unverified = session;
    // An unverified email alone turns even a 503 answer into sessionInvalid.
    unverified.user.emailVerified = false;
    EXPECT_EQ (QuillbeckAccount::validationDecision (unverified, 503, false, inside), QuillbeckAccount::sessionInvalid);

    auto badToken = session;
    // A 42-character token fails validToken, so even a 200 answer gives sessionInvalid.
    badToken.token = token43.dropLastCharacters (1);
    EXPECT_EQ (QuillbeckAccount::validationDecision (badToken, 200, false, inside), QuillbeckAccount::sessionInvalid);

    auto window = session;
    // Moving expiry out to eight days does not help. At last + 604800000, exactly seven days, the
    // answer is still invalid, while last + 604799999 was confirmed, so the window runs seven days
    // from the last check whatever the expiry.
    window.expiresAtMs = last + 8 * day;
    EXPECT_EQ (QuillbeckAccount::validationDecision (window, 200, false, last + 604800000), QuillbeckAccount::sessionInvalid);
}

} // namespace quillbeckAccountRulesTest
