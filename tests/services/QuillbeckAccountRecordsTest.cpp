/*
 * Tests the account's record types without a network: the user record, the login answer turned
 * into a session, the stored session text, acceptance of a check answer, the offline window and
 * progress pages. Each rule test starts from a valid record built by the helpers and changes one
 * property with `with`. It then checks acceptance and, on refusal, that the output object kept its
 * sentinel value, so parsers must write nothing until every rule passes. The current time is
 * passed in explicitly as the fixed `now`, which keeps expiry edges exact.
 */
#include "services/QuillbeckAccount.h"
#include "services/ServiceConfig.h"
#include "ServiceTestValues.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillbeckAccountRecordsTest
{
using ombrel::QuillbeckAccountProgress;
using ombrel::QuillbeckAccountSession;
using ombrel::QuillbeckAccountUser;
using namespace korvane::test::service_values;

namespace
{
constexpr juce::int64 now = 1772366400000; // 2026-03-01T12:00:00.000Z
// 7 × 86400000 + 60000 ms: seven days and 60 s, the latest allowed expiry after the login or
// validation time. The cases test one second and one millisecond past it.
constexpr juce::int64 longestSession = 604860000;

juce::var parse (const juce::String& text)
{
    // A parse failure is reported as a test failure, and the void value is still returned.
    juce::var value;
    EXPECT_TRUE (juce::JSON::parse (text, value).wasOk()) << text;
    return value;
}

juce::var userJson()
{
    return parse (R"({"id":")" + userId + R"(","username":"riffs","email":"p@example.com","displayName":"Pat Player",)"
                  R"("emailVerified":true,"avatarUrl":")" + avatarPath + "\"}");
}

/** A deep copy of value with one property (a '/'-separated path) set; a void value removes it. */
juce::var with (const juce::var& value, const juce::String& path, const juce::var& replacement)
{
    // Works on a deep copy so the base record stays valid for other cases. Each path step must
    // name an existing object, e.g. "user/emailVerified" walks into user and then sets or removes
    // emailVerified.
    auto copy = value.clone();
    auto names = juce::StringArray::fromTokens (path, "/", "");
    auto* object = copy.getDynamicObject();
    for (int i = 0; i + 1 < names.size(); ++i)
        object = object->getProperty (names[i]).getDynamicObject();

    if (replacement.isVoid())
        object->removeProperty (names[names.size() - 1]);
    else
        object->setProperty (names[names.size() - 1], replacement);
    return copy;
}

juce::String isoDate (juce::int64 ms)
{
    // toISO8601 (true) gives milliseconds in the local offset form. A zero offset is rewritten to
    // "Z" to match the service's form, which DateHelperMatchesServiceForm confirms.
    return juce::Time (ms).toISO8601 (true).replace ("+00:00", "Z").replace ("-00:00", "Z");
}

juce::var loginAnswer (juce::int64 expiresAt)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("token", token43);
    object->setProperty ("user", userJson());
    object->setProperty ("expiresAt", isoDate (expiresAt));
    return juce::var (object);
}

// A session expiring seven days after now and validated at now; the stored-record and check tests
// build on it.
QuillbeckAccountSession signedIn()
{
    QuillbeckAccountSession session;
    EXPECT_TRUE (QuillbeckAccountSession::parseLogin (loginAnswer (now + 7 * 86400000LL), now, session));
    return session;
}
} // namespace

TEST (QuillbeckAccountRecords, DateHelperMatchesServiceForm)
{
    EXPECT_EQ (isoDate (now), "2026-03-01T12:00:00.000Z");
}

