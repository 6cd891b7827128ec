/*
 * Checks the TONE3000 record rules in isolation: how a user reply becomes a viewer or a rejection
 * reason, which avatar addresses are kept, the diagnostic shape string, the public profile built
 * from a viewer, when a token reply is accepted into a session, when a session needs a refresh,
 * and which client IDs count as public. Replies are built from JSON text by a shared helper, with
 * the defaults for a valid user merged with the fields each case overrides. Most tests are tables
 * of inputs with their expected result, run in a loop that prints the offending input on failure.
 */
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000Panel.h"

#include "Tone3000TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tone3000RecordsTest
{
using ombrel::Tone3000Panel;
using ombrel::Tone3000Session;
using ombrel::Tone3000Viewer;

namespace
{
using korvane::test::withFields;
// Replies use ORIGIN, HOST and BARE placeholders; a profile URL written as "ORIGIN/alice" is
// expected to equal tone3000Origin() + "/alice", so ORIGIN stands for the origin.
const auto json = korvane::test::tone3000Json;

/** A valid user reply with `fields` (JSON members) added or replacing the defaults. */
juce::var userReply (const juce::String& fields)
{
    // The defaults form a valid, unverified viewer, so any rejection comes from the fields a case
    // adds or replaces.
    return withFields (json (R"({"id": 42, "username": "alice", "is_verified": false, "url": "ORIGIN/alice"})"), fields);
}

juce::String rejection (const juce::var& reply)
{
    // The reason starts as "stale" so the check below also shows that parse overwrites it, leaving
    // it empty exactly when a viewer is returned.
    juce::String reason ("stale");
    const auto viewer = Tone3000Viewer::parse (reply, &reason);
    EXPECT_EQ (viewer.has_value(), reason.isEmpty());
    return reason;
}
} // namespace

TEST (Tone3000Origin, IsTheWebHostUnderWwwWithoutPath)
{
    EXPECT_EQ (ombrel::tone3000Origin(), "https://" + ombrel::tone3000WebHost());
    EXPECT_TRUE (ombrel::tone3000WebHost().startsWith ("www."));
    EXPECT_EQ ("www." + ombrel::tone3000BareDomain(), ombrel::tone3000WebHost());
    EXPECT_TRUE (Tone3000Panel::validPublicClientID (ombrel::tone3000BuiltInClientID()));
}

TEST (Tone3000Viewer, RejectsEachFieldWithItsReason)
{
    // Numeric IDs must be positive integers, and 12.0 counts as a type error; decimal strings may
    // not have leading zeros and may reach the int64 maximum but not one past it; UUID strings
    // need a version digit from 1 to 8 and a variant of 8 to b, with uppercase hex allowed.
    const std::pair<const char*, const char*> cases[] = {
        { R"("id": 0)", "id_range" },
        { R"("id": -5)", "id_range" },
        { R"("id": 12.0)", "id_type" },
        { R"("id": true)", "id_type" },
        { R"("id": "0123")", "id_format" },
        { R"("id": "9223372036854775807")", "" },
        { R"("id": "9223372036854775808")", "id_format" },
        { R"("id": "123e4567-e89b-02d3-a456-426614174000")", "id_format" },   // version 0
        { R"("id": "123e4567-e89b-92d3-a456-426614174000")", "id_format" },   // version 9
        { R"("id": "123e4567-e89b-42d3-c456-426614174000")", "id_format" },   // variant c
        { R"("id": "123e4567-e89b-42d3-B456-426614174000")", "" },
        { R"("username": 7)", "username_type" },
        { R"("is_verified": "yes")", "verification_type" },
        { R"("url": null)", "profile_url_type" },
        { R"("username": "al ice", "url": "ORIGIN/al ice")", "username_format" },
        { R"("username": "al@ice", "url": "ORIGIN/al@ice")", "username_format" },
        { R"("username": "")", "username_format" },
        { R"("url": "http://HOST/alice")", "profile_url_format" },
        { R"("url": "https://BARE/alice")", "profile_url_format" },
        { R"("url": "ORIGIN/alice/")", "profile_url_format" },
        { R"("url": "ORIGIN/alice?tab=1")", "profile_url_format" },
        { R"("url": "ORIGIN/alice#top")", "profile_url_format" },
        { R"("url": "ORIGIN/bob")", "profile_url_format" },
        { R"("display_name": 3)", "display_name_type" },
        { R"("display_name": "Al\tice")", "display_name_format" },
        { R"("avatar_url": 5)", "avatar_type" },
        { R"("avatar_url": null, "display_name": null, "bio": 12)", "" },
    };
    for (const auto& [fields, reason] : cases)
        EXPECT_EQ (rejection (userReply (fields)), juce::String (reason)) << fields;

    // Anything other than a JSON object, such as an array or a bare string, fails with
    // response_type before any field is read.
    EXPECT_EQ (rejection (json ("[1]")), "response_type");
    EXPECT_EQ (rejection (juce::var ("text")), "response_type");

    // Usernames may have at most 80 characters: 81 is rejected and 80 accepted, with the URL kept
    // in step so only the length differs.
    const auto long81 = juce::String::repeatedString ("a", 81);
    EXPECT_EQ (rejection (userReply (R"("username": ")" + long81 + R"(", "url": "ORIGIN/)" + long81 + "\"")), "username_format");
    const auto long80 = juce::String::repeatedString ("a", 80);
    EXPECT_EQ (rejection (userReply (R"("username": ")" + long80 + R"(", "url": "ORIGIN/)" + long80 + "\"")), "");
    // A null reason pointer is allowed when the caller only needs the result.
    EXPECT_FALSE (Tone3000Viewer::parse (json ("[]"), nullptr).has_value());
}

TEST (Tone3000Viewer, KeepsTheAcceptedFieldsInTheirStoredForm)
{
    // UUID IDs are stored lowercased.
    const auto uuid = Tone3000Viewer::parse (userReply (R"("id": "123E4567-E89B-42D3-A456-426614174000")"), nullptr);
    ASSERT_TRUE (uuid.has_value());
    EXPECT_EQ (uuid->id, "123e4567-e89b-42d3-a456-426614174000");

    // 9007199254740993 is 2^53 + 1, which a double cannot represent, so an exact match shows the
    // integer ID is kept without precision loss.
    const auto big = Tone3000Viewer::parse (userReply (R"("id": 9007199254740993)"), nullptr);
    ASSERT_TRUE (big.has_value());
    EXPECT_EQ (big->id, "9007199254740993");

    // A display name that is blank after trimming falls back to the username.
    const auto blank = Tone3000Viewer::parse (userReply (R"("display_name": "   ", "is_verified": true)"), nullptr);
    ASSERT_TRUE (blank.has_value());
    EXPECT_EQ (blank->displayName, "alice");
    EXPECT_TRUE (blank->verified);
    EXPECT_EQ (blank->profileURL, ombrel::tone3000Origin() + "/alice");

    // Cut to 120 characters before the control-character test, so a tab beyond them is harmless.
    const auto longName = juce::String::repeatedString ("n", 200) + "\\t";
    // The leading spaces are trimmed before the cut, since exactly 120 "n" characters remain and
    // the tab sits beyond them.
    const auto cut = Tone3000Viewer::parse (userReply (R"("display_name": "  )" + longName + "\""), nullptr);
    ASSERT_TRUE (cut.has_value());
    EXPECT_EQ (cut->displayName, juce::String::repeatedString ("n", 120));

    // The bio is cut to 1200 characters rather than rejected.
    const auto bio = Tone3000Viewer::parse (userReply (R"("bio": ")" + juce::String::repeatedString ("b", 1300) + "\""), nullptr);
    ASSERT_TRUE (bio.has_value());
    EXPECT_EQ (bio->bio.length(), 1200);
}