TEST (QuillbeckAccountRecords, UserRecord)
{
    QuillbeckAccountUser user;
    ASSERT_TRUE (QuillbeckAccountUser::parse (userJson(), user));
    EXPECT_EQ (user.id, userId);
    EXPECT_EQ (user.username, "riffs");
    EXPECT_EQ (user.email, "p@example.com");
    EXPECT_EQ (user.displayName, "Pat Player");
    EXPECT_EQ (user.avatarUrl, avatarPath);
    EXPECT_TRUE (user.emailVerified);

    const struct
    {
        const char* name;
        const char* property;
        juce::var value;
        bool accepted;
        const char* avatar;
    } cases[] = {
        { "unverified", "emailVerified", false, false, "" },
        { "verified as text", "emailVerified", "true", false, "" },
        { "verified absent", "emailVerified", juce::var(), false, "" },
        { "avatar null", "avatarUrl", parse ("[null]")[0], true, "" },
        { "avatar absent", "avatarUrl", juce::var(), true, "" },
        { "avatar empty", "avatarUrl", "", true, "" },
        { "avatar upper case", "avatarUrl", avatarPath.toUpperCase().replace ("/API/V1/AVATARS/", "/api/v1/avatars/").replace (".WEBP", ".webp"), false, "" },
        { "avatar full URL", "avatarUrl", ombrel::serviceOrigin() + avatarPath, false, "" },
        { "avatar number", "avatarUrl", 5, false, "" },
        { "upper-case id", "id", userId.toUpperCase(), true, "keep" },
        { "id not a UUID", "id", "riffs", false, "" },
        { "id number", "id", 12, false, "" },
        { "empty username", "username", "", false, "" },
        { "username 64", "username", juce::String::repeatedString ("u", 64), true, "keep" },
        { "username 65", "username", juce::String::repeatedString ("u", 65), false, "" },
        { "username with tab", "username", "ri\tffs", false, "" },
        { "email 254", "email", juce::String::repeatedString ("e", 254), true, "keep" },
        { "email 255", "email", juce::String::repeatedString ("e", 255), false, "" },
        { "name 120 code points", "displayName", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 120), true, "keep" },
        { "name 121", "displayName", juce::String::repeatedString ("n", 121), false, "" },
        { "name with line feed", "displayName", "Pat\nPlayer", false, "" },
        { "name absent", "displayName", juce::var(), false, "" },
    };

    for (const auto& c : cases)
    {
        QuillbeckAccountUser out;
        // A sentinel that proves a refused record leaves the output untouched.
        out.username = "untouched";
        const bool accepted = QuillbeckAccountUser::parse (with (userJson(), c.property, c.value), out);
        EXPECT_EQ (accepted, c.accepted) << c.name;
        if (! accepted)
        {
            EXPECT_EQ (out.username, "untouched") << c.name;
        }
        else if (juce::String (c.avatar) != "keep")
        {
            EXPECT_EQ (out.avatarUrl, juce::String (c.avatar)) << c.name;
        }
    }

    // A value that is not an object is refused.
    EXPECT_FALSE (QuillbeckAccountUser::parse (juce::var ("user"), user));
}

TEST (QuillbeckAccountRecords, UserWritesItsRecordInOrder)
{
    QuillbeckAccountUser user;
    ASSERT_TRUE (QuillbeckAccountUser::parse (with (userJson(), "avatarUrl", juce::var()), user));
    // Fields are written in a fixed order, with an absent avatar written as an empty string.
    EXPECT_EQ (juce::JSON::toString (user.toJSON(), true),
               R"({"id": ")" + userId + R"(", "username": "riffs", "email": "p@example.com", "displayName": "Pat Player", )"
               R"("emailVerified": true, "avatarUrl": ""})");
}

TEST (QuillbeckAccountRecords, LoginAnswer)
{
    const struct
    {
        const char* name;
        juce::var answer;
        bool accepted;
    } cases[] = {
        { "seven days", loginAnswer (now + 7 * 86400000LL), true },
        { "seven days and 60 s", loginAnswer (now + longestSession), true },
        { "seven days and 61 s", loginAnswer (now + longestSession + 1000), false },
        { "expiring now", loginAnswer (now), false },
        { "expired", loginAnswer (now - 1000), false },
        { "one millisecond ahead", loginAnswer (now + 1), true },
        { "42-character token", with (loginAnswer (now + 1000), "token", token43.dropLastCharacters (1)), false },
        { "token number", with (loginAnswer (now + 1000), "token", 7), false },
        { "unverified user", with (loginAnswer (now + 1000), "user/emailVerified", false), false },
        { "date without milliseconds", with (loginAnswer (now + 1000), "expiresAt", "2026-03-01T12:00:01Z"), false },
        { "no user", with (loginAnswer (now + 1000), "user", juce::var()), false },
        { "not an object", juce::var ("token"), false },
    };

    for (const auto& c : cases)
    {
        QuillbeckAccountSession session;
        session.token = "untouched";
        const bool accepted = QuillbeckAccountSession::parseLogin (c.answer, now, session);
        EXPECT_EQ (accepted, c.accepted) << c.name;
        if (accepted)
        {
            EXPECT_EQ (session.token, token43);
            EXPECT_EQ (session.user.id, userId);
            EXPECT_EQ (session.lastSuccessfulValidationMs, now);
            // The session's expiry is exactly the answer's expiresAt parsed to milliseconds.
            EXPECT_EQ (session.expiresAtMs, ombrel::account_detail::parseDate (c.answer["expiresAt"]));
        }
        else
        {
            EXPECT_EQ (session.token, "untouched") << c.name;
        }
    }
}

TEST (QuillbeckAccountRecords, StoredRecordRoundTrip)
{
    const auto session = signedIn();
    const auto text = session.toStoredJSON();
    // The stored record is a single line with a fixed key order.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith (R"({"schema": 1, "token": ")" + token43 + R"(", "user": {"id": ")")) << text;
    // 1772366400000 + 7 × 86400000 = 1772971200000, the expiry set by signedIn().
    EXPECT_TRUE (text.endsWith (R"("expiresAtMs": 1772971200000, "lastSuccessfulValidationMs": 1772366400000})")) << text;

    QuillbeckAccountSession restored;
    ASSERT_TRUE (QuillbeckAccountSession::parseStored (text, restored));
    EXPECT_EQ (restored.token, session.token);
    EXPECT_EQ (restored.user.id, session.user.id);
    EXPECT_EQ (restored.user.avatarUrl, session.user.avatarUrl);
    EXPECT_EQ (restored.expiresAtMs, session.expiresAtMs);
    EXPECT_EQ (restored.lastSuccessfulValidationMs, session.lastSuccessfulValidationMs);
}

TEST (QuillbeckAccountRecords, StoredRecordRules)
{
    const auto stored = juce::JSON::parse (signedIn().toStoredJSON());
    const auto text = [] (const juce::var& record) { return juce::JSON::toString (record, true); };
    // Pads the front with spaces until the UTF-8 size is exactly `bytes`, so 32768 bytes is
    // accepted and 32769 refused.
    const auto padded = [&] (int bytes)
    {
        auto t = text (stored);
        return juce::String::repeatedString (" ", bytes - static_cast<int> (t.getNumBytesAsUTF8())) + t;
    };

    const struct
    {
        const char* name;
        juce::String record;
        bool accepted;
    } cases[] = {
        { "as written", text (stored), true },
        { "laid out on many lines", juce::JSON::toString (stored, false), true },
        { "32768 bytes", padded (32768), true },
        { "32769 bytes", padded (32769), false },
        { "schema 2", text (with (stored, "schema", 2)), false },
        { "schema as text", text (with (stored, "schema", "1")), true }, // converted to an integer
        { "schema absent", text (with (stored, "schema", juce::var())), false },
        { "never validated", text (with (stored, "lastSuccessfulValidationMs", juce::var (juce::int64 (0)))), false },
        { "expiry beyond the longest session", text (with (stored, "expiresAtMs", juce::var (now + longestSession + 1))), false },
        { "expiry at the longest session", text (with (stored, "expiresAtMs", juce::var (now + longestSession))), true },
        { "expiry before the check", text (with (stored, "expiresAtMs", juce::var (now))), false },
        { "32-bit times", R"({"schema":1,"token":")" + token43 + R"(","user":)" + text (userJson()) + R"(,"expiresAtMs":2000,"lastSuccessfulValidationMs":1000})", false },
        { "times as text", text (with (stored, "expiresAtMs", juce::String (now + 1000))), false },
        { "times as doubles", text (with (stored, "expiresAtMs", static_cast<double> (now + 1000))), false },
        { "expiry past 64 bits", text (stored).replace ("1772971200000", "18446745846680751616"), false }, // 2^64 + the expiry
        { "unverified user", text (with (stored, "user/emailVerified", false)), false },
        { "bad token", text (with (stored, "token", token43 + "x")), false },
        { "not JSON", "{\"schema\":1,", false },
        { "an array", "[1]", false },
    };

    for (const auto& c : cases)
    {
        QuillbeckAccountSession session;
        EXPECT_EQ (QuillbeckAccountSession::parseStored (c.record, session), c.accepted) << c.name;
    }
}