TEST (Tone3000Viewer, DropsUnsafeAvatarsAndKeepsTheViewer)
{
    // Kept only for https with no port or port 443, a lowercase public host name, no user info and
    // no fragment; loopback, localhost, IPv6 literals, .local and .internal hosts and underscores
    // are dropped.
    const std::pair<const char*, bool> cases[] = {
        { "https://cdn.example.net/a/b.webp", true },
        { "https://cdn.example.net:443/a.png", true },
        { "http://cdn.example.net/a.png", false },
        { "https://127.0.0.1/a.png", false },
        { "https://printer.local/a.png", false },
        { "https://svc.internal/a.png", false },
        { "https://cdn.example.net:8443/a.png", false },
        { "https://user@cdn.example.net/a.png", false },
        { "https://user:pw@cdn.example.net/a.png", false },
        { "https://CDN.example.net/a.png", false },
        { "https://cdn.example.net/a.png#x", false },
        { "https://localhost/a.png", false },
        { "https://[::1]/a.png", false },
        { "https://cdn_x.example.net/a.png", false },
    };
    for (const auto& [url, safe] : cases)
    {
        EXPECT_EQ (Tone3000Viewer::safeAvatarURL (juce::URL (url)), safe) << url;
        // An unsafe avatar only clears avatarURL; the viewer itself is still accepted.
        const auto viewer = Tone3000Viewer::parse (userReply (juce::String (R"("avatar_url": ")") + url + "\""), nullptr);
        ASSERT_TRUE (viewer.has_value()) << url;
        EXPECT_EQ (viewer->avatarURL, safe ? juce::String (url) : juce::String()) << url;
    }
}