TEST (QuillbeckAccountRecords, CheckAnswer)
{
    // An hour after the session was created, well before its expiry.
    const auto later = now + 3600000;
    const auto checkAnswer = [] (const juce::var& user, juce::int64 expiresAt)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("user", user);
        object->setProperty ("expiresAt", isoDate (expiresAt));
        return juce::var (object);
    };

    auto session = signedIn();
    const auto expiry = session.expiresAtMs;

    const struct
    {
        const char* name;
        juce::var answer;
        bool accepted;
    } refusals[] = {
        { "another expiry", checkAnswer (userJson(), expiry + 1000), false },
        { "another user", checkAnswer (with (userJson(), "id", "5f1c2b7e-9a3d-4b8e-a1c2-0123456789ab"), expiry), false },
        { "same user in upper case", checkAnswer (with (userJson(), "id", userId.toUpperCase()), expiry), false },
        { "unverified", checkAnswer (with (userJson(), "emailVerified", false), expiry), false },
        { "no expiry", with (checkAnswer (userJson(), expiry), "expiresAt", juce::var()), false },
    };

    for (const auto& c : refusals)
    {
        auto copy = session;
        EXPECT_FALSE (copy.acceptValidation (c.answer, later)) << c.name;
        EXPECT_EQ (copy.lastSuccessfulValidationMs, now) << c.name;
    }

    // A validation arriving at the expiry instant is refused.
    EXPECT_FALSE (QuillbeckAccountSession (session).acceptValidation (checkAnswer (userJson(), expiry), expiry));

    const auto renamed = with (with (userJson(), "displayName", "Pat P."), "avatarUrl", juce::var());
    // Success takes the renamed user and the new validation time, and keeps the token and the
    // expiry.
    ASSERT_TRUE (session.acceptValidation (checkAnswer (renamed, expiry), later));
    EXPECT_EQ (session.user.displayName, "Pat P.");
    EXPECT_EQ (session.user.avatarUrl, "");
    EXPECT_EQ (session.lastSuccessfulValidationMs, later);
    EXPECT_EQ (session.expiresAtMs, expiry);
    EXPECT_EQ (session.token, token43);
}

TEST (QuillbeckAccountRecords, OfflinePermit)
{
    auto session = signedIn();
    // With the expiry pushed past it, only the offline window limits the permit: from the last
    // validation up to, but not including, 604800000 ms later.
    session.expiresAtMs = now + 8 * 86400000LL; // beyond the window, to see the window's own edge

    EXPECT_TRUE (session.permitsOffline (now));
    EXPECT_TRUE (session.permitsOffline (now + 604799999));
    EXPECT_FALSE (session.permitsOffline (now + 604800000));
    EXPECT_FALSE (session.permitsOffline (now - 1));

    // Now the expiry limits first: 999 ms after now is permitted, 1000 ms is not.
    session.expiresAtMs = now + 1000;
    EXPECT_TRUE (session.permitsOffline (now + 999));
    EXPECT_FALSE (session.permitsOffline (now + 1000));

    // clear resets every field, and an empty session permits nothing.
    session.clear();
    EXPECT_TRUE (session.token.isEmpty());
    EXPECT_TRUE (session.user.id.isEmpty());
    EXPECT_FALSE (session.user.emailVerified);
    EXPECT_EQ (session.expiresAtMs, 0);
    EXPECT_EQ (session.lastSuccessfulValidationMs, 0);
    EXPECT_FALSE (session.permitsOffline (now));
}

//==============================================================================
namespace
{
// Each index gives a distinct id; `exp` sets the points for the value-limit cases.
juce::var activity (int index, int exp = 40)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id", juce::String::formatted ("00000000-0000-4000-8000-%012d", index));
    object->setProperty ("label", "Practised for 20 minutes");
    object->setProperty ("exp", exp);
    object->setProperty ("occurredAt", "2026-02-28T18:30:00.000Z");
    return juce::var (object);
}

// A valid page with consistent numbers and `activityCount` unique activities.
juce::var progressAnswer (int activityCount = 2)
{
    auto answer = parse (R"({"accountId":")" + userId + R"(","progress":{"totalExp":650,"level":3,"levelStartExp":400,)"
                         R"("nextLevelExp":900,"expIntoLevel":250,"expToNextLevel":250,"levelName":"Gigging",)"
                         R"("percentToNextLevel":50.0},"activities":[],"nextCursor":null})");
    auto* rows = answer["activities"].getArray();
    for (int i = 0; i < activityCount; ++i)
        rows->add (activity (i));
    return answer;
}
} // namespace