TEST (Tone3000Viewer, ResponseShapeNamesEveryFieldType)
{
    // Fields are reported in a fixed order with their JSON type, plus a classification of the ID;
    // a null or absent field is reported as null_or_missing.
    EXPECT_EQ (Tone3000Viewer::responseShape (userReply (R"("display_name": "Al", "avatar_url": null)")),
               "response=object; id=integer; username=string; is_verified=boolean; url=string; display_name=string; "
               "avatar_url=null_or_missing; id_format=positive_integer");
    EXPECT_EQ (Tone3000Viewer::responseShape (json (R"({"id": "0x1", "username": [], "is_verified": {}, "url": 1.5})")),
               "response=object; id=string; username=array; is_verified=object; url=number; display_name=null_or_missing; "
               "avatar_url=null_or_missing; id_format=unsupported_string");
    // A non-object reply still lists every field, each as null_or_missing, with id_format set to
    // unsupported_type.
    EXPECT_EQ (Tone3000Viewer::responseShape (json (R"([{"id": 1}])")),
               "response=array; id=null_or_missing; username=null_or_missing; is_verified=null_or_missing; "
               "url=null_or_missing; display_name=null_or_missing; avatar_url=null_or_missing; id_format=unsupported_type");

    // An ID of 0 is classed as invalid_integer, a quoted decimal as positive_decimal_string, and a
    // boolean as unsupported_type.
    const std::pair<const char*, const char*> ids[] = { { "0", "invalid_integer" }, { "\"77\"", "positive_decimal_string" },
                                                        { "\"123e4567-e89b-42d3-a456-426614174000\"", "uuid_string" },
                                                        { "false", "unsupported_type" } };
    for (const auto& [id, format] : ids)
        EXPECT_TRUE (Tone3000Viewer::responseShape (json (juce::String (R"({"id": )") + id + "}")).endsWith (juce::String ("id_format=") + format)) << id;
}