TEST (QuillbeckAccountRecords, ProgressPage)
{
    QuillbeckAccountProgress page;
    ASSERT_TRUE (QuillbeckAccountProgress::parse (progressAnswer(), userId, page));
    EXPECT_EQ (page.accountId, userId);
    EXPECT_EQ (page.levelName, "Gigging");
    EXPECT_EQ (page.totalExp, 650);
    EXPECT_EQ (page.level, 3);
    EXPECT_EQ (page.expIntoLevel, 250);
    EXPECT_EQ (page.expToNextLevel, 250);
    EXPECT_DOUBLE_EQ (page.percentToNextLevel, 50.0);
    EXPECT_TRUE (page.nextCursor.isEmpty());
    ASSERT_EQ (page.activities.size(), 2u);
    EXPECT_EQ (page.activities[1].id, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ (page.activities[1].occurredAt, "2026-02-28T18:30:00.000Z");
    EXPECT_EQ (page.activities[1].exp, 40);

    QuillbeckAccountProgress next;
    // A valid cursor is copied verbatim into nextCursor.
    ASSERT_TRUE (QuillbeckAccountProgress::parse (with (progressAnswer(), "nextCursor", "p2." + digest64), userId, next));
    EXPECT_EQ (next.nextCursor, "p2." + digest64);
}

TEST (QuillbeckAccountRecords, ProgressPageRules)
{
    // Each variant replaces one activity in an otherwise valid page so that only that rule is
    // tested.
    auto duplicated = progressAnswer (2);
    duplicated["activities"].getArray()->set (1, activity (0));
    auto noExp = progressAnswer (1);
    noExp["activities"].getArray()->set (0, activity (0, 0));
    auto maxExp = progressAnswer (1);
    maxExp["activities"].getArray()->set (0, activity (0, 100000));
    auto overExp = progressAnswer (1);
    overExp["activities"].getArray()->set (0, activity (0, 100001));
    auto badDate = progressAnswer (1);
    badDate["activities"].getArray()->set (0, with (activity (0), "occurredAt", "2026-02-28T18:30:00Z"));

    const struct
    {
        const char* name;
        juce::var answer;
        bool accepted;
    } cases[] = {
        { "20 activities", progressAnswer (20), true },
        { "21 activities", progressAnswer (21), false },
        { "no activities", progressAnswer (0), true },
        { "activities absent", with (progressAnswer(), "activities", juce::var()), false },
        { "repeated activity id", duplicated, false },
        { "activity worth 0", noExp, false },
        { "activity worth 100000", maxExp, true },
        { "activity worth 100001", overExp, false },
        { "activity date without milliseconds", badDate, false },
        { "empty cursor", with (progressAnswer(), "nextCursor", ""), false },
        { "cursor number", with (progressAnswer(), "nextCursor", 2), false },
        { "cursor upper-case digest", with (progressAnswer(), "nextCursor", "p2." + digest64.toUpperCase()), false },
        { "cursor absent", with (progressAnswer(), "nextCursor", juce::var()), true },
        { "other account", with (progressAnswer(), "accountId", "5f1c2b7e-9a3d-4b8e-a1c2-0123456789ab"), false },
        { "wrong level start", with (progressAnswer(), "progress/levelStartExp", 300), false },
        { "wrong next level", with (progressAnswer(), "progress/nextLevelExp", 1000), false },
        { "wrong points into level", with (progressAnswer(), "progress/expIntoLevel", 249), false },
        { "wrong points to next", with (progressAnswer(), "progress/expToNextLevel", 251), false },
        { "percentage 49.9991", with (progressAnswer(), "progress/percentToNextLevel", 49.9991), true },
        { "percentage 50.0009", with (progressAnswer(), "progress/percentToNextLevel", 50.0009), true },
        { "percentage 50.002", with (progressAnswer(), "progress/percentToNextLevel", 50.002), false },
        { "percentage 50 as integer", with (progressAnswer(), "progress/percentToNextLevel", 50), true },
        { "percentage as text", with (progressAnswer(), "progress/percentToNextLevel", "50"), false },
        { "total as double", with (progressAnswer(), "progress/totalExp", 650.0), false },
        { "level 0", with (progressAnswer(), "progress/level", 0), false },
        { "empty level name", with (progressAnswer(), "progress/levelName", ""), false },
        { "level name 81", with (progressAnswer(), "progress/levelName", juce::String::repeatedString ("x", 81)), false },
        { "progress absent", with (progressAnswer(), "progress", juce::var()), false },
    };

    for (const auto& c : cases)
    {
        QuillbeckAccountProgress page;
        page.levelName = "untouched";
        const bool accepted = QuillbeckAccountProgress::parse (c.answer, userId, page);
        EXPECT_EQ (accepted, c.accepted) << c.name;
        if (! accepted)
        {
            EXPECT_EQ (page.levelName, "untouched") << c.name;
        }
    }

    QuillbeckAccountProgress page;
    // The expected account id must itself be a UUID, even when the page is valid.
    EXPECT_FALSE (QuillbeckAccountProgress::parse (progressAnswer(), "not-a-uuid", page));
}

} // namespace quillbeckAccountRecordsTest