TEST (Tone3000Viewer, PublicProfileHasTheCreatorShape)
{
    const auto viewer = Tone3000Viewer::parse (userReply (R"("display_name": "Alice A", "bio": "hi", "avatar_url": "https://cdn.example.net/a.png")"), nullptr);
    ASSERT_TRUE (viewer.has_value());
    const auto profile = viewer->publicProfile();
    juce::StringArray keys;
    for (const auto& p : profile.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // The profile's keys are checked in insertion order as well as by name.
    EXPECT_EQ (keys.joinIntoString (","), "id,username,display_name,is_verified,avatar_url,url,bio");
    EXPECT_EQ (profile["id"].toString(), "42");
    EXPECT_EQ (profile["display_name"].toString(), "Alice A");
    EXPECT_TRUE (profile["is_verified"].isBool());
    EXPECT_EQ (profile["url"].toString(), ombrel::tone3000Origin() + "/alice");
}

TEST (Tone3000Session, AcceptsOnlyWellFormedBearerReplies)
{
    const auto reply = [] (const juce::String& expires, const juce::String& type = "\"Bearer\"", const juce::String& access = "\"a.b-c\"") {
        return json (R"({"access_token": )" + access + R"(, "refresh_token": "r1", "token_type": )" + type
                     + R"(, "expires_in": )" + expires + "}");
    };
    // expires_in must be a JSON number greater than 0 and at most 31536000; the access token must
    // be a non-empty string without spaces.
    const std::pair<juce::var, bool> cases[] = {
        { reply ("3600"), true },
        { reply ("31536000"), true },
        { reply ("0"), false },
        { reply ("-1"), false },
        { reply ("31536001"), false },
        { reply ("\"3600\""), false },
        { reply ("3600", "\"mac\""), false },
        { reply ("3600", "\"bearer\"", "\"a b\""), false },
        { reply ("3600", "\"bearer\"", "\"\""), false },
        { reply ("3600", "\"bearer\"", "7"), false },
        { json ("[]"), false },
    };
    for (const auto& [r, ok] : cases)
    {
        // The session starts filled so a refused reply can be seen to leave all three fields
        // untouched.
        Tone3000Session session { "old", "oldRefresh", 5.0 };
        EXPECT_EQ (session.accept (r, 1000.0), ok) << juce::JSON::toString (r, true);
        if (ok)
            EXPECT_EQ (session.refreshToken, "r1");
        else
            EXPECT_TRUE (session.accessToken == "old" && session.refreshToken == "oldRefresh" && session.expiry == 5.0);
    }

    Tone3000Session session;
    // Expiry is now plus expires_in in milliseconds: 1000 + 1.25 × 1000 = 2250, so fractional
    // seconds are kept.
    ASSERT_TRUE (session.accept (reply ("1.25"), 1000.0));
    EXPECT_DOUBLE_EQ (session.expiry, 2250.0);
    EXPECT_EQ (session.accessToken, "a.b-c");
    // A NaN current time is refused even for an otherwise valid reply.
    EXPECT_FALSE (session.accept (reply ("10"), std::nan ("")));
}

TEST (Tone3000Session, TokensAreHeaderSafe)
{
    const auto withToken = [] (const juce::String& token) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("access_token", token);
        o->setProperty ("refresh_token", "r");
        // Lowercase "bearer" is accepted here, so the token type is matched without regard to
        // case.
        o->setProperty ("token_type", "bearer");
        o->setProperty ("expires_in", 60);
        return juce::var (o);
    };
    // Tokens may have at most 16384 characters, drawn from printable ASCII without space; "!" and
    // "~" are the two ends of that range, and control characters or non-ASCII bytes are refused.
    const std::pair<juce::String, bool> cases[] = {
        { juce::String::repeatedString ("x", 16384), true },
        { juce::String::repeatedString ("x", 16385), false },
        { "has space", false },
        { "tab\there", false },
        { "line\r\nInjected: 1", false },
        { juce::String::fromUTF8 ("caf\xc3\xa9"), false },
        { "!~", true },
    };
    for (const auto& [token, ok] : cases)
    {
        Tone3000Session session;
        EXPECT_EQ (session.accept (withToken (token), 0.0), ok) << token.substring (0, 20);
    }
}

TEST (Tone3000Session, NeedsRefreshFromThirtySecondsBeforeExpiry)
{
    // Refresh starts 30 000 ms before expiry: with expiry 100000 the boundary is 70000, which is
    // included, while 69999 is not.
    const Tone3000Session session { "a", "r", 100000.0 };
    EXPECT_FALSE (session.needsRefresh (69999.0));
    EXPECT_TRUE (session.needsRefresh (70000.0));
    EXPECT_TRUE (session.needsRefresh (100000.0));
    EXPECT_TRUE (session.needsRefresh (std::numeric_limits<double>::infinity()));
    // An empty access token needs a refresh whatever the expiry.
    EXPECT_TRUE ((Tone3000Session { "", "r", 1.0e12 }).needsRefresh (0.0));
}

TEST (Tone3000Panel, PublicClientIDRule)
{
    const auto secret = ombrel::tone3000ClientSecretPrefix();
    // A public ID has 1 to 512 characters, all ASCII and none a space, and may not start with the
    // secret prefix in any letter case; dropping the prefix's first character is enough to pass.
    const std::pair<juce::String, bool> cases[] = {
        { juce::String::repeatedString ("k", 512), true },
        { juce::String::repeatedString ("k", 513), false },
        { "", false },
        { "abc def", false },
        { secret + "abc", false },
        { secret.toUpperCase() + "abc", false },
        { secret.substring (0, 3) + secret.substring (3).toUpperCase() + "abc", false },
        { secret.substring (1) + "abc", true },
        { juce::String::fromUTF8 ("id\xc3\xa9"), false },
    };
    for (const auto& [id, ok] : cases)
        EXPECT_EQ (Tone3000Panel::validPublicClientID (id), ok) << id.substring (0, 20);
}

} // namespace tone3000RecordsTest
